/*
 * Checks how images lay out, share, view, copy and compare their memory. Layouts are reduced to
 * lists of numbers, and pixel contents are followed through noise whose bytes are saved or
 * regenerated from the same seed. Fields and crops are compared with the frame they were taken
 * from, sample by sample or by address, with lines counted from the top even where the rows are
 * stored bottom-up.
 */
#include <gtest/gtest.h>

#include <climits>
#include <tuple>

#include "test_images.h"

using namespace VNSDK;
using namespace test;

namespace {

// The byte count, then each plane's offset from the first and its stride.
using Layout = std::vector<int64_t>;

// Stops at the first null plane, so an empty image gives just its byte count, {0}.
Layout layout(const VNImageMemory& memory) {
  Layout numbers{memory.sizeBytes};
  for (int i = 0; i < 4 && memory.planes[i]; ++i) {
    numbers.insert(numbers.end(), {memory.planes[i] - memory.planes[0], memory.strides[i]});
  }
  return numbers;
}

TEST(ImageMemory, LaysOutEachFamilyOfFormats) {
  // For 7 by 5, I420 takes 35 bytes of luma and two chroma planes of 3 by 2, 47 in all. Allocating
  // with stride -32 drops the sign, and I420 pads its luma alone: 5 * 32 + 6 + 6 = 172. Attached
  // packed images keep the negative stride, whereas attached planar ones ignore it and lie tight.
  const struct {
    VNEnumFormats format;
    Layout tight, padded, attached;
  } cases[] = {
      {FMT_YVYU, {70, 0, 14}, {160, 0, 32}, {160, 0, -32}},
      {FMT_RGB24, {105, 0, 21}, {160, 0, 32}, {160, 0, -32}},
      {FMT_I420, {47, 0, 7, 35, 3, 41, 3}, {172, 0, 32, 160, 3, 166, 3}, {49, 0, 7, 35, 3, 41, 3}},
      {FMT_NV12, {49, 0, 7, 35, 7}, {224, 0, 32, 160, 32}, {52, 0, 7, 35, 7}},
      {FMT_PLANAR4,
       {140, 0, 7, 35, 7, 70, 7, 105, 7},
       {640, 0, 32, 160, 32, 320, 32, 480, 32},
       {140, 0, 7, 35, 7, 70, 7, 105, 7}},
  };
  for (const auto& [format, tight, padded, attached] : cases) {
    SCOPED_TRACE(format);
    VNImage image(7, 5, FIELD_PROGRESSIVE, format);
    EXPECT_EQ(layout(image.memory), tight);
    EXPECT_EQ(image.sizeImage(), tight[0]);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(image.memory.planes[0]) % 64, 0u);

    image.InitImage(7, 5, -32, FIELD_PROGRESSIVE, format);
    EXPECT_EQ(layout(image.memory), padded);

    unsigned char block[300];
    // With stride -32 the fifth row starts 4 * 32 = 128 bytes before the first, which is exactly
    // the start of the block.
    image.InitImage(block + 128, 7, 5, -32, FIELD_PROGRESSIVE, format);
    EXPECT_EQ(layout(image.memory), attached);
    EXPECT_EQ(image.memory.planes[0], block + 128);
    // The caller's block is used directly, so the image holds no buffer of its own.
    EXPECT_EQ(image.memory.buffer.data(), nullptr);
  }
}

