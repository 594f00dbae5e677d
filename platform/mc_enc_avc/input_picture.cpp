#include "mc_enc_avc/input_picture.h"

namespace mc_enc_avc {

InputPicture::InputPicture(const x264_param_t& settings)
    : width_(settings.i_width),
      height_(settings.i_height),
      colour_space_(settings.i_csp),
      interlaced_(settings.b_interlaced),
      high_depth_(settings.i_bitdepth > 8) {
  constexpr size_t kSlack = 64;  // libx264 copies lines in whole vectors.
  samples_.resize(size_t{high_depth_ ? 2u : 1u} * width_ * height_ + kSlack);
}

// kLuma is where luma lies in the two bytes of a pixel; the other byte is U and V in turn.
template <class Sample, int kLuma>
void InputPicture::unpack_as(const uint8_t* pixels, ptrdiff_t pitch) {
  constexpr int kChroma = 1 - kLuma;
  constexpr int kScale = sizeof(Sample) == 1 ? 1 : 4;
  const int width = width_;
  Sample* __restrict out = reinterpret_cast<Sample*>(samples_.data());

  for (int y = 0; y < height_; ++y, out += width) {
    const uint8_t* line = pixels + y * pitch;
    for (int x = 0; x < width; ++x) out[x] = line[2 * x + kLuma] * kScale;
  }

  // A chroma line of 4:2:0 is the mean of two lines of the same field.
  const bool halves = colour_space_ == X264_CSP_NV12;
  for (int y = 0; y < (halves ? height_ / 2 : height_); ++y, out += width) {
    const uint8_t* upper = pixels + (!halves ? y : interlaced_ ? 2 * y - y % 2 : 2 * y) * pitch;
    const uint8_t* lower = upper + (!halves ? 0 : interlaced_ ? 2 : 1) * pitch;
    for (int x = 0; x < width; ++x) out[x] = ((upper[2 * x + kChroma] + lower[2 * x + kChroma]) * kScale + 1) / 2;
  }
}

x264_image_t InputPicture::unpack(const uint8_t* pixels, ptrdiff_t pitch, bool luma_first) {
  if (high_depth_) {
    luma_first ? unpack_as<uint16_t, 0>(pixels, pitch) : unpack_as<uint16_t, 1>(pixels, pitch);
  } else {
    luma_first ? unpack_as<uint8_t, 0>(pixels, pitch) : unpack_as<uint8_t, 1>(pixels, pitch);
  }
  const int stride = high_depth_ ? 2 * width_ : width_;
  auto* luma = reinterpret_cast<uint8_t*>(samples_.data());
  return {.i_csp = colour_space_ | (high_depth_ ? X264_CSP_HIGH_DEPTH : 0),
          .i_plane = 2,
          .i_stride = {stride, stride},
          .plane = {luma, luma + stride * height_}};
}

}  // namespace mc_enc_avc
