// The software runtime behind the real dispatcher, in what the Intel element's tests do not reach.
#include <gmock/gmock.h>
#include <mfxvideo.h>

#include <functional>

#include "support/h264_reader.h"

namespace test {
namespace {

// Both sides are multiples of 16, so the plain set covers whole macroblocks, and 64 x 64 pixels of
// NV12 take 4096 luma and 2048 chroma bytes.
constexpr int kWidth = 64;
constexpr int kHeight = 64;

class MfxRuntime : public testing::Test {
 protected:
  void SetUp() override {
    // Hardware is asked for here, although the runtime that answers reports itself as software in
    // the first test below.
    ASSERT_EQ(MFXInit(MFX_IMPL_HARDWARE_ANY, nullptr, &session), MFX_ERR_NONE);
    param.IOPattern = MFX_IOPATTERN_IN_SYSTEM_MEMORY;
    param.mfx.CodecId = MFX_CODEC_AVC;
    mfxFrameInfo& frame = param.mfx.FrameInfo;
    frame.FourCC = MFX_FOURCC_NV12;
    frame.ChromaFormat = MFX_CHROMAFORMAT_YUV420;
    frame.Width = kWidth;
    frame.Height = kHeight;
  }
  // encode() leaves its encoder open, so closing the session is what ends it.
  void TearDown() override { MFXClose(session); }

  // An NV12 surface of the set's frame over `pixels`.
  mfxFrameSurface1 surface_of(Bytes& pixels) const {
    // The surface only borrows `pixels`, which must hold 6144 bytes and stay in place while the
    // surface is in use.
    mfxFrameSurface1 surface{};
    surface.Info = param.mfx.FrameInfo;
    surface.Data.Y = pixels.data();
    // The interleaved chroma starts right behind the 4096 luma bytes and has the same pitch, as
    // one U and V pair serves two pixels.
    surface.Data.UV = &pixels[kWidth * kHeight];
    surface.Data.Pitch = kWidth;
    return surface;
  }

  // The luma of a pixel is the sum of its coordinates, and 20 more in each frame. The bitstream has one byte at first.
  std::vector<H264Picture> encode(int frames) {
    EXPECT_EQ(MFXVideoENCODE_Init(session, &param), MFX_ERR_NONE);
    Bytes pixels(kWidth * kHeight * 3 / 2, 128);
    mfxFrameSurface1 surface = surface_of(pixels);

    Bytes stream(1);
    mfxBitstream bitstream{};
    for (int index = 0;;) {
      // The largest value is 63 + 63 + 80 = 206, so no luma wraps around in its byte. The chroma
      // stays at 128.
      for (int i = 0; i < kWidth * kHeight; ++i) pixels[i] = i % kWidth + i / kWidth + index % 5 * 20;
      // Growing the vector may move its bytes, so the pointer and the limit are set anew for each
      // call. DataLength is left alone, which lets the units of all frames pile up in one stream.
      bitstream.Data = stream.data();
      bitstream.MaxLength = stream.size();
      mfxSyncPoint sync = nullptr;
      const bool draining = index >= frames;
      const mfxStatus status =
          MFXVideoENCODE_EncodeFrameAsync(session, nullptr, draining ? nullptr : &surface, &bitstream, &sync);
      // The same pixels are overwritten for the next frame, so the encoder must not hold on to the
      // surface after the call.
      EXPECT_EQ(surface.Data.Locked, 0);
      EXPECT_EQ(sync != nullptr, status == MFX_ERR_NONE);
      // The index stays as it is here, so the same frame, or the same drain call, is repeated with
      // 64 bytes more. In any other case before draining the frame counts as taken, also when no
      // output came out yet.
      if (status == MFX_ERR_NOT_ENOUGH_BUFFER) {
        stream.resize(stream.size() + 64);
      } else if (draining && status != MFX_ERR_NONE) {
        break;
      } else {
        ++index;
      }
    }
    mfxEncodeStat stat{};
    MFXVideoENCODE_GetEncodeStat(session, &stat);
    // Were a unit counted again for each attempt that found too little room, the statistics would
    // exceed the bytes in the stream.
    EXPECT_EQ(stat.NumBit, 8 * bitstream.DataLength);
    return read_h264({stream.data(), bitstream.DataLength});
  }

