#include "mc_enc_mpa/frame_format.h"

namespace mc_enc_mpa {
namespace {

constexpr int kMpeg1Rates[] = {44100, 48000, 32000};

// By MPEG version, layer and index, each from 1.
constexpr int kKilobitsPerSecond[2][2][kHighestBitrateIndex] = {
    {{32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
     {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384}},
    {{32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
     {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}},
};

bool is_within(int value, int lowest, int highest) { return value >= lowest && value <= highest; }

}  // namespace

bool FrameFormat::is_valid() const {
  return sample_rate_index() >= 0 && is_within(settings.layer, 1, 2) && is_within(settings.psych_model, 1, 2) &&
         is_within(settings.audio_mode, kMpegAudioStereo, kMpegAudioMono) &&
         is_within(settings.bitrate_index, 1, kHighestBitrateIndex) &&
         (is_within(settings.emphasis, 0, 1) || settings.emphasis == 3);
}

bool FrameFormat::is_bitrate_allowed() const {
  if (!is_mpeg1()) return true;
  const int rate = kilobits_per_second();
  // At the lowest rate, header and bit allocation of two channels would fill a Layer I frame.
  if (settings.layer == 1) return channels() == 1 || rate > 32;
  return channels() == 1 ? rate <= 192 : rate == 64 || rate >= 96;
}

int FrameFormat::sample_rate_index() const {
  for (int index = 0; index < 3; ++index) {
    if (sample_rate == kMpeg1Rates[index] || sample_rate == kMpeg1Rates[index] / 2) return index;
  }
  return -1;
}

int FrameFormat::kilobits_per_second() const {
  return kKilobitsPerSecond[is_mpeg1() ? 0 : 1][settings.layer - 1][settings.bitrate_index - 1];
}

}  // namespace mc_enc_mpa
