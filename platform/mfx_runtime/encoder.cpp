#include "mfx_runtime/encoder.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "mfx_runtime/video_param.h"

namespace mfx_runtime {
namespace {

constexpr double kTicksPerSecond = 90'000;

// The data of a payload is a whole sei_message(): type and size, each in as many bytes as it needs, then the content.
std::vector<x264_support::SeiMessage> sei_messages_of(const mfxEncodeCtrl& control) {
  std::vector<x264_support::SeiMessage> messages;
  for (const mfxPayload* payload : std::span{control.Payload, control.Payload ? control.NumPayload : 0u}) {
    if (!payload || !payload->Data) continue;
    std::span<const mfxU8> bytes{payload->Data, std::min<size_t>(payload->NumBit / 8, payload->BufSize)};
    for (int field = 0; field < 2; ++field) {
      while (!bytes.empty() && bytes.front() == 0xFF) bytes = bytes.subspan(1);
      if (!bytes.empty()) bytes = bytes.subspan(1);
    }
    if (!bytes.empty()) messages.push_back({payload->Type, bytes});
  }
  return messages;
}

mfxU16 frame_type_of(const x264_picture_t& picture) {
  switch (picture.i_type) {
    case X264_TYPE_IDR:
      return MFX_FRAMETYPE_I | MFX_FRAMETYPE_REF | MFX_FRAMETYPE_IDR;
    case X264_TYPE_I:
      return MFX_FRAMETYPE_I | MFX_FRAMETYPE_REF;
    case X264_TYPE_P:
      return MFX_FRAMETYPE_P | MFX_FRAMETYPE_REF;
    default:
      return MFX_FRAMETYPE_B;
  }
}

}  // namespace

Encoder::Encoder(const mfxVideoParam& corrected) : mfx_(corrected.mfx) {
  fill_defaults(mfx_);
  x264_param_t settings = to_x264(mfx_, corrected.AsyncDepth);
  x264_.reset(x264_encoder_open(&settings));
}

mfxStatus Encoder::encode(const mfxEncodeCtrl* control, mfxFrameSurface1* surface, mfxBitstream& bitstream) {
  if (!bitstream.Data) return MFX_ERR_NULL_PTR;
  // The caller repeats the call after this answer, so it must come before the frame is taken.
  if (!finished_.empty() && !next_unit_fits(bitstream)) return MFX_ERR_NOT_ENOUGH_BUFFER;

  mfxStatus status = surface ? submit(control, *surface) : MFX_ERR_NONE;
  while (!surface && status == MFX_ERR_NONE && finished_.empty() && x264_encoder_delayed_frames(x264_.get()) > 0) {
    status = run_x264(nullptr);
  }
  if (status != MFX_ERR_NONE) return status;
  if (finished_.empty()) return MFX_ERR_MORE_DATA;
  if (!next_unit_fits(bitstream)) return surface ? MFX_ERR_MORE_DATA : MFX_ERR_NOT_ENOUGH_BUFFER;
  deliver(bitstream);
  return MFX_ERR_NONE;
}

mfxEncodeStat Encoder::statistics() const {
  const mfxU64 frames_out = frames_out_;
  mfxEncodeStat stat{};
  stat.NumFrame = frames_out;
  stat.NumBit = bits_out_;
  stat.NumCachedFrame = frames_in_ - frames_out;
  return stat;
}

mfxStatus Encoder::submit(const mfxEncodeCtrl* control, mfxFrameSurface1& surface) {
  const mfxFrameInfo& frame = mfx_.FrameInfo;
  mfxFrameData& data = surface.Data;
  const size_t pitch = size_t{data.PitchHigh} << 16 | data.PitchLow;
  if (!data.Y || !data.UV) return MFX_ERR_NULL_PTR;
  if (surface.Info.Width < frame.Width || surface.Info.Height < frame.Height || pitch < frame.Width) {
    return MFX_ERR_INVALID_VIDEO_PARAM;
  }

  x264_picture_t picture;
  x264_picture_init(&picture);
  picture.img.i_csp = X264_CSP_NV12;
  picture.img.i_plane = 2;
  picture.img.i_stride[0] = picture.img.i_stride[1] = pitch;
  picture.img.plane[0] = data.Y + pitch * frame.CropY + frame.CropX;
  picture.img.plane[1] = data.UV + pitch * (frame.CropY / 2) + frame.CropX;
  picture.i_type = next_picture_type(control ? control->FrameType : 0);
  // libx264 wants rising times, while the caller's stamp may be anything.
  picture.i_pts = frames_in_++;
  picture.opaque = reinterpret_cast<void*>(data.TimeStamp);
  if (control) x264_support::attach_sei(picture, sei_messages_of(*control));

  ++std::atomic_ref{data.Locked};
  const mfxStatus status = run_x264(&picture);
  --std::atomic_ref{data.Locked};
  return status;
}

// A forced I or IDR picture begins a new GOP.
int Encoder::next_picture_type(mfxU16 forced_frame_type) {
  if (forced_frame_type & (MFX_FRAMETYPE_I | MFX_FRAMETYPE_IDR)) gop_position_ = 0;
  if (forced_frame_type & MFX_FRAMETYPE_IDR) gops_until_idr_ = 0;

  const bool begins_gop = gop_position_ == 0;
  gop_position_ = (gop_position_ + 1) % mfx_.GopPicSize;
  if (begins_gop) {
    const bool idr = gops_until_idr_ == 0;
    gops_until_idr_ = idr ? mfx_.IdrInterval : gops_until_idr_ - 1;
    return idr ? X264_TYPE_IDR : X264_TYPE_I;
  }
  const bool closes_gop = gop_position_ == 0 && (mfx_.GopOptFlag & MFX_GOP_CLOSED);
  return closes_gop ? X264_TYPE_P : X264_TYPE_AUTO;
}

mfxStatus Encoder::run_x264(x264_picture_t* picture) {
  x264_nal_t* nals = nullptr;
  int nal_count = 0;
  x264_picture_t coded;
  const int size = x264_encoder_encode(x264_.get(), &nals, &nal_count, picture, &coded);
  if (size < 0) return MFX_ERR_DEVICE_FAILED;
  if (size == 0) return MFX_ERR_NONE;

  const mfxFrameInfo& frame = mfx_.FrameInfo;
  const auto time_stamp = reinterpret_cast<mfxU64>(coded.opaque);
  const mfxU64 delay =
      std::llround((coded.i_pts - coded.i_dts) * kTicksPerSecond * frame.FrameRateExtD / frame.FrameRateExtN);
  const bool timed = time_stamp != static_cast<mfxU64>(MFX_TIMESTAMP_UNKNOWN);
  // The NAL units of one call lie one behind the other.
  finished_.push_back({.bytes = {nals->p_payload, nals->p_payload + size},
                       .time_stamp = time_stamp,
                       .decode_time_stamp = static_cast<mfxI64>(timed ? time_stamp - delay : time_stamp),
                       .frame_type = frame_type_of(coded)});
  return MFX_ERR_NONE;
}

bool Encoder::next_unit_fits(const mfxBitstream& bitstream) const {
  return finished_.front().bytes.size() + bitstream.DataOffset + bitstream.DataLength <= bitstream.MaxLength;
}

void Encoder::deliver(mfxBitstream& bitstream) {
  const AccessUnit& unit = finished_.front();
  std::copy(unit.bytes.begin(), unit.bytes.end(), bitstream.Data + bitstream.DataOffset + bitstream.DataLength);
  bitstream.DataLength += unit.bytes.size();
  bitstream.TimeStamp = unit.time_stamp;
  bitstream.DecodeTimeStamp = unit.decode_time_stamp;
  bitstream.FrameType = unit.frame_type;
  bitstream.PicStruct = mfx_.FrameInfo.PicStruct;
  bits_out_ += 8 * unit.bytes.size();
  ++frames_out_;
  finished_.pop_front();
}

}  // namespace mfx_runtime