TEST(ImageMemory, AnImpossibleSizeOrFormatGivesAnEmptyImage) {
  unsigned char byte = 0;
  // Several sizes look harmless after 32-bit wraparound: 65536 * 2 * 32769 becomes 131072, and
  // 65536 * 65536 becomes 0. Two negative dimensions have a positive product, INT_MIN has no
  // positive counterpart, and 40000 squared fits an int until I420 adds its chroma.
  const VNImage images[] = {
      {-2, -2, FIELD_PROGRESSIVE, FMT_UYVY},
      {8, -2, FIELD_PROGRESSIVE, FMT_NV12},
      {-8, 2, 64, FIELD_PROGRESSIVE, FMT_UYVY},
      {65536, 32769, FIELD_PROGRESSIVE, FMT_UYVY},
      {40000, 40000, FIELD_PROGRESSIVE, FMT_I420},
      {INT_MAX, INT_MAX, FIELD_PROGRESSIVE, FMT_RGBA32},
      {8, 1, INT_MIN, FIELD_PROGRESSIVE, FMT_UYVY},
      {8, 8, FIELD_PROGRESSIVE, VNEnumFormats{19}},
      {8, 8, 64, FIELD_PROGRESSIVE, VNEnumFormats{-1}},
      {&byte, 8, 65537, 65536, FIELD_PROGRESSIVE, FMT_UYVY},
      {&byte, 65536, 65536, 0, FIELD_PROGRESSIVE, FMT_PLANAR4},
  };
  for (const VNImage& image : images) {
    EXPECT_EQ(layout(image.memory), Layout{0}) << &image - images;
    EXPECT_TRUE(image.size == VNSize()) << &image - images;
  }
}

TEST(ImageMemory, CopiesKeepThePixelsAliveAndMovesHandThemOver) {
  VNImage original = with_noise({16, 4, FIELD_LOWER_FIRST, FMT_NV12});
  const Bytes pixels = bytes_of(original);
  original.createEngine();

  VNImage moved = std::move(original);
  // The source of a move gives up its buffer and engine but keeps its plane addresses.
  EXPECT_EQ(original.memory.buffer.capacity(), 0u);
  EXPECT_EQ(original.memory.planes[1], moved.memory.planes[1]);
  EXPECT_FALSE(original.engine);

  VNImage copy = moved;
  EXPECT_EQ(copy.engine, moved.engine);
  moved.Release();
  EXPECT_EQ(moved.memory.buffer.data(), nullptr);
  // The buffer passed in is the image's own, so it has to survive the reset of the members that
  // hold it.
  copy.InitImage(copy.memory.buffer, copy.size, 0, FIELD_LOWER_FIRST, FMT_NV12);
  EXPECT_EQ(bytes_of(copy), pixels);

  // This needs 8 * 2 * 4 = 64 bytes, and the NV12 image had 96. After Release, moved still has the
  // old plane address, which serves as the record to compare with.
  copy.InitImage(8, 4, FIELD_PROGRESSIVE, FMT_UYVY);
  EXPECT_EQ(copy.memory.planes[0], moved.memory.planes[0]) << "storage that is large enough is used again";
}

TEST(Image, FieldsHoldAlternateLinesCountedFromTheTop) {
  // Format, frame height and height of the upper field. Of five lines the upper field gets three
  // in packed formats but two in FMT_PLANAR4; the lower field gets two in either case.
  const std::tuple<VNEnumFormats, int, int> cases[] = {{FMT_UYVY, 5, 3},           {FMT_BGRA32_BOTTOMUP, 4, 2},
                                                       {FMT_BGR24_BOTTOMUP, 5, 3}, {FMT_PLANAR4, 5, 2},
                                                       {FMT_NV12, 8, 4},           {FMT_I420, 8, 4}};
  for (const auto& [format, height, upper_height] : cases) {
    SCOPED_TRACE(format);
    VNImage frame = with_noise({VNSize(6, height, {16, 9}), FIELD_LOWER_FIRST, format});
    frame.createEngine();
    const bool halved = format == FMT_NV12 || format == FMT_I420;
    for (const int lower : {0, 1}) {
      // The frame is lower field first, so the first field in time is the lower one.
      const VNImage field = frame.getFieldByTime(lower ? FIELD_FIRST : FIELD_SECOND);
      EXPECT_TRUE(field.size == frame.size.crop(6, lower ? height / 2 : upper_height));
      EXPECT_EQ(field.fieldOrder, lower ? FIELD_LOWER_ONLY : FIELD_UPPER_ONLY);
      EXPECT_EQ(field.engine, frame.engine);
      const auto of_frame = [&](int component, int x, int y) {
        return sample(frame, component, x, halved && component ? y / 2 * 4 + 2 * lower : 2 * y + lower);
      };
      EXPECT_EQ(deviation(field, field.size, of_frame), 0);
    }
    frame.fieldOrder = FIELD_PROGRESSIVE;
    // A progressive frame counts its upper field as the first.
    EXPECT_EQ(frame.getFieldByTime(FIELD_FIRST).fieldOrder, FIELD_UPPER_ONLY);
    EXPECT_EQ(frame.getFieldByTime(VNFieldByTime{2}).sizeImage(), 0);
  }
}

