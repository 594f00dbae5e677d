/*
 * Checks the arithmetic under the image code: bounded fractions, sizes that carry a sample aspect,
 * and rectangles. Sizes build on fractions, since picture shape is width times sample aspect over
 * height. Expected values are worked out by hand. VNRect takes a position and a size, while the
 * helper coords() takes two corners.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <tuple>

#include "test_images.h"

using namespace VNSDK;
using namespace test;

namespace {

std::tuple<int, int, int, int> terms(const VNSize& size) {
  return {size.width, size.height, size.sar().num, size.sar().den};
}

TEST(Rational, ReducesOrApproximatesWithinTheBound) {
  const struct {
    int64_t num, den, max;
    std::tuple<int, int, int> expected;
  } cases[] = {
      {1920, 1080, 1 << 20, {16, 9, 1}},
      {-4, 6, 100, {-2, 3, 1}},
      {-4, -6, 100, {2, 3, 1}},
      {3, 0, 100, {1, 0, 1}},
      {0, 0, 100, {0, 0, 1}},
      {1000, 3, 100, {100, 1, 0}},
      {355, 113, 100, {22, 7, 0}},
      {355, 113, 320, {311, 99, 0}},
      {INT64_MIN, INT64_MAX, INT64_MAX, {-1, 1, 0}},
  };
  for (const auto& [num, den, max, expected] : cases) {
    int n = 0, d = 0;
    // The result is 1 when the ratio is exact. 355/113 breaks the bound of 320, so the answer lies
    // between its neighbours 22/7 and 355/113: (14 * 22 + 3) / (14 * 7 + 1) = 311/99.
    const int exact = VNRational::reduce(&n, &d, num, den, max);
    EXPECT_EQ(std::tuple(n, d, exact), expected) << num << " / " << den;
  }
}

TEST(Rational, ApproximatesDoubles) {
  const std::tuple<double, int, int> cases[] = {{0.5, 1, 2}, {-3.14159265, -22, 7}, {0.0001, 1, 10000}, {0, 0, 1},
                                                {NAN, 0, 1}, {3e9, 1, 0},           {-INFINITY, -1, 0}};
  for (const auto& [value, num, den] : cases) {
    // The bound of 100 gives way where a small value would otherwise become 0, so 0.0001 is
    // 1/10000. A value beyond the range of int ends as 1/0, like infinity.
    const VNRational ratio(value, 100);
    EXPECT_EQ(std::pair(ratio.num, ratio.den), std::pair(num, den)) << value;
  }
}

TEST(Size, RelatesSampleAndPictureAspect) {
  const VNSize wide(720, 576, {16, 9});
  // The constructor takes the picture aspect and derives the sample aspect: 16 * 576 / (9 * 720) =
  // 64/45.
  EXPECT_EQ(terms(wide), std::tuple(720, 576, 64, 45));
  EXPECT_EQ(std::pair(wide.par().num, wide.par().den), std::pair(16, 9));
  // Cropping keeps the shape of the samples, not that of the picture.
  EXPECT_EQ(terms(wide.crop(100, 50)), std::tuple(100, 50, 64, 45));
  EXPECT_EQ(terms(wide.toSquarePixelConstHeight()), std::tuple(1024, 576, 1, 1));
  EXPECT_EQ(terms(wide.toSquarePixelConstWidth()), std::tuple(720, 405, 1, 1));
  EXPECT_EQ(terms(VNSize(720, 576, {0, 1})), std::tuple(720, 576, 1, 1));

  EXPECT_TRUE(wide == VNSize(720, 576, {32, 18}));
  EXPECT_TRUE(wide != VNSize(720, 576, {4, 3}));
  EXPECT_TRUE(wide != wide.crop(720, 575));

  VNSize large(3840, 2160);
  large.sampleAspect = {1000001, 1000000};
  // 3840 * 1000001 does not fit 32 bits, so the product needs a wider type.
  EXPECT_EQ(large.toSquarePixelConstHeight().width, 3840);
}

TEST(Size, FitsIntoATargetKeepingItsShape) {
  const VNSize narrow(720, 576, {4, 3}), hd(1920, 1080);
  EXPECT_EQ(terms(narrow.scaled(hd, ASPECT_KEEP)), std::tuple(1440, 1080, 1, 1));
  EXPECT_EQ(terms(VNSize(720, 576, {16, 9}).scaled(hd, ASPECT_KEEP)), terms(hd));
  // A 16:9 picture fills three quarters of a 4:3 frame's height, 576 * 3 / 4 = 432, and takes over
  // the target's sample aspect.
  EXPECT_EQ(terms(hd.scaled(narrow, ASPECT_KEEP)), std::tuple(720, 432, 16, 15));
  // An exact fit would be 51 wide, but the width comes out even.
  EXPECT_EQ(VNSize(100, 100).scaled({200, 51}, ASPECT_KEEP).width, 50);
  EXPECT_EQ(terms(narrow.scaled(hd, ASPECT_IGNORE)), terms(narrow));
  EXPECT_EQ(terms(narrow.scaled({0, 10}, ASPECT_KEEP)), terms({}));
}

TEST(Rect, Intersects) {
  const VNRect square(0, 0, 10, 10);
  EXPECT_EQ(square.intersect(coords(-5, 4, 6, 20)), coords(0, 4, 6, 10));
  // Corners given in reverse are put in order first.
  EXPECT_EQ(square.intersect(coords(8, 9, 2, 3)), coords(2, 3, 8, 9));
  // Rectangles that touch give an empty result at the shared edge, while separate ones give the
  // default rectangle.
  EXPECT_EQ(square.intersect(coords(10, 0, 20, 10)), coords(10, 0, 10, 10));
  EXPECT_EQ(square.intersect(coords(0, 20, 10, 30)), VNRect());
  // 5 + INT_MAX overflows an int, yet the rectangle must still reach past the square.
  EXPECT_EQ(square.intersect(VNRect(5, 5, INT_MAX, INT_MAX)), coords(5, 5, 10, 10));
  EXPECT_EQ(coords(1, 2, 720, 576).toString(), "(1,2,720,576{719,574})");
}

TEST(Rect, AlignsOnEachAxis) {
  const std::pair<VNAlignMode, VNRect> cases[] = {{ALIGN_CENTER, coords(60, 45, 160, 95)},
                                                  {ALIGN_LEFT | ALIGN_BOTTOM, coords(10, 70, 110, 120)},
                                                  {ALIGN_RIGHT | ALIGN_TOP, coords(110, 20, 210, 70)},
                                                  {VNAlignMode{0x303}, coords(60, 45, 160, 95)}};
  // Each axis has its own byte in the mode, and an unknown value such as 3 centres: 10 + (200 -
  // 100) / 2 = 60. The rectangle's old position of 4, 4 plays no part.
  for (const auto& [mode, expected] : cases) {
    EXPECT_EQ(VNRect(4, 4, 100, 50).alignTo(VNRect(10, 20, 200, 100), mode), expected) << mode;
  }
}

TEST(Rect, SubtractsIntoBands) {
  const VNRect frame(0, 0, 720, 576);
  // The bands come in the order top, left, right, bottom. The side bands cover only the rows in
  // between, so no two overlap.
  EXPECT_EQ(frame.subtract(coords(80, 72, 640, 504)),
            (std::vector{coords(0, 0, 720, 72), coords(0, 72, 80, 504), coords(640, 72, 720, 504),
                         coords(0, 504, 720, 576)}));
  // The hole is clipped to 576 lines, and bands without area are left out.
  EXPECT_EQ(frame.subtract(coords(0, 0, 640, 600)), std::vector{coords(640, 0, 720, 576)});
  EXPECT_TRUE(frame.subtract(frame).empty());
}

}  // namespace
