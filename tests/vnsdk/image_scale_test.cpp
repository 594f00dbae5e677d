/*
 * Scales painted or noisy images into a prepared destination and checks both the returned
 * rectangle and the samples written. Smooth patterns test the resampling, lines coloured by field
 * show which field a mode reads and writes, and flat colours expose gaps and bars. Destinations
 * start out as noise or as a marker value, so samples that were skipped stand out.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "test_images.h"

using namespace VNSDK;
using namespace test;

namespace {

// Marks samples that the scaler has left alone. It lies well away from the luma that the field
// test expects, 40, 120 and 200.
constexpr int kUnwritten = 255;
int unwritten(int, int, int) { return kUnwritten; }

VNRect scale(const VNImage& source, VNImage& destination, VNScaledMode mode) {
  return source.scaledTo(&destination, ASPECT_IGNORE, mode, FILL_BLACK, ALIGN_CENTER);
}

TEST(ImageScale, ResamplesEveryVideoFormat) {
  for (const VNEnumFormats format : kVideoFormats) {
    const VNImage source = painted({48, 24, FIELD_PROGRESSIVE, format}, slopes);
    for (const VNSize& size : {VNSize(96, 48), VNSize(34, 18)}) {
      VNImage scaled = with_noise({size, FIELD_PROGRESSIVE, format});
      EXPECT_EQ(scale(source, scaled, SCALE_AUTO), VNRect(size));
      // Maps a destination pixel back to the source: at width 96, column 50 reads source column
      // 25. The tolerance of 4 leaves room for filtering and rounding.
      const auto expected = [&](int c, int x, int y) { return slopes(c, x * 48 / size.width, y * 24 / size.height); };
      EXPECT_LE(deviation(scaled, size, expected), 4) << format << " at " << size.width;
    }
  }
}

TEST(ImageScale, EachModeTakesItsLinesFromTheRightField) {
  constexpr int kUpper = 40, kLower = 200, kMixed = 120;
  // Height is halved from 32 to 16, so scaling by frame blends both fields to (40 + 200) / 2 =
  // 120, while scaling by field keeps 40 and 200 apart. Fields are paired by time: from upper
  // first to lower first, the source's upper lines land on the destination's lower ones. An
  // unknown mode writes nothing yet still reports the full rectangle, and the planar rows come out
  // blended whatever mode they ask for.
  const struct {
    VNEnumFormats format;
    VNScaledMode mode;
    VNFieldOrder from, to;
    int upper, lower;
  } cases[] = {
      {FMT_UYVY, SCALE_AUTO, FIELD_PROGRESSIVE, FIELD_UPPER_FIRST, kMixed, kMixed},
      {FMT_UYVY, SCALE_AUTO, FIELD_LOWER_FIRST, FIELD_PROGRESSIVE, kUpper, kLower},
      {FMT_UYVY, SCALE_BY_FRAME, FIELD_UPPER_FIRST, FIELD_UPPER_FIRST, kMixed, kMixed},
      {FMT_YUY2, SCALE_BY_FIELD, FIELD_UPPER_FIRST, FIELD_UPPER_FIRST, kUpper, kLower},
      {FMT_YUY2, SCALE_BY_FIELD, FIELD_UPPER_FIRST, FIELD_LOWER_FIRST, kLower, kUpper},
      {FMT_UYVY, SCALE_UPPER_FIELD_TO_FRAME, FIELD_LOWER_FIRST, FIELD_PROGRESSIVE, kUpper, kUpper},
      {FMT_UYVY, SCALE_LOWER_FIELD_TO_FRAME, FIELD_LOWER_FIRST, FIELD_PROGRESSIVE, kLower, kLower},
      {FMT_UYVY, SCALE_FIRST_FIELD_TO_FIELD, FIELD_LOWER_FIRST, FIELD_UPPER_FIRST, kLower, kUnwritten},
      {FMT_UYVY, SCALE_SECOND_FIELD_TO_FIELD, FIELD_LOWER_FIRST, FIELD_UPPER_FIRST, kUnwritten, kUpper},
      {FMT_UYVY, VNScaledMode{7}, FIELD_UPPER_FIRST, FIELD_UPPER_FIRST, kUnwritten, kUnwritten},
      {FMT_NV12, SCALE_BY_FIELD, FIELD_UPPER_FIRST, FIELD_UPPER_FIRST, kMixed, kMixed},
      {FMT_NV12, SCALE_LOWER_FIELD_TO_FRAME, FIELD_UPPER_FIRST, FIELD_UPPER_FIRST, kMixed, kMixed},
      {FMT_I420, SCALE_FIRST_FIELD_TO_FIELD, FIELD_UPPER_FIRST, FIELD_UPPER_FIRST, kMixed, kMixed},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(&row - cases);
    const VNImage source =
        painted({32, 32, row.from, row.format}, [](int, int, int y) { return y % 2 ? kLower : kUpper; });
    VNImage scaled = painted({48, 16, row.to, row.format}, unwritten);
    EXPECT_EQ(scale(source, scaled, row.mode), VNRect(scaled.size));
    // Leaves out the two lines at either edge.
    for (int y = 2; y < 14; ++y) EXPECT_NEAR(sample(scaled, 0, 20, y), y % 2 ? row.lower : row.upper, 2) << y;
  }
}

TEST(ImageScale, MovesDownALineForTheOtherFieldOrder) {
  for (const VNEnumFormats format : {FMT_UYVY, FMT_BGRA32_BOTTOMUP}) {
    for (const VNScaledMode mode : {SCALE_BY_FRAME, SCALE_BY_FIELD}) {
      const VNImage source = with_noise({16, 8, FIELD_UPPER_FIRST, format}, 2);
      VNImage scaled = with_noise({16, 8, FIELD_LOWER_FIRST, format});
      scale(source, scaled, mode);
      const auto shifted = [&](int c, int x, int y) { return sample(source, c, x, std::max(y - 1, 0)); };
      EXPECT_EQ(deviation(scaled, scaled.size, shifted), 0) << format << " in mode " << mode;
    }
  }
}

TEST(ImageScale, AShiftedPlanarFrameGetsItsLastChromaRow) {
  const auto flat = [](int component, int, int) { return 50 + 50 * component; };
  // Twelve lines have six chroma rows. One left at 255 would deviate by at least 105, far beyond
  // the limit of 1.
  VNImage scaled = painted({48, 12, FIELD_LOWER_FIRST, FMT_NV12}, unwritten);
  scale(painted({32, 8, FIELD_UPPER_FIRST, FMT_NV12}, flat), scaled, SCALE_BY_FRAME);
  EXPECT_LE(deviation(scaled, scaled.size, flat), 1);
}

TEST(ImageScale, BoxesThePictureBetweenBars) {
  const VNSize narrow(720, 576, {4, 3}), hd(1920, 1080);
  // A 4:3 picture 1080 lines high is 1440 wide, which leaves 240 on either side. Offsets are
  // rounded down to even numbers: 48 columns centred in 54 start at 2 instead of 3, and 20 lines
  // centred in 26 also start at 2.
  const struct {
    VNSize from, to;
    VNAlignMode align;
    VNRect picture;
  } cases[] = {
      {narrow, hd, ALIGN_CENTER, coords(240, 0, 1680, 1080)},
      {hd, narrow, ALIGN_CENTER, coords(0, 72, 720, 504)},
      {{40, 30}, {64, 36}, ALIGN_LEFT, coords(0, 0, 48, 36)},
      {{40, 30}, {54, 36}, ALIGN_CENTER, coords(2, 0, 50, 36)},
      {{40, 20}, {40, 26}, ALIGN_CENTER, coords(0, 2, 40, 22)},
  };
  for (const auto& [from, to, align, picture] : cases) {
    const auto flat = [](int, int, int) { return 90; };
    VNImage boxed = with_noise({to, FIELD_UPPER_FIRST, FMT_UYVY});
    const VNImage source = painted({from, FIELD_UPPER_FIRST, FMT_UYVY}, flat);
    ASSERT_EQ(source.scaledTo(&boxed, ASPECT_KEEP, SCALE_AUTO, FILL_BLACK, align), picture);
    EXPECT_LE(deviation(boxed, picture, flat), 1);
    // Black is luma 16 with both chroma components at 128.
    for (const VNRect& bar : VNRect(to).subtract(picture)) {
      EXPECT_EQ(deviation(boxed, bar, [](int component, int, int) { return component ? 128 : 16; }), 0);
    }
    // The last case keeps its width of 40 and needs no scaling, so there is no context afterwards;
    // the others leave one behind.
    EXPECT_NE(source.engine->getResizeImage()->context == nullptr, from.width != picture.width())
        << "the context outlives the views that it was built for";
  }
}

TEST(ImageScale, LeavesADestinationAloneThatItCannotScaleInto) {
  // The first pair differs in format and yields an empty rectangle. The second matches but is RGB:
  // it yields a rectangle although neither picture nor bars are written.
  for (const auto& [from, to] : {std::pair(FMT_UYVY, FMT_YUY2), std::pair(FMT_RGBA32, FMT_RGBA32)}) {
    const VNImage source = with_noise({16, 9, FIELD_UPPER_FIRST, from});
    VNImage destination = painted({16, 14, FIELD_LOWER_FIRST, to}, unwritten);
    for (int mode = SCALE_AUTO; mode <= SCALE_SECOND_FIELD_TO_FIELD; ++mode) {
      for (const VNAspectRatioMode aspect : {ASPECT_IGNORE, ASPECT_KEEP}) {
        const VNRect result = source.scaledTo(&destination, aspect, VNScaledMode{mode}, FILL_BLACK, ALIGN_CENTER);
        EXPECT_EQ(result == VNRect(), from != to);
      }
    }
    source.scaledPlanarByFrame(&destination);
    source.scaledByField(&destination);
    source.scaledByFrame(nullptr);
    EXPECT_EQ(deviation(destination, destination.size, unwritten), 0) << to;
  }
  VNImage image(8, 8, FIELD_PROGRESSIVE, FMT_UYVY);
  EXPECT_EQ(image.scaledTo(&image, VNAspectRatioMode{2}, SCALE_AUTO, FILL_BLACK, ALIGN_CENTER), VNRect());
}

}  // namespace
