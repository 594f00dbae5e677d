/*
 * Blends noise overlays onto packed 4:2:2 video and derives each expected sample from the overlay
 * and a second video image with the same noise. Overlay components go into the formula as they
 * are, without colour conversion. Alpha weighs the video, not the overlay, so 0 leaves almost pure
 * overlay.
 */
#include <gtest/gtest.h>

#include <climits>

#include "test_images.h"

using namespace VNSDK;
using namespace test;

namespace {

// Y, U, V or A of the overlay, whose rows and bytes count in memory order whatever its format calls them.
int graphics(const VNImage& overlay, int component, int x, int y) {
  if (overlay.format == FMT_PLANAR4) return sample(overlay, component, x, y);
  return overlay.memory.planes[0][y * overlay.memory.strides[0] + 4 * x + component];
}

TEST(Blend, MixesEachPairThatLiesWhollyOnTheVideo) {
  // The overlay is 39 by 5 and the video 64 by 10, so these include clipping at the left, top,
  // right and bottom, an odd offset, and places wholly outside. The call still returns true there.
  const VNPoint positions[] = {{0, 0}, {6, 2}, {-4, -3}, {-3, 0}, {40, 7}, {64, 0}, {0, -5}, {INT_MAX - 1, INT_MIN}};
  for (const VNEnumFormats format : {FMT_UYVY, FMT_YUY2, FMT_YVYU}) {
    for (const VNEnumFormats overlay_format : {FMT_RGBA32, FMT_BGRA32_BOTTOMUP, FMT_PLANAR4}) {
      for (const VNPoint& at : positions) {
        // Two whole blocks, three pairs and an odd column.
        const VNImage overlay = with_noise({39, 5, 160, FIELD_PROGRESSIVE, overlay_format}, 2);
        const VNImage before = with_noise({64, 10, FIELD_UPPER_FIRST, format});
        VNImage video = with_noise({64, 10, 130, FIELD_UPPER_FIRST, format});
        EXPECT_TRUE(video.blend(at, overlay));

        const auto expected = [&](int component, int x, int y) -> int {
          // 64 bits are needed because y - INT_MIN overflows an int. At x offset 0 the last pair
          // starts at column 36, since 38 + 2 exceeds 39; column 38 is dropped.
          const int64_t pair = int64_t{x & ~1} - at.x, row = int64_t{y} - at.y;
          if (pair < 0 || pair + 2 > 39 || row < 0 || row >= 5) return sample(before, component, x, y);
          // Luma uses its own column, U the first of the pair and V the second, each with the
          // alpha of that same column.
          const int column = pair + (component == 0 ? x % 2 : component - 1);
          const int a = graphics(overlay, 3, column, row);
          // The shift divides by 256 while the weights add up to 255, so 200 over 200 gives 51000
          // >> 8 = 199.
          return (graphics(overlay, component, column, row) * (255 - a) + sample(before, component, x, y) * a) >> 8;
        };
        EXPECT_EQ(deviation(video, video.size, expected), 0) << overlay_format << " on " << format << " at " << at.x;
      }
    }
  }
}

TEST(Blend, RefusesOtherFormats) {
  // Each pair breaks one condition: planar video, RGB video, then an overlay that is itself 4:2:2.
  for (const auto& [format, overlay] :
       {std::pair(FMT_NV12, FMT_RGBA32), {FMT_RGBA32, FMT_RGBA32}, {FMT_UYVY, FMT_UYVY}}) {
    VNImage video = with_noise({8, 4, FIELD_PROGRESSIVE, format});
    const Bytes before = bytes_of(video);
    EXPECT_FALSE(video.blend({}, with_noise({4, 2, FIELD_PROGRESSIVE, overlay}, 2)));
    EXPECT_EQ(bytes_of(video), before);
  }
}

}  // namespace
