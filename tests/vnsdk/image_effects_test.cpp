/*
 * Checks blur() and shade() on 32-bit images. A slow, direct triangle filter serves as the
 * reference, and the blur must match it byte for byte however many jobs share the work. The
 * reference uses the same multiplier and shift tables as the blur, so their entries are also
 * tested by themselves.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <tuple>

#include "test_images.h"
#include "vnsdk/VNImageEffects.h"

using namespace VNSDK;
using namespace test;

namespace {

VNImage triangle_filtered(const VNImage& image, int radius, bool vertically) {
  return painted({image.size, image.fieldOrder, image.format}, [&](int component, int x, int y) {
    uint64_t sum = 0;
    for (int k = -radius; k <= radius; ++k) {
      const int from_x = vertically ? x : std::clamp(x + k, 0, image.size.width - 1);
      const int from_y = vertically ? std::clamp(y + k, 0, image.size.height - 1) : y;
      sum += (radius + 1 - std::abs(k)) * sample(image, component, from_x, from_y);
    }
    // The multiplier and shift replace a division by (radius + 1)^2. At radius 2 the weights 1, 2,
    // 3, 2, 1 add up to 9, and a flat 255 gives 2295 * 456 >> 12 = 255.
    return static_cast<int>(sum * stackblur_mul[radius] >> stackblur_shr[radius]);
  });
}

TEST(Blur, EqualsTheTriangleFilterHoweverItIsSplit) {
  // The cases include more jobs than lines, radii far larger than the image, and job counts of 0
  // and -1.
  const std::tuple<int, int, int, int> cases[] = {{37, 23, 2, 1}, {37, 23, 10, 3}, {37, 23, 254, 8}, {300, 2, 100, 4},
                                                  {1, 9, 3, 2},   {9, 1, 3, 0},    {1, 1, 2, -1}};
  for (const auto& [width, height, radius, jobs] : cases) {
    GuardedImage guarded({width, height}, FIELD_PROGRESSIVE, jobs % 2 ? FMT_RGBA32 : FMT_BGRA32_BOTTOMUP,
                         {.padding = 6, .negative_stride = radius == 10});
    // Each pass rounds down, so the order matters for equal bytes: rows first, then columns.
    const VNImage expected = triangle_filtered(triangle_filtered(guarded.image, radius, false), radius, true);
    blur(guarded.image, radius, jobs);
    EXPECT_EQ(bytes_of(guarded.image), bytes_of(expected)) << width << " x " << height << " by " << radius;
    EXPECT_TRUE(guarded.surroundings_intact());
  }
}

TEST(Blur, KeepsFlatAreasExactAtEveryRadius) {
  for (int radius = 2; radius <= 254; ++radius) {
    // The four components are 255, 172, 89 and 6, so both ends of the range are covered.
    const auto levels = [](int component, int, int) { return 255 - component * 83; };
    VNImage image = painted({3, 2, FIELD_PROGRESSIVE, FMT_RGBA32}, levels);
    blur(image, radius, 1);
    EXPECT_EQ(deviation(image, image.size, levels), 0) << radius;
  }
  for (const auto& [radius, multiplier, shift] : {std::tuple(0, 512, 9), {2, 456, 12}, {10, 271, 15}, {254, 259, 24}}) {
    EXPECT_EQ(stackblur_mul[radius], multiplier);
    EXPECT_EQ(stackblur_shr[radius], shift);
  }
}

TEST(Blur, ATaskFiltersOnlyItsShareOfOnePass) {
  const VNImage before = with_noise({10, 7, FIELD_PROGRESSIVE, FMT_RGBA32});
  for (const int step : {1, 2, 3}) {
    const VNImage image = with_noise({10, 7, FIELD_PROGRESSIVE, FMT_RGBA32});
    // The window holds 2 * 3 + 1 = 7 pixels of four bytes, which makes 28.
    Bytes stack(8 * 3 + 4);
    stackblurTask(image.memory.planes[0], 10, 7, 3, 3, 1, step, stack.data());
    const VNImage filtered = triangle_filtered(before, 3, step == 2);
    const auto expected = [&](int component, int x, int y) {
      // Share 1 of 3 begins at 7 * 1 / 3 = 2 and ends before 7 * 2 / 3 = 4 for lines, and covers 3
      // to 5 of the 10 columns. Step 3 changes nothing.
      const bool in_share = (step == 1 && y >= 2 && y < 4) || (step == 2 && x >= 3 && x < 6);
      return sample(in_share ? filtered : before, component, x, y);
    };
    EXPECT_EQ(deviation(image, image.size, expected), 0) << step;
  }
}

TEST(Blur, IgnoresOtherRadiiAndFormats) {
  // 1 and 255 lie just outside the accepted radii of 2 to 254.
  for (const auto& [format, radius] : {std::pair(FMT_RGBA32, 1), {FMT_RGBA32, 255}, {FMT_UYVY, 5}, {FMT_PLANAR4, 5}}) {
    VNImage image = with_noise({8, 8, FIELD_PROGRESSIVE, format});
    const Bytes before = bytes_of(image);
    blur(image, radius, 2);
    EXPECT_EQ(bytes_of(image), before) << format << " by " << radius;
  }
}

TEST(Shade, HalvesTheColoursOfBgraOnly) {
  for (const VNEnumFormats format : {FMT_BGRA32_BOTTOMUP, FMT_RGBA32}) {
    const VNImage before = with_noise({5, 3, FIELD_PROGRESSIVE, format});
    // Rows of 20 bytes at a stride of 32 show that the padding is skipped.
    VNImage image = with_noise({5, 3, 32, FIELD_PROGRESSIVE, format});
    shade(image);
    const auto expected = [&](int c, int x, int y) {
      // Alpha, component 3, keeps its value.
      return sample(before, c, x, y) / (c < 3 && format != FMT_RGBA32 ? 2 : 1);
    };
    EXPECT_EQ(deviation(image, image.size, expected), 0) << format;
  }
}

}  // namespace
