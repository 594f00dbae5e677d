/*
 * Checks solid fills and the side bars that fillAround() draws around a picture. Solid fills are
 * compared in each format with a colour given both as RGB and as YUV. Side bars are either plain
 * or made from a strip of the picture next to the bar, which is stretched and then shaded or
 * blurred if the mode asks for it. The expected pictures are computed from pattern functions, so
 * one formula serves all formats.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "test_images.h"

using namespace VNSDK;
using namespace test;

namespace {

using Components = std::array<int, 4>;

bool is_rgb(VNEnumFormats format) { return isRGBFormat(format) || isRGBAFormat(format); }
bool contains(const VNRect& rect, int x, int y) { return x >= rect.x1 && x < rect.x2 && y >= rect.y1 && y < rect.y2; }

Pattern flat(const Components& colour) {
  return [=](int component, int, int) { return colour[component]; };
}

TEST(ImageFill, FillColorWritesBt601InEveryFormat) {
  const std::pair<Components, Components> colours[] = {{{0, 0, 0, 255}, {16, 128, 128, 255}},
                                                       {{255, 255, 255, 255}, {235, 128, 128, 255}},
                                                       {{255, 0, 0, 255}, {81, 90, 240, 255}},
                                                       {{0, 255, 0, 255}, {145, 53, 34, 255}},
                                                       {{0, 0, 255, 255}, {41, 240, 110, 255}}};
  for (const VNEnumFormats format : kAllFormats) {
    for (const auto& [rgb, yuv] : colours) {
      VNImage image = with_noise({6, 4, FIELD_UPPER_FIRST, format});
      image.fillColor(rgb[0], rgb[1], rgb[2]);
      // These two formats may be off by one from the table, the others must match it exactly.
      const bool converted = format == FMT_I420 || format == FMT_PLANAR420;
      EXPECT_LE(deviation(image, image.size, flat(is_rgb(format) ? rgb : yuv)), converted ? 1 : 0) << format;
    }
  }
}

TEST(ImageFill, PaintsTheClippedRectangleAndNothingElse) {
  // The halves disagree, which shows the one that was used: fillCommon() converts the red.
  constexpr VNColor kColour{0, 0, 255, 77, 50, 60, 70, 80};
  const VNRect rect = coords(4, -2, 20, 4);
  for (const VNEnumFormats format : kAllFormats) {
    for (const bool common : {false, true}) {
      const VNImage before = with_noise({10, 10, FIELD_PROGRESSIVE, format});
      VNImage image = with_noise({10, 10, 48, FIELD_PROGRESSIVE, format});
      (image.*(common ? &VNImage::fillCommon : &VNImage::fillRect))(kColour, rect);

      const bool converted = common || format == FMT_I420 || format == FMT_PLANAR420;
      // VNColor starts with blue, green, red and alpha, so 0, 0, 255, 77 is red. The second half
      // is Y 50, U 60, V 70 and alpha 80. Where the red is converted, alpha comes from the first
      // half too.
      const Components colour = is_rgb(format) ? Components{255, 0, 0, 77}
                                : converted    ? Components{81, 90, 240, 77}
                                               : Components{50, 60, 70, 80};
      const auto expected = [&](int c, int x, int y) {
        return contains(rect, x, y) ? colour[c] : sample(before, c, x, y);
      };
      EXPECT_EQ(deviation(image, image.size, expected), 0) << format << (common ? " by fillCommon" : "");
    }
  }
}

TEST(ImageFill, WritesNoChromaForHalfAPair) {
  constexpr VNColor kColour{0, 0, 0, 0, 1, 2, 3, 0};
  VNImage packed = painted({4, 1, FIELD_PROGRESSIVE, FMT_YUY2}, flat({}));
  // Two pixels share the bytes Y, U, Y, V. The third pixel is half of the next pair, and here even
  // its luma stays unwritten.
  packed.fillRect(kColour, VNRect(0, 0, 3, 1));
  EXPECT_EQ(bytes_of(packed), (Bytes{1, 2, 1, 3, 0, 0, 0, 0}));

  VNImage planar = painted({4, 2, FIELD_PROGRESSIVE, FMT_NV12}, flat({}));
  // A chroma sample covers 2 x 2 pixels. The first rectangle is one line high and the second one
  // column wide, so both write luma only and the last four bytes stay 0.
  planar.fillRect(kColour, VNRect(0, 0, 2, 1));
  planar.fillRect(kColour, VNRect(2, 0, 1, 2));
  EXPECT_EQ(bytes_of(planar), (Bytes{1, 1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0}));
}

TEST(SideBars, AreBlackInThePlainModesAndWithoutAPicture) {
  const VNRect picture(4, 2, 6, 4);
  // Mode 7 has no meaning of its own and falls back to black. The last picture lies outside the 12
  // x 10 image, so there is nothing to blur and the whole image turns black.
  const struct {
    VNFillMode mode;
    VNRect kept;
    int alpha;
  } cases[] = {{FILL_BLACK, picture, 255},
               {FILL_TRANSPARENT, picture, 0},
               {VNFillMode{7}, picture, 255},
               {FILL_BLUR, VNRect(20, 20, 4, 4), 255}};
  for (const VNEnumFormats format : kAllFormats) {
    for (const auto& row : cases) {
      VNImage image = painted({12, 10, FIELD_PROGRESSIVE, format}, flat({99, 99, 99, 99}));
      image.fillAround(row.kept, row.mode);
      const Components black = is_rgb(format) ? Components{0, 0, 0, row.alpha} : Components{16, 128, 128, row.alpha};
      const auto expected = [&](int c, int x, int y) { return contains(row.kept, x, y) ? 99 : black[c]; };
      EXPECT_EQ(deviation(image, image.size, expected), 0) << format << " in mode " << row.mode;
    }
  }
}

// A colour that tells each place of a 120 x 96 frame from the others, and lies within the gamut also as Y, U, V.
int landscape(int component, double x, double y) {
  const double values[] = {70 + y, 110 + x / 3, 140 - x / 8 - y / 8, 200};
  return static_cast<int>(values[component]);
}

TEST(SideBars, ShowTheNeighbouringStripStretchedInEveryFormat) {
  const VNRect picture = coords(24, 16, 96, 80);
  // A strip is half as wide and high as its bar and centred along it: the 120 x 16 bar on top uses
  // 60 x 8 pixels from x = 30. The right and bottom strips stop two pixels short of the picture's
  // edge, as 82 + 12 = 94 shows.
  const std::pair<VNRect, VNRect> bars_and_strips[] = {{coords(0, 0, 120, 16), VNRect(30, 16, 60, 8)},
                                                       {coords(0, 16, 24, 80), VNRect(24, 32, 12, 32)},
                                                       {coords(96, 16, 120, 80), VNRect(82, 32, 12, 32)},
                                                       {coords(0, 80, 120, 96), VNRect(30, 70, 60, 8)}};
  for (const VNEnumFormats format : kAllFormats) {
    for (const VNFieldOrder order : {FIELD_PROGRESSIVE, FIELD_LOWER_FIRST}) {
      for (const VNFillMode mode : {FILL_STRETCH, FILL_SHADE}) {
        SCOPED_TRACE(testing::Message() << format << ", order " << order << ", mode " << mode);
        VNImage image = painted({120, 96, order, format},
                                [&](int c, int x, int y) { return contains(picture, x, y) ? landscape(c, x, y) : 0; });
        // The picture itself must come through without a changed byte.
        const Bytes kept = bytes_of(image.crop(picture));
        image.fillAround(picture, mode);
        EXPECT_EQ(bytes_of(image.crop(picture)), kept);

        for (const auto& pair : bars_and_strips) {
          const VNRect &bar = pair.first, &strip = pair.second;
          const auto expected = [&](int c, int x, int y) {
            // Stretching by two means that two bar pixels advance one strip pixel: x = 100 in the
            // top bar shows x = 30 + 50 = 80.
            const int value = landscape(c, strip.x1 + (x - bar.x1) / 2.0, strip.y1 + (y - bar.y1) / 2.0);
            const int black = is_rgb(format) ? 0 : c == 0 ? 16 : 128;
            // Shading goes halfway to black, which is 16 for Y and 128 for U and V: a luma of 100
            // becomes (100 + 16) / 2 = 58. Alpha is left alone.
            return mode == FILL_SHADE && c < 3 ? (value + black) / 2 : value;
          };
          EXPECT_LE(deviation(image, bar, expected), 2) << bar.toString();
        }
      }
    }
  }
}

TEST(SideBars, BlurSpreadsAStripAThirdOfTheBarsSize) {
  // The left bar's strip is 40 x 60 at (120, 60). An edge across its middle becomes a ramp of 2 * 10 * 3 lines.
  VNImage image = painted({300, 180, FIELD_PROGRESSIVE, FMT_UYVY}, [](int c, int x, int y) {
    // The 235 around the strip would brighten the bar if the blur or the stretch read beyond the
    // strip.
    return c ? 128 : x < 120 || x >= 160 || y < 60 || y >= 120 ? 235 : y < 90 ? 40 : 161;
  });
  image.fillAround(coords(120, 0, 300, 180), FILL_BLUR);
  for (const auto& [y, luma] : {std::pair(0, 40), {55, 40}, {76, 40 + 21}, {91, 40 + 66}, {125, 161}, {179, 161}}) {
    for (const int x : {0, 119}) EXPECT_NEAR(sample(image, 0, x, y), luma, 2) << x << ", " << y;
  }
}

TEST(SideBars, TakeOnlyPicturePixelsHoweverThePictureLies) {
  const Components colour{120, 100, 150, 255};
  for (const VNEnumFormats format : {FMT_UYVY, FMT_NV12, FMT_BGRA32_BOTTOMUP}) {
    // Smaller than the strips and away from their usual place; between bars too thin for a strip; on odd lines.
    for (const VNRect& picture : {VNRect(4, 4, 6, 4), VNRect(2, 2, 60, 44), VNRect(8, 7, 40, 38)}) {
      // NV12 shares a chroma row between lines, so a picture that starts on an odd line has no
      // chroma of its own there.
      if (picture.y1 % 2 && format == FMT_NV12) continue;
      // Everything outside the picture is 0, so a bar that takes pixels from there comes out too
      // dark.
      VNImage image = painted({64, 48, FIELD_UPPER_FIRST, format},
                              [&](int c, int x, int y) { return contains(picture, x, y) ? colour[c] : 0; });
      image.fillAround(picture, FILL_BLUR);
      // A blur of one flat colour is that colour, so picture and bars must look the same.
      EXPECT_LE(deviation(image, image.size, flat(colour)), 2) << format << " around " << picture.toString();
    }
  }
  VNImage image = painted({64, 8, FIELD_PROGRESSIVE, FMT_UYVY}, flat(colour));
  // The bar starts at column 41, the second half of a chroma pair. With U at 100 and V at 150,
  // swapped places would exceed the tolerance.
  image.fillAround(VNRect(0, 0, 41, 8), FILL_STRETCH);
  EXPECT_LE(deviation(image, image.size, flat(colour)), 2) << "U and V keep their places after an odd column";
}

}  // namespace
