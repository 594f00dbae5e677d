/*
 * Turns an encoder record and the caps' video info into the Media SDK's H.264 parameter set,
 * narrowing sizes, rates and aspects to its 16-bit fields. The base set comes first, with the
 * frame layout filled in before GOP and rate control. The extension operations then each attach a
 * buffer to such a set through append, and the coding option one reads the picture structure back
 * from it.
 */
#include "vn_codecs/vn_intel_codecs/avc_video_param.h"

#include <algorithm>
#include <iterator>

#include "vnsdk/VNGeometry.h"

namespace {

constexpr mfxU16 kAsyncDepth = 6;
constexpr mfxU16 kVideoFormatComponent = 0;  // H.264 table E-2
constexpr mfxU16 kColoursBt470BG = 5;        // H.264 tables E-3 to E-5

// Rounds up to a multiple, but not past the last one that the Media SDK's fields hold.
mfxU16 round_up(int64_t value, int multiple) {
  return std::min<int64_t>(value + multiple - 1, UINT16_MAX) / multiple * multiple;
}

void reduce_to_16_bits(int64_t x, int64_t y, uint16_t& out_x, uint16_t& out_y) {
  int reduced_x = 0, reduced_y = 0;
  VNSDK::VNRational::reduce(&reduced_x, &reduced_y, x, y, UINT16_MAX);
  out_x = reduced_x;
  out_y = reduced_y;
}

mfxFrameInfo make_frame_info(const vn_intel_avc_encoder_params& params, const GstVideoInfo& info) {
  mfxFrameInfo frame{};
  frame.FourCC = MFX_FOURCC_NV12;
  frame.ChromaFormat = params.chroma_format;
  frame.PicStruct = params.pic_struct;
  frame.Width = round_up(info.width, 16);
  // Field pictures need a height in multiples of 32, which suits progressive ones too. The crop
  // below keeps the real size, so 1080 lines sit in a surface of 1088.
  frame.Height = round_up(info.height, 32);
  frame.CropW = round_up(info.width, 1);
  frame.CropH = round_up(info.height, 1);
  frame.FrameRateExtN = info.fps_n;
  frame.FrameRateExtD = info.fps_d;
  // One nonzero term is enough for the record's picture aspect to replace the caps' pixel aspect.
  if (params.par_x != 0 || params.par_y != 0) {
    convertPARtoSAR(params.par_x, params.par_y, info.width, info.height, frame.AspectRatioW, frame.AspectRatioH);
  } else {
    reduce_to_16_bits(info.par_n, info.par_d, frame.AspectRatioW, frame.AspectRatioH);
  }
  return frame;
}

}  // namespace

mfxVideoParam make_avc_video_param(const vn_intel_avc_encoder_params& params, const GstVideoInfo& info) {
  mfxVideoParam param{};
  param.AsyncDepth = kAsyncDepth;
  param.IOPattern = MFX_IOPATTERN_IN_SYSTEM_MEMORY;

  mfxInfoMFX& mfx = param.mfx;
  mfx.FrameInfo = make_frame_info(params, info);
  mfx.CodecId = MFX_CODEC_AVC;
  mfx.CodecProfile = params.profile;
  mfx.CodecLevel = params.level;
  mfx.TargetUsage = params.performance;
  mfx.GopPicSize = params.gop_length;
  // Counts the distance between reference frames, so 3 B-frames give 4 and none gives 1.
  mfx.GopRefDist = params.b_frames + 1;
  mfx.GopOptFlag = params.gop_type;
  mfx.IdrInterval = params.idr_interval;
  mfx.NumSlice = params.slice_count;
  mfx.NumRefFrame = params.ref_frames;

  mfx.BRCParamMultiplier = 1;
  mfx.RateControlMethod = params.bitrate_mode;
  mfx.TargetKbps = round_up(params.average_bitrate, 8);
  // Constant bitrate ignores hss_rate.
  mfx.MaxKbps = mfx.RateControlMethod == MFX_RATECONTROL_CBR ? mfx.TargetKbps : round_up(params.hss_rate, 8);
  // One second of stream at the target rate: 2200 kbps gives 275 KB.
  mfx.InitialDelayInKB = mfx.TargetKbps / 8;
  mfx.BufferSizeInKB = params.cpb_size;
  return param;
}

