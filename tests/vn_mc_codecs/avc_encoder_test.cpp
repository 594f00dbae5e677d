/*
 * Feeds raw frames to the element "vnmcavcencoder" and checks the H.264 that comes out, with its
 * times, events, flags and errors. An AvcEncoder takes settings as a property string and as an
 * edit of the codec-settings record, then runs in the order start, frames, end. With B-frames
 * units wait inside for later frames, so the stream is complete only after the end. The coded
 * stream then goes to an independent decoder or is split into NAL units, while tests of order
 * compare the harness's log, whose times are in milliseconds.
 */
#include <gmock/gmock.h>

#include <algorithm>
#include <functional>

#include "mc/h264_v_settings.h"
#include "support/h264_reader.h"
#include "support/unreadable_buffer.h"
#include "vn_mc_codecs/encoder_harness.h"

namespace {

using namespace test;
using testing::HasSubstr;
using Edit = std::function<void(h264_v_settings&)>;
using Pictures = std::vector<H264Picture>;

constexpr VideoFormat kSmall{.width = 176, .height = 144};

class AvcEncoder : public EncoderHarness {
 public:
  // The property string acts first. Then the whole record is read back, edited and written, so an
  // edit wins over a property and the other values survive. Even without an edit the record makes
  // this round trip.
  explicit AvcEncoder(const std::string& properties = "", const Edit& edit = {})
      : EncoderHarness("vnmcavcencoder " + properties) {
    h264_v_settings edited = settings();
    edited.num_threads = 2;
    if (edit) edit(edited);
    g_object_set(element(), "codec-settings", &edited, nullptr);
  }

  // The getter hands out an allocated copy that the caller has to release with free, which the
  // pointer does once the value is copied out.
  h264_v_settings settings() const {
    const std::unique_ptr<h264_v_settings, decltype(&free)> copy{
        property_of<h264_v_settings*>(element(), "codec-settings"), free};
    return *copy;
  }

  // The index picks both the content and the time of a frame, so a second call has to go on where
  // the first stopped, as in (0, 3) and then (3, 2). The failed assertion leaves only this method,
  // not the test.
  void push_frames(const VideoFormat& format, int first, int count, decltype(&noise) source = moving_pattern) {
    for (int i = first; i < first + count; ++i) ASSERT_EQ(push(frame_buffer(source(format, i), i)), GST_FLOW_OK);
  }

  // One full run, from caps to end of stream. The pictures come back in display order, so index i
  // is the i-th frame pushed.
  Pictures encode(const VideoFormat& format, int count, decltype(&noise) source = moving_pattern) {
    start(format.caps());
    push_frames(format, 0, count, source);
    end();
    Pictures pictures = read_h264(stream());
    EXPECT_EQ(std::ssize(pictures), count);
    return pictures;
  }

