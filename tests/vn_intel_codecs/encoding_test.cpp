// What the AVC element and its core put out through the real dispatcher, judged by libavcodec.
#include <gmock/gmock.h>

#include <functional>

#include "vn_intel_codecs/intel_harness.h"

namespace test {
namespace {

using testing::Each;
using testing::ElementsAre;
using testing::Field;
using testing::SizeIs;
using Change = std::function<void(IntelParams&)>;

constexpr int kNalSlice = 1;
constexpr int kNalIdrSlice = 5;

Buffers encode(const VideoFormat& format, int frames, const Change& change,
               Bytes (*picture)(const VideoFormat&, int) = moving_pattern) {
  IntelHarness harness;
  change(harness.params());
  harness.set_format(format);
  EXPECT_EQ(harness.push_frames(0, frames, picture), GST_FLOW_OK);
  return harness.finish();
}

int count_nal_units(const Bytes& stream, int type) {
  const std::vector<NalUnit> units = nal_units_of(stream);
  return std::count_if(units.begin(), units.end(), [type](const NalUnit& unit) { return unit.type == type; });
}

class IntelPictures : public testing::TestWithParam<std::tuple<Packing, Scan, int>> {};

TEST_P(IntelPictures, ComeBackCompleteInOrderAndAbove40dB) {
  const auto [packing, scan, height] = GetParam();
  const bool hd = height == 1080;
  const VideoFormat format{packing, hd ? 1920 : 720, height, scan};
  const std::string types = hd ? "IBBPI" : "IBBBPBBBIBBBP";

  const std::vector<H264Picture> pictures = read_h264(stream_of(encode(format, types.size(), [&](IntelParams& params) {
    params.pic_struct = std::array{1, 2, 4}[static_cast<int>(format.scan)];
    params.average_bitrate = hd ? 16000 : 4000;
    params.gop_length = types.rfind('I');
    params.b_frames = hd ? 2 : 3;
    params.par_x = 16;
    params.par_y = 9;
  })));
  ASSERT_EQ(types_of(pictures), types);
  for (size_t i = 0; i < pictures.size(); ++i) {
    EXPECT_GT(psnr(pictures[i].planes, unpack(format, moving_pattern(format, i))), 40) << "picture " << i;
    EXPECT_EQ(pictures[i].scan, scan);
    EXPECT_EQ(pictures[i].pixel_aspect, hd ? std::pair(1, 1) : std::pair(64, 45));
  }
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, IntelPictures,
                         testing::Combine(testing::Values(Packing::kUyvy, Packing::kYuy2),
                                          testing::Values(Scan::kProgressive, Scan::kTopFieldFirst,
                                                          Scan::kBottomFieldFirst),
                                          testing::Values(576, 1080)));

TEST(IntelEncoding, BuildsTheGopsAskedFor) {
  const struct {
    uint16_t length, b_frames, idr_interval;
    uint32_t type;
    std::string pictures;
    int idr_pictures;
  } cases[] = {
      {6, 2, 0, 0, "IBBPBPIBBPBPIBBPBPI", 4},
      {6, 2, 1, 0, "IBBPBBIBBPBPIBBPBBI", 2},
      {6, 2, 9, MFX_GOP_CLOSED, "IBBPBPIBBPBPIBBPBPI", 1},
      {3, 0, 1, 0, "IPPIPPI", 3},
      {1, 3, 0, 0, "IIII", 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pictures);
    const Buffers units = encode(kSmall, c.pictures.size(), [&](IntelParams& params) {
      params.gop_length = c.length;
      params.b_frames = c.b_frames;
      params.idr_interval = c.idr_interval;
      params.gop_type = c.type;
    });
    EXPECT_EQ(types_of(read_h264(stream_of(units))), c.pictures);
    EXPECT_EQ(count_nal_units(stream_of(units), kNalIdrSlice), c.idr_pictures);
    for (const auto& unit : units) {
      // The first unit is the first picture.
      const char type = c.pictures.at((GST_BUFFER_PTS(unit.get()) - GST_BUFFER_PTS(units[0].get())) / kFrameDuration);
      EXPECT_EQ(GST_BUFFER_FLAG_IS_SET(unit.get(), GST_BUFFER_FLAG_DELTA_UNIT), type != 'I');
    }
  }
}

TEST(IntelEncoding, ShowsProfileLevelReferencesSlicesAndPixelAspectInTheStream) {
  const struct {
    uint32_t profile, level, performance;
    uint16_t references, slices;
    int coded_level;
  } cases[] = {{66, 30, 4, 1, 1, 30}, {77, 41, 1, 4, 3, 41}, {100, 10, 7, 2, 2, 20}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.profile);
    VideoFormat format = kSmall;
    format.par_n = 12;
    format.par_d = 11;
    const Bytes stream = stream_of(encode(format, 6, [&](IntelParams& params) {
      params.profile = c.profile;
      params.level = c.level;
      params.performance = c.performance;
      params.ref_frames = c.references;
      params.slice_count = c.slices;
    }));
    const H264Picture picture = read_h264(stream).at(5);
    EXPECT_EQ(picture.profile_idc, static_cast<int>(c.profile));
    EXPECT_EQ(picture.level_idc, c.coded_level);
    EXPECT_EQ(picture.reference_frames, c.references);
    EXPECT_EQ(picture.pixel_aspect, std::pair(12, 11));
    EXPECT_EQ(count_nal_units(stream, kNalSlice), 5 * c.slices);
  }
}

TEST(IntelEncoding, KeepsItsRateOnNoise) {
  constexpr int kSeconds = 16;
  for (const auto& [mode, kbps] :
       {std::pair{MFX_RATECONTROL_CBR, 400}, {MFX_RATECONTROL_CBR, 1200}, {MFX_RATECONTROL_VBR, 800}}) {
    const auto change = [mode = mode, kbps = kbps](IntelParams& params) {
      params.bitrate_mode = mode;
      params.average_bitrate = kbps;
      params.performance = 6;
    };
    const double measured = 8e-3 * stream_of(encode(kSmall, 25 * kSeconds, change, noise)).size() / kSeconds;
    RecordProperty("kbps_for_" + std::to_string(kbps), std::to_string(measured));
    EXPECT_NEAR(measured, kbps, 0.1 * kbps);
  }
}

TEST(IntelEncoding, ServesARecordOfZerosAndSizesThatAreNoWholeMacroblocks) {
  const VideoFormat format{.width = 250, .height = 70};
  const std::vector<H264Picture> pictures =
      read_h264(stream_of(encode(format, 3, [](IntelParams& params) { params = {}; })));
  ASSERT_EQ(types_of(pictures), "IPP");
  EXPECT_GT(psnr(pictures[2].planes, unpack(format, moving_pattern(format, 2))), 30);
}

TEST(IntelEncoding, PutsACaptionAndAForcedKeyFrameWhereTheyBelong) {
  constexpr int64_t kCaptionDelay = 8'000'000;
  CoreHarness harness;
  ASSERT_TRUE(harness.start());
  uint8_t caption[] = {0x94, 0x2C};
  const int64_t time = 2 * kFrameDuration - kCaptionDelay;
  ASSERT_TRUE(harness.core.addClosedCaption(time, time, caption, sizeof caption));
  for (int i = 0; i < 9; ++i) ASSERT_TRUE(harness.add(i * kFrameDuration, i == 5));

  Bytes stream;
  for (const auto& unit : harness.drain()) stream.insert(stream.end(), unit.bytes.begin(), unit.bytes.end());
  std::vector<H264Picture> pictures = read_h264(stream);
  ASSERT_EQ(types_of(pictures), "IBBPPIBBP");
  EXPECT_EQ(count_nal_units(stream, kNalIdrSlice), 2);
  EXPECT_THAT(pictures[2].captions, ElementsAre(0xFC, 0x94, 0x2C));
  pictures.erase(pictures.begin() + 2);
  EXPECT_THAT(pictures, Each(Field(&H264Picture::captions, SizeIs(0))));
}

}  // namespace
}  // namespace test
