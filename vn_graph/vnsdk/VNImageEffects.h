// Effects that work in place on images of 4 bytes a pixel.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

namespace VNSDK {

class VNImage;

inline constexpr unsigned kMaxBlurRadius = 254;

// By radius r: multiplying and then shifting divides by (r + 1)^2, rounded so that flat areas keep their value.
inline constexpr auto stackblur_shr = [] {
  std::array<uint8_t, kMaxBlurRadius + 1> shifts{};
  for (unsigned r = 0; r <= kMaxBlurRadius; ++r) shifts[r] = 8 + std::bit_width((r + 1) * (r + 1));
  return shifts;
}();
inline constexpr auto stackblur_mul = [] {
  std::array<uint16_t, kMaxBlurRadius + 1> multipliers{};
  for (unsigned r = 0; r <= kMaxBlurRadius; ++r)
    multipliers[r] = ((1u << stackblur_shr[r]) - 1) / ((r + 1) * (r + 1)) + 1;
  return multipliers;
}();

// Stack Blur with a radius of 2 to 254, on 1 to 4 threads. Other radii and formats leave the image as it is.
void blur(VNImage& image, int radius, int jobs);

// One job's share of the rows (step 1) or columns (step 2) of unpadded pixels. `stack` holds 8 * radius + 4 bytes.
void stackblurTask(unsigned char* pixels, unsigned width, unsigned height, unsigned radius, int jobs, int job, int step,
                   unsigned char* stack);

// Halves the brightness of FMT_BGRA32_BOTTOMUP.
void shade(VNImage& image);

}  // namespace VNSDK
