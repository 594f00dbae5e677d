#include <gmock/gmock.h>
#include <gst/app/gstappsink.h>

#include <numeric>

#include "mpegcore/BaseMpegParser.h"
#include "mpegcore/descriptors/mpeg_descriptors.h"
#include "mpegcore/fields.h"
#include "support/pipeline.h"
#include "support/ts_builder.h"

namespace {

using namespace mpegcore;
using namespace test;
using Calls = std::vector<std::string>;

// Notes each call of a hook as a line of text.
class Recorder : public CBaseMpegParser {
 public:
  explicit Recorder(bool keeps_tail = true) : CBaseMpegParser(keeps_tail) {}

  Calls feed(ByteView bytes) {
    Process(bytes.data(), bytes.size());
    return std::exchange(calls_, {});
  }

  uint64_t storage() const {
    return std::accumulate(pids.begin(), pids.end(), uint64_t{0},
                           [](auto sum, auto& pid) { return sum + pid.storage(); });
  }

  using CBaseMpegParser::eit_pf_actual, CBaseMpegParser::eit_pf_other, CBaseMpegParser::eit_schedule_actual,
      CBaseMpegParser::eit_schedule_other, CBaseMpegParser::nit_actual, CBaseMpegParser::nit_other,
      CBaseMpegParser::sdt_actual, CBaseMpegParser::sdt_other, CBaseMpegParser::pids, CBaseMpegParser::pmts;
  size_t packets_begun = 0;
  std::vector<transport_packet> packets;
  bool keeps_packets = true;

 private:
  int note(const auto&... what) {
    calls_.push_back(fields(what...));
    return 0;
  }

  int OnPreProcess(uint32_t, const transport_packet&) override { return ++packets_begun; }
  int OnProcess(uint32_t, transport_packet& packet) override {
    if (keeps_packets) packets.push_back(packet);
    return 0;
  }
  int OnPAT(CPAT* t) override { return note("PAT", EACH(t->programs, e.program_number, e.PID)); }
  int OnPMT(CBaseMpegProgram* program, CPMT* t) override {
    return note("PMT", program->PID, EACH(t->streams, e.stream_type, e.elementary_PID));
  }
  int OnCAT(CCAT*) override { return note("CAT"); }
  int OnTSDT(CTSDT*) override { return note("TSDT"); }
  int OnSDT(CSDT* t) override { return note("SDT", t->table_id); }
  int OnEIT(CEIT* t) override { return note("EIT", t->table_id, t->service_id); }
  int OnNIT(CNIT* t) override { return note("NIT", t->table_id); }
  int OnBAT(CBAT*) override { return note("BAT"); }
  int OnTDT(CTDT*) override { return note("TDT"); }
  int OnTOT(CTOT*) override { return note("TOT"); }
  int OnPES(uint16_t pmt, const CBaseStreamTypeMap* stream, transport_packet*) override {
    return stream ? note("packet", pmt, stream->elementary_PID) : note("clock", pmt);
  }
  int OnPES(uint16_t pmt, CBaseStreamTypeMap* stream, uint8_t* unit, uint64_t size) override {
    return note("unit", pmt, stream->elementary_PID, text(unit, std::min<size_t>(size, 8)));
  }
  int OnPES(uint16_t pmt, uint16_t program, const CBaseStreamTypeMap*, transport_packet*) override {
    return note("program", pmt, program);
  }
  int OnPCR(transport_packet*) override { return note("PCR"); }
  int OnEMM(transport_packet*) override { return note("EMM"); }
  int OnECM(transport_packet*) override { return note("ECM"); }
  int OnNULL(transport_packet*) override { return note("null"); }
  int onOtherPid(transport_packet*) override { return note("other"); }

