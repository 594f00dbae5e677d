#include <gtest/gtest.h>

#include "mpegcore/BasePID.h"
#include "support/ts_builder.h"

namespace {

using namespace mpegcore;
using namespace test;

CDataAccumulator* put(CBasePID& pid, const Bytes& bytes) {
  transport_packet packet;
  read_packet_header(bytes.data(), packet);
  return pid.putPacket(packet);
}

Bytes start(uint8_t fill) { return ts_packet(0x100, true, Bytes(184, fill)); }
Bytes more(uint8_t fill) { return ts_packet(0x100, false, Bytes(184, fill)); }
Bytes bytes_in(const CDataAccumulator* unit) { return {unit->bytes().begin(), unit->bytes().end()}; }

TEST(Pid, ReturnsAtEachStartWhatItGatheredSinceTheLast) {
  CBasePID pid;
  EXPECT_EQ(put(pid, more(1)), nullptr);
  EXPECT_EQ(bytes_in(put(pid, start(2))), Bytes{});

  Bytes expected(184, 2);
  for (uint8_t fill = 3; fill < 100; ++fill) {
    EXPECT_EQ(put(pid, more(fill)), nullptr);
    EXPECT_EQ(put(pid, ts_packet(0x100, true, {})), nullptr);
    append(expected, Bytes(184, fill));
  }
  EXPECT_EQ(bytes_in(put(pid, start(1))), expected);

  pid.clear();
  put(pid, more(1));
  EXPECT_EQ(bytes_in(put(pid, start(1))), Bytes{});
}

TEST(Pid, GrowsInFewStepsAndDropsAUnitThatPassesTheLimit) {
  constexpr size_t kMostPackets = (16 << 20) / 184;
  const Bytes continuation = more(1);
  for (const size_t packets : {kMostPackets, kMostPackets + 1, kMostPackets + 5}) {
    CBasePID pid;
    put(pid, start(1));
    int steps = 0;
    for (size_t i = 1; i < packets; ++i) {
      const uint64_t capacity = pid.current->capacity;
      put(pid, continuation);
      steps += pid.current->capacity != capacity;
    }
    EXPECT_LE(steps, 13);
    EXPECT_EQ(put(pid, start(2))->used, packets == kMostPackets ? 184 * packets : 0);
    EXPECT_EQ(bytes_in(put(pid, start(3))), Bytes(184, 2));
  }
}

TEST(Pid, TakesItsBitRateFromTheBytesBetweenTwoPcrs) {
  CBasePID pid;
  transport_packet pcr;
  pcr.program_clock_reference_base = 90'000;
  pid.putPCR(pcr);
  for (int i = 0; i < 100; ++i) put(pid, more(1));
  pcr.program_clock_reference_base += 44'999;
  pcr.program_clock_reference_extension = 300;
  EXPECT_EQ(pid.putPCR(pcr), 2 * 100 * 184 * 8);
  put(pid, more(1));
  EXPECT_EQ(pid.putPCR(pcr), 2 * 100 * 184 * 8) << "no time has passed";
}

}  // namespace
