#include "mfx_runtime/video_param.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace mfx_runtime {
namespace {

// By target usage, from 1 (best quality) to 7 (best speed).
constexpr const char* kPresets[] = {"slow", "medium", "fast", "faster", "veryfast", "superfast", "ultrafast"};

constexpr int kMaxSide = 8192;
constexpr int kMaxBFrames = 16;
constexpr int kMaxReferences = 16;
constexpr int kMaxQuantizer = 51;

bool is_one_of(int value, std::initializer_list<int> values) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

bool is_interlaced(const mfxFrameInfo& frame) {
  return is_one_of(frame.PicStruct, {MFX_PICSTRUCT_FIELD_TFF, MFX_PICSTRUCT_FIELD_BFF});
}

bool is_baseline(const mfxInfoMFX& mfx) {
  return is_one_of(mfx.CodecProfile, {MFX_PROFILE_AVC_BASELINE, MFX_PROFILE_AVC_CONSTRAINED_BASELINE});
}

// Far outside these bounds libx264 cannot write its timing fields.
bool has_usable_rate(const mfxFrameInfo& frame) {
  if (frame.FrameRateExtN == 0 || frame.FrameRateExtD == 0) return true;
  const double rate = static_cast<double>(frame.FrameRateExtN) / frame.FrameRateExtD;
  return rate >= 0.1 && rate <= 1000;
}

bool can_serve(const mfxFrameInfo& frame) {
  return frame.FourCC == MFX_FOURCC_NV12 && has_usable_rate(frame) &&
         (is_interlaced(frame) || is_one_of(frame.PicStruct, {MFX_PICSTRUCT_UNKNOWN, MFX_PICSTRUCT_PROGRESSIVE})) &&
         frame.Width > 0 && frame.Width <= kMaxSide && frame.Width % 16 == 0 &&  //
         frame.Height > 0 && frame.Height <= kMaxSide && frame.Height % (is_interlaced(frame) ? 32 : 16) == 0 &&
         frame.CropX + frame.CropW <= frame.Width && frame.CropY + frame.CropH <= frame.Height;
}

bool can_serve(const mfxVideoParam& param) {
  const mfxInfoMFX& mfx = param.mfx;
  return mfx.CodecId == MFX_CODEC_AVC && param.IOPattern == MFX_IOPATTERN_IN_SYSTEM_MEMORY && !param.Protected &&
         param.NumExtParam == 0 && !mfx.EncodedOrder && can_serve(mfx.FrameInfo) &&
         (is_baseline(mfx) || is_one_of(mfx.CodecProfile, {0, MFX_PROFILE_AVC_MAIN, MFX_PROFILE_AVC_HIGH})) &&
         is_one_of(mfx.RateControlMethod,
                   {0, MFX_RATECONTROL_CBR, MFX_RATECONTROL_VBR, MFX_RATECONTROL_CQP, MFX_RATECONTROL_AVBR});
}

// Remembers whether any field had to change.
struct Corrections {
  bool any = false;