  Calls calls_;
};

// An EIT section of `size` bytes: 18, or at least 33.
Bytes eit(uint16_t service, size_t size = 18, uint8_t table_id = 0x4E) {
  Bytes section{table_id, 0xF0, 0};
  append_big_endian(section, service, 2);
  append(section, hex("C1 00 00 0001 0002 00 4E"));
  if (size > 18) {
    append(section, Bytes(10));
    append_big_endian(section, size - 30, 2);
    section.resize(size - 4, 0x90);
  }
  return sealed(section);
}

TEST(Parser, FindsEveryPacketWhereverItsInputIsCut) {
  const Bytes stream = join({hex("00 01 02"), random_packets(0x100, 8), hex("FF"), random_packets(0x101, 8)});
  for (size_t step = 1; step < 3 * kTsPacketSize; step += 31) {
    Recorder parser;
    uint64_t consumed = 0;
    for (size_t at = 0; at < stream.size(); at += step) {
      consumed += parser.Process(&stream[at], std::min(step, stream.size() - at));
    }
    EXPECT_EQ(consumed, stream.size());
    ASSERT_EQ(parser.packets.size(), 16u) << step;
    for (size_t i = 0; i < 16; ++i) {
      EXPECT_EQ(fields(parser.packets[i].PID, parser.packets[i].continuity_counter), fields(0x100 + i / 8, i % 8));
    }
  }

  Recorder without_tail{false};
  EXPECT_EQ(without_tail.Process(stream.data(), 3 + 188 + 187), 3u + 188);
  EXPECT_EQ(without_tail.Process(stream.data(), 1), 0u);
}

TEST(Parser, DecodesTheHeaderAndTheAdaptationField) {
  Bytes full = ts_packet(0x1ABC, false, hex("'data'"),
                         hex("BF  800000017F23  000000028045  FB  02 'pq'  0B E1 9234 C56789 5B00050007"), 9);
  full[1] |= 0xA0;
  full[3] |= 0x80;
  Recorder parser;
  EXPECT_EQ(parser.feed(full), Calls{"PCR"});
  const transport_packet d = parser.packets.at(0);
  EXPECT_EQ(fields(d.transport_error_indicator, d.payload_unit_start_indicator, d.transport_priority, d.PID,
                   d.transport_scrambling_control, d.adaptation_field_control, d.continuity_counter,
                   text(d.payload, d.payload_size)),
            "1 0 1 1ABC 2 3 9 data");
  EXPECT_EQ(fields(d.discontinuity_indicator, d.random_access_indicator, d.elementary_stream_priority_indicator,
                   d.program_clock_reference_base, d.program_clock_reference_extension,
                   d.original_program_clock_reference_base, d.original_program_clock_reference_extension,
                   d.splice_countdown, text(d.private_data_byte, d.transport_private_data_length)),
            "1 0 1 100000002 123 5 45 FB pq");
  EXPECT_EQ(fields(d.ltw_valid_flag, d.ltw_offset, d.piecewise_rate, d.splice_type, d.DTS_next_AU_32_30,
                   d.DTS_next_AU_29_15, d.DTS_next_AU_14_0),
            "1 1234 56789 5 5 2 3");

  // Nothing of one packet's field shows in the next one's.
  EXPECT_EQ(parser.feed(join({full, ts_packet(0x100, false, Bytes(183, 0xFF)), full, random_packets(0x100, 1)})),
            (Calls{"PCR", "PCR"}));
}

TEST(Parser, DropsAPacketWhoseAdaptationFieldCannotFit) {
  Bytes too_long = ts_packet(kNullPid, false, {});
  Recorder parser;
  EXPECT_EQ(parser.feed(too_long), Calls{"null"});
  too_long[4] = 184;
  EXPECT_EQ(parser.feed(join({too_long, ts_packet(kNullPid, false, {}, hex("02 BD"))})), Calls{});
  EXPECT_EQ(parser.packets_begun, 3u);
  EXPECT_EQ(parser.packets.size(), 3u);
}

TEST(Parser, ReadsEachTableFromItsOwnPidIntoItsOwnPair) {
  const auto with_id = [](uint8_t table_id, const char* rest) {
    return sealed(join({{table_id, 0xF0, 0}, hex(rest)}));
  };
  const auto nit = [&](uint8_t id) { return with_id(id, "0001 C1 00 00 F000 F000"); };
  const auto sdt = [&](uint8_t id) { return with_id(id, "0001 C1 00 00 0002 FF"); };
  const auto eit_of = [](uint8_t id) { return eit(1, 18, id); };
  const Bytes bare = with_id(0x01, "FFFFC1 00 00");
  const struct {
    uint16_t pid;
    std::vector<Bytes> sections;
    Calls calls;
  } cases[] = {
      {0x01, {bare}, {"CAT"}},
      {0x02, {bare}, {"TSDT"}},
      {0x10, {nit(0x40), nit(0x42), nit(0x41)}, {"NIT 40", "NIT 41"}},
      {0x11, {sdt(0x42), nit(0x40), sdt(0x46), nit(0x4A)}, {"SDT 42", "SDT 46", "BAT"}},
      {0x12,
       {eit_of(0x4D), eit_of(0x4E), eit_of(0x4F), eit_of(0x50), eit_of(0x5F), eit_of(0x60), eit_of(0x6F), eit_of(0x70)},
       {"EIT 4E 1", "EIT 4F 1", "EIT 50 1", "EIT 5F 1", "EIT 60 1", "EIT 6F 1"}},
      {0x13, {eit(1)}, {}},
      {0x14, {hex("70 7005 C079124500"), hex("72 7001 00"), with_id(0x73, "C079124500 F000")}, {"TDT", "TOT"}},
  };
  Recorder p;
  for (const auto& c : cases) EXPECT_EQ(p.feed(section_packets(c.pid, c.sections)), c.calls);
  EXPECT_EQ(fields(p.nit_actual.last->table_id, p.nit_other.last->table_id, p.sdt_actual.last->table_id,
                   p.sdt_other.last->table_id, p.eit_pf_actual.last->table_id, p.eit_pf_other.last->table_id,
                   p.eit_schedule_actual.last->table_id, p.eit_schedule_other.last->table_id),
            "40 41 42 46 4E 4F 5F 6F");
}

TEST(Parser, ReportsEachOfTheSectionsThatArePackedBackToBackOnce) {
  // The first section's size moves every later start through each place in a packet.
  for (size_t shift = 0; shift < 184; ++shift) {
    const size_t sizes[] = {33 + shift, 18, 18, 400, 183, 184, 4096, 18, 60};
    std::vector<Bytes> sections;
    Calls expected;
    for (const size_t size : sizes) {
      expected.push_back(fields("EIT 4E", sections.size()));
      sections.push_back(eit(sections.size(), size));
    }
    ASSERT_EQ(Recorder{}.feed(section_packets(0x12, sections)), expected) << shift;
  }
}

TEST(Parser, LosesOnlyTheSectionsThatADamagedOrLostPacketTouched) {
  const Bytes packets = section_packets(0x12, {eit(1, 100), eit(2, 500), eit(3, 40), eit(4, 40)});
  Bytes damaged = packets;
  damaged[3 * kTsPacketSize + 70] ^= 1;
  EXPECT_EQ(Recorder{}.feed(damaged), (Calls{"EIT 4E 1", "EIT 4E 2", "EIT 4E 4"}));
  Bytes gap = packets;
  gap.erase(gap.begin() + kTsPacketSize, gap.begin() + 2 * kTsPacketSize);
  EXPECT_EQ(Recorder{}.feed(gap), (Calls{"EIT 4E 1", "EIT 4E 3", "EIT 4E 4"}));

  testing::internal::CaptureStderr();
  EXPECT_EQ(Recorder{}.feed(ByteView{packets}.subspan(2 * kTsPacketSize)), (Calls{"EIT 4E 3", "EIT 4E 4"}));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "mpegcore: eit pkt skip\n");
}

