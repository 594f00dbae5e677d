// What the settings record means to libx264. docs/codec-stand-ins.md lists the fields that have no effect.
#pragma once

#include "mc/avc_encoder.h"
#include "x264_support/x264_support.h"

namespace mc_enc_avc {

inline constexpr int kHighestPerformanceLevel = 15;

h264_v_settings default_settings(int preset, int width, int height, double frame_rate);

// Why the settings cannot be used, or null when they can. The functions below need usable settings.
const char* find_fault(const h264_v_settings& settings);

// Changes what would contradict the rest. `warn` may be null.
void correct(h264_v_settings& settings, const codec_callbacks* warn);

x264_param_t to_x264(const h264_v_settings& settings);
int profile_idc_of(const h264_v_settings& settings);

}  // namespace mc_enc_avc