  void set(mfxU16& field, int value) {
    any |= field != value;
    field = value;
  }
  void limit(mfxU16& field, int most) { set(field, std::min<int>(field, most)); }
  void raise(mfxU16& field, int least) {
    if (field != 0) set(field, std::max<int>(field, least));
  }
};

void correct_picture(mfxFrameInfo& frame, Corrections& fix) {
  fix.set(frame.ChromaFormat, MFX_CHROMAFORMAT_YUV420);
  // H.264 crops in whole chroma samples, and in those of each field.
  const int line_step = is_interlaced(frame) ? 4 : 2;
  for (const auto& [field, step] :
       {std::pair{&frame.CropX, 2}, {&frame.CropW, 2}, {&frame.CropY, line_step}, {&frame.CropH, line_step}}) {
    fix.set(*field, *field / step * step);
  }
  if (frame.AspectRatioW == 0 || frame.AspectRatioH == 0) {
    fix.set(frame.AspectRatioW, 0);
    fix.set(frame.AspectRatioH, 0);
  }
}

void correct_coding(mfxInfoMFX& mfx, Corrections& fix) {
  if (is_baseline(mfx) && is_interlaced(mfx.FrameInfo)) fix.set(mfx.CodecProfile, MFX_PROFILE_AVC_MAIN);
  fix.limit(mfx.TargetUsage, MFX_TARGETUSAGE_BEST_SPEED);
  fix.limit(mfx.GopRefDist, is_baseline(mfx) ? 1 : kMaxBFrames + 1);
  if (mfx.GopPicSize != 0) fix.limit(mfx.GopRefDist, mfx.GopPicSize);
  // Without B-frames libx264 has no recovery points, and an I picture that is no IDR picture could not be tuned in to.
  if (mfx.GopRefDist <= 1) fix.set(mfx.IdrInterval, 0);
  fix.limit(mfx.NumRefFrame, kMaxReferences);
  if (mfx.GopRefDist > 1) fix.raise(mfx.NumRefFrame, 2);
  fix.limit(mfx.NumSlice, mfx.FrameInfo.Height / (is_interlaced(mfx.FrameInfo) ? 32 : 16));
}

void correct_rates(mfxInfoMFX& mfx, Corrections& fix) {
  if (mfx.RateControlMethod == MFX_RATECONTROL_CQP) {
    for (mfxU16* quantizer : {&mfx.QPI, &mfx.QPP, &mfx.QPB}) fix.limit(*quantizer, kMaxQuantizer);
  } else if (mfx.RateControlMethod != MFX_RATECONTROL_AVBR) {
    fix.raise(mfx.MaxKbps, mfx.TargetKbps);
    if (mfx.BufferSizeInKB != 0 && mfx.InitialDelayInKB > mfx.BufferSizeInKB) {
      fix.set(mfx.InitialDelayInKB, mfx.BufferSizeInKB / 2);
    }
  }
}

template <class Field>
void default_to(Field& field, int value) {
  if (field == 0) field = std::min<int>(value, UINT16_MAX);
}

void set_picture(x264_param_t& x264, const mfxFrameInfo& frame) {
  x264.i_csp = X264_CSP_NV12;
  x264.i_width = frame.CropW;
  x264.i_height = frame.CropH;
  x264.i_fps_num = frame.FrameRateExtN;
  x264.i_fps_den = frame.FrameRateExtD;
  x264.b_vfr_input = false;
  x264.vui.i_sar_width = frame.AspectRatioW;
  x264.vui.i_sar_height = frame.AspectRatioH;
  x264.b_interlaced = is_interlaced(frame);
  x264.b_tff = frame.PicStruct != MFX_PICSTRUCT_FIELD_BFF;
}

// The encoder places every I picture itself. Only in open-GOP mode does libx264 let one be no IDR picture.
void set_coding(x264_param_t& x264, const mfxInfoMFX& mfx) {
  x264.i_keyint_max = mfx.GopPicSize;
  x264.i_keyint_min = 1;
  x264.i_scenecut_threshold = 0;
  x264.b_open_gop = true;
  x264.i_bframe = mfx.GopRefDist - 1;
  x264.i_bframe_adaptive = X264_B_ADAPT_NONE;
  x264.i_bframe_pyramid = X264_B_PYRAMID_NONE;
  x264.i_frame_reference = mfx.NumRefFrame;
  x264.i_slice_count = mfx.NumSlice;
  x264.b_aud = true;

  // libx264 signals the lowest profile that has the tools in use.
  x264.b_cabac = !is_baseline(mfx);
  x264.analyse.b_transform_8x8 = mfx.CodecProfile == MFX_PROFILE_AVC_HIGH;
  if (is_baseline(mfx) || x264.b_interlaced) x264.analyse.i_weighted_pred = X264_WEIGHTP_NONE;
  if (mfx.CodecLevel != 0) x264.i_level_idc = mfx.CodecLevel;
}

void set_rates(x264_param_t& x264, const mfxInfoMFX& mfx) {
  auto& rc = x264.rc;
  rc.i_lookahead = 0;
  rc.b_mb_tree = false;  // It needs look-ahead.
  if (mfx.RateControlMethod == MFX_RATECONTROL_CQP) {
    x264_support::set_quantizers(x264, mfx.QPI, mfx.QPP, mfx.QPB);
    return;
  }

  const int multiplier = std::max<int>(mfx.BRCParamMultiplier, 1);
  rc.i_rc_method = X264_RC_ABR;
  rc.i_bitrate = multiplier * mfx.TargetKbps;
  if (mfx.RateControlMethod == MFX_RATECONTROL_AVBR) return;

  const bool constant = mfx.RateControlMethod == MFX_RATECONTROL_CBR;
  x264.i_nal_hrd = constant ? X264_NAL_HRD_CBR : X264_NAL_HRD_VBR;
  rc.i_vbv_max_bitrate = multiplier * (constant ? mfx.TargetKbps : mfx.MaxKbps);
  rc.i_vbv_buffer_size = multiplier * 8 * mfx.BufferSizeInKB;
  rc.f_vbv_buffer_init = std::min(1.f, static_cast<float>(mfx.InitialDelayInKB) / mfx.BufferSizeInKB);
}

}  // namespace