TEST(Parser, RepeatsALoneSectionUntilTheNextUnitStarts) {
  Recorder parser;
  EXPECT_EQ(parser.feed(section_packets(0x12, {eit(1, 300)})), Calls{"EIT 4E 1"});
  EXPECT_EQ(parser.feed(ts_packet(0x12, false, {})), Calls{"EIT 4E 1"});
  EXPECT_EQ(parser.feed(ts_packet(0x12, false, Bytes(184, 0xFF))), Calls{"EIT 4E 1"});
  EXPECT_EQ(parser.feed(ts_packet(0x12, true, join({hex("02 FFFF"), eit(2)}))), Calls{"EIT 4E 2"});
}

TEST(Parser, KeepsNothingOfASectionThatFailedHalfWay) {
  Recorder parser;
  parser.feed(
      join({section_packets(0, {pat_section({0x20})}), section_packets(0x20, {pmt_section(1, 0, {{2, 0x100}})})}));
  const Bytes broken = sealed(hex("02 B000 0001 C1 00 00 E100 F000  1B E200 F000  03 E201 FFFF"));
  EXPECT_EQ(parser.feed(section_packets(0x20, {broken})), Calls{});
  EXPECT_THAT(parser.feed(random_packets(0x100, 1)), testing::Contains("packet 20 100"));
  EXPECT_EQ(parser.feed(section_packets(0x20, {pmt_section(1, 0, {{3, 0x101}})})), Calls{"PMT 20 [3 101]"});
}

