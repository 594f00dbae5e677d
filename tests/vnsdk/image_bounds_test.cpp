/*
 * Runs the image operations with random sizes, strides, field orders and rectangles, and checks
 * that they write nothing outside the pixels. Each format is a separate test with its own random
 * sequence. Images come from guarded(), and surroundings_intact() is asked after each group of
 * calls, while the image still exists. A last test covers images whose stride cannot hold a row.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "test_images.h"
#include "vnsdk/VNImageEffects.h"

using namespace VNSDK;
using namespace test;

namespace {

// Multiples of 16 reach libswscale in place, and with padding of 16 or 32 so do their padded rows.
constexpr int kWidths[] = {1, 2, 3, 7, 8, 10, 16, 16, 17, 24, 32, 32, 48, 63, 64, 80, 720};
constexpr int kHeights[] = {1, 2, 3, 4, 5, 6, 9, 12, 14, 35};
// The doubled 0 makes rows without padding twice as likely, as the doubled 16 and 32 do for those
// widths.
constexpr int kPaddings[] = {0, 0, 1, 16, 32};
constexpr VNFieldOrder kOrders[] = {FIELD_UPPER_FIRST, FIELD_LOWER_FIRST, FIELD_PROGRESSIVE, FIELD_LOWER_ONLY};

// A stray access next to a plane faults, and a stray write between its rows is found afterwards.
class ImageBounds : public testing::TestWithParam<VNEnumFormats> {
 protected:
  int below(int limit) { return random_() % limit; }

  template <class T, size_t N>
  T any(const T (&choices)[N]) {
    return choices[below(N)];
  }

  VNSize any_size() { return {any(kWidths), any(kHeights)}; }

  VNRect any_rect(const VNSize& around) {
    // Positions run from -4 to width + 3 and extents from -2 to width + 5, so rectangles may hang
    // over an edge, lie outside, or be empty or negative.
    return {below(around.width + 8) - 4, below(around.height + 8) - 4, below(around.width + 8) - 2,
            below(around.height + 8) - 2};
  }

  GuardedImage guarded(const VNSize& size, VNEnumFormats format) {
    return {size, any(kOrders), format, {any(kPaddings), below(4) == 0, below(4) == 0}};
  }

 private:
  // The format as seed repeats the same sequence on each run, so a failing round can be found
  // again.
  std::mt19937 random_{static_cast<unsigned>(GetParam())};
};

TEST_P(ImageBounds, NoOperationLeavesThePlanes) {
  const VNEnumFormats format = GetParam();
  for (int round = 0; round < 400; ++round) {
    GuardedImage source = guarded(any_size(), format);
    // Two random sizes seldom agree, so the twin makes sure that the paths for equal sizes run in
    // each round.
    GuardedImage twin = guarded(source.image.size, format);
    GuardedImage other = guarded(any_size(), format);
    VNImage& image = source.image;
    SCOPED_TRACE(testing::Message() << "round " << round << ", " << VNRect(image.size).toString());

    for (const VNEnumFormats target : kVideoFormats) {
      // Three times in four the sizes match; the rest covers destinations that are larger or too
      // small.
      GuardedImage converted = guarded(below(4) ? image.size : any_size(), target);
      image.convertToFormat(&converted.image);
      ASSERT_TRUE(converted.surroundings_intact()) << "converted to " << target;
    }
    for (GuardedImage* destination : {&twin, &other}) {
      VNImage& to = destination->image;
      image.copyTo(to);
      image.upsideDownTo(to);
      image.mirroredTo(below(2), below(2), to);
      image.scaledTo(&to, ASPECT_IGNORE, VNScaledMode{below(7)}, FILL_BLACK, ALIGN_CENTER);
      image.scaledTo(&to, ASPECT_KEEP, VNScaledMode{below(7)}, VNFillMode{below(5)},
                     VNAlignMode{below(3) + 0x100 * below(3)});
      // The field is a view into the destination's memory, so the check below covers writes
      // through it as well.
      VNImage field = to.getFieldByTime(VNFieldByTime{below(2)});
      image.crop(any_rect(image.size)).scaledByFrame(&field);
      ASSERT_TRUE(destination->surroundings_intact()) << "to " << VNRect(to.size).toString();
    }

    image.fillRect({}, any_rect(image.size));
    image.fillCommon({}, any_rect(image.size));
    image.fillAround(any_rect(image.size), VNFillMode{below(5)});
    image.fillAlfa(1);
    image.mirrored(true, true);
    blur(image, 2 + below(40), below(3));
    shade(image);
    const VNRect place = any_rect(image.size);
    image.blend({place.x1, place.y1}, guarded(any_size(), below(2) ? FMT_RGBA32 : FMT_PLANAR4).image);
    // The calls since the inner loop change the source in place, hence the check on the source
    // itself.
    ASSERT_TRUE(source.surroundings_intact());
  }
}

TEST_P(ImageBounds, AStrideShorterThanItsRowsDisablesTheImage) {
  // Even at one byte a pixel, a row of 64 needs more than 40 bytes.
  VNImage cramped(64, 8, 40, FIELD_UPPER_FIRST, GetParam());
  std::fill_n(cramped.memory.planes[0], cramped.memory.sizeBytes, 7);
  cramped.fillColor(1, 2, 3);
  // Lines of one field lie 80 bytes apart, which would hold 64 single bytes, yet the field must
  // stay disabled too.
  cramped.getLowerField().fillColor(1, 2, 3);
  with_noise({64, 8, FIELD_UPPER_FIRST, GetParam()}).copyTo(cramped);
  EXPECT_EQ(std::count(cramped.memory.planes[0], cramped.memory.planes[0] + cramped.memory.sizeBytes, 7),
            cramped.memory.sizeBytes);
}

INSTANTIATE_TEST_SUITE_P(Formats, ImageBounds, testing::ValuesIn(kAllFormats), testing::PrintToStringParamName());

}  // namespace
