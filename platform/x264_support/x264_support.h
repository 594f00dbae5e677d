// What the stand-ins that encode with libx264 share.
#pragma once

#include <stdint.h>  // x264.h needs it first.
#include <x264.h>

#include <memory>
#include <span>

namespace x264_support {

struct CloseEncoder {
  void operator()(x264_t* encoder) const { x264_encoder_close(encoder); }
};
using EncoderPtr = std::unique_ptr<x264_t, CloseEncoder>;

struct SeiMessage {
  int type;
  std::span<const uint8_t> content;
};

// Gives the picture copies of the messages, which libx264 frees once the picture has been handed to it.
void attach_sei(x264_picture_t& picture, std::span<const SeiMessage> messages);

// Constant quantisers, on the scale of 8-bit video, for the three picture types. Set the bit depth first.
void set_quantizers(x264_param_t& settings, int intra, int predicted, int bidirectional);

// The lowest level, from `settings.i_level_idc` up, whose limits (H.264 table A-1) the settings keep; else the highest.
int sufficient_level(const x264_param_t& settings);

}  // namespace x264_support
