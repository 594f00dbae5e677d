// A packed 4:2:2 frame, unpacked into the two planes in which libx264 codes: luma, and interleaved chroma.
#pragma once

#include <cstddef>
#include <vector>

#include "x264_support/x264_support.h"

namespace mc_enc_avc {

class InputPicture {
 public:
  explicit InputPicture(const x264_param_t& settings);

  // The image points into this object and is valid until the next call.
  x264_image_t unpack(const uint8_t* pixels, ptrdiff_t pitch, bool luma_first);

 private:
  template <class Sample, int kLuma>
  void unpack_as(const uint8_t* pixels, ptrdiff_t pitch);

  int width_;
  int height_;
  int colour_space_;
  bool interlaced_;
  bool high_depth_;
  std::vector<uint16_t> samples_;  // Bytes, unless the depth is high.
};

}  // namespace mc_enc_avc
