// One H.264 stream on libx264, with the Media SDK's rules for surfaces, bitstreams and the order of pictures.
#pragma once

#include <mfxvideo.h>

#include <atomic>
#include <deque>
#include <vector>

#include "x264_support/x264_support.h"

namespace mfx_runtime {

class Encoder {
 public:
  explicit Encoder(const mfxVideoParam& corrected);
  bool is_open() const { return x264_ != nullptr; }

  // Takes a frame, or drains when `surface` is null. MFX_ERR_NONE: one whole access unit was appended to `bitstream`.
  // libx264 copies the picture and works on its own threads, so the surface is needed only during the call.
  mfxStatus encode(const mfxEncodeCtrl* control, mfxFrameSurface1* surface, mfxBitstream& bitstream);
  // May be called from any thread.
  mfxEncodeStat statistics() const;

 private:
  struct AccessUnit {
    std::vector<mfxU8> bytes;
    mfxU64 time_stamp;
    mfxI64 decode_time_stamp;
    mfxU16 frame_type;
  };

  mfxStatus submit(const mfxEncodeCtrl* control, mfxFrameSurface1& surface);
  int next_picture_type(mfxU16 forced_frame_type);
  mfxStatus run_x264(x264_picture_t* picture);
  bool next_unit_fits(const mfxBitstream& bitstream) const;
  void deliver(mfxBitstream& bitstream);

  mfxInfoMFX mfx_;
  x264_support::EncoderPtr x264_;
  std::deque<AccessUnit> finished_;
  int gop_position_ = 0;
  int gops_until_idr_ = 0;
  std::atomic<mfxU64> frames_in_ = 0;
  std::atomic<mfxU64> frames_out_ = 0;
  std::atomic<mfxU64> bits_out_ = 0;
};

}  // namespace mfx_runtime