  mfxSession session = nullptr;
  mfxVideoParam param{};
};

using Change = std::function<void(mfxInfoMFX&)>;

TEST_F(MfxRuntime, SaysThatItIsSoftwareAndDoesNotDecode) {
  mfxIMPL implementation = 0;
  MFXQueryIMPL(session, &implementation);
  EXPECT_EQ(implementation, MFX_IMPL_SOFTWARE);
  EXPECT_EQ(MFXVideoDECODE_Init(session, &param), MFX_ERR_UNSUPPORTED);
}

TEST_F(MfxRuntime, RefusesWhatItCannotServe) {
  // Each case spoils a set that is otherwise valid. A width of 72 is not a multiple of 16, and a
  // crop of 64 pixels from column 2 ends at 66, beyond the frame.
  const Change cases[] = {
      [](mfxInfoMFX& mfx) { mfx.CodecId = MFX_CODEC_HEVC; },
      [](mfxInfoMFX& mfx) { mfx.FrameInfo.FourCC = MFX_FOURCC_P010; },
      [](mfxInfoMFX& mfx) { mfx.FrameInfo.Width = 72; },
      [](mfxInfoMFX& mfx) { mfx.FrameInfo.CropX = 2, mfx.FrameInfo.CropW = kWidth; },
      [](mfxInfoMFX& mfx) { mfx.FrameInfo.PicStruct = MFX_PICSTRUCT_FIELD_TOP; },
      [](mfxInfoMFX& mfx) { mfx.FrameInfo.FrameRateExtN = INT32_MAX, mfx.FrameInfo.FrameRateExtD = 1; },
      [](mfxInfoMFX& mfx) { mfx.RateControlMethod = MFX_RATECONTROL_VCM; },
  };
  for (const Change& change : cases) {
    SCOPED_TRACE(&change - cases);
    mfxVideoParam changed = param;
    change(changed.mfx);
    // Query writes its answer over its input, so Init is given what Query left behind and has to
    // refuse that as well.
    EXPECT_EQ(MFXVideoENCODE_Query(session, &changed, &changed), MFX_ERR_UNSUPPORTED);
    EXPECT_EQ(MFXVideoENCODE_Init(session, &changed), MFX_ERR_INVALID_VIDEO_PARAM);
  }
}

TEST_F(MfxRuntime, CorrectsValuesThatAreAtOddsWithAWarning) {
  mfxInfoMFX& mfx = param.mfx;
  mfx.CodecProfile = MFX_PROFILE_AVC_BASELINE;
  mfx.GopRefDist = 4;
  mfx.TargetUsage = 9;
  mfx.RateControlMethod = MFX_RATECONTROL_VBR;
  mfx.TargetKbps = 3000;
  mfx.MaxKbps = 1000;
  mfx.CodecLevel = MFX_LEVEL_AVC_1;
  mfx.FrameInfo.CropH = 63;
  EXPECT_EQ(MFXVideoENCODE_Query(session, &param, &param), MFX_WRN_INCOMPATIBLE_VIDEO_PARAM);
  // Baseline has no B pictures, so the distance drops to 1. The usage is cut to 7, the maximum
  // rate rises to the target of 3000, the level rises to one that allows this rate, and the odd
  // crop height becomes even, as 4:2:0 needs.
  EXPECT_THAT((std::array{mfx.GopRefDist, mfx.TargetUsage, mfx.MaxKbps, mfx.CodecLevel, mfx.FrameInfo.CropH}),
              testing::ElementsAre(1, 7, 3000, MFX_LEVEL_AVC_21, 62));
  // The corrected set must be stable: a second pass finds nothing left to change.
  EXPECT_EQ(MFXVideoENCODE_Query(session, &param, &param), MFX_ERR_NONE);
}

TEST_F(MfxRuntime, EncodesTheCropOfEachFrameOnceHoweverOftenTheBitstreamIsTooSmall) {
  mfxFrameInfo& frame = param.mfx.FrameInfo;
  frame.CropX = 10;
  frame.CropY = 30;
  frame.CropW = frame.CropH = 32;
  const std::vector<H264Picture> pictures = encode(60);
  ASSERT_EQ(pictures.size(), 60u);
  // The crop's first pixel has luma 10 + 30 = 40, so picture 7 is expected at 40 + 2 * 20 = 80. A
  // lost or repeated frame shifts the values by at least 20, far outside the tolerance of 4.
  for (int i = 0; i < 60; ++i) EXPECT_NEAR(pictures[i].planes.y[0], 40 + i % 5 * 20, 4) << "picture " << i;
  EXPECT_EQ(pictures[0].width, 32);
}

TEST_F(MfxRuntime, HoldsConstantQuantizers) {
  mfxInfoMFX& mfx = param.mfx;
  mfx.RateControlMethod = MFX_RATECONTROL_CQP;
  mfx.GopRefDist = 2;
  mfx.QPI = 20;
  mfx.QPP = 24;
  mfx.QPB = 30;
  std::vector<int> quantizers;
  for (const H264Picture& picture : encode(3)) quantizers.push_back(picture.mean_quantizer);
  // Pictures come back in display order, I B P, so the B quantizer stands before that of the P
  // picture it was coded after.
  EXPECT_THAT(quantizers, testing::ElementsAre(20, 30, 24));
}

// A device works on up to AsyncDepth frames at once, and holds those that wait for the reference after them.
TEST_F(MfxRuntime, HoldsNoMoreFramesThanADeviceOfItsAsynchronousDepth) {
  // The bounds checked below are 1, 4, 6 and 9 frames.
  const struct { mfxU16 async_depth, ref_dist; } cases[] = {{1, 1}, {1, 4}, {6, 1}, {6, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "AsyncDepth " << c.async_depth << ", GopRefDist " << c.ref_dist);
    param.AsyncDepth = c.async_depth;
    param.mfx.GopRefDist = c.ref_dist;
    // The group is longer than the 50 frames offered at most, so the loop ends within the first
    // one.
    param.mfx.GopPicSize = 60;
    ASSERT_EQ(MFXVideoENCODE_Init(session, &param), MFX_ERR_NONE);
    Bytes pixels(kWidth * kHeight * 3 / 2, 128);
    mfxFrameSurface1 surface = surface_of(pixels);
    Bytes stream(1 << 20);
    mfxBitstream bitstream{};
    bitstream.Data = stream.data();
    bitstream.MaxLength = stream.size();

    int frames_in = 0;
    // The count includes the call that brings the first unit, hence the 1 taken off below. The
    // stop at 50 turns an encoder that never delivers into a failed check instead of an endless
    // loop.
    for (mfxStatus status = MFX_ERR_MORE_DATA; status == MFX_ERR_MORE_DATA && frames_in < 50; ++frames_in) {
      mfxSyncPoint sync = nullptr;
      status = MFXVideoENCODE_EncodeFrameAsync(session, nullptr, &surface, &bitstream, &sync);
    }
    EXPECT_LE(frames_in - 1, c.async_depth + c.ref_dist - 1) << "frames held before the first unit came out";
    // The next case initializes the encoder again in the same session.
    MFXVideoENCODE_Close(session);
  }
}

}  // namespace
}  // namespace test
