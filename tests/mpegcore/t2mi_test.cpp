/*
 * Feeds hand-built T2-MI streams to the parser and checks which inner transport stream packets and
 * which reports come out. The helpers build the input from the inside out: a data field becomes a
 * baseband frame in a T2-MI packet, such packets become a unit on a PID, and a PAT and a PMT name
 * that PID. The tables have to arrive before the frames, as the parser learns the PID from them. A
 * subclass of the parser collects what the callbacks deliver, and the parser's state lasts from
 * one call to the next.
 */
#include <gtest/gtest.h>

#include "mpegcore/T2MIToTS.h"
#include "mpegcore/fields.h"
#include "support/t2mi_builder.h"

namespace {

using namespace mpegcore;
using namespace test;

// A value for SYNCD that says no packet starts in the data field, so frame() passes it on
// unscaled.
constexpr uint16_t kNoPacketStarts = 0xFFFF;

Bytes tables(const std::vector<ElementaryStream>& streams = {{0x06, kT2miPid}}, uint16_t pmt_pid = kT2miPmtPid) {
  return join({section_packets(0, {pat_section({pmt_pid})}), section_packets(pmt_pid, {pmt_section(1, 0, streams)})});
}

// T2-MI packets back to back, and then the start of another unit, which ends theirs.
Bytes carried(const std::vector<Bytes>& packets, uint16_t pid = kT2miPid) {
  return join({section_packets(pid, packets), ts_packet(pid, true, hex("00"))});
}

// A data field given as runs of one letter each.
Bytes frame(size_t first_packet, std::initializer_list<std::pair<size_t, char>> runs, uint8_t plp = 0) {
  Bytes field;
  for (const auto& [size, letter] : runs) append(field, Bytes(size, letter));
  // SYNCD counts bits and `first_packet` counts bytes: 177 is written as 1416.
  return t2mi_packet(0,
                     baseband_payload(plp, first_packet == kNoPacketStarts ? first_packet : 8 * first_packet, field));
}

class Receiver : public CT2MIToTS {
 public:
  explicit Receiver(uint8_t plp = 0) : CT2MIToTS(true), plp_(plp) { SetPLPID(plp); }

  // The packets that come out, with their sync bytes.
  Bytes feed(ByteView bytes) {
    Process(bytes.data(), bytes.size());
    // Leaves `output_` empty, so each call returns only the packets that its own bytes completed.
    return std::exchange(output_, {});
  }

  // The same as one letter for each packet, with '?' for a packet that was joined from different letters.
  std::string letters(ByteView bytes) {
    const Bytes output = feed(bytes);
    std::string shown;
    for (auto at = output.begin(); at != output.end(); at += kTsPacketSize) {
      // Skips the sync byte that OnTS put in front; the other 187 bytes must all equal the first
      // of them.
      shown += std::count(at + 1, at + kTsPacketSize, at[1]) == 187 ? static_cast<char>(at[1]) : '?';
    }
    return shown;
  }

  // One line for each callback except OnTS, with numbers in hex. Feeding more does not clear it.
  std::vector<std::string> records;

 private:
  int note(const auto&... what) {
    records.push_back(fields(what...));
    return 0;
  }

  // The data come without their sync byte, so it is put back here. Packets of another PLP must not
  // arrive at all.
  int OnTS(uint8_t plp, uint8_t* data, uint64_t size) override {
    EXPECT_EQ(plp, plp_);
    output_.push_back(0x47);
    append(output_, {data, size});
    return 0;
  }
  int OnBBFrame(T2MIBBFrame* f) override {
    return note("frame", f->frame_idx, f->plp_id, f->intl_frame_start, f->rfu, "|", f->TS_GS, f->SIS_MIS, f->CCM_ACM,
                f->ISSYI, f->NPD, f->EXT, f->ISI, f->UPL, f->DFL, f->SYNC, f->SYNCD);
  }
  int OnTimeStamp(T2MITimeStamp* t) override {
    return note("time", t->rfu, t->bw, t->seconds_since_2000, t->subseconds, t->utco);
  }
  // The difference of the two sizes is the length of the header before the data: 3 bytes for "22
  // 5ABC".
  int OnAuxiliaryStream(T2MIAuxiliaryStream* a) override {
    return note("aux", a->frame_idx, a->aux_id, a->rfu, a->payload[0], a->payload_size - a->data_size,
                text(a->data, 2));
  }

