// The coder of one layer, which turns the samples of one frame into that frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "mc_enc_mpa/frame_format.h"

namespace mc_enc_mpa {

// Layer II at 384 kbit/s and 32 kHz takes 1728.
inline constexpr size_t kMaxFrameBytes = 2048;

class FrameCoder {
 public:
  virtual ~FrameCoder() = default;
  // The samples are interleaved. Returns the size of the frame, or 0 on failure.
  virtual size_t encode(const int16_t* samples, std::span<uint8_t, kMaxFrameBytes> frame) = 0;
};

// For a valid format with an allowed bit rate. Null on failure.
std::unique_ptr<FrameCoder> create_layer1_coder(const FrameFormat& format);
std::unique_ptr<FrameCoder> create_layer2_coder(const FrameFormat& format);

}  // namespace mc_enc_mpa
