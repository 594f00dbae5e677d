// The record behind the pointer property "params" of "vn_intel_avc_encoder". It takes effect at the next CAPS event.
// It crosses a library boundary, so its layout is fixed. The element sets the defaults; `{}` is all zero.
#pragma once

#include <cstddef>
#include <cstdint>

struct vn_intel_avc_encoder_params {
  int32_t acceleration;  // MFX_IMPL_*
  uint32_t reserved1;
  uint32_t reserved2;
  uint32_t pic_struct;       // MFX_PICSTRUCT_*
  uint32_t chroma_format;    // MFX_CHROMAFORMAT_*
  uint32_t bitrate_mode;     // MFX_RATECONTROL_*
  uint16_t hss_rate;         // The maximum bit rate in kbit/s.
  uint16_t average_bitrate;  // kbit/s
  uint16_t gop_length;
  uint16_t b_frames;
  uint16_t idr_interval;   // The number of I pictures between two IDR pictures.
  uint32_t performance;    // From 1, best quality, to 7, best speed.
  uint16_t initial_delay;  // Carried, never read.
  uint16_t cpb_size;       // In units of 1000 bytes.
  uint32_t gop_type;       // MFX_GOP_*
  uint32_t par_x;          // The picture (not pixel) aspect ratio; 0:0 takes the pixel aspect ratio of the caps.
  uint32_t par_y;
  uint32_t profile;  // MFX_PROFILE_AVC_*, or 0 for the runtime's choice.
  uint32_t level;    // MFX_LEVEL_AVC_*, or 0 for the runtime's choice.
  uint16_t ref_frames;
  uint16_t slice_count;
};

static_assert(sizeof(vn_intel_avc_encoder_params) == 68);
static_assert(offsetof(vn_intel_avc_encoder_params, hss_rate) == 24);
static_assert(offsetof(vn_intel_avc_encoder_params, idr_interval) == 32);
static_assert(offsetof(vn_intel_avc_encoder_params, performance) == 36);
static_assert(offsetof(vn_intel_avc_encoder_params, gop_type) == 44);
static_assert(offsetof(vn_intel_avc_encoder_params, ref_frames) == 64);
