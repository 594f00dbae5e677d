/*
 * Reads descriptors from bytes, compares their fields as text, and writes them back to see that
 * the same bytes come out. Test rows hold the bytes in hex with quoted text, the expected fields
 * and the kind of list, since the kind decides which class a tag stands for. The other tests cover
 * loops that break off, the difference between copying a list and copying one descriptor into
 * another, and counts that disagree with the data behind them.
 */
#include <gtest/gtest.h>

#include <functional>

#include "mpegcore/descriptors/dvb_component_descriptors.h"
#include "mpegcore/descriptors/dvb_event_descriptors.h"
#include "mpegcore/descriptors/dvb_service_descriptors.h"
#include "mpegcore/descriptors/mpeg_descriptors.h"
#include "mpegcore/descriptors/scte35_descriptors.h"
#include "mpegcore/descriptors/vndescriptorlist.h"
#include "mpegcore/fields.h"
#include "support/ts_builder.h"

namespace {

using namespace mpegcore;
using namespace test;

// Reading appends to what the list already holds, so a test may call this several times on one
// list. The result is false when a descriptor cannot be read.
bool read_into(VNDescriptorList& list, Bytes bytes) {
  BitReader reader{bytes.data(), bytes.size()};
  return list.read(reader);
}

// Empty when writing fails.
Bytes written(const VNDescriptorList& list, size_t room = 1024) {
  Bytes bytes(room);
  BitWriter writer{bytes.data(), room};
  if (!list.write(writer)) return {};
  // Bits that are still pending have to be flushed before the size is taken, or the last bytes
  // could be missing from the result.
  writer.flush();
  bytes.resize(writer.size());
  return bytes;
}

// The constructor deduces Descriptor from the function that shows its fields and hides it behind
// std::function, so that rows for different classes fit into one vector.
struct Row {
  template <class Descriptor>
  Row(const std::string& text, std::string (*show_fields)(const Descriptor&), std::string expected_fields,
      VNDescriptorType list_kind = TS)
      : bytes(hex(text)), expected(std::move(expected_fields)), kind(list_kind) {
    show = [show_fields](const base_descriptor& descriptor) {
      // typeid asks for the exact class. A descriptor read as the plain base class, or as a class
      // derived from the expected one, gives "another class" and fails the row.
      return typeid(descriptor) == typeid(Descriptor) ? show_fields(static_cast<const Descriptor&>(descriptor))
                                                      : "another class";
    };
  }