TEST(Parser, DispatchesPacketsAsThePatThePmtsAndTheCatSay) {
  const auto pcr = [](uint16_t pid, const char* time) { return ts_packet(pid, false, {}, hex(time)); };
  const std::pair<Bytes, Calls> steps[] = {
      {random_packets(0x100, 1), {}},
      {section_packets(0, {pat_section({0x21, 0x20})}), {"PAT [2 20][1 21]"}},
      {random_packets(0x100, 1), {"other"}},
      {section_packets(0x21, {pmt_section(1, 0x100, {{0x1B, 0x100}, {3, 0x101}}, hex("09 04 0B00 E300"))}),
       {"PMT 21 [1B 100][3 101]"}},
      {section_packets(0x20, {pmt_section(2, 0x1FF, {{3, 0x101}})}), {"PMT 20 [3 101]"}},
      {section_packets(1, {sealed(hex("01 B000 FFFFC1 00 00  09 04 0B00 E301"))}), {"CAT"}},
      {ts_packet(0x100, true, hex("'ab'")), {"packet 21 100", "program 21 1", "other"}},
      {ts_packet(0x100, false, hex("'c'")), {"packet 21 100", "program 21 1", "other"}},
      {ts_packet(0x100, true, hex("'d'")), {"unit 21 100 abc", "packet 21 100", "program 21 1", "other"}},
      {pcr(0x100, "10 000057E47E00"), {"PCR", "packet 21 100", "program 21 1", "other"}},
      {pcr(0x1FF, "10 000057E47E00"), {"PCR", "clock 20", "other"}},
      {random_packets(0x101, 1), {"packet 20 101", "program 20 2", "packet 21 101", "program 21 1", "other"}},
      {pcr(0x1FF, "10 0000AFC87E00"), {"PCR", "clock 20", "other"}},
      {random_packets(0x1FF, 1), {"other"}},
      {random_packets(0x300, 1), {"ECM", "other"}},
      {random_packets(0x301, 1), {"EMM", "other"}},
      {section_packets(0x21, {pmt_section(1, 0x100, {}, hex("09 04 0B00 E302  09 04 0500 E302"))}), {"PMT 21 "}},
      {random_packets(0x300, 1), {"other"}},
      {random_packets(0x302, 1), {"ECM", "ECM", "other"}},
  };
  Recorder parser;
  for (const auto& [packet, calls] : steps) EXPECT_EQ(parser.feed(packet), calls) << "step " << parser.packets.size();
  EXPECT_EQ(parser.pids[0x101].bit_rate, 184 * 8 * 2);
  EXPECT_EQ(parser.pids[0x100].bit_rate, 0);

  parser.feed(ByteView{steps[0].first}.first(100));
  parser.Clear();
  EXPECT_EQ(parser.feed(join({steps[0].first, steps[1].first, steps[2].first})), (Calls{"PAT [2 20][1 21]", "other"}));
}