  const uint8_t plp_;
  Bytes output_;
};

TEST(T2mi, GivesBackEachPlpAtAnyFrameSizePackedOrPadded) {
  const std::pair<uint8_t, Bytes> plps[] = {{0, random_packets(0x100, 90, 1)}, {255, random_packets(0x200, 90, 2)}};
  // From a field that is too short for one packet, through one and two packets without sync bytes
  // (187 and 374) and their neighbours, to fields of many packets.
  for (const size_t data_field_size : {20, 186, 187, 188, 374, 869, 6720}) {
    for (const bool packed : {true, false}) {
      T2miBuilder builder{{.data_field_size = data_field_size, .packed = packed}};
      Bytes outer;
      // 470 bytes are two and a half packets, so every other piece starts in the middle of one.
      // The 90 packets make exactly 36 pieces.
      for (size_t at = 0; at < 90 * kTsPacketSize; at += 470) {
        for (const auto& [plp, inner] : plps) append(outer, builder.add(ByteView{inner}.subspan(at, 470), plp));
      }
      append(outer, builder.flush());
      for (const auto& [plp, inner] : plps) {
        EXPECT_TRUE(Receiver{plp}.feed(outer) == inner) << data_field_size << " " << packed << " " << +plp;
      }
    }
  }
}

TEST(T2mi, LosesOnlyTheFramesThatALostDatagramTouched) {
  constexpr size_t kDatagram = 7 * kTsPacketSize;
  const Bytes inner = random_packets(0x100, 120);
  for (const bool packed : {true, false}) {
    std::vector<T2miFrame> frames;
    T2miBuilder builder{{.data_field_size = 1979, .packed = packed, .on_frame = [&](auto& f) { frames.push_back(f); }}};
    const Bytes outer = join({builder.add(inner), builder.flush()});

    for (size_t lost = 2 * kTsPacketSize; lost + kDatagram < outer.size(); lost += kTsPacketSize) {
      // The minimum finds where the first touched frame begins, and as frames come in order, the
      // last one touched leaves its end in `gap_end`.
      size_t gap_begin = inner.size(), gap_end = 0;
      for (const T2miFrame& f : frames) {
        // Ranges exclude their end. With `lost` at 376 the gap is 376 to 1692, and a frame that
        // ends at 376 or begins at 1692 is untouched.
        if (f.outer_end <= lost || lost + kDatagram <= f.outer_begin) continue;
        gap_begin = std::min(gap_begin, f.inner_begin);
        gap_end = f.inner_end;
      }
      Bytes expected = inner, received = outer;
      expected.erase(expected.begin() + gap_begin, expected.begin() + gap_end);
      received.erase(received.begin() + lost, received.begin() + lost + kDatagram);
      ASSERT_TRUE(Receiver{}.feed(received) == expected) << packed << " " << lost;
    }
  }
}

TEST(T2mi, KeepsFramesThatFollowATimestampInOneUnit) {
  // D6 is 11 0 1 0 1 10 in bits, which gives the 3 0 1 0 1 2 in the record below. The lengths are
  // in bits too: 5D8 is 1496, or 187 bytes.
  Bytes baseband = baseband_payload(3, hex("D6 07 05E0 05D8 47 0000"), Bytes(187, 'a'), 0);
  // The frame index, and then a byte with the interleaving frame start in its top bit and 5 in the
  // reserved bits.
  baseband[0] = 0x11;
  baseband[2] = 0x85;
  // The flipped bit lies in the payload, so the CRC no longer fits and this timestamp must leave
  // no record.
  Bytes damaged = t2mi_packet(0x20, Bytes(11));
  damaged[10] ^= 1;
  // The payload length is 9 bits, which take two bytes. Rounding down would put the CRC and all
  // packets after it one byte too early.
  const Bytes odd_length = with_crc(hex("10 00 0000 0009 FF80"));

  Receiver receiver{3};
  receiver.feed(tables());
  EXPECT_EQ(
      receiver.letters(carried({t2mi_packet(0x20, hex("14 8000000001 8000004003")), damaged, odd_length,
                                t2mi_packet(0x01, hex("22 5ABC 'IQ'")), frame(0, {}, 4), t2mi_packet(0, baseband)})),
      "a");
  // Three records for six packets: the damaged one, the one of 9 bits and the frame of PLP 4 leave
  // none. The last 40 bits of the timestamp split into 27 and 13, so 8000004003 reads as 4000002
  // and 3.
  EXPECT_EQ(receiver.records, (std::vector<std::string>{"time 1 4 8000000001 4000002 3", "aux 22 5 ABC 22 3 IQ",
                                                        "frame 11 3 1 5 | 3 0 1 0 1 2 7 5E0 5D8 47 0"}));
}

TEST(T2mi, JoinsAPartialPacketOnlyWithItsOwnRest) {
  // The 10 bytes of 'b' need 177 more to make a packet of 187, which is what the next frame brings
  // before its first packet start.
  const Bytes begins_b = frame(0, {{187, 'a'}, {10, 'b'}});
  const Bytes ends_b = frame(177, {{177, 'b'}, {187, 'c'}});
  const Bytes ends_x = frame(177, {{177, 'x'}, {187, 'c'}});
  const struct {
    std::vector<Bytes> frames;
    const char* packets;
  } cases[] = {
      {{begins_b, ends_b}, "abc"},
      {{ends_b}, "c"},
      {{begins_b, frame(0, {{50, 'x'}}, 1), ends_b}, "abc"},
      {{begins_b, frame(0, {}), ends_b}, "abc"},
      // A frame is missing, and the next one leaves no remainder to overwrite the slot with.
      {{begins_b, frame(100, {{100, 'x'}, {187, 'd'}}), ends_x}, "adc"},
      {{begins_b, frame(0, {{187, 'd'}}), ends_x}, "adc"},
      // Fields in which no packet starts.
      {{begins_b, frame(kNoPacketStarts, {{100, 'b'}}), frame(77, {{77, 'b'}})}, "ab"},
      {{begins_b, frame(kNoPacketStarts, {{177, 'b'}})}, "ab"},
      {{begins_b, frame(kNoPacketStarts, {{178, 'x'}}), ends_x}, "ac"},
      {{frame(kNoPacketStarts, {{10, 'b'}}), ends_x}, "c"},
  };
  // A remainder is joined only if the sum is exactly 187: 10 + 100 + 77 gives 'b', while 10 + 100
  // or 10 + 178 drops it. An empty frame or one of another PLP leaves it waiting.
  for (const auto& c : cases) {
    EXPECT_EQ(Receiver{}.letters(join({tables(), carried(c.frames)})), c.packets) << "case " << &c - cases;
  }

  Receiver receiver;
  receiver.feed(join({tables(), carried({begins_b})}));
  // Forgets the partial packet but not the PID: the frame after it is found without new tables.
  receiver.Clear();
  EXPECT_EQ(receiver.letters(carried({ends_x})), "c");
}

TEST(T2mi, PassesOverWhatItCannotUseAndGoesOn) {
  const auto with_header = [](const char* header, uint8_t mode = 1) {
    return carried({t2mi_packet(0, baseband_payload(0, hex(header), Bytes(187, 'x'), mode))});
  };
  // The last three are a baseband packet that stops after the first header byte, a pointer_field
  // of 5 with two bytes given after it, and random data.
  const Bytes unusable[] = {
      with_header("D0 00 0000 05D8 00 0000", 2),  // The CRC-8 is wrong.
      with_header("50 00 0000 05D8 00 0000"),     // A generic stream.
      with_header("D0 00 0000 FFF8 00 0000"),     // The data field is longer than the unit.
      ts_packet(kT2miPid, true, join({hex("00"), t2mi_packet(0, hex("00 00 00 D0"))})),
      ts_packet(kT2miPid, true, hex("05 00 00")),
      random_packets(kT2miPid, 1000),
  };
  for (const Bytes& bytes : unusable) {
    Receiver receiver;
    EXPECT_EQ(receiver.letters(join({tables(), bytes, carried({frame(0, {{187, 'a'}})})})), "a") << &bytes - unusable;
    // The one record is the good frame's, so a frame that is refused must not be reported either.
    EXPECT_EQ(receiver.records.size(), 1u);
  }
}

TEST(T2mi, FollowsTheLastPmtWithASingleStream) {
  const Bytes on_both_pids = join({carried({frame(0, {{374, 'a'}})}, 0x40), carried({frame(0, {{374, 'b'}})}, 0x41)});
  // The order matters, as each step starts from the PID that the one before left. Two candidate
  // streams change nothing, while a PMT with only another stream type ends the output.
  const std::pair<Bytes, const char*> steps[] = {
      {{}, ""},
      {tables({{0x06, 0x40}, {0x06, 0x41}}), ""},
      {tables({{0x06, 0x41}}), "bb"},
      {tables({{0x06, 0x40}, {0x06, 0x41}}), "bb"},
      {tables({{0x1B, 0x41}}), ""},
      {tables({{0x06, 0x40}}), "aa"},
      {tables({{0x06, 0x40}}, 0x22), "aa"},  // Now two PMTs list the PID.
  };
  Receiver receiver;
  for (const auto& step : steps) {
    EXPECT_EQ(receiver.letters(join({step.first, on_both_pids})), step.second) << "step " << &step - steps;
  }
}

}  // namespace
