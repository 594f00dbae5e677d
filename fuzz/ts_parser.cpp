// The parser, fed with raw bytes and with sections whose lengths and CRCs are repaired.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <map>
#include <utility>

#include "mpegcore/BaseMpegParser.h"
#include "support/ts_builder.h"

namespace {

using namespace mpegcore;

// So short a list makes pieces often share a PID, and it includes those that the opening PAT and
// PMT announce.
constexpr uint16_t kPids[] = {0x00, 0x01, 0x02, 0x10, 0x11, 0x12, 0x14, 0x20, 0x21, 0x100, 0x101, kNullPid};

// Folds what the hooks are given into one number, and so touches every byte of it.
class Digest : public CBaseMpegParser {
 public:
  Digest() : CBaseMpegParser(true) {}
  uint64_t value = 0;

 private:
  int add(uint64_t number) {
    // The order counts as well as the values: from zero, 1 then 2 gives 33, but 2 then 1 gives 63.
    // Overflow wraps, as the type is unsigned.
    value = value * 31 + number;
    return 0;
  }
  int OnProcess(uint32_t, transport_packet& packet) override {
    return add(test::bytewise_crc32({packet.payload, packet.payload_size}));
  }
  int OnPES(uint16_t, CBaseStreamTypeMap*, uint8_t* unit, uint64_t size) override {
    return add(test::bytewise_crc32({unit, size}));
  }
  int OnPAT(CPAT* table) override { return add(table->calc_section_length()); }
  int OnPMT(CBaseMpegProgram* program, CPMT* table) override {
    return add(program->PID + table->calc_section_length());
  }
  int OnEIT(CEIT* table) override { return add(table->calc_section_length()); }
};

test::Bytes make_stream(FuzzedDataProvider& input) {
  // The stream opens with valid tables, so that PID 0x100 is known as a stream from the start.
  // Program PID 0x21 is announced, but its PMT can only come from the input.
  test::Bytes stream = test::join({test::section_packets(0, {test::pat_section({0x20, 0x21})}),
                                   test::section_packets(0x20, {test::pmt_section(1, 0x101, {{2, 0x100}})})});
  test::Packetizer* open_unit = nullptr;
  // A map keeps its elements in place when others are added, so open_unit stays valid.
  std::map<uint16_t, test::Packetizer> packetizers;
  while (input.remaining_bytes() > 0) {
    const uint16_t pid = input.PickValueInArray(kPids);
    test::Bytes bytes = input.ConsumeBytes<uint8_t>(input.ConsumeIntegralInRange(0, 600));
    switch (input.ConsumeIntegralInRange(0, 3)) {
      case 0:
        test::append(stream, bytes);
        break;
      case 1:
        // Puts a sync byte, a random unit-start flag and the chosen PID in front. The rest of the
        // header comes from the input, and the packet is then cut or padded with 0xFF to full
        // size.
        bytes.insert(bytes.begin(),
                     {kSyncByte, static_cast<uint8_t>(input.ConsumeBool() << 6 | pid >> 8), static_cast<uint8_t>(pid)});
        bytes.resize(kPacketSize, 0xFF);
        test::append(stream, bytes);
        break;
      case 2:
        if (open_unit) test::append(stream, open_unit->flush());
        break;
      default:
        // A PID seen before gets its existing packetizer, so units on one PID continue each other.
        open_unit = &packetizers.try_emplace(pid, pid).first->second;
        // Fewer than three bytes cannot hold a section header, so they go in unsealed.
        test::append(stream, open_unit->add(bytes.size() < 3 ? bytes : test::sealed(bytes)));
    }
  }
  // Pushes out what the packetizers still hold, so that the last units reach the parser.
  for (auto& [pid, packetizer] : packetizers) test::append(stream, packetizer.flush());
  return stream;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input{data, size};
  // Read before make_stream, which uses up all of the remaining input.
  const size_t step = input.ConsumeIntegralInRange(0, 500);
  const test::Bytes stream = make_stream(input);

  static Digest parser;  // Making its 8192 PID states would take most of the time.
  parser.Clear();
  parser.Process(stream.data(), stream.size());
  // Takes the digest of the uncut pass and resets it to zero, so the second pass starts equal.
  const uint64_t in_one_piece = std::exchange(parser.value, 0);
  // A step of zero would never advance the loop below, so it stands for the uncut pass alone.
  if (step == 0) return 0;

  // Where the input is cut makes no difference, and Clear leaves nothing behind.
  parser.Clear();
  for (size_t at = 0; at < stream.size(); at += step) parser.Process(&stream[at], std::min(step, stream.size() - at));
  if (std::exchange(parser.value, 0) != in_one_piece) std::abort();
  return 0;
}
