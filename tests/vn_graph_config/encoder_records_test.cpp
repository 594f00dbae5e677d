// What the two video encoders' configurators write into their records, judged by byte offsets alone.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

#include "support/pipeline.h"
#include "vn_graph_config/recording_element.h"
#include "vn_graph_config/test_host.h"

namespace test {
namespace {

// The text is wider than 32 bits. Its low half is negative and has four different bytes.
constexpr const char* kText = "6604705263";
// The text is 0x189abcdef, so its low 32 bits are 0x89abcdef, or -1985229329 when signed. Widening
// repeats the sign: an eight-byte field is expected to hold 0xffffffff89abcdef, and a two-byte one
// 0xcdef.
constexpr int64_t kValue = static_cast<int32_t>(0x89abcdef);

// The low `width` bytes of `value`, in little-endian order, are expected at `offset`.
struct Field {
  size_t offset;
  size_t width;
  int64_t value = kValue;
};
using Fields = std::vector<Field>;

// Empty `fields` mean that the parameter alone changes nothing beyond the encoder's `always`. A
// row can also say that bytes keep their start value: offset 112 starts as 0x70, so
// 0x7776757473727170 in "Use SAR" stands for eight untouched bytes.
struct Row {
  const char* name;
  Fields fields;
};

// Each as the only parameter of a document.
const std::vector<Row> kAvcRows = {
    {"Profile", {{0, 4}}},
    {"Level", {{4, 4}}},
    {"Bitrate mode", {{72, 4}}},
    {"[Picture] Field order", {{4420, 4}}},
    {"Average bit rate", {{84, 8}}},
    {"HSS rate", {{92, 8}}},
    {"Gop length", {{8, 4}}},
    {"B-frames", {{12, 4, kValue + 1}}},
    {"Frame Type", {{20, 4}}},
    {"PAR X", {{3196, 4}}},
    {"PAR Y", {{3200, 4}}},
    {"CPB size (bytes)", {{76, 8}}},
    {"Initial HRD buffer fullness (percent)", {{136, 8}}},
    {"Target HRD buffer fullness (percent)", {{144, 8}}},
    {"Maintain HRD conformance", {{196, 4}}},
    {"Slice count", {{3156, 4}}},
    {"Scene change detector", {{3144, 4}}},
    {"[GOP] IDR frequency", {{4416, 4}}},
    {"[GOP] Minimum length", {{4408, 4}}},
    {"[GOP] Use B frames as reference", {{3160, 4}}},
    {"[GOP] Enable pyramid coding", {{3164, 4}}},
    {"[GOP] Enable adaptive B frames", {{4412, 4}}},
    {"[Picture] Chroma sampling", {{2564, 4}}},
    {"[Picture] Luma bit depth", {{2556, 4}}},
    {"[Picture] Chroma bit depth", {{2560, 4}}},
    {"[Picture] Pulldown mode", {{1828, 4}}},
    {"[Resilience] Intra refresh mode", {{3256, 4}}},
    {"[Resilience] Constrained intra prediction", {{3264, 4}}},
    {"[Rate] Fixed input frame rate", {}},
    {"[Rate] Input frame rate", {}},
    {"[Rate] Fixed output frame rate", {}},
    {"[Rate] Output frame rate", {}},
    {"[Misc] Frame rate conversion type", {}},
    {"[RC] Quantizer for I slices", {{60, 4}}},
    {"[RC] Quantizer for P slices", {{64, 4}}},
    {"[RC] Quantizer for B slices", {{68, 4}}},
    {"[RC] Minimum quantizer", {{3224, 4}}},
    {"[RC] Maximum quantizer", {{3228, 4}}},
    {"[RC] Pass mode", {{248, 4}}},
    {"[RC] Luminance-based adaptive quantization strength", {{5800, 4}}},
    {"[RC] Contrast-based adaptive quantization strength", {{5804, 4}}},
    {"[RC] Complexity-based adaptive quantization strength", {{5808, 4}}},
    {"[ME] Search range", {{44, 4}}},
    {"[ME] Allow out of picture MVs", {{4632, 4}}},
    {"[ME] Number of reference frames", {{40, 4}}},
    {"[ME] Use subblock search", {{100, 4}}},
    {"[ME] Subpixel search depth", {{3176, 4}}},
    {"[ME] Enable weighted prediction", {{3180, 4}, {3184, 4, 0}}},
    {"[ME] Sub-block ME", {{4628, 4}}},
    {"[ME] Multi-reference ME", {{4624, 4}}},
    {"[RDO] Entropy coding mode", {{104, 4}}},
    {"[RDO] Enable RD optimization", {{48, 4}}},
    {"[RDO] Hadamard SATD", {{108, 4}}},
    {"[RDO] RD optimization mode", {{5424, 4}}},
    {"[RDO] Inter decisions", {{3192, 4}}},
    {"[RDO] Intra decisions", {{3188, 4}}},
    {"[RDO] Quantization mode", {{5428, 4}}},
    {"[LF] Use deblocking filter", {{276, 4}}},
    {"[LF] Deblocking alpha c0 offset", {{280, 4}}},
    {"[LF] Deblocking beta offset", {{284, 4}}},
    {"[IP] Enable I_16x16 mode in intra slices", {{5024, 4}}},
    {"[IP] Enable I_8x8 mode in intra slices", {{5028, 4}}},
    {"[IP] Enable I_4x4 mode in intra slices", {{5032, 4}}},
    {"[IP] Enable I_PCM mode in intra slices", {{5036, 4}}},
    {"[IP] Enable I_16x16 mode in inter slices", {{5040, 4}}},
    {"[IP] Enable I_8x8 mode in inter slices", {{5044, 4}}},
    {"[IP] Enable I_4x4 mode in inter slices", {{5048, 4}}},
    {"[IP] Enable I_PCM mode in inter slices", {{5052, 4}}},
    {"[Misc] Timestamp pass through mode", {}},
    {"[Misc] Output mediatype", {}},
    {"[Misc] Output stream type", {{2524, 4}}},
    {"[Misc] Write access unit delimiters", {{2628, 4}}},
    {"[Misc] Write end of sequence code", {{2632, 4}}},
    {"[Misc] Write frame timecode", {{2636, 4}}},
    {"[Misc] CPU optimization", {{3208, 4}}},
    {"[Misc] Max number of threads", {{3212, 4}}},
    {"[Misc] Film grain optimization strength", {{5436, 4}}},
    {"[Misc] Cb QP offset", {{3168, 4}}},
    {"[Misc] Cr QP offset", {{3172, 4}}},
    {"[Misc] Video format", {{120, 4}}},
    {"[Misc] log2_max_frame_num_minus4 in SPS", {{2664, 4}}},
    {"[Misc] pic_order_cnt_type in SPS", {{2668, 4}}},
    {"[Misc] fixed_frame_rate_flag in SPS", {{2676, 4}}},
    {"[Misc] pic_order_present_flag in PPS", {{2672, 4}}},
    {"[Misc] Frame rate based num_units_in_tick / time_scale", {{2680, 4}}},
    {"[Misc] Write picture timing SEI messages", {{2692, 4}}},
    {"[Misc] Writing sequence parameter set", {{2652, 4}}},
    {"[Misc] Writing picture parameter set", {{2656, 4}}},
    {"[GOP] Isolated GOPs", {{4428, 4}}},
    {"[Misc] Enable HRD preview", {{224, 4}}},
    {"[Misc] Maximum number of seconds to source buffer", {{3220, 4}}},
    {"[Misc] Maximum number of seconds to buffer encoding queue", {{3248, 4}}},
    {"[Misc] Colour primaries", {{1956, 4}, {2108, 4}}},
    {"[Misc] Transfer characteristics", {{1992, 4}, {2144, 4}}},
    {"[Misc] Matrix coefficients", {{1996, 4}, {2148, 4}}},
    {"Use SAR", {{3196, 8, -1}, {112, 8, 0x7776757473727170}}},
    {"PAR Auto Mode", {{3196, 8, -1}}},
    {"SAR Auto Mode", {}},
    {"SAR X", {}},
    {"SAR Y", {}},
    {"[Misc] Write HRD parameters", {}},
    {"[Misc] Write picture structure info", {{2625, 1, 0x41 | 0x02}}},
};

// "CPB size (bytes)" by itself leaves offset 40 at zero, since the delay stored there needs a bit
// rate given before it.
const std::vector<Row> kIntelRows = {
    {"Acceleration", {{0, 4}}},
    {"Profile", {{56, 4}}},
    {"Level", {{60, 4}}},
    {"Bitrate mode", {{20, 4}}},
    {"Performance", {{36, 4}}},
    {"[Picture] Field order", {{12, 4}}},
    {"Average bit rate", {{26, 2}}},
    {"HSS rate", {{24, 2}}},
    {"GOP length", {{28, 2}}},
    {"B-frames", {{30, 2}}},
    {"PAR X", {{48, 2}}},
    {"PAR Y", {{52, 2}}},
    {"CPB size (bytes)", {{42, 2}}},
    {"Slice count", {{66, 2}}},
    {"[GOP] IDR frequency", {{32, 2}}},
    {"[GOP] GOP type", {{44, 4}}},
    {"[ME] Number of reference frames", {{64, 2}}},
};

// `key` is what configure() gets, and `entry` what document_of() gets. `rows` is a reference, so
// copies of an Encoder share the vector, which has to outlive them.
struct Encoder {
  const char* key;
  const char* entry;
  size_t record_size;
  // True if the configurator starts from the record that the element hands out, so that untouched
  // bytes survive. False if it starts from zeros and the old content must be gone.
  bool keeps_other_bytes;
  // Written whatever the parameters are, even if none of them is known.
  Fields always;
  const std::vector<Row>& rows;
};

const Encoder kAvc{
    "vn_mc_avc_encoder", "MC AVC Video Encoder", kAvcSettingsSize, true, {{152, 4, 0}, {112, 8, -1}}, kAvcRows};
const Encoder kIntel{"vn_intel_avc_encoder", "Intel AVC Video Encoder", 68, false, {{16, 4, 1}}, kIntelRows};

// Applies the values to a record in which each byte is the low byte of its offset.
void expect_changes(const Encoder& encoder, const Values& values, const Fields& changes) {
  RecordingElement element{element_name_of(encoder.key)};
  element.record.resize(encoder.record_size);
  // The bytes wrap after 255: offset 2625 is 10 * 256 + 65, so it starts as 0x41.
  std::iota(element.record.begin(), element.record.end(), 0);
  Bytes expected = encoder.keeps_other_bytes ? element.record : Bytes(encoder.record_size);
  // The order matters: `changes` come last and win where both name an offset, as "Use SAR" does at
  // 112.
  for (const Fields& fields : {encoder.always, changes}) {
    for (const Field& field : fields) std::memcpy(&expected[field.offset], &field.value, field.width);
  }

  const std::string document = document_of(encoder.entry, values);
  // A failed ASSERT leaves just this function, so the caller's loop goes on with its next row.
  ASSERT_TRUE(configure(encoder.key, element.get(), document));
  // The whole record must arrive in one property set, however many parameters there are.
  EXPECT_EQ(element.take_calls().size(), 1u);
  // The set has replaced the record with one as long as `expected`, which this form of
  // std::mismatch relies on.
  const auto difference = std::mismatch(expected.begin(), expected.end(), element.record.begin()).first;
  EXPECT_TRUE(difference == expected.end()) << "offset " << difference - expected.begin() << " after " << document;
}

TEST(EncoderRecords, EachParameterLandsInItsFieldAndNowhereElse) {
  for (const Encoder& encoder : {kAvc, kIntel}) {
    // The lower-case name is in neither table, so only the `always` fields may change.
    expect_changes(encoder, {{"profile", kText}}, {});
    for (const Row& row : encoder.rows) expect_changes(encoder, {{row.name, kText}}, row.fields);
  }
}

TEST(EncoderRecords, TheAvcAspectIsThatOfThePixelOrOfThePicture) {
  const auto expect_aspect = [](Values values, int sar_x, int sar_y, int par_x, int par_y) {
    // The numbers come after the switches, so a switch must hold against the "PAR X" and "PAR Y"
    // that follow it.
    values.insert(values.end(), {{"SAR X", "16"}, {"SAR Y", "11"}, {"PAR X", "4"}, {"PAR Y", "3"}});
    expect_changes(kAvc, values, {{112, 4, sar_x}, {116, 4, sar_y}, {3196, 4, par_x}, {3200, 4, par_y}});
  };
  // With "Use SAR" on, the picture's aspect is -1 and 16:11 is written as the pixel's. The
  // automatic mode in the next case keeps those two numbers out as well.
  expect_aspect({{"Use SAR", "1"}, {"PAR Auto Mode", "1"}}, 16, 11, -1, -1);
  expect_aspect({{"Use SAR", "1"}, {"SAR Auto Mode", "1"}}, -1, -1, -1, -1);
  // The last "Use SAR" counts. Once it is off, 4:3 goes to the picture's fields, and the pixel's
  // keep the -1 of `always`.
  expect_aspect({{"Use SAR", "1"}, {"Use SAR", "0"}, {"SAR Auto Mode", "1"}}, -1, -1, 4, 3);
}

TEST(EncoderRecords, TheAvcVuiParametersTouchOnlyTheirBits) {
  constexpr const char* kHrd = "[Misc] Write HRD parameters";
  // Offsets 2624 and 2625 start as 0x40 and 0x41, which read together as 0x4140. An HRD value of 0
  // clears 0x0100 and 0x0080, 1 sets 0x0080 and leaves 0x0100 as it was, 2 sets 0x0100, and 3 sets
  // both. So 1 alone gives 0x41c0, but 0x40c0 after a 0. In the last case, 0x0200 outlives both
  // HRD writes.
  const std::pair<Values, int> cases[] = {
      {{{kHrd, "0"}}, 0x4040},
      {{{kHrd, "1"}}, 0x41c0},
      {{{kHrd, "0"}, {kHrd, "1"}}, 0x40c0},
      {{{kHrd, "0"}, {kHrd, "2"}}, 0x4140},
      {{{kHrd, "0"}, {kHrd, "3"}}, 0x41c0},
      {{{"[Misc] Write picture structure info", "0"}, {kHrd, "3"}, {kHrd, "0"}}, 0x4240},
  };
  for (const auto& [values, flags] : cases) expect_changes(kAvc, values, {{2624, 2, flags}});
}

TEST(EncoderRecords, TheIntelInitialDelayFollowsAnEarlierBitRate) {
  const Values::value_type rate{"Average bit rate", "800"}, size{"CPB size (bytes)", "7"};
  // The delay at offset 40 is 100, an eighth of the rate of 800.
  expect_changes(kIntel, {rate, size}, {{26, 2, 800}, {42, 2, 7}, {40, 2, 100}});
  // Parameters take effect in document order. No rate is known yet when the size comes, so offset
  // 40 stays zero.
  expect_changes(kIntel, {size, rate}, {{26, 2, 800}, {42, 2, 7}});
}

TEST(EncoderRecords, NothingIsWrittenWhenTheAvcEncoderGivesNoSettings) {
  RecordingElement element{"vnmcavcencoder"};
  // With an empty record, the element's getter leaves the boxed value null.
  element.record.clear();
  EXPECT_FALSE(configure(kAvc.key, element.get(), "[]"));
  EXPECT_THAT(element.take_calls(), testing::IsEmpty());
  // This element has no "codec-settings" property at all. The temporary lives until the end of the
  // full expression, so its pointer is valid during the call.
  EXPECT_FALSE(configure(kAvc.key, RecordingElement{"udpsrc"}.get(), "[]"));
}

// The names in a shipped file, each of whose defaults must be among its choices.
Texts offered_names(const char* key) {
  Texts names;
  const Json document = Json::parse(edited_default(key));
  for (const Json& param : document.at(0).at("params")) {
    names.push_back(param.at("name"));
    bool offered = !param.contains("enum");
    // The label of a choice is its key, so front() gives the value to compare. A parameter without
    // "enum" has passed already.
    for (const Json& choice : param.value("enum", Json::array())) offered |= choice.front() == param.at("value");
    EXPECT_TRUE(offered) << names.back();
  }
  return names;
}

TEST(EncoderRecords, TheShippedFilesOfferExactlyTheKnownParameters) {
  for (const Encoder& encoder : {kAvc, kIntel}) {
    Texts known;
    for (const Row& row : encoder.rows) known.push_back(row.name);
    // This matches both ways, duplicates included: a parameter added to a file needs a row above,
    // and a row needs its parameter in the file.
    EXPECT_THAT(offered_names(encoder.key), testing::UnorderedElementsAreArray(known));
  }
  EXPECT_EQ(offered_names("vn_mc_mpa_encoder"),
            (Texts{"Audio layer", "Audio mode", "Bitrate", "Copyright", "Original flag", "CRC protection"}));
  const Texts intel = offered_names(kIntel.key);
  // The initial delay is worked out only if the rate comes before the size, so the file has to
  // keep that order.
  EXPECT_LT(std::ranges::find(intel, "Average bit rate"), std::ranges::find(intel, "CPB size (bytes)"));
}

}  // namespace
}  // namespace test
