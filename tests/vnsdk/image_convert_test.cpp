/*
 * Checks conversion between video formats: how exact luma and chroma stay, how chroma follows the
 * fields, and which destinations are refused. Most tests paint a source from a pattern function,
 * convert it, and measure the largest difference from the same pattern with deviation().
 * Destinations often start as noise, so a sample that was not written shows up. The last tests
 * cover the engine that images share and the slots it fills.
 */
#include <gtest/gtest.h>

#include "test_images.h"

using namespace VNSDK;
using namespace test;

namespace {

TEST(ImageConvert, KeepsThePictureBetweenAllVideoFormats) {
  // One width is converted in place, the other through padded copies.
  for (const VNSize& size : {VNSize(64, 24), VNSize(38, 10)}) {
    for (const VNEnumFormats from : kVideoFormats) {
      for (const VNEnumFormats to : kVideoFormats) {
        VNImage converted = with_noise({size, FIELD_PROGRESSIVE, to});
        painted({size, FIELD_PROGRESSIVE, from}, slopes).convertTo(&converted);
        EXPECT_LE(deviation(converted, size, slopes), 3) << from << " to " << to << " at " << size.width;
      }
    }
  }
}

TEST(ImageConvert, KeepsEveryLumaSampleOfADetailedPicture) {
  for (const int width : {720, 1920}) {
    const VNImage source = with_noise({width, 8, FIELD_PROGRESSIVE, FMT_UYVY});
    for (const VNEnumFormats format : kVideoFormats) {
      VNImage converted(width, 8, FIELD_PROGRESSIVE, format);
      source.convertTo(&converted);
      // Chroma is compared with the converted image itself and so differs by 0, which leaves only
      // luma to be judged. Noise in the chroma could not survive a format that stores fewer chroma
      // samples.
      const auto luma_of_source = [&](int component, int x, int y) {
        return sample(component == 0 ? source : converted, component, x, y);
      };
      EXPECT_EQ(deviation(converted, source.size, luma_of_source), 0) << format << " at " << width;
    }
  }
}

TEST(ImageConvert, KeepsChromaInItsFieldDownToTheLastRow) {
  // 486 lines give 243 chroma rows, an odd number, so the two fields have different counts of
  // them. The height of 7 leaves a last line without a partner.
  for (const VNSize& size : {VNSize(1920, 16), VNSize(720, 486), VNSize(718, 486), VNSize(32, 7)}) {
    for (const VNEnumFormats format : {FMT_NV12, FMT_I420}) {
      SCOPED_TRACE(testing::Message() << size.width << " x " << size.height << " in " << format);
      VNImage planar = with_noise({size, FIELD_LOWER_FIRST, format});
      painted({size, FIELD_LOWER_FIRST, FMT_UYVY}, field_colours).convertToFormat(&planar);

      // The chroma rows alternate between the fields as the lines do.
      const auto expected = [](int component, int x, int y) {
        return field_colours(component, x, component ? y / 2 : y);
      };
      // An odd last line is left out here, and the way back to a packed format below covers it.
      EXPECT_LE(deviation(planar, VNRect(0, 0, size.width, size.height & ~1), expected), 1);

      VNImage packed = with_noise({size, FIELD_LOWER_FIRST, FMT_YUY2});
      planar.convertTo(&packed);
      EXPECT_LE(deviation(packed, size, field_colours), 2);
    }
  }
}

TEST(ImageConvert, MixesNeighbouringLinesWhenEitherSideIsProgressive) {
  VNImage planar(32, 16, FIELD_PROGRESSIVE, FMT_NV12);
  painted({32, 16, FIELD_UPPER_FIRST, FMT_UYVY}, field_colours).convertTo(&planar);
  EXPECT_NEAR(sample(planar, 1, 8, 8), 130, 2);
}

TEST(ImageConvert, GivesTheLastColumnAndLineOfAnOddSizeTheirNeighboursChroma) {
  // The components are 60, 130 and 200, the values expected below.
  const auto flat = [](int component, int, int) { return 60 + 70 * component; };
  for (const VNEnumFormats format : {FMT_UYVY, FMT_I420, FMT_NV12}) {
    const VNImage whole = painted({20, 6, FIELD_PROGRESSIVE, format}, flat);
    VNImage converted = with_noise({19, 5, FIELD_PROGRESSIVE, FMT_YUY2});
    whole.crop(VNRect(0, 0, 19, 5)).convertTo(&converted);
    EXPECT_LE(deviation(converted, VNRect(0, 0, 18, 5), flat), 1) << format;
    EXPECT_NEAR(sample(converted, 0, 18, 4), 60, 1) << format;
    EXPECT_NEAR(sample(converted, 1, 18, 4), 130, 1) << format;
  }
}

TEST(ImageConvert, OnlyConvertToFormatShiftsALineForTheOtherFieldOrder) {
  const VNImage source = painted({32, 8, FIELD_UPPER_FIRST, FMT_UYVY}, field_colours);
  VNImage converted(32, 8, FIELD_LOWER_FIRST, FMT_YUY2);

  source.convertToFormat(&converted);
  const auto shifted = [](int component, int x, int y) { return field_colours(component, x, std::max(y - 1, 0)); };
  EXPECT_EQ(deviation(converted, source.size, shifted), 0);

  source.convertTo(&converted);
  EXPECT_EQ(deviation(converted, source.size, field_colours), 0);
}

TEST(ImageConvert, FillsOnlyTheCornerOfALargerDestination) {
  const auto flat = [](int, int, int) { return 7; };
  for (const VNEnumFormats format : kVideoFormats) {
    VNImage large = painted({64, 12, FIELD_PROGRESSIVE, format}, flat);
    painted({22, 8, FIELD_PROGRESSIVE, FMT_UYVY}, slopes).convertTo(&large);
    EXPECT_LE(deviation(large, VNRect(0, 0, 22, 8), slopes), 3) << format;
    // The rest is a band to the right of the 22 x 8 corner and one below it, and both must keep
    // the exact value 7.
    for (const VNRect& rest : VNRect(large.size).subtract(VNRect(0, 0, 22, 8))) {
      EXPECT_EQ(deviation(large, rest, flat), 0) << format;
    }
  }
}

TEST(ImageConvert, LeavesADestinationAloneThatItCannotFill) {
  const struct {
    const char* name;
    VNImage source;
    VNImage destination;
  } cases[] = {
      {"narrower", {32, 8, FIELD_PROGRESSIVE, FMT_UYVY}, {30, 8, FIELD_PROGRESSIVE, FMT_NV12}},
      {"one field shorter", {32, 8, FIELD_UPPER_FIRST, FMT_UYVY}, {32, 7, FIELD_UPPER_FIRST, FMT_NV12}},
      {"shorter and shifted", {32, 8, FIELD_UPPER_FIRST, FMT_UYVY}, {32, 6, FIELD_LOWER_FIRST, FMT_YUY2}},
      {"unmapped source", {32, 8, FIELD_PROGRESSIVE, FMT_PLANAR420}, {32, 8, FIELD_PROGRESSIVE, FMT_UYVY}},
      {"unmapped destination", {32, 8, FIELD_PROGRESSIVE, FMT_UYVY}, {32, 8, FIELD_PROGRESSIVE, FMT_RGB24}},
      {"both unmapped", {32, 8, FIELD_PROGRESSIVE, FMT_RGBA32}, {32, 8, FIELD_PROGRESSIVE, FMT_RGBA32}},
      {"empty source", {}, {32, 8, FIELD_PROGRESSIVE, FMT_NV12}},
  };
  for (auto [name, source, destination] : cases) {
    // with_noise() fills the storage of destination itself, so these bytes are its state before
    // the call. The 2 gives it other noise than the source gets, which makes a stray copy visible.
    const Bytes before = bytes_of(with_noise(destination, 2));
    with_noise(source).convertToFormat(&destination);
    // A null destination has to be ignored.
    source.convertToFormat(nullptr);
    EXPECT_EQ(bytes_of(destination), before) << name;
  }
}

TEST(ImageConvert, AStreamOfViewsSharesOneEngineAndContext) {
  const VNImage frame = with_noise({64, 16, FIELD_UPPER_FIRST, FMT_UYVY});
  const VNImage surface(64, 16, FIELD_UPPER_FIRST, FMT_NV12);
  VNImage input;
  const auto convert = [&] {
    // The same image object is wrapped around the frame again for each call, and its engine has to
    // survive that.
    input.InitImage(frame.memory.planes[0], 64, 16, 128, FIELD_UPPER_FIRST, FMT_UYVY);
    // This view is new in each call, so it has to take the engine from the input.
    VNImage output = surface.crop(surface.size);
    input.convertToFormat(&output);
    EXPECT_EQ(output.engine, input.engine);
    return std::pair(input.engine, input.engine->getColorConversion()->context);
  };
  const auto first = convert();
  EXPECT_NE(first.second, nullptr);
  // Equal pointers show that the second frame built neither a new engine nor a new context.
  EXPECT_EQ(convert(), first);

  VNImage without_engine = frame;
  without_engine.convertTo(&input);
  // Here the source has no engine, and it takes the one of the destination.
  EXPECT_EQ(without_engine.engine, first.first);
}

TEST(ImageEngine, RefillsAllSlotsWhenOneIsEmpty) {
  VNImage_i engine;
  const auto converter = engine.getColorConversion();
  engine.createEngine();
  // With all slots filled, createEngine() keeps the existing objects.
  EXPECT_EQ(engine.getColorConversion(), converter);

  engine.copyMemory.reset();
  // Asking for the one empty slot refills the others as well, so an object fetched earlier is no
  // longer the engine's.
  EXPECT_TRUE(engine.getCopyMemory());
  EXPECT_NE(engine.colorConversion, converter);
  // The deinterlacer slot stays empty even after a refill.
  EXPECT_FALSE(engine.getDeinterlacer());

  engine.Release();
  EXPECT_FALSE(engine.colorConversion || engine.resizeImage || engine.copyMemory);
}

}  // namespace