TEST(Image, CropsAreClippedViews) {
  for (const VNEnumFormats format : kAllFormats) {
    SCOPED_TRACE(format);
    const VNImage frame = with_noise({VNSize(12, 10, {4, 3}), FIELD_UPPER_FIRST, format});
    // The right edge of 99 is clipped to 12, which leaves 8 by 4.
    const VNImage part = frame.crop(coords(4, 2, 99, 6));
    EXPECT_TRUE(part.size == frame.size.crop(8, 4));
    for (int component = 0; component < components_of(format); ++component) {
      // Equal addresses prove that the crop is a view and not a copy.
      EXPECT_EQ(&sample(part, component, 7, 3), &sample(frame, component, 11, 5));
    }
    EXPECT_EQ(part.fieldOrder, FIELD_UPPER_FIRST);
    EXPECT_EQ(frame.crop(coords(0, 1, 12, 9)).fieldOrder,
              isPlanarFormat(format) ? FIELD_UPPER_FIRST : FIELD_LOWER_FIRST);
    EXPECT_EQ(frame.crop(coords(12, 0, 20, 10)).memory.planes[0], nullptr);
  }
}

TEST(Image, CopiesPixelsOnlyBetweenEqualDimensionsAndFormats) {
  for (const VNEnumFormats format : kAllFormats) {
    const VNImage source = with_noise({7, 5, 40, FIELD_UPPER_FIRST, format}, 2);
    // Aspect, field order and stride all differ from the source here, and none of them prevents
    // the copy.
    VNImage copy = with_noise({VNSize(7, 5, {16, 9}), FIELD_PROGRESSIVE, format});
    source.copyTo(copy);
    EXPECT_EQ(bytes_of(copy), bytes_of(source)) << format;
  }
  const VNImage source = with_noise({8, 4, FIELD_PROGRESSIVE, FMT_UYVY}, 2);
  for (VNImage other : {VNImage(8, 4, FIELD_PROGRESSIVE, FMT_YUY2), VNImage(8, 6, FIELD_PROGRESSIVE, FMT_UYVY)}) {
    const Bytes before = bytes_of(with_noise(other));
    source.copyTo(other);
    EXPECT_EQ(bytes_of(other), before);
  }
}

TEST(Image, DiffersByShapeStrideFormatOrFieldOrder) {
  const VNImage image(8, 4, FIELD_UPPER_FIRST, FMT_UYVY);
  VNImage other(8, 4, FIELD_UPPER_FIRST, FMT_UYVY);
  EXPECT_FALSE(image != other);
  other.setPictureAspect({4, 3});
  EXPECT_TRUE(image != other);
  EXPECT_TRUE(image != VNImage(8, 4, 32, FIELD_UPPER_FIRST, FMT_UYVY));
  EXPECT_TRUE(image != VNImage(8, 4, FIELD_UPPER_FIRST, FMT_YUY2));
  EXPECT_TRUE(image != VNImage(8, 4, FIELD_LOWER_FIRST, FMT_UYVY));
}

TEST(Image, FillAlfaSetsTheFourthByteOfFourBytePixels) {
  for (const VNEnumFormats format : kAllFormats) {
    const VNImage before = with_noise({6, 4, FIELD_PROGRESSIVE, format});
    VNImage image = with_noise({6, 4, 32, FIELD_PROGRESSIVE, format});
    image.fillAlfa(9);
    const auto expected = [&](int c, int x, int y) {
      // FMT_PLANAR4 has a fourth component as well, but in a plane of its own, which the call
      // leaves as it was.
      return c == 3 && format != FMT_PLANAR4 ? 9 : sample(before, c, x, y);
    };
    EXPECT_EQ(deviation(image, image.size, expected), 0) << format;
  }
}

}  // namespace
