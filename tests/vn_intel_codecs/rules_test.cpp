// The small classes and rules around the encoder core.
#include <gmock/gmock.h>

#include <climits>

#include "vn_intel_codecs/intel_harness.h"

namespace test {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Pair;

GstVideoInfo video_of(int width, int height) {
  // gst_video_info_set_format initializes the structure before filling it, so `info` needs no
  // value of its own.
  GstVideoInfo info;
  gst_video_info_set_format(&info, GST_VIDEO_FORMAT_UYVY, width, height);
  return info;
}

// Rates go up to a multiple of 8 and the delay is an eighth of the target: 2201 becomes 2208,
// which gives 276. Rounding 65529 up would need 65536, one more than 16 bits hold, so 65528 is
// expected instead. In mode 1 the maximum equals the target, whatever `hss_rate` says.
TEST(IntelVideoParam, AlignsTheFrameAndRoundsTheRatesUpWithoutWrapping) {
  const struct {
    uint32_t mode;
    uint16_t average, hss, target, maximum, initial_delay;
  } cases[] = {{1, 2201, 9000, 2208, 2208, 276}, {2, 2201, 0, 2208, 0, 276}, {2, 65529, 65535, 65528, 65528, 8191}};
  for (const auto& c : cases) {
    IntelParams params{};
    params.bitrate_mode = c.mode;
    params.average_bitrate = c.average;
    params.hss_rate = c.hss;
    const mfxInfoMFX mfx = make_avc_video_param(params, video_of(1910, 1060)).mfx;
    EXPECT_THAT((std::array{mfx.TargetKbps, mfx.MaxKbps, mfx.InitialDelayInKB}),
                ElementsAre(c.target, c.maximum, c.initial_delay));
    const mfxFrameInfo& frame = mfx.FrameInfo;
    // A height of 1060 becomes 1088, a multiple of 32, where a multiple of 16 would have stopped
    // at 1072. The crop keeps the picture's own size.
    EXPECT_THAT((std::array{frame.Width, frame.Height, frame.CropW, frame.CropH}), ElementsAre(1920, 1088, 1910, 1060));
  }
}

// The result is a / b * height / width in lowest terms: 16 * 576 to 9 * 720 is 9216 to 6480, or 64
// to 45. The UINT_MAX row needs products wider than 32 bits, and 1000001 to 1000000 does not fit
// 16 bits, so 1 to 1 is expected.
TEST(IntelVideoParam, TurnsAPictureAspectIntoAPixelAspect) {
  const struct {
    unsigned a, b;
    int width, height, sar_w, sar_h;
  } cases[] = {{16, 9, 720, 576, 64, 45},
               {4, 3, 720, 576, 16, 15},
               {16, 9, 1920, 1080, 1, 1},
               {0, 9, 720, 576, 0, 1},
               {UINT_MAX, UINT_MAX, 720, 576, 4, 5},
               {1000001, 1000000, 576, 576, 1, 1}};
  for (const auto& c : cases) {
    // Neither 7 is an expected result, so an output that is left unwritten shows.
    uint16_t w = 7, h = 7;
    convertPARtoSAR(c.a, c.b, c.width, c.height, w, h);
    EXPECT_THAT(std::pair(w, h), Pair(c.sar_w, c.sar_h));
  }
}

TEST(IntelVideoParam, AppendsExtensionBuffersAsLongAsItsTableHasRoom) {
  avc_param_extensions extensions;
  mfxVideoParam param{};
  param.mfx.FrameInfo.PicStruct = MFX_PICSTRUCT_FIELD_TOP;
  extensions.addCodingOption(param);
  extensions.addCodingOption2(param);
  extensions.addCodingOption3(param);
  // The table is full after five entries, so the third of these calls must add nothing.
  for (int i = 0; i < 3; ++i) extensions.addVideoSignalInfo(param);

  std::vector<std::pair<std::string, int>> headers;
  for (const mfxExtBuffer* header : std::span{param.ExtParam, param.NumExtParam}) {
    headers.emplace_back(std::string(reinterpret_cast<const char*>(&header->BufferId), 4), header->BufferSz);
  }
  EXPECT_THAT(headers,
              ElementsAre(Pair("CDOP", 64), Pair("CDO2", 68), Pair("CDO3", 512), Pair("VSIN", 20), Pair("VSIN", 20)));
  EXPECT_EQ(reinterpret_cast<mfxExtCodingOption*>(param.ExtParam[0])->FieldOutput, MFX_CODINGOPTION_ON);
}

TEST(IntelVideoParam, IsPrintedIn42Lines) {
  const std::string text = printed_by([] { VNVideoEncoderMFX::printVideoParam(CoreHarness{}.param); });
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 42);
  EXPECT_THAT(text, HasSubstr("mfxVideoParam.NumExtParam = 0\n\nmfxVideoParam.mfx.LowPower = 0\n"));
  // BufferSize shares its storage with Width, Height and the crop origin, so 176 by 160 reads as
  // 160 * 65536 + 176.
  EXPECT_THAT(text, HasSubstr("\nmfxVideoParam.mfx.FrameInfo.FrameInfo.BufferSize = 10485936\n"));
}

