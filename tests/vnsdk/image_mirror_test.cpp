/*
 * Mirrors noise images vertically, horizontally and both ways, in place and into a second image,
 * and compares each sample with the one at the reflected position of an unflipped source. Noise
 * from one seed gives the source and the in-place image equal pixels though their strides differ.
 * Destinations have their bytes saved beforehand, which shows whether a refused call wrote
 * anything.
 */
#include <gtest/gtest.h>

#include "test_images.h"

using namespace VNSDK;
using namespace test;

namespace {

TEST(Mirror, ReversesPackedImagesComponentByComponent) {
  for (const VNEnumFormats format : kAllFormats) {
    for (const auto& flags : {std::pair(true, false), {false, true}, {true, true}}) {
      const bool vertical = flags.first, horizontal = flags.second;
      SCOPED_TRACE(testing::Message() << format << ": " << vertical << horizontal);
      // Two neighbours share their chroma in packed 4:2:2, so those widths are even. RGB can take
      // 7 columns, of which column 3 stays in place.
      const VNSize size(isRGBFormat(format) ? 7 : 6, isPlanarFormat(format) ? 4 : 5);
      const VNImage source = with_noise({size, FIELD_PROGRESSIVE, format}, 2);
      VNImage in_place = with_noise({size, 32, FIELD_PROGRESSIVE, format}, 2);
      VNImage copy = with_noise({size, 40, FIELD_PROGRESSIVE, format});
      const Bytes untouched = bytes_of(copy);

      EXPECT_EQ(&in_place.mirrored(vertical, horizontal), &in_place);
      source.mirroredTo(vertical, horizontal, copy);
      // Planar images come through both calls unchanged.
      if (isPlanarFormat(format)) {
        EXPECT_EQ(bytes_of(in_place), bytes_of(source));
        EXPECT_EQ(bytes_of(copy), untouched);
        continue;
      }
      const auto expected = [&](int component, int x, int y) {
        return sample(source, component, horizontal ? size.width - 1 - x : x, vertical ? size.height - 1 - y : y);
      };
      EXPECT_EQ(deviation(in_place, size, expected), 0);
      EXPECT_EQ(deviation(copy, size, expected), 0);
    }
  }
}

TEST(Mirror, UpsideDownToWantsTheSameSizeAndShape) {
  VNImage source = with_noise({4, 3, FIELD_PROGRESSIVE, FMT_UYVY}, 2);
  VNImage flipped = with_noise({VNSize(4, 3, {16, 9}), FIELD_PROGRESSIVE, FMT_UYVY});
  const Bytes untouched = bytes_of(flipped);
  source.upsideDownTo(flipped);
  EXPECT_EQ(bytes_of(flipped), untouched);

  // Equal dimensions were not enough: the flip goes through once the aspect is 4:3 as well. Of the
  // three lines, 0 and 2 then trade places and 1 stays.
  flipped.setPictureAspect({4, 3});
  source.upsideDownTo(flipped);
  EXPECT_EQ(deviation(flipped, flipped.size, [&](int c, int x, int y) { return sample(source, c, x, 2 - y); }), 0);
  flipped.UpsideDown();
  EXPECT_EQ(bytes_of(flipped), bytes_of(source));
}

TEST(Mirror, WritesNothingWithoutAFlagOrIntoAnUnfitDestination) {
  const VNImage source = with_noise({8, 4, FIELD_PROGRESSIVE, FMT_UYVY}, 2);
  const std::pair<VNImage, bool> cases[] = {{{8, 4, FIELD_PROGRESSIVE, FMT_UYVY}, false},
                                            {{6, 4, FIELD_PROGRESSIVE, FMT_UYVY}, true},
                                            {{8, 3, FIELD_PROGRESSIVE, FMT_UYVY}, true},
                                            {{8, 4, FIELD_PROGRESSIVE, FMT_YUY2}, true}};
  for (auto [destination, flags] : cases) {
    // with_noise takes its image by value, so this relies on a copied VNImage sharing its pixels
    // with the one it came from.
    const Bytes untouched = bytes_of(with_noise(destination));
    source.mirroredTo(flags, flags, destination);
    EXPECT_EQ(bytes_of(destination), untouched);
  }
}

}  // namespace
