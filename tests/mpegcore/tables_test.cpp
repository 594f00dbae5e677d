/*
 * Reads sections written as hex text into the table classes and checks their fields, the bytes
 * they render and what survives damage, copying and editing. A section gets its length and CRC
 * from one helper, is read through a bit reader, and comes back from the table's own buffer after
 * rendering. Fields are compared as text, so that one template can put every table class through
 * the same checks. The remaining tests cover comparison, writing into a foreign buffer and the
 * conversion of event times.
 */
#include <gtest/gtest.h>

#include "mpegcore/BaseMpegParser.h"
#include "mpegcore/descriptors/dvb_component_descriptors.h"
#include "mpegcore/fields.h"
#include "support/ts_builder.h"

namespace {

using namespace mpegcore;
using namespace test;

// Without section_length and CRC, which sealed() adds.
constexpr const char* kPat = "00 B000 1234 8B 01 02  0000 E010  0102 A100";
// In these samples 8B holds reserved bits 10, version 5 and current_next_indicator 1. As the
// reserved bits are not the usual 11, a table that wrote ones there instead of what it had read
// would not give the same bytes.
constexpr const char* kPmt = "02 B000 0102 8B 01 02 A1FF 9003 520101  1B C100 5000  03 6101 F006 0A04'eng'00";
constexpr const char* kCat = "01 B000 FFFE8B 01 02  09 04 0B00 E123  5F 01 AA";
// The loop length 011 is 17: six bytes and a descriptor of five for the first entry, six for the
// second.
constexpr const char* kNit = "40 F000 3001 8B 01 02 9005 4003'Net' A011  0005 2222 F005 4103010219  0004 3333 6000";
constexpr const char* kBat = "4A F000 3001 8B 01 02 9005 4703'Bqt' A011  0005 2222 F005 4103010219  0004 3333 6000";
constexpr const char* kSdt = "42 F000 1234 8B 01 02 2222 FE  0003 FD 9005 4803010000  0105 0A 2000";
// Event 9 stands before event 8 and has to stay there, unlike the programs of a PAT, which are
// sorted.
constexpr const char* kEit =
    "4E F000 0102 8B 01 02 1234 2222 03 4F  0009 C079124500 014530 9006 5504'GBR'09  0008 C079143000 003000 2000";
constexpr const char* kTot = "73 7000 C079124500 900F 580D'DEU'160100C0791245000200";

Bytes section(const char* text) { return sealed(hex(text)); }

// The bytes are gone when this returns, so whatever is checked later must be the table's own copy.
bool read_into(CBaseMpegTable& table, Bytes bytes) {
  BitReader reader{bytes.data(), bytes.size()};
  return table.read(reader);
}

// RenderTable sets `data_size`, and a table that does not fit or is not valid gives an empty
// result.
template <class Table>
Bytes rendered(Table& table) {
  table.RenderTable();
  return {table.section_buffer, table.section_buffer + table.data_size};
}

std::string version(const CVersionedTable& t) {
  return fields(t.version_number, t.current_next_indicator, t.section_number, t.last_section_number);
}

// All that every table must do with a good section, with a damaged one and with too little room.
template <class Table>
void check_table(const Bytes& bytes, std::string (*show)(const Table&), const std::string& expected) {
  SCOPED_TRACE(expected);
  // The room is exactly that of the section, so rendering has no byte to spare.
  Table table{nullptr, bytes.size()}, copy{nullptr, bytes.size()};
  // The two bytes behind the section must be left alone: section_length decides where it ends, not
  // the end of the data.
  ASSERT_TRUE(read_into(table, join({bytes, hex("FF FF")})));
  table.copyTo(&copy);
  // Copying to nowhere has to be harmless.
  table.copyTo(nullptr);
  for (Table* each_table : {&table, &copy}) {
    EXPECT_EQ(show(*each_table), expected);
    // section_length counts what follows it, so the first three bytes are not in it.
    EXPECT_EQ(each_table->section_length, bytes.size() - 3);
    if constexpr (std::is_base_of_v<CCrcTable, Table>) {
      // The CRC covers everything before its own four bytes. A TDT has none, hence the condition.
      EXPECT_EQ(each_table->CRC_32, bytewise_crc32(ByteView{bytes}.first(bytes.size() - 4)));
    }
    EXPECT_EQ(rendered(*each_table), bytes);
  }

  // Reading the same section a second time would show doubled entries if any had outlived Clear.
  table.Clear();
  EXPECT_EQ(table.data_size, 0u);
  ASSERT_TRUE(read_into(table, bytes));
  EXPECT_EQ(rendered(table), bytes) << "Clear left entries behind";

  // Each size from 0 to one byte short is used twice, as the amount of data to read and as the
  // room to render in. Neither may succeed.
  for (size_t size = 0; size < bytes.size(); ++size) {
    Table small{nullptr, size};
    EXPECT_FALSE(read_into(small, Bytes(bytes.begin(), bytes.begin() + size))) << size;
    table.copyTo(&small);
    EXPECT_EQ(rendered(small), Bytes{}) << size;
    if constexpr (std::is_base_of_v<CCrcTable, Table>) {
      Bytes damaged = bytes;
      // One flipped bit in each byte in turn, the CRC itself included, has to fail the read.
      damaged[size] ^= 0x10;
      EXPECT_FALSE(read_into(small, damaged)) << size;
    }
  }
}

// In the expected text numbers are in hex, square brackets hold one entry each, and angle brackets
// hold the tags of a descriptor loop.
TEST(Tables, ReadTheirFieldsAndRenderAndCopyBackToTheSameBytes) {
  check_table(section(kPat),
              FIELDS(CPAT, d.table_id, d.section_syntax_indicator, d.private_indicator, d.reserved,
                     d.transport_stream_id, version(d), EACH(d.programs, e.program_number, e.PID, e.IsValid())),
              "0 1 0 3 1234 5 1 1 2 [0 10 1][102 100 1]");
  check_table(section(kPmt),
              FIELDS(CPMT, d.program_number, version(d), d.PCR_PID, d.program_info_length, d.program_info,
                     EACH(d.streams, e.stream_type, e.elementary_PID, e.ES_info_length, e.ES_info)),
              "102 5 1 1 2 1FF 3 <[52]> [1B 100 0 <>][3 101 6 <[A]>]");
  // `reserved_1` has 18 bits, the 16 of FFFE and the top two of 8B, which together are 3FFFA.
  check_table(section(kCat), FIELDS(CCAT, d.reserved_1, version(d), d.descriptors), "3FFFA 5 1 1 2 <[9][5F]>");
  check_table(section("03 B000 FFFFC1 00 00"), FIELDS(CTSDT, d.table_id, version(d), d.descriptors), "3 0 1 0 0 <>");
  check_table(section(kNit),
              FIELDS(CNIT, d.network_id, version(d), d.network_descriptors_length, d.network_descriptors,
                     d.transport_stream_loop_length,
                     EACH(d.transport_streams, e.transport_stream_id, e.original_network_id,
                          e.transport_descriptors_length, e.descriptors)),
              "3001 5 1 1 2 5 <[40]> 11 [5 2222 5 <[41]>][4 3333 0 <>]");
  check_table(section(kBat),
              FIELDS(CBAT, d.bouquet_id, version(d), d.bouquet_descriptors_length, d.bouquet_descriptors,
                     d.transport_stream_loop_length,
                     EACH(d.transport_streams, e.transport_stream_id, e.original_network_id,
                          e.transport_descriptors_length, e.transport_descriptors)),
              "3001 5 1 1 2 5 <[47]> 11 [5 2222 5 <[41]>][4 3333 0 <>]");
  check_table(section(kSdt),
              FIELDS(CSDT, d.transport_stream_id, version(d), d.original_network_id,
                     EACH(d.services, e.service_id, e.EIT_schedule_flag, e.EIT_present_following_flag, e.running_status,
                          e.free_CA_mode, e.descriptors_loop_length, e.descriptors)),
              "1234 5 1 1 2 2222 [3 0 1 4 1 5 <[48]>][105 1 0 1 0 0 <>]");
  check_table(section(kEit),
              FIELDS(CEIT, d.service_id, version(d), d.transport_stream_id, d.original_network_id,
                     d.segment_last_section_number, d.last_table_id,
                     EACH(d.events, e.event_id, e.start_time, e.duration, e.running_status, e.free_CA_mode,
                          e.descriptors_loop_length, e.descriptors)),
              "102 5 1 1 2 1234 2222 3 4F [9 C079124500 14530 4 1 6 <[55]>][8 C079143000 3000 1 0 0 <>]");
  // This one is not made with section(), which would add a CRC that a TDT does not have.
  check_table(hex("70 7005 C079124500"), FIELDS(CTDT, d.table_id, d.UTC_time), "70 C079124500");
  check_table(section(kTot), FIELDS(CTOT, d.UTC_time, d.descriptors_loop_length, d.descriptors), "C079124500 F <[58]>");
}

// What is left of an odd section: its verdict, and the table generated again.
template <class Table>
void check_odd(const char* text, bool readable, const char* kept) {
  // Enough room for any of these sections, so an empty rendering cannot come from the buffer.
  Table table{nullptr, 1024};
  EXPECT_EQ(read_into(table, section(text)), readable) << text;
  // Without `kept` only the verdict counts. Where it is given with a failed read, the table still
  // renders what it took in before the failure.
  if (kept) {
    EXPECT_EQ(rendered(table), section(kept)) << text;
  }
}

TEST(Tables, KeepWhatCanBeReadOfOddSections) {
  // Entries come out sorted by key, a later one replaces its namesake, and a remainder makes none.
  check_odd<CPAT>("03 B000 0001 C1 00 00  0001 E200  0002 E100  0003 E200  AAAA", true,
                  "03 B000 0001 C1 00 00  0002 E100  0003 E200");
  // Service 5 comes twice and the later FD 2000 stays. The four bytes at the end are one short of
  // an entry.
  check_odd<CSDT>("42 F000 0001 C1 00 00 0002 FF  0005 FC 8000  0003 FC 8000  0005 FD 2000  AAAAAAAA", true,
                  "42 F000 0001 C1 00 00 0002 FF  0003 FC 8000  0005 FD 2000");
  // Private sections on the PID of a PMT.
  check_odd<CPMT>("03 B000 0001 C1 00 00 E100 F000", false, nullptr);
  // The right table_id, but F where the good section has B sets the bit after
  // section_syntax_indicator.
  check_odd<CPMT>("02 F000 0001 C1 00 00 E100 F000", false, nullptr);
  // A loop longer than the data fails the section, and the entries before it stay.
  check_odd<CPMT>("02 B000 0001 C1 00 00 E100 F000  1B E100 F000  03 E101 F005", false,
                  "02 B000 0001 C1 00 00 E100 F000  1B E100 F000");
  // An unreadable descriptor, or data that ends early, fails only a BAT.
  check_odd<CNIT>("40 F000 0001 C1 00 00 F006 520101 400941 F000", true, "40 F000 0001 C1 00 00 F003 520101 F000");
  // Descriptor 40 claims nine bytes and the loop has one left. The NIT above drops it and shortens
  // its loop from 6 to 3 bytes.
  check_odd<CBAT>("4A F000 0001 C1 00 00 F006 520101 400941 F000", false, nullptr);
  check_odd<CNIT>("40 F000 0001 C1 00 00 F000 F00C", true, nullptr);
  // The loop promises 12 bytes and none follow.
  check_odd<CBAT>("4A F000 0001 C1 00 00 F000 F00C", false, nullptr);
  // The length of a shortened loop is written as it now is.
  check_odd<CEIT>("4E F000 0001 C1 00 00 0002 0003 00 4E  0009 C079124500 014530 9006 520101 4D0941", true,
                  "4E F000 0001 C1 00 00 0002 0003 00 4E  0009 C079124500 014530 9003 520101");
}

TEST(Tables, WriteTheLoopLengthOfAnEntryThatWasEdited) {
  CBAT bat{nullptr, 1024};
  ASSERT_TRUE(read_into(bat, section(kBat)));
  // Only the list is changed, not the stored lengths. Both must be worked out anew: the entry's
  // goes from 5 to 0 and the outer loop's from 17 to 12.
  bat.transport_streams.front()->transport_descriptors.clear();
  EXPECT_EQ(rendered(bat), section("4A F000 3001 8B 01 02 9005 4703'Bqt' A00C  0005 2222 F000  0004 3333 6000"));
}

TEST(Tables, RenderNothingThatAReceiverCouldNotRead) {
  // More room than a section can use, so only the rules for lengths can stop the rendering.
  CCAT cat{nullptr, 8192};
  const auto descriptor = std::make_shared<stream_identifier_descriptor>();
  cat.descriptors.descriptors = {descriptor};
  EXPECT_EQ(rendered(cat).size(), 0u) << "descriptor_length was not set";
  // The list shares this object, so the entry already in it changes as well.
  descriptor->descriptor_length = 1;
  // 1362 descriptors of three bytes are 4086. With five bytes of header fields and four of CRC
  // that makes 4095, the largest value of 12 bits.
  cat.descriptors.descriptors.resize(1362, descriptor);
  EXPECT_EQ(rendered(cat).size(), 3u + 4095);
  cat.descriptors.descriptors.push_back(descriptor);
  EXPECT_EQ(rendered(cat).size(), 0u) << "section_length has 12 bits";
}

TEST(Tables, CopyToAddsToWhatTheDestinationHolds) {
  // Returns two differences to the source: that of the length stored in the copy, and that of the
  // length calculated from its contents.
  const auto copied_twice = [](auto&& source, auto&& destination, const char* text) {
    EXPECT_TRUE(read_into(source, section(text)));
    source.copyTo(&destination);
    source.copyTo(&destination);
    return fields(destination.section_length - source.section_length,
                  destination.calc_section_length() - source.section_length);
  };
  // By how much the stored and the true section_length have grown.
  EXPECT_EQ(copied_twice(CPAT{nullptr, 0}, CPAT{nullptr, 0}, kPat), "0 0");
  // The program's descriptor of three bytes is there twice, while the streams, like the programs
  // of the PAT, replace their namesakes.
  EXPECT_EQ(copied_twice(CPMT{nullptr, 0}, CPMT{nullptr, 0}, kPmt), "3 3");
  EXPECT_EQ(copied_twice(CCAT{nullptr, 0}, CCAT{nullptr, 0}, kCat), "0 9");
  // Hex 16 is 22: five bytes of network descriptors and 17 of transport streams, each held twice.
  EXPECT_EQ(copied_twice(CNIT{nullptr, 0}, CNIT{nullptr, 0}, kNit), "0 16");
  EXPECT_EQ(copied_twice(CEIT{nullptr, 0}, CEIT{nullptr, 0}, kEit), "0 1E");
  EXPECT_EQ(copied_twice(CTOT{nullptr, 0}, CTOT{nullptr, 0}, kTot), "F F");
}

// A byte of a section for each digit: 1 where changing its lowest bit makes the tables unequal.
template <class Table>
std::string bytes_that_count(const char* text) {
  Table table{nullptr, 0};
  read_into(table, section(text));
  std::string verdicts;
  // Starts behind table_id and section_length. The changed section is sealed again, so it is not
  // refused for its CRC.
  for (size_t i = 3; i < hex(text).size(); ++i) {
    Bytes changed = hex(text);
    changed[i] ^= 1;
    Table other{nullptr, 0};
    read_into(other, sealed(changed));
    verdicts += table != other ? '1' : '0';
  }
  return verdicts;
}

TEST(Tables, InequalityLooksAtTheFixedFieldsAndNotIntoTheEntries) {
  // Five bytes of fixed fields count, and the four of the program entry do not.
  EXPECT_EQ(bytes_that_count<CPAT>("00 B000 1234 8B 01 02  0102 A100"), "111110000");
  EXPECT_EQ(bytes_that_count<CPMT>("02 B000 0102 8B 01 02 A1FF 9000"), "111011111");
}

TEST(Tables, WriteAtTheWritersPositionAndReportLackOfRoom) {
  const Bytes bytes = section(kEit);
  CEIT eit{nullptr, 0};
  ASSERT_TRUE(read_into(eit, bytes));
  // Puts three bytes in front first, so that a table which wrote from the start of the buffer
  // would be noticed. Returns what follows them, or nothing if the write failed.
  const auto after_prefix = [](size_t room, auto& writable) {
    Bytes buffer(3 + room);
    BitWriter writer{buffer.data(), buffer.size()};
    writer.putBits(0xABCDEF, 24);
    return writable.write(writer) ? Bytes(buffer.begin() + 3, buffer.end()) : Bytes{};
  };
  EXPECT_EQ(after_prefix(bytes.size(), eit), bytes);
  EXPECT_EQ(after_prefix(bytes.size() - 1, eit), Bytes{});

  Bytes event_bytes = hex("0009 C079124500 014530 9006 5504'GBR'09");
  BitReader reader{event_bytes.data(), event_bytes.size()};
  CEventInfo event;
  ASSERT_TRUE(event.read(reader));
  // The event has 12 fixed bytes and a descriptor of six, so 18 is the least room that will do.
  EXPECT_EQ(after_prefix(18, event), event_bytes);
  EXPECT_EQ(after_prefix(17, event), Bytes{});

  CTDT tdt{0xC079124500, nullptr, 8};
  // write() gives just the three header bytes of this table; the time is added when it is
  // rendered.
  EXPECT_EQ(after_prefix(3, tdt), hex("70 3005"));
  EXPECT_EQ(after_prefix(2, tdt), Bytes{});
  EXPECT_EQ(rendered(tdt), hex("70 3005 C079124500"));
}

TEST(Tables, AddDataLeavesTheLastByteOfALentBufferFree) {
  Bytes buffer(4, 0xEE);
  CTDT table{buffer.data(), buffer.size()};
  const Bytes data = hex("01 02");
  EXPECT_TRUE(table.AddData(data.data(), 2));
  // Two bytes are taken and two more would fill all four, so they are refused. A single one still
  // fits and leaves the last byte as it was.
  EXPECT_FALSE(table.AddData(data.data(), 2));
  EXPECT_FALSE(table.AddData(data.data(), -1));
  EXPECT_TRUE(table.AddData(data.data(), 1));
  EXPECT_EQ(buffer, hex("01 02 01 EE"));
  table.Clear();
  // Clear zeroes the whole lent buffer, also the byte that AddData had kept free.
  EXPECT_EQ(buffer, Bytes(4));
}

TEST(EventTimes, ConvertEveryDayThatTheFieldCanHold) {
  constexpr uint64_t kMjdOf1970 = 40587;
  // Runs from the day of time_t 0 to the last one that 16 bits can hold.
  for (uint64_t mjd = kMjdOf1970; mjd <= 0xFFFF; ++mjd) {
    const time_t time = (mjd - kMjdOf1970) * 86400 + 23 * 3600 + 45 * 60 + 9;
    // The day number takes the upper 16 bits, and below it each decimal digit of 23:45:09 takes
    // four.
    ASSERT_EQ(CEventInfo::time_t_to_start_time(time), mjd << 24 | 0x234509);
    ASSERT_EQ(CEventInfo::start_time_to_time_t(mjd << 24 | 0x234509), time);
  }
  // Digits above 9 end their pair: A5 adds no minutes, and 4A adds 4 seconds.
  EXPECT_EQ(CEventInfo::start_time_to_time_t(kMjdOf1970 << 24 | 0x00A54A), 4);
  // 6330 seconds are 1 hour, 45 minutes and 30 seconds.
  EXPECT_EQ(CEventInfo::sec_to_duration(6330), 0x014530u);
  // Hours above 99 keep their third digit, which goes beyond 24 bits.
  EXPECT_EQ(CEventInfo::time_to_duration(123, 0, 0), 0x1230000u);
}

}  // namespace
