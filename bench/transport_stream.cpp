// The parser against tsparse, T2-MI decapsulation against a bare CRC pass, and what the two allocate.
#include <atomic>
#include <cstdlib>
#include <stdexcept>

#include "bench/support/measure.h"
#include "mpegcore/T2MIToTS.h"
#include "support/pipeline.h"
#include "support/t2mi_builder.h"

namespace {

using namespace test;

constexpr int kRounds = 9;
constexpr size_t kDatagramBytes = 7 * kTsPacketSize;
constexpr uint16_t kPrograms = 8;
// The PMTs take PIDs 0x20 to 0x27 and the streams 0x100 to 0x10F. without_tables() depends on this
// gap, with kT2miPid above the former and no higher than the latter.
constexpr uint16_t kFirstPmtPid = 0x20;
constexpr uint16_t kFirstStreamPid = 0x100;

// Counts each call of the replaced operator new in the whole program. Memory taken directly with
// malloc is not seen.
std::atomic<size_t> allocations = 0;

struct Parser : mpegcore::CBaseMpegParser {
  Parser() : CBaseMpegParser(true) {}
  // This override would hide the base class's other OnPES overloads, so the using-declaration
  // brings them back.
  int OnPES(uint16_t, mpegcore::CBaseStreamTypeMap*, uint8_t*, uint64_t) override { return ++results; }
  using CBaseMpegParser::OnPES;
  size_t results = 0;
};

struct Decapsulator : mpegcore::CT2MIToTS {
  Decapsulator() : CT2MIToTS(true) {}
  int OnTS(uint8_t, uint8_t*, uint64_t) override { return ++results; }
  size_t results = 0;
};

// One PES packet, which opens with a PCR. A multiple of 16 TS packets keeps the continuity counter running.
Bytes pes_packets(uint16_t pid, size_t count, uint64_t pcr_base) {
  // The flag byte announces a PCR. The six bytes after it hold the 33-bit base, six reserved bits
  // set to one (0x7E00) and a 9-bit extension of zero.
  Bytes pcr{0x10};
  append_big_endian(pcr, pcr_base << 15 | 0x7E00, 6);
  // The random packets set the size and the counters, then the first is overwritten by one that
  // carries the PES header and the PCR.
  Bytes packets = random_packets(pid, count, pid);
  const Bytes first = ts_packet(pid, true, hex("000001 E0 0000 80 00 00"), pcr);
  std::copy(first.begin(), first.end(), packets.begin());
  return packets;
}

// Eight seconds of eight programs at 35 Mbit/s, with the PAT and the PMTs in every 80 ms.
Bytes make_multiplex() {
  std::vector<uint16_t> pmt_pids;
  std::vector<std::pair<Packetizer, Bytes>> tables;
  for (uint16_t i = 0; i < kPrograms; ++i) {
    // Video gets the even PID and audio the odd one after it: program index 1 has 0x102 and 0x103.
    const uint16_t video = kFirstStreamPid + 2 * i, audio = video + 1;
    pmt_pids.push_back(kFirstPmtPid + i);
    // Each section is stored with its own packetizer, whose state carries on from one repetition
    // to the next.
    tables.emplace_back(Packetizer{pmt_pids.back()}, pmt_section(i + 1, video, {{0x1B, video}, {0x03, audio}}));
  }
  tables.emplace_back(Packetizer{0}, pat_section(pmt_pids));

  Bytes stream;
  for (uint64_t picture = 0; picture < 200; ++picture) {
    for (auto& [packetizer, section] : tables) {
      if (picture % 2 == 0) append(stream, join({packetizer.add(section), packetizer.flush()}));
    }
    for (uint16_t i = 0; i < 2 * kPrograms; ++i) {
      // The base advances by 3600 ticks of 90 kHz, which is 40 ms a picture, so 200 pictures last
      // 8 s. An odd index is audio with 16 packets, an even one video with 96.
      append(stream, pes_packets(kFirstStreamPid + i, i % 2 ? 16 : 96, picture * 3600));
    }
  }
  return stream;
}

Bytes without_tables(ByteView stream) {
  Bytes rest;
  for (; !stream.empty(); stream = stream.subspan(kTsPacketSize)) {
    // The PID is the low five bits of byte 1 followed by byte 2. The comparison drops the PAT and
    // the PMTs and keeps the streams, or the T2-MI PID in an encapsulated stream.
    if (((stream[1] & 0x1F) << 8 | stream[2]) >= kT2miPid) append(rest, stream.first(kTsPacketSize));
  }
  return rest;
}

// The count is reset first, so a consumer can be fed repeatedly. Empty output throws, because a
// consumer that does nothing would otherwise win the timing.
template <class Consumer>
void feed(Consumer& consumer, const Bytes& stream, size_t step = kDatagramBytes) {
  consumer.results = 0;
  for (size_t at = 0; at < stream.size(); at += step) consumer.Process(&stream[at], std::min(step, stream.size() - at));
  if (consumer.results == 0) throw std::runtime_error("nothing came out");
}

// Its input buffers are made outside the timing, and wrap the same bytes.
double tsparse_seconds(Bytes& stream, size_t step) {
  const HarnessPtr harness{gst_harness_new("tsparse")};
  gst_harness_set_src_caps_str(harness.get(), "video/mpegts,systemstream=true,packetsize=188");
  // Output is dropped on arrival, so it does not pile up in the harness, but it still counts as
  // received.
  gst_harness_set_drop_buffers(harness.get(), TRUE);
  std::vector<vn_gst::BufferPtr> buffers;
  for (size_t at = 0; at < stream.size(); at += step) {
    const size_t size = std::min(step, stream.size() - at);
    // The buffer neither copies nor frees the bytes, so the stream must outlive it.
    buffers.emplace_back(gst_buffer_new_wrapped_full(GST_MEMORY_FLAG_READONLY, &stream[at], size, 0, size, {}, {}));
  }
  const double seconds = bench::seconds_of([&] {
    // The push consumes a reference. The extra one keeps each buffer alive until the timing is
    // over, so freeing it is not measured.
    for (auto& buffer : buffers) gst_harness_push(harness.get(), gst_buffer_ref(buffer.get()));
  });
  if (gst_harness_buffers_received(harness.get()) == 0) throw std::runtime_error("tsparse gave nothing");
  return seconds;
}

// Each section allocates its entries, so the tables are left out once they are known.
template <class Consumer>
void report_allocations(const char* component, const Bytes& stream) {
  const Bytes rest = without_tables(stream);
  Consumer consumer;
  // The first pass teaches the consumer the tables and lets its buffers grow. Steps of 1000 bytes
  // are no multiple of 188, so packets are split between calls and their reassembly is covered
  // too.
  feed(consumer, stream, 1000);
  const size_t before = allocations;
  feed(consumer, rest, 1000);
  bench::report(component, "allocations in steady state, sections aside", allocations - before, bench::at_most(0));
}

}  // namespace