  Bytes bytes;
  std::function<std::string(const base_descriptor&)> show;
  std::string expected;
  // The same tag means different things in the two kinds: 09 is a CA descriptor in a TS list, but
  // in an SCTE35 list it has no class of its own and stays raw.
  VNDescriptorType kind;
};

std::vector<Row> all_classes() {
  // For tags without a class of their own, where the whole payload is kept as it came.
  const auto raw = FIELDS(base_descriptor, text(d.payload.data(), d.payload.size()));
  // The flag MPEG_1_only_flag decides the length. 9A is 1 0011 0 1 0, so the flag is 0 and two
  // more bytes follow. 25 is 0 0100 1 0 1, so the flag is 1 and the last four fields stay 0.
  const auto video = FIELDS(video_stream_descriptor, d.multiple_frame_rate_flag, d.frame_rate_code, d.MPEG_1_only_flag,
                            d.constrained_parameter_flag, d.still_picture_flag, d.profile_and_level_indication,
                            d.chroma_format, d.frame_rate_extension_flag, d.reserved);
  // F234 splits into three reserved bits, 7, and the 13-bit PID 1234. Only two private bytes are
  // shown, which keeps the row of the greatest length, 255, readable. That its last byte survives
  // is left to the comparison of the written bytes.
  const auto ca = FIELDS(CA_descriptor, d.CA_system_ID, d.reserved, d.CA_PID, text(d.private_data_byte, 2));
  // The part after T2_system_id is optional and reads as 0 when the descriptor ends there. In the
  // long row 4B is 01 0010 11, giving 1, 2 and 3, and 96 is 100 101 1 0, giving 4, 5, 1 and 0.
  const auto t2 =
      FIELDS(T2_delivery_system_descriptor, d.plp_id, d.T2_system_id, d.SISO_MISO, d.bandwidth, d.reserved_future_use,
             d.guard_interval, d.transmission_mode, d.other_frequency_flag, d.tfs_flag);
  // Type and magazine share a byte, five bits and three: 17 is 00010 111, type 2 and magazine 7.
  // Tags 56 and 46 both lead to this class.
  const auto teletext = FIELDS(teletext_descriptor, EACH(d.entries, e.ISO_639_language_code, e.teletext_type,
                                                         e.teletext_magazine_number, e.teletext_page_number));
  // Four flags say which of the optional bytes follow. 5F is 0 1 0 1 1111, so 08 is bsid and 09 is
  // asvc, and whatever remains is additional information.
  const auto ac3 = FIELDS(ac3_descriptor, d.component_type_flag, d.bsid_flag, d.mainid_flag, d.asvc_flag, d.reserved,
                          d.component_type, d.bsid, d.mainid, d.asvc, d.additional_info_byte);
  const auto avail = FIELDS(avail_descriptor, d.identifier, d.provider_avail_id);
  // A set cancel indicator ends the descriptor, so the other fields stay 0. When
  // delivery_not_restricted_flag is set, the web, regional, archive and device fields stay 0 as
  // well: BF shows 1 0 1 and then zeros, while 8D shows 1 0 0 followed by 0 1 1 1.
  const auto segmentation =
      FIELDS(scte35_segmentation_descriptor, d.segmentation_event_id, d.segmentation_event_cancel_indicator, "|",
             d.program_segmentation_flag, d.segmentation_duration_flag, d.delivery_not_restricted_flag,
             d.web_delivery_allowed_flag, d.no_regional_blackout_flag, d.archive_allowed_flag, d.device_restrictions,
             "|", EACH(d.components, e.component_tag, e.pts_offset), d.segmentation_duration, d.segmentation_upid_type,
             d.segmentation_upid, "|", d.segmentation_type_id, d.segment_num, d.segments_expected, d.sub_segment_num,
             d.sub_segments_expected);

  return {
      {"5F 04 'abcd'", raw, "abcd"},
      {"01 01 'a'", raw, "a"},
      {"09 01 'a'", raw, "a", SCTE35},
      {"02 03 9A 48 5F", video, "1 3 0 1 0 48 1 0 1F"},
      {"02 01 25", video, "0 4 1 0 1 0 0 0 0"},
      {"03 01 67",
       FIELDS(audio_stream_descriptor, d.free_format_flag, d.ID, d.layer, d.variable_rate_audio_indicator, d.reserved),
       "0 1 2 0 7"},
      {"09 06 0B00 F234 'pq'", ca, "B00 7 1234 pq"},
      {"09 FF 0B00 0001 '" + std::string(250, 'p') + "z'", ca, "B00 0 1 pp"},
      {"0A 08 'eng' 01 'deu' 03",
       FIELDS(ISO_639_language_descriptor, EACH(d.entries, e.ISO_639_language_code, e.audio_type)), "[eng 1][deu 3]"},
      {"0C 04 9234 5678",
       FIELDS(multiplex_buffer_utilization_descriptor, d.bound_valid_flag, d.LTW_offset_lower_bound, d.reserved,
              d.LTW_offset_upper_bound),
       "1 1234 0 5678"},
      {"10 06 F12345 6ABCDE",
       FIELDS(smoothing_buffer_descriptor, d.reserved_1, d.sb_leak_rate, d.reserved_2, d.sb_size), "3 312345 1 2ABCDE"},
      {"11 03 FE 'xy'", FIELDS(STD_descriptor, d.reserved, d.leak_valid_flag, d.trailing_bytes), "7F 0 xy"},

      {"40 03 'Net'", FIELDS(network_name_descriptor, text(d.network_name, d.descriptor_length)), "Net"},
      {"41 07 0102 19 0304 02 EE", FIELDS(service_list_descriptor, EACH(d.entries, e.service_id, e.service_type)),
       "[102 19][304 2]"},
      {"47 05 'Sport'", FIELDS(bouquet_name_descriptor, d.bouquet_name), "Sport"},
      {"48 0A 19 03 'Pro' 04 'News'",
       FIELDS(service_descriptor, d.service_type, text(d.service_provider_name, d.service_provider_name_length),
              text(d.service_name, d.service_name_length)),
       "19 Pro News"},
      {"83 0B 0102 FE01 0304 7C07 EEEEEE",
       FIELDS(logical_channel_descriptor,
              EACH(d.entries, e.service_id, e.visible_service_flag, e.reserved, e.logical_channel_number)),
       "[102 1 1F 201][304 0 1F 7]"},
      {"7F 03 05 'ab'", FIELDS(extension_descriptor, d.descriptor_tag_extension, d.selector_byte), "5 ab"},
      {"7F 04 04 07 8001", t2, "7 8001 0 0 0 0 0 0 0"},
      {"7F 0D 04 07 8001 4B 96 0001 02FAF080 00", t2, "7 8001 1 2 3 4 5 1 0"},

      {"4D 0C 'eng' 04 'Film' 03 'Fun'",
       FIELDS(short_event_descriptor, d.ISO_639_language_code, text(d.event_name, d.event_name_length),
              text(d.text, d.text_length)),
       "eng Film Fun"},
      {"4E 16 12 'fra' 0E 04 'Cast' 03 'Ann' 03 'Age' 00 02 'Hi'",
       FIELDS(extended_event_descriptor, d.descriptor_number, d.last_descriptor_number, d.ISO_639_language_code,
              EACH(d.items, e.item_description_char, e.item_char), d.text),
       "1 2 fra [Cast Ann][Age ] Hi"},
      {"55 08 'GBR' 09 'FRA' 0F", FIELDS(parental_rating_descriptor, EACH(d.entries, e.country_code, e.rating)),
       "[GBR 9][FRA F]"},
      {"58 0E 'DEU' 16 0100 C079124500 0200 EE",
       FIELDS(local_time_offset_descriptor,
              EACH(d.entries, e.country_code, e.country_region_id, e.reserved, e.local_time_offset_polarity,
                   e.local_time_offset, e.time_of_change, e.next_time_offset)),
       "[DEU 5 1 0 100 C079124500 200]"},

      {"45 07 01 02 'ab' 05 01 'c'",
       FIELDS(VBI_data_descriptor,
              EACH(d.entries, e.data_service_id, text(e.data_service_byte, e.data_service_descriptor_length))),
       "[1 ab][5 c]"},
      {"56 0A 'eng' 09 00 'deu' 17 88", teletext, "[eng 1 1 0][deu 2 7 88]"},
      {"46 05 'eng' 09 00", teletext, "[eng 1 1 0]"},
      {"52 01 2A", FIELDS(stream_identifier_descriptor, d.component_tag), "2A"},
      {"59 08 'fin' 10 0102 0304",
       FIELDS(subtitling_descriptor,
              EACH(d.entries, e.ISO_639_language_code, e.subtitling_type, e.composition_page_id, e.ancillary_page_id)),
       "[fin 10 102 304]"},
      {"6A 05 5F 08 09 'xy'", ac3, "0 1 0 1 F 0 8 0 9 xy"},
      {"6A 04 C0 42 08 'x'", ac3, "1 1 0 0 0 42 8 0 0 x"},
      {"6A 03 30 07 09", ac3, "0 0 1 1 0 0 0 7 9 "},

      {"8A 01 03", FIELDS(cue_identifier_descriptor, d.cue_stream_type), "3"},
      {"00 08 'CUEI' 00000135", avail, "43554549 135"},
      {"00 08 'CUEI' 00000135", avail, "43554549 135", SCTE35},
      {"01 09 'ABCD' B1 7E '12*'",
       FIELDS(scte35_dtmf_descriptor, d.identifier, d.preroll, d.dtmf_count, d.reserved, d.DTMF_char),
       "41424344 B1 3 1E 12*", SCTE35},
      {"02 09 'CUEI' 00000007 FF", segmentation, "7 1 | 0 0 0 0 0 0 0 |  0 0  | 0 0 0 0 0", SCTE35},
      // The length decides whether the sub-segment pair is there, whatever the type.
      {"02 11 'CUEI' 00000007 7F BF 09 02 'id' 34 01 02", segmentation, "7 0 | 1 0 1 0 0 0 0 |  0 9 id | 34 1 2 0 0",
       SCTE35},
      {"02 13 'CUEI' 00000007 7F 8D 09 02 'id' 30 01 02 03 04", segmentation,
       "7 0 | 1 0 0 0 1 1 1 |  0 9 id | 30 1 2 3 4", SCTE35},
      {"02 21 'CUEI' 00000007 7F 56 02 0A FF00000001 0B FE00000002 01002932E0 00 00 10 01 02", segmentation,
       "7 0 | 0 1 0 1 0 1 2 | [A 100000001][B 2] 1002932E0 0  | 10 1 2 0 0", SCTE35},
  };
}

TEST(Descriptors, ReadTheirFieldsAndWriteAndCopyBackToTheSameBytes) {
  for (const Row& row : all_classes()) {
    SCOPED_TRACE(row.expected);
    // A descriptor that reads too much or too little upsets the one behind it.
    const Bytes loop = join({row.bytes, hex("F0 01 AA")});
    // Both lists need the row's kind, because the tag alone does not settle the class.
    VNDescriptorList list{row.kind}, copy{row.kind};
    ASSERT_TRUE(read_into(list, loop));
    list.copyTo(copy);

    // The copy has to pass the same checks as the original: class, fields, size and written bytes.
    for (const VNDescriptorList* each_list : {&list, &copy}) {
      ASSERT_EQ(each_list->descriptors.size(), 2u);
      EXPECT_EQ(row.show(*each_list->descriptors.front()), row.expected);
      EXPECT_EQ(each_list->getSize(), loop.size());
      // The room is exactly the expected size, so a writer that asks for even one spare byte fails
      // here.
      EXPECT_EQ(written(*each_list, loop.size()), loop);
    }
    list.descriptors.pop_back();
    // With the trailing descriptor gone, one byte too little room must make the write fail: the
    // six bytes of 5F 04 'abcd' get five. The empty result stands for that failure.
    EXPECT_EQ(written(list, row.bytes.size() - 1), Bytes{});
  }
}

TEST(Descriptors, AnUnreadableOneEndsTheLoopAndThoseBeforeItStay) {
  const std::pair<const char*, VNDescriptorType> cases[] = {
      {"5F 09 00", TS},  // Longer than the loop.
      {"02 01 00", TS},  // The flags ask for more.
      {"6A 01 80", TS},
      {"09 03 0B00 E1", TS},  // Shorter than the fixed fields.
      {"7F 00", TS},
      {"7F 03 04 00 00", TS},
      {"0A 06 'eng' 00 'de'", TS},  // An incomplete entry.
      {"55 01 'G'", TS},
      {"56 04 'eng' 09", TS},
      {"59 07 'fin' 10 0102 03", TS},
      {"45 03 01 00 05", TS},
      {"45 03 01 02 'a'", TS},  // A count that runs past the end.
      {"48 04 01 03 'ab'", TS},
      {"4E 07 00 'eng' 02 05 'a'", TS},
      {"01 07 'CUEI' 00 5F '1'", SCTE35},
      {"02 10 'CUEI' 00000007 7F BF 00 00 30 01 02 03", SCTE35},  // Half a sub-segment pair.
  };
  for (const auto& [bad, kind] : cases) {
    VNDescriptorList list{kind};
    // The bad descriptor sits between two good ones. Reading must fail and stop there, so F0 stays
    // in the list, and F1 must not be picked up from a guessed position.
    EXPECT_FALSE(read_into(list, join({hex("F0 01 AA"), hex(bad), hex("F1 01 BB")}))) << bad;
    EXPECT_EQ(field(list), "<[F0]>") << bad;
  }
}

TEST(DescriptorList, AppendsIgnoresAShortRemainderAndFindsTheFirstOfATag) {
  VNDescriptorList list{TS};
  // The single byte 5F at the end is too short for a tag and a length. It is left out without
  // failing the read.
  ASSERT_TRUE(read_into(list, hex("40 00  52 01 01  5F")));
  // A remainder of two bytes is passed over as well, so 47 00 does not enter the list, although 40
  // 00 above does with more bytes behind it.
  ASSERT_TRUE(read_into(list, hex("52 01 02  47 00")));
  EXPECT_EQ(written(list), hex("40 00  52 01 01  52 01 02"));
  // Two descriptors carry the tag 52, with the component tags 1 and 2, and the one that was read
  // first is found.
  EXPECT_EQ(static_cast<stream_identifier_descriptor&>(*list.find(0x52)).component_tag, 1);
  EXPECT_EQ(list.find(0x47), nullptr);
}

TEST(DescriptorList, CopiesShareNothingWithTheirOriginals) {
  const Bytes loop = hex("5F 01 AA  58 0D 'DEU' 16 0100 C079124500 0200");
  VNDescriptorList list{TS}, copy{TS};
  ASSERT_TRUE(read_into(list, loop));
  list.copyTo(copy);
  // Changes the original at two depths, in a raw payload and in an entry that is held by pointer.
  // A copy that shared either of them would write different bytes.
  list.find(0x5F)->payload.data()[0] = 0;
  static_cast<local_time_offset_descriptor&>(*list.find(0x58)).entries.front()->time_of_change = 0;
  EXPECT_EQ(written(copy), loop);
}

// Works on single descriptors, whereas the list's copyTo was used above. Copying into one that
// already has entries adds to them in some classes and replaces them in others, and callers have
// to know which.
TEST(Descriptors, CopyToAppendsOrReplacesEntriesByClass) {
  const std::pair<const char*, bool> cases[] = {
      {"0A 04 'eng' 01", true},    {"83 04 0102 FE01", true},          {"45 02 01 00", true},
      {"56 05 'eng' 09 00", true}, {"59 08 'fin' 10 0102 0304", true}, {"58 0D 'DEU' 16 0100 C079124500 0200", true},
      {"41 03 0102 19", false},    {"55 04 'GBR' 09", false},
  };
  for (const auto& [bytes, appends] : cases) {
    VNDescriptorList source{TS}, destination{TS};
    ASSERT_TRUE(read_into(source, hex(bytes)) && read_into(destination, hex(bytes)));
    source.descriptors.front()->copyTo(destination.descriptors.front().get());
    // The two header bytes count once and the body once or twice. 0A 04 'eng' 01 is 6 bytes and
    // grows to 2 + 2 * 4 = 10, while 41 03 0102 19 stays at 2 + 3 = 5.
    EXPECT_EQ(written(destination).size(), 2 + (appends ? 2 : 1) * (hex(bytes).size() - 2)) << bytes;
  }
}

TEST(Descriptors, WriteNeverReadsPastTheBytesThatACountDescribes) {
  VNDescriptorList list{SCTE35};
  auto dtmf = std::make_shared<scte35_dtmf_descriptor>();
  dtmf->descriptor_length = 7;
  // The count promises three characters but only one is there. The count is written as it stands,
  // 7F being 011 for 3 and five reserved bits, and then just the one character, which agrees with
  // the length of 7: four bytes of identifier, preroll, count and '1'.
  dtmf->dtmf_count = 3;
  dtmf->DTMF_char = {'1'};
  list.descriptors = {dtmf};
  EXPECT_EQ(written(list), hex("01 07 'CUEI' 00 7F '1'"));

  auto segmentation = std::make_shared<scte35_segmentation_descriptor>();
  // Here eight bytes are promised and the field is empty. The write has to fail as a whole, which
  // the helper reports as no bytes.
  segmentation->segmentation_upid_length = 8;
  list.descriptors = {segmentation};
  EXPECT_EQ(written(list), Bytes{});
}

}  // namespace
