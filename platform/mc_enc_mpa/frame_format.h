// The settings and sampling rate of a stream, and what follows from them by ISO/IEC 11172-3 and 13818-3.
#pragma once

#include <cstdint>

#include "mc/mpa_encoder.h"

namespace mc_enc_mpa {

inline constexpr int kHighestBitrateIndex = 14;

struct FrameFormat {
  mpeg_a_settings settings;
  int sample_rate;

  // Whether every value is in its range. The other operations rely on it.
  bool is_valid() const;
  // Whether the layer has this bit rate in this mode.
  bool is_bitrate_allowed() const;

  int channels() const { return settings.audio_mode == kMpegAudioMono ? 1 : 2; }
  int samples_per_frame() const { return settings.layer == 1 ? 384 : 1152; }
  bool is_mpeg1() const { return sample_rate >= 32000; }  // MPEG-2 adds the three halved rates.
  int sample_rate_index() const;                          // -1 for a rate that has none.
  int kilobits_per_second() const;
};

}  // namespace mc_enc_mpa