// Replaces the global operator for the whole program. Both forms of delete below must use free to
// match its malloc.
void* operator new(size_t size) {
  ++allocations;
  if (void* memory = std::malloc(size)) return memory;
  throw std::bad_alloc{};
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, size_t) noexcept { std::free(memory); }

int main() {
  gst_init(nullptr, nullptr);

  Bytes multiplex = make_multiplex();
  // The steps are 1316 and 65,800 bytes, or 7 and 350 packets a call.
  for (const size_t step : {kDatagramBytes, 50 * kDatagramBytes}) {
    const auto parser_seconds = [&] {
      // A new parser for each round has to learn the tables again, but its construction stays
      // outside the timing.
      Parser parser;
      return bench::seconds_of([&] { feed(parser, multiplex, step); });
    };
    bench::report("TS parser", "speed against tsparse, 8 programs in buffers of " + std::to_string(step) + " bytes",
                  bench::median_ratio(
                      kRounds, [&] { return tsparse_seconds(multiplex, step); }, parser_seconds),
                  bench::at_least(2));
  }
  report_allocations<Parser>("TS parser", multiplex);

  const Bytes t2mi = T2miBuilder{{.frames_per_group = 40}}.add(multiplex);
  // One instance serves all rounds, so its construction is not timed.
  Decapsulator decapsulator;
  // Being volatile, it forces the result to be stored, so the compiler cannot drop the CRC pass.
  volatile uint32_t crc = 0;
  bench::report("T2-MI", "time against a byte-wise CRC pass",
                bench::time_ratio(
                    kRounds, [&] { feed(decapsulator, t2mi); }, [&] { crc = bytewise_crc32(t2mi); }),
                bench::at_most(1.5));
  report_allocations<Decapsulator>("T2-MI", t2mi);
}