  // Counts NAL units, not pictures: a picture of three slices counts three times.
  int count_units(int type) const {
    const std::vector<NalUnit> units = nal_units_of(stream());
    return std::count_if(units.begin(), units.end(), [&](const NalUnit& unit) { return unit.type == type; });
  }
};

constexpr int kSliceUnit = 1, kIdrUnit = 5, kPictureParametersUnit = 8, kDelimiterUnit = 9;

struct PictureCase {
  const char* name;
  VideoFormat format;
  const char* pixel_format;
  // The level_idc expected in the stream, ten times the level: 40 stands for level 4.
  int level;
  int profile = kH264Main;
};

class AvcEncoderPictures : public testing::TestWithParam<PictureCase> {};

TEST_P(AvcEncoderPictures, ComeBackFromAnIndependentDecoder) {
  const auto& [name, format, pixel_format, level, profile] = GetParam();
  // The large pictures get a higher rate, as they have to pass the same 40 dB floor as the small
  // ones.
  AvcEncoder encoder{format.height > 576 ? "bitrate=12000000" : "", [](h264_v_settings& settings) {
                       const PictureCase& row = GetParam();
                       settings.profile_id = row.profile;
                       settings.interlace_mode = row.format.scan != Scan::kProgressive;
                       // The field order is 1 for bottom field first, and 0 for top first as well
                       // as for progressive.
                       settings.field_order = row.format.scan == Scan::kBottomFieldFirst;
                       // The expected pixel format also selects the settings: "yuv422p10le" sets
                       // both the chroma format and the depth, "yuv420p" neither.
                       if (std::string_view{row.pixel_format}.starts_with("yuv422"))
                         settings.chroma_format = kH264Chroma422;
                       if (std::string_view{row.pixel_format}.ends_with("10le"))
                         settings.bit_depth_luma = settings.bit_depth_chroma = 10;
                     }};
  int index = 0;
  for (const H264Picture& picture : encoder.encode(format, 7)) {
    // Encoding loses detail, so the decoded picture is held against the source pattern with a
    // floor of 40 dB.
    EXPECT_GT(psnr(picture.planes, unpack(format, moving_pattern(format, index))), 40) << "picture " << index;
    EXPECT_EQ(picture.scan, format.scan);
    EXPECT_EQ(picture.pixel_format, pixel_format);
    EXPECT_EQ(picture.level_idc, level);
    EXPECT_EQ(picture.active_format, 0b1010);
    ++index;
  }
}

// 178x98 is no multiple of 16, so the encoder has to pad and signal cropping. Interlaced pictures
// are coded in steps of 32 lines, which makes 128 and leaves 30 to crop. In 4:2:2 these go in
// units of two lines; 4:2:0 would need units of four, which 30 does not divide into.
constexpr PictureCase kPictureCases[] = {
    {"SdUyvy", {}, "yuv420p", 30},
    {"SdYuy2BottomFirst", {Packing::kYuy2, 720, 576, Scan::kBottomFieldFirst}, "yuv420p", 30},
    {"HdYuy2", {Packing::kYuy2, 1920, 1080}, "yuv420p", 40},
    {"HdUyvyTopFirst", {Packing::kUyvy, 1920, 1080, Scan::kTopFieldFirst}, "yuv420p", 40},
    {"CroppedTenBit", {Packing::kYuy2, 178, 98}, "yuv420p10le", 30, kH264High10},
    {"Interlaced422", {Packing::kYuy2, 178, 98, Scan::kTopFieldFirst}, "yuv422p", 30, kH264High422},
    {"TenBit422", kSmall, "yuv422p10le", 30, kH264High422},
};
INSTANTIATE_TEST_SUITE_P(, AvcEncoderPictures, testing::ValuesIn(kPictureCases),
                         [](const auto& row) { return row.param.name; });

TEST(AvcEncoder, PropertiesAndCodecSettingsAreOneRecord) {
  AvcEncoder encoder;
  EXPECT_EQ(property_of<int>(encoder.element(), "preset"), 27);

  // The values go through variable arguments as int, so only properties that read an int-sized
  // argument belong here. The 64-bit rates are set apart, further down.
  const std::tuple<const char*, int32_t h264_v_settings::*, int> rows[] = {
      {"preset", &h264_v_settings::video_type, 138},
      {"profile", &h264_v_settings::profile_id, 5},
      {"level", &h264_v_settings::level_id, 41},
      {"gop-length", &h264_v_settings::idr_interval, 300},
      {"reodering-delay", &h264_v_settings::reordering_delay, 8},
      {"bitrate-mode", &h264_v_settings::bit_rate_mode, 1},
      {"quant-i", &h264_v_settings::quant_pI, 11},
      {"quant-p", &h264_v_settings::quant_pP, 12},
      {"quant-b", &h264_v_settings::quant_pB, 13},
      {"perfomance", &h264_v_settings::perf_level, 15},
      {"slice-count", &h264_v_settings::slice_arg, -1},
      {"num-reference-frames", &h264_v_settings::num_reference_frames, 16},
      {"vcsd-mode", &h264_v_settings::vcsd_mode, 1},
      {"adaptive-b-frames", &h264_v_settings::adaptive_b_frames, 1}};
  for (const auto& [name, field, value] : rows) {
    // The expectation is the record as it stands with one field changed. Comparing all of its
    // bytes also catches a property that touches a neighbouring field. Changes pile up from row to
    // row, as nothing is reset.
    h264_v_settings expected = encoder.settings();
    expected.*field = value;
    g_object_set(encoder.element(), name, value, nullptr);
    const h264_v_settings actual = encoder.settings();
    EXPECT_EQ(memcmp(&actual, &expected, sizeof expected), 0) << name;
    EXPECT_EQ(property_of<int>(encoder.element(), name), value) << name;
  }

  // This value needs 40 bits, so any step that went through 32 bits would lose the top of it. The
  // explicit types matter, because variable arguments are not converted.
  g_object_set(encoder.element(), "bitrate", guint64{0xFFFFFFFF00}, "max-bitrate", guint64{9'000'000}, nullptr);
  h264_v_settings settings = encoder.settings();
  // The plus passes the macro a plain value, where it would otherwise bind a reference to the
  // field.
  EXPECT_EQ(+settings.bit_rate, 0xFFFFFFFF00);
  settings.bit_rate = 5'000'000;
  // A null record must be accepted and change nothing: the rate of 5000000 set just before it has
  // to remain. The last null ends the argument list.
  g_object_set(encoder.element(), "codec-settings", &settings, "codec-settings", nullptr, "chapter-list", nullptr,
               nullptr);
  EXPECT_EQ(property_of<guint64>(encoder.element(), "bitrate"), 5'000'000u);
  EXPECT_EQ(property_of<guint64>(encoder.element(), "max-bitrate"), 9'000'000u);
}

TEST(AvcEncoder, ProfileAndGopShowInTheStream) {
  const std::tuple<const char*, int, const char*> rows[] = {
      {"", 77, "IBBBPBBBPBBBP"},
      {"profile=base gop-length=5", 66, "IPPPPIPPPPIPP"},
      {"profile=main gop-length=1 perfomance=0", 77, "IIIIIIIIIIIII"},
      {"profile=high gop-length=7 reodering-delay=3 perfomance=0", 100, "IBBPBBPIBBPBP"},
      {"profile=high10 gop-length=0 reodering-delay=1 perfomance=15", 110, "IPPPPPPPPPPPP"},
      {"profile=high422 reodering-delay=8", 122, "IBBBBBBBPBBBP"},
  };
  for (const auto& [properties, profile_idc, types] : rows) {
    const Pictures pictures = AvcEncoder{properties}.encode(kSmall, 13);
    EXPECT_EQ(pictures.at(0).profile_idc, profile_idc) << properties;
    EXPECT_EQ(types_of(pictures), types) << properties;
  }
}

TEST(AvcEncoder, CodingSettingsShowInTheStream) {
  // Two encoders get the same five frames, one with defaults and one with many settings changed,
  // and each is summed up in one line of text.
  AvcEncoder plain, tuned{"level=41 slice-count=3 num-reference-frames=5", [](h264_v_settings&settings) {
                            settings.entropy_coding_mode = kH264Cavlc;
                            settings.write_au_delimiters = settings.vui_presentation = 0;
                            settings.b_slice_pyramid = 1;
                            settings.colour_primaries = 5;
                            settings.transfer_characteristics = 1;
                            settings.matrix_coefficients = 6;
                          }};
  const auto features_of = [](AvcEncoder& encoder) {
    const H264Picture picture = encoder.encode(kSmall, 5).at(0);
    bool cabac = false, hrd = false;
    int references = 0;
    for (const NalUnit& unit : nal_units_of(encoder.stream())) {
      // Behind the two ids of one bit each.
      if (unit.type == kPictureParametersUnit) cabac = unit.payload.at(0) & 0x20;
      // Counts slices that later pictures refer to, leaving out the IDR picture, whose slices have
      // another type.
      references += unit.type == kSliceUnit && unit.ref_idc != 0;
    }
    constexpr int kBufferingPeriod = 0;
    for (const SeiMessage& message : sei_messages_of(encoder.stream())) hrd |= message.type == kBufferingPeriod;
    // Five frames hold a single IDR picture, so its units give the slices per picture. Dividing
    // the referenced slices by it gives pictures: with the pyramid, a P and one B of three slices
    // each make 6 / 3 = 2.
    const int slices = encoder.count_units(kIdrUnit);
    // The text is copied into the string before the temporary owner releases it.
    return std::string{vn_gst::TextPtr{
        g_strdup_printf("level %d, slices %d, refs %d, P and B refs %d, cabac %d, aud %d, hrd %d, colour %d/%d/%d",
                        picture.level_idc, slices, picture.reference_frames, references / slices, cabac,
                        encoder.count_units(kDelimiterUnit), hrd, picture.colour_primaries,
                        picture.transfer_characteristics, picture.matrix_coefficients)}
                           .get()};
  };
  // There is one delimiter for each of the five pictures. Colour value 2 means unspecified in
  // H.264.
  EXPECT_EQ(features_of(plain), "level 30, slices 1, refs 2, P and B refs 1, cabac 1, aud 5, hrd 1, colour 2/2/2");
  // The colour values have to appear even though vui_presentation is 0.
  EXPECT_EQ(features_of(tuned), "level 41, slices 3, refs 5, P and B refs 2, cabac 0, aud 0, hrd 0, colour 5/1/6");
}

TEST(AvcEncoder, DetectsASceneChangeOnlyWhenAsked) {
  // Frames 0 to 5 are the same still noise, so the only change of scene is at frame 6, where the
  // second expectation has its I.
  const auto cut = [](const VideoFormat& format, int index) {
    return index < 6 ? noise(format, 0) : moving_pattern(format, index);
  };
  EXPECT_EQ(types_of(AvcEncoder{"reodering-delay=1"}.encode(kSmall, 9, cut)), "IPPPPPPPP");
  EXPECT_EQ(types_of(AvcEncoder{"reodering-delay=1 vcsd-mode=true"}.encode(kSmall, 9, cut)), "IPPPPPIPP");
}

// A unit is a key unit where a decoder can start: at an IDR picture, or at an I picture of an open GOP, which a
// recovery point announces. An I picture at a scene cut inside a GOP is neither, and no segment may begin there.
TEST(AvcEncoder, FlagsAllButTheUnitsWhereADecoderCanStartAsDeltaUnits) {
  const auto fixed_gop = [](h264_v_settings& settings) { settings.min_idr_interval = 100; };
  const struct {
    const char* properties;
    Edit edit;
    decltype(&noise) source;
    int i_pictures, key_pictures, idr_pictures;
  } kRows[] = {
      {"gop-length=12", {}, moving_pattern, 4, 4, 4},
      {"gop-length=12", [](auto& settings) { settings.isolated_gops = 0; }, moving_pattern, 4, 4, 1},
      {"gop-length=1 reodering-delay=1", {}, moving_pattern, 40, 40, 40},
      {"gop-length=100 vcsd-mode=true", fixed_gop, scenes, 3, 1, 1},
  };
  for (const auto& [properties, edit, source, i_pictures, key_pictures, idr_pictures] : kRows) {
    AvcEncoder encoder{properties, edit};
    const Pictures pictures = encoder.encode(kSmall, 40, source);
    std::string keys;  // As libavcodec finds them.
    for (const H264Picture& picture : pictures) keys += picture.key ? 'K' : '.';
    std::vector<EncoderHarness::Output> shown = encoder.outputs;
    // Units leave in coded order while the pictures are in display order. Sorting by time lines
    // the two up, so the strings can be compared place by place.
    std::ranges::sort(shown, {}, &EncoderHarness::Output::pts);
    std::string flags;
    for (const auto& output : shown) flags += output.delta_unit ? '.' : 'K';
    EXPECT_EQ(flags, keys) << properties;
    EXPECT_EQ(std::ranges::count(types_of(pictures), 'I'), i_pictures) << properties << ": " << types_of(pictures);
    EXPECT_EQ(std::ranges::count(keys, 'K'), key_pictures) << properties;
    // This counts units, so it equals the number of IDR pictures only because a picture has one
    // slice here.
    EXPECT_EQ(encoder.count_units(kIdrUnit), idr_pictures) << properties;
  }
}

TEST(AvcEncoder, KeepsConstantQuantizers) {
  // The checks below pick pictures by position, so the types are asserted first: index 0 is the I,
  // 4 the P and 2 the middle B.
  const Pictures pictures = AvcEncoder{"bitrate-mode=cqt quant-i=18 quant-p=23 quant-b=30"}.encode(kSmall, 5, noise);
  ASSERT_EQ(types_of(pictures), "IBBBP");
  EXPECT_EQ(pictures[0].mean_quantizer, 18);
  EXPECT_EQ(pictures[4].mean_quantizer, 23);
  EXPECT_EQ(pictures[2].mean_quantizer, 30);
}

TEST(AvcEncoder, KeepsAConstantRateAndReportsIt) {
  constexpr int kFrames = 150;
  // Noise is hard to compress and the pattern easy, so the rate has to be held from above and from
  // below.
  for (const auto source : {noise, moving_pattern}) {
    AvcEncoder encoder{"bitrate-mode=cbr bitrate=2500000"};
    EXPECT_EQ(property_of<guint>(encoder.element(), "frames-encoded"), 0u);
    const std::string printed = printed_by([&] { encoder.encode({.width = 352, .height = 288}, kFrames, source); });
    EXPECT_EQ(printed, "") << "no warning, and enough metadata records";

    // Bytes to bits, over 150 / 25 = 6 seconds. The target rate comes to 1875000 bytes, and a
    // tenth either way is allowed.
    const double rate = 8.0 * encoder.stream().size() * 25 / kFrames;
    EXPECT_NEAR(rate, 2'500'000, 250'000);
    // The element's own figure has to agree with the bytes counted here to within 1 bit/s, much
    // closer than the rate has to meet its target.
    EXPECT_NEAR(property_of<double>(encoder.element(), "average-bitrate"), rate, 1);
    EXPECT_GT(property_of<double>(encoder.element(), "average-speed"), 0);
    EXPECT_EQ(property_of<int>(encoder.element(), "frames-incoming"), kFrames);
    EXPECT_EQ(property_of<int>(encoder.element(), "frames-encoded"), kFrames);
    // The test sets only the bitrate; the maximum in the caps is the element's own value.
    EXPECT_TRUE(
        encoder.has_output_caps("video/x-h264,width=352,nominal-bitrate=(uint)2500000,maximum-bitrate=(uint)8000000"));
  }
}

TEST(AvcEncoder, AnAspectInTheSettingsHoldsOverTheCaps) {
  const auto aspect_with = [](const Edit& edit) { return AvcEncoder{"", edit}.encode(kSmall, 1).at(0).pixel_aspect; };
  // A complete sample aspect is taken as it is, over the 1:1 of the caps.
  EXPECT_EQ(aspect_with([](auto& settings) { settings.sar_width = 40, settings.sar_height = 33; }), std::pair(40, 33));
  // A picture aspect is turned into a sample aspect: 16/9 times 144/176 is 16/11.
  EXPECT_EQ(aspect_with([](auto& settings) { settings.pic_ar_x = 16, settings.pic_ar_y = 9; }), std::pair(16, 11));
  // Half a picture aspect counts as none, so the caps decide.
  EXPECT_EQ(aspect_with([](auto& settings) { settings.pic_ar_x = 16; }), std::pair(1, 1));
}

TEST(AvcEncoder, NewCapsLoseNoFrameAndBringTheirOwnAspect) {
  constexpr VideoFormat kWide{Packing::kYuy2, 96, 64, Scan::kProgressive, 64, 45};
  AvcEncoder encoder;
  encoder.start(kSmall.caps());
  encoder.push_frames(kSmall, 0, 3);
  encoder.push_marker("between");
  // New caps make the encoder finish the frames it holds. Frames 0, 1, 2 leave as 40, 120, 80, and
  // only then do the new caps follow.
  EXPECT_TRUE(encoder.push_caps(kWide.caps()));
  encoder.push_frames(kWide, 3, 2);
  encoder.end();

  // The first picture leaves room for the decode time of one B-frame only when all times, and the segment, move by
  // a frame. The move holds for the whole segment.
  EXPECT_THAT(encoder.log, testing::EndsWith("caps segment 40 120 80 caps between 160 200 eos "));
  const Pictures pictures = read_h264(encoder.stream());
  ASSERT_EQ(pictures.size(), 5u);
  EXPECT_EQ(pictures[2].pixel_aspect, std::pair(1, 1));
  EXPECT_EQ(pictures[3].pixel_aspect, std::pair(64, 45));
  EXPECT_EQ(pictures[3].width, 96);
  // The aspect from the caps goes into the stream but not into the user's record, which stays on
  // automatic so that later caps can bring another.
  EXPECT_EQ(+encoder.settings().sar_width, kH264AutomaticAspect);
}

// As the stock encoders keep them: an event leaves ahead of the first unit of a later frame, which with B-frames may be
// ahead of frames that came before it.
TEST(AvcEncoder, EventsLeaveAheadOfTheFirstUnitOfALaterFrame) {
  AvcEncoder encoder;
  encoder.start(kSmall.caps());
  // Frame 1 is still held back when the markers arrive. The P at 200 is frame 4, later than all
  // three markers, so a, b and c leave ahead of it, and thus also ahead of frame 1 at 80.
  encoder.push_frames(kSmall, 0, 2);
  encoder.push_marker("a");
  encoder.push_marker("b");
  encoder.push_frames(kSmall, 2, 2);
  encoder.push_marker("c");
  // An out-of-band event is not serialized with the data, so it overtakes the markers, the frames
  // and even the segment.
  encoder.push_event(gst_event_new_custom(GST_EVENT_CUSTOM_DOWNSTREAM_OOB, gst_structure_new_empty("urgent")));
  encoder.push_frames(kSmall, 4, 1);
  encoder.push_marker("after-the-last-frame");
  encoder.end();
  EXPECT_THAT(encoder.log, testing::EndsWith(
                               "caps custom-downstream-oob segment 40 a b c 200 80 120 160 after-the-last-frame eos "));
}

TEST(AvcEncoder, DecodingTimesAreAFrameApartBehindAPyramidAndNeverPassThePresentation) {
  // One stream starts at 0 and has no room for earlier decode times; the other starts at 40 s and
  // must not be moved.
  for (const int first : {0, 1000}) {
    AvcEncoder encoder{"gop-length=12", [](auto& settings) { settings.b_slice_pyramid = 1; }};
    encoder.start(kSmall.caps());
    encoder.push_frames(kSmall, first, 40);
    encoder.end();
    ASSERT_EQ(encoder.outputs.size(), 40u);
    // A stream that starts at 0 moves by the two frames that the pyramid's decode times need.
    const GstClockTime shown_first = std::max(first, 2) * kFrameDuration;
    EXPECT_EQ(encoder.outputs[0].pts, shown_first);
    for (int i = 0; i < 40; ++i) {
      const auto& [bytes, pts, dts, delta_unit] = encoder.outputs[i];
      EXPECT_LE(dts, pts) << i;
      // Decode times start two frames before the first picture and then rise evenly: 0, 40, 80 ms
      // for the stream that was moved to 80 ms. The factor is negative for the first two units,
      // hence the signed type.
      EXPECT_EQ(dts, shown_first + (i - 2) * GstClockTimeDiff{kFrameDuration}) << i;
    }
  }
}

// Upstream may send its segment again, with new caps or a new link. That starts no new picture group, and the times
// keep the move that the first picture needed.
TEST(AvcEncoder, TheSameSegmentAgainChangesNothing) {
  AvcEncoder encoder;
  encoder.start(kSmall.caps());
  encoder.push_frames(kSmall, 0, 3);
  // Sent in the middle of the frames, with no flush and no new caps around it.
  GstSegment segment;
  gst_segment_init(&segment, GST_FORMAT_TIME);
  encoder.push_event(gst_event_new_segment(&segment));
  encoder.push_frames(kSmall, 3, 3);
  encoder.end();

  ASSERT_EQ(encoder.outputs.size(), 6u);
  std::vector<GstClockTime> shown;
  for (const auto& output : encoder.outputs) shown.push_back(output.pts);
  std::ranges::sort(shown);
  // All six times are moved by one frame, those after the repeated segment too: 40 to 240 ms
  // without a gap or a double.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(shown[i], (i + 1) * kFrameDuration) << i;
  const Pictures pictures = read_h264(encoder.stream());
  EXPECT_EQ(std::ranges::count_if(pictures, [](const auto& picture) { return picture.key; }), 1);
}

TEST(AvcEncoder, FramesWithoutTimeComeOutWithout) {
  AvcEncoder encoder;
  encoder.start(kSmall.caps());
  // Frames 0 and 2 have no time and frame 1 has 40 ms. Coded order is 0, 2, 1, hence two untimed
  // units before the one at 40. That time is not moved, as the first frame gives nothing to count
  // from.
  encoder.push(make_buffer(moving_pattern(kSmall, 0)));
  encoder.push_frames(kSmall, 1, 1);
  encoder.push(make_buffer(moving_pattern(kSmall, 2)));
  encoder.end();
  EXPECT_THAT(encoder.log, testing::EndsWith("segment untimed untimed 40 eos "));
  EXPECT_EQ(encoder.outputs.at(1).dts, GST_CLOCK_TIME_NONE);
}

TEST(AvcEncoder, FlushDiscardsTheFramesInside) {
  AvcEncoder encoder;
  encoder.start(kSmall.caps());
  // These frames start at 4 s, so any that outlived the flush would show in the log by its time.
  encoder.push_frames(kSmall, 100, 3);
  encoder.flush();
  encoder.push_frames(kSmall, 0, 2);
  encoder.end();
  // After the flush the move is worked out anew: a start at 0 needs one frame of room, which gives
  // 40 and 80.
  EXPECT_THAT(encoder.log, testing::EndsWith("segment 40 80 eos "));
  EXPECT_EQ(read_h264(encoder.stream()).size(), 2u);
}

// The frame that meets the refusal takes its reason upstream. The library prints its own as well.
TEST(AvcEncoder, ImpossibleFormatsAndSettingsRefuseFramesWithTheReasonUntilBetterCapsCome) {
  const std::string caps = kSmall.caps();
  // Each row holds caps, an edit, the format as the message prints it, and the reason. An empty
  // format marks a refusal by the element before the library is asked, so neither the library's
  // prefix nor its print is expected.
  const std::tuple<std::string, Edit, const char*, const char*> rows[] = {
      {caps + ",interlace-mode=mixed", {}, "", "only interleaved interlace mode supported"},
      {caps + ",width=1,height=1", {}, "1x1p25.00", "the width is out of range"},
      {caps + ",width=175", {}, "175x144p25.00", "the picture is no whole number of chroma samples"},
      {caps, [](auto& settings) { settings.chroma_format = kH264Chroma422; }, "176x144p25.00",
       "the profile has no 4:2:2"},
      {caps, [](auto& settings) { settings.reordering_delay = 40001; }, "176x144p25.00",
       "the number of B-frames is out of range"},
      {caps, [](auto& settings) { settings.bit_rate = -5; }, "176x144p25.00", "the bit rate is out of range"},
      {caps, [](auto& settings) { settings.bit_rate_buffer_size = -5; }, "176x144p25.00",
       "the buffer size is out of range"},
  };
  const h264_v_settings sound = AvcEncoder{}.settings();
  for (const auto& [bad_caps, edit, format, reason] : rows) {
    AvcEncoder encoder{"", edit};
    const std::string printed = printed_by([&] { encoder.start(bad_caps); });
    // Start does not report the refusal; it surfaces with the first frame.
    EXPECT_EQ(encoder.push(frame_buffer(moving_pattern(kSmall, 0), 0)), GST_FLOW_NOT_NEGOTIATED) << bad_caps << reason;
    const bool from_library = *format != '\0';
    EXPECT_EQ(encoder.take_error_text(),
              from_library ? "cannot init codec settings for format (" + std::string{format} + "): " + reason : reason);
    if (from_library) {
      EXPECT_THAT(printed, HasSubstr(std::string{"vn_mc_avc_encoder error: "} + reason));
    }

    // The same element gets working settings and caps and must then encode, so a refusal is not
    // final.
    g_object_set(encoder.element(), "codec-settings", &sound, nullptr);
    encoder.encode(kSmall, 1);
  }
}

TEST(AvcEncoder, WarnsOfWhatTheLibraryCorrects) {
  AvcEncoder encoder{"level=10 bitrate=9000000"};
  // A rate of 0/1 means unknown. The bitrate of 9000000 lies above the maximum, which is raised to
  // match, and also above what H.264 allows Main profile below level 3.
  EXPECT_EQ(printed_by([&] { encoder.start(kSmall.caps() + ",framerate=0/1"); }),
            "vn_mc_avc_encoder warn: the frame rate is not known, assuming 25\n"
            "vn_mc_avc_encoder warn: maximum bit rate raised to the average, 9000000\n"
            "vn_mc_avc_encoder warn: level raised from 10 to 30\n");
  encoder.push_frames(kSmall, 0, 1);
  // The corrections apply to the running encoder only, and the property keeps what the user set.
  EXPECT_EQ(property_of<int>(encoder.element(), "level"), 10);
}

TEST(AvcEncoder, ShortAndUnreadableFramesAreErrors) {
  AvcEncoder encoder;
  encoder.start(kSmall.caps());
  // One byte less than a frame has to be refused, not read past its end.
  EXPECT_EQ(encoder.push(make_buffer(Bytes(kSmall.frame_size() - 1), 0)), GST_FLOW_ERROR);
  EXPECT_TRUE(encoder.take_error());
  EXPECT_EQ(encoder.push(unreadable_buffer(kSmall.frame_size())), GST_FLOW_ERROR);
  EXPECT_TRUE(encoder.take_error());
  // After both errors a good frame still passes, and the log shows it as the first and only unit.
  encoder.push_frames(kSmall, 0, 1);
  encoder.end();
  EXPECT_THAT(encoder.log, testing::EndsWith("segment 40 eos "));
}

TEST(AvcEncoder, AFailedPushIsPrintedAndGoesBackUpstream) {
  AvcEncoder encoder;
  encoder.start(kSmall.caps());
  // Takes the place of the harness's own receiver. A chain function owns the buffer it is given,
  // so it has to release it even when it fails.
  gst_pad_set_chain_function(encoder.get()->sinkpad, [](GstPad*, GstObject*, GstBuffer* buffer) {
    gst_buffer_unref(buffer);
    return GST_FLOW_ERROR;
  });
  std::vector<GstFlowReturn> flows;
  EXPECT_THAT(printed_by([&] {
                // The encoder holds frames back, so the failure can reach a later push than the
                // one it belongs to. Forty frames leave time for it to come up.
                for (int i = 0; i < 40; ++i) flows.push_back(encoder.push(frame_buffer(moving_pattern(kSmall, i), i)));
              }),
              testing::StartsWith("vnmcavcencoder: Cannot push output: ret = -5\n"));
  EXPECT_THAT(flows, testing::Contains(GST_FLOW_ERROR));
  // Pushes may succeed before the failure is seen, but no other result may appear in its place.
  EXPECT_THAT(flows, testing::Each(testing::AnyOf(GST_FLOW_OK, GST_FLOW_ERROR)));
}

}  // namespace