TEST(Parser, BoundsItsUnitsUnderAFloodAndStillServesAnOrdinaryStream) {
  constexpr uint16_t kVideoPid = 0x1000;
  const auto burst = [](uint16_t pid, bool starts, size_t packets) {
    Bytes bytes = ts_packet(pid, starts, Bytes(184, 'v'));
    const Bytes next = ts_packet(pid, false, Bytes(184));
    while (bytes.size() < packets * kTsPacketSize) append(bytes, next);
    return bytes;
  };
  Recorder parser;
  parser.keeps_packets = false;
  parser.feed(burst(kVideoPid, true, 1000));

  // 40 units of 4.4 MB would take 320 MiB.
  Bytes flood = burst(0, true, 24'000);
  for (uint16_t pid = 0x20; pid < 0x20 + 40; ++pid) {
    for (size_t at = 0; at < flood.size(); at += kTsPacketSize) flood[at + 2] = pid;
    parser.feed(flood);
    ASSERT_LE(parser.storage(), 256u << 20);
  }

  parser.feed(burst(kVideoPid, false, 1000));
  parser.feed(burst(kVideoPid, true, 1));
  EXPECT_EQ(parser.pids[kVideoPid].completed->used, 2000u * 184);
}

TEST(Parser, BoundsItsPmtsUnderAFloodAndKeepsTheOneThatIsRepeated) {
  constexpr uint16_t kFirstPid = 0x30, kEndPid = kFirstPid + 300;
  const struct {
    Bytes section;
    size_t held;
  } floods[] = {
      {hex("02 B000"), 256},                            // Never read, but it makes a wrapper.
      {pmt_section(2, 0, {}, Bytes(1008, 0x90)), 256},  // As long as the standard allows.
      {pmt_section(2, 0, {}, Bytes(27 * 146, 0x90)), 1 + 66},
  };
  const Bytes ordinary = section_packets(0x20, {pmt_section(1, 0, {{2, 0x1000}})});
  for (const auto& [section, held] : floods) {
    Recorder parser;
    parser.keeps_packets = false;
    for (uint16_t pid = kFirstPid; pid < kEndPid; ++pid) {
      parser.feed(section_packets(0, {pat_section({0x20, pid})}));
      if ((pid - kFirstPid) % 50 == 0) parser.feed(ordinary);
      parser.feed(section_packets(pid, {section}));
      ASSERT_THAT(parser.feed(ts_packet(0x1000, false, {})), testing::Contains("packet 20 1000")) << pid;
    }
    EXPECT_EQ(parser.pmts.size(), held);
    EXPECT_TRUE(parser.pmts.contains(kEndPid - 1));
  }
}

TEST(Parser, ReadsWhatGStreamersMultiplexerWrites) {
  const Pipeline pipeline{
      "mpegtsmux name=mux prog-map=\"map,sink_300=7,sink_301=7,sink_400=9,PMT_7=(uint)70,PMT_9=(uint)90\" "
      "! appsink name=sink sync=false wait-on-eos=false "
      "videotestsrc num-buffers=5 ! video/x-raw,format=I420,width=64,height=64 ! x264enc threads=1 ! mux.sink_300 "
      "audiotestsrc num-buffers=5 ! taginject tags=language-code=fi ! twolamemp2enc ! mpegaudioparse ! mux.sink_301 "
      "audiotestsrc num-buffers=5 ! twolamemp2enc ! mpegaudioparse ! mux.sink_400"};
  pipeline.set_state(GST_STATE_PLAYING);
  Bytes stream;
  const auto pull = [&] {
    return gst_app_sink_try_pull_sample(GST_APP_SINK(pipeline["sink"]), kDeadline.count() * GST_SECOND);
  };
  while (GstSample* sample = pull()) {
    append(stream, bytes_of(gst_sample_get_buffer(sample)));
    gst_sample_unref(sample);
  }

  Recorder parser;
  const Calls calls = parser.feed(stream);
  ASSERT_THAT(calls, testing::IsSupersetOf({"PAT [7 46][9 5A]", "PMT 46 [1B 12C][3 12D]", "PMT 5A [3 190]"}));
  EXPECT_THAT(calls, testing::Contains(testing::StartsWith(std::string{"unit 46 12C \0\0\1\xE0", 16})).Times(4));

  CPMT& pmt = *parser.pmts.at(70).last;
  EXPECT_EQ(pmt.PCR_PID, 300);
  const auto language = std::dynamic_pointer_cast<ISO_639_language_descriptor>(pmt.streams.at(301)->ES_info.find(0x0A));
  ASSERT_TRUE(language);
  EXPECT_THAT(EACH(language->entries, e.ISO_639_language_code), testing::StartsWith("[fi"));
  pmt.RenderTable();
  ASSERT_GT(pmt.data_size, 0u);
  EXPECT_NE(std::search(stream.begin(), stream.end(), pmt.section_buffer, pmt.section_buffer + pmt.data_size),
            stream.end());
}

}  // namespace