TEST(IntelVideoParam, PredictsFrameTypes) {
  const auto types = [](mfxU16 gop_size, mfxU16 distance) {
    mfxVideoParam param{};
    param.mfx.GopPicSize = gop_size;
    param.mfx.GopRefDist = distance;
    std::vector<int> result;
    for (int i = 0; i < 7; ++i) result.push_back(getFrameType(param, i));
    return result;
  };
  EXPECT_THAT(types(5, 3), ElementsAre(0xC1, 4, 4, 0x42, 4, 0x41, 4));
  EXPECT_THAT(types(0, 0), ElementsAre(0xC1, 0x42, 0x42, 0x42, 0x42, 0x42, 0x42));
  EXPECT_THAT(types(1, 3), ElementsAre(0xC1, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41));
}

TEST(IntelStatistics, AverageBetweenReadingsAndNeitherWrapNorDivideByZero) {
  VNEncoderMFXStatistics statistics;
  EXPECT_THAT(statistics.get_items(), ElementsAre(Pair("Encoded frames", "0"), Pair("Average fps", "0.000000"),
                                                  Pair("Average bitrate", "0.000000"), Pair("Encoder resets", "0")));
  const auto begin = VNEncoderMFXStatistics::Clock::now();
  const auto read = [&](std::chrono::nanoseconds time, mfxU32 frames, mfxU64 bits) {
    mfxEncodeStat stat{};
    stat.NumFrame = frames;
    stat.NumBit = bits;
    statistics.setStatistics(stat, begin + time);
    const statistics_items items = statistics.get_items();
    return items[0].second + " " + items[1].second + " " + items[2].second;
  };
  read(1s, 100, 7'000'000);
  EXPECT_EQ(read(2s, 125, 9'000'000), "125 25.000000 2000000.000000");
  // After 500 ns the frame count moves on, but the averages keep their values because the interval
  // is too short to divide by.
  EXPECT_EQ(read(2s + 500ns, 126, 9'100'000), "126 25.000000 2000000.000000");
  // A count that falls from 126 to 10 is taken as a fresh start: 10 frames and 600'000 bits over 2
  // s. An unsigned difference would wrap.
  EXPECT_EQ(read(4s + 500ns, 10, 600'000), "10 5.000000 300000.000000");
}

TEST(DropCounter, FiresAtTheSixthDropWithinOneWindow) {
  for (const int good_frames : {99, 100}) {
    VNDropCounter counter{100, 5};
    counter.stopFrame();
    // A start that follows another start without a stop between them is a drop, so six starts
    // after one stop make five drops, which is still within the limit.
    for (int i = 0; i < 6; ++i) EXPECT_FALSE(counter.startFrame());
    for (int i = 0; i < good_frames; ++i) counter.stopFrame();
    EXPECT_FALSE(counter.startFrame());
    // This start is the sixth drop. After 99 good frames the five earlier ones still count, after
    // 100 they no longer do.
    EXPECT_EQ(counter.startFrame(), good_frames < 100);
    counter.reset();
    EXPECT_FALSE(counter.isReset());
  }
}

constexpr int64_t kCaptionDelay = 8'000'000;

// The first caption byte of the payload for a frame, or -1.
int caption_for(VNClosedCaption& store, int64_t start, int64_t end) {
  const uint8_t* data = nullptr;
  size_t size = 0;
  // Eleven bytes come before the caption bytes in a stored payload.
  return store.get(kCaptionDelay + start, kCaptionDelay + end, &data, size) ? data[11] : -1;
}

TEST(ClosedCaption, GivesEachPayloadOnceAtItsTimeAndDiscardsTheLateAndTheOldest) {
  VNClosedCaption store{4, 16};
  for (uint8_t i = 0; i < 5; ++i) ASSERT_TRUE(store.add(100 * i, 100 * i + 40, &i, 1));
  // The store holds four captions, so adding the fifth has pushed out number 0.
  EXPECT_EQ(caption_for(store, 0, 99), -1);
  EXPECT_EQ(caption_for(store, 0, 100), 1);
  EXPECT_EQ(caption_for(store, 0, 100), -1);
  // Caption 2 ended at 240 and is discarded as late, while caption 3 lasts up to and including
  // 340. Caption 4 stays behind for clear() to remove.
  EXPECT_EQ(caption_for(store, 340, 500), 3);
  store.clear();
  EXPECT_EQ(caption_for(store, 340, 500), -1);
}

TEST(ClosedCaption, RefusesWhatItCannotHold) {
  const Bytes bytes(117);
  VNClosedCaption store{60, 128};
  EXPECT_TRUE(store.add(0, 0, bytes.data(), 116));
  // A payload needs 12 bytes besides its captions, so 116 fills the 128 exactly and 117 does not
  // fit. SIZE_MAX + 12 would wrap to 11 and seem to fit.
  for (const size_t size : {size_t{0}, size_t{117}, SIZE_MAX}) EXPECT_FALSE(store.add(0, 0, bytes.data(), size));
  EXPECT_FALSE(store.add(0, 0, nullptr, 2));
  EXPECT_FALSE(VNClosedCaption(0, 128).add(0, 0, bytes.data(), 2));
}

}  // namespace
}  // namespace test