void describe_capabilities(mfxVideoParam& param) {
  param.AsyncDepth = param.IOPattern = 1;
  param.Protected = 0;
  mfxInfoMFX& mfx = param.mfx = {};
  mfx.CodecId = MFX_CODEC_AVC;
  mfx.CodecProfile = mfx.CodecLevel = mfx.NumThread = mfx.TargetUsage = mfx.NumSlice = mfx.NumRefFrame = 1;
  mfx.GopPicSize = mfx.GopRefDist = mfx.GopOptFlag = mfx.IdrInterval = 1;
  mfx.RateControlMethod = mfx.BRCParamMultiplier = 1;
  mfx.InitialDelayInKB = mfx.BufferSizeInKB = mfx.TargetKbps = mfx.MaxKbps = 1;
  mfxFrameInfo& frame = mfx.FrameInfo;
  frame.Width = frame.Height = frame.CropX = frame.CropY = frame.CropW = frame.CropH = 1;
  frame.AspectRatioW = frame.AspectRatioH = frame.PicStruct = frame.ChromaFormat = 1;
  frame.FourCC = frame.FrameRateExtN = frame.FrameRateExtD = 1;
}

mfxStatus correct(mfxVideoParam& param) {
  if (!can_serve(param)) return MFX_ERR_UNSUPPORTED;
  mfxInfoMFX& mfx = param.mfx;
  Corrections fix;
  correct_picture(mfx.FrameInfo, fix);
  correct_coding(mfx, fix);
  correct_rates(mfx, fix);
  if (mfx.CodecLevel != 0) fix.set(mfx.CodecLevel, x264_support::sufficient_level(to_x264(mfx, param.AsyncDepth)));
  return fix.any ? MFX_WRN_INCOMPATIBLE_VIDEO_PARAM : MFX_ERR_NONE;
}

void fill_defaults(mfxInfoMFX& mfx) {
  mfxFrameInfo& frame = mfx.FrameInfo;
  default_to(frame.CropW, frame.Width - frame.CropX);
  default_to(frame.CropH, frame.Height - frame.CropY);
  if (frame.FrameRateExtN == 0 || frame.FrameRateExtD == 0) {
    frame.FrameRateExtN = 25;
    frame.FrameRateExtD = 1;
  }

  default_to(mfx.CodecProfile, MFX_PROFILE_AVC_HIGH);
  default_to(mfx.TargetUsage, MFX_TARGETUSAGE_BALANCED);
  default_to(mfx.GopPicSize, 24);
  default_to(mfx.GopRefDist, 1);
  default_to(mfx.NumRefFrame, 2);
  default_to(mfx.NumSlice, 1);

  default_to(mfx.RateControlMethod, MFX_RATECONTROL_CBR);
  if (mfx.RateControlMethod == MFX_RATECONTROL_CQP) {
    for (mfxU16* quantizer : {&mfx.QPI, &mfx.QPP, &mfx.QPB}) default_to(*quantizer, 26);
    return;
  }
  // About 0.15 bits a pixel at 25 frames a second.
  default_to(mfx.TargetKbps, 64 + frame.CropW * frame.CropH / 256);
  if (mfx.RateControlMethod == MFX_RATECONTROL_CBR) mfx.MaxKbps = mfx.TargetKbps;
  default_to(mfx.MaxKbps, mfx.TargetKbps * 3 / 2);
  // One second of data, which every level that allows the rate has room for.
  default_to(mfx.BufferSizeInKB, (mfx.MaxKbps + 7) / 8);
  default_to(mfx.InitialDelayInKB, (mfx.BufferSizeInKB + 1) / 2);
}

x264_param_t to_x264(mfxInfoMFX mfx, mfxU16 async_depth) {
  fill_defaults(mfx);
  x264_param_t x264;
  x264_param_default_preset(&x264, kPresets[mfx.TargetUsage - 1], nullptr);
  x264.i_log_level = X264_LOG_ERROR;
  // Each frame thread beyond the first holds a frame, as a device holds up to `async_depth`. Look-ahead would hold
  // more.
  const int most_threads = std::max<int>(async_depth, 1) + 1;
  x264.i_threads = mfx.NumThread != 0 ? std::min<int>(mfx.NumThread, most_threads) : most_threads;
  x264.i_sync_lookahead = 0;
  set_picture(x264, mfx.FrameInfo);
  set_coding(x264, mfx);
  set_rates(x264, mfx);
  return x264;
}

}  // namespace mfx_runtime