void convertPARtoSAR(unsigned a, unsigned b, int width, int height, uint16_t& out_w, uint16_t& out_h) {
  // 16:9 at 720x576 gives 9216:6480, which reduces to 64:45. Widening comes before the product,
  // which could overflow 32 bits.
  reduce_to_16_bits(int64_t{height} * a, int64_t{width} * b, out_w, out_h);
}

// The set's own count picks the slot, so pass a set with no extensions from elsewhere, and keep
// this object in place while the set is in use. When the table is full, the buffer is filled but
// not attached.
template <class Buffer>
Buffer& avc_param_extensions::append(mfxVideoParam& param, Buffer& buffer, mfxU32 id) {
  // Zero is MFX_CODINGOPTION_UNKNOWN, so options the callers leave alone are the runtime's choice.
  buffer = {};
  buffer.Header = {id, sizeof buffer};
  if (param.NumExtParam < std::size(table_)) {
    table_[param.NumExtParam++] = &buffer.Header;
    param.ExtParam = table_;
  }
  return buffer;
}

void avc_param_extensions::addCodingOption(mfxVideoParam& param) {
  mfxExtCodingOption& option = append(param, coding_option_, MFX_EXTBUFF_CODING_OPTION);
  option.RateDistortionOpt = option.AUDelimiter = option.PicTimingSEI = MFX_CODINGOPTION_ON;
  option.NalHrdConformance = option.VuiVclHrdParameters = option.VuiNalHrdParameters = MFX_CODINGOPTION_ON;
  option.SingleSeiNalUnit = option.CAVLC = MFX_CODINGOPTION_OFF;
  // The frame info must be filled in before this call.
  const mfxU16 structure = param.mfx.FrameInfo.PicStruct;
  option.FramePicture = structure == MFX_PICSTRUCT_PROGRESSIVE ? MFX_CODINGOPTION_UNKNOWN : MFX_CODINGOPTION_OFF;
  // Tested as a bit, since it can be combined with a field order.
  option.FieldOutput = structure & MFX_PICSTRUCT_FIELD_SINGLE ? MFX_CODINGOPTION_ON : MFX_CODINGOPTION_OFF;
}

void avc_param_extensions::addCodingOption2(mfxVideoParam& param) {
  mfxExtCodingOption2& option = append(param, coding_option2_, MFX_EXTBUFF_CODING_OPTION2);
  option.BitrateLimit = option.RepeatPPS = option.AdaptiveI = option.AdaptiveB = MFX_CODINGOPTION_ON;
}

void avc_param_extensions::addCodingOption3(mfxVideoParam& param) {
  mfxExtCodingOption3& option = append(param, coding_option3_, MFX_EXTBUFF_CODING_OPTION3);
  option.AspectRatioInfoPresent = option.TimingInfoPresent = option.BitstreamRestriction = MFX_CODINGOPTION_ON;
  option.ScenarioInfo = MFX_SCENARIO_LIVE_STREAMING;
  option.GPB = MFX_CODINGOPTION_OFF;
}

void avc_param_extensions::addVideoSignalInfo(mfxVideoParam& param) {
  mfxExtVideoSignalInfo& signal = append(param, video_signal_, MFX_EXTBUFF_VIDEO_SIGNAL_INFO);
  signal.VideoFormat = kVideoFormatComponent;
  // Without this flag the three colour codes below would not be written to the stream.
  signal.ColourDescriptionPresent = 1;
  signal.ColourPrimaries = signal.TransferCharacteristics = signal.MatrixCoefficients = kColoursBt470BG;
}
