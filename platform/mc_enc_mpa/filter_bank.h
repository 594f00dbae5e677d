// The polyphase analysis filter bank of MPEG audio, for one channel.
#pragma once

#include <array>
#include <cstdint>

namespace mc_enc_mpa {

inline constexpr int kSubbands = 32;
using Subbands = std::array<float, kSubbands>;

class FilterBank {
 public:
  static constexpr int kTaps = 512;

  // Takes 32 samples that lie `stride` apart and gives one sample of each sub-band, with full scale at 1.
  Subbands analyse(const int16_t* samples, int stride);

 private:
  std::array<float, kTaps> history_{};
};

}  // namespace mc_enc_mpa
