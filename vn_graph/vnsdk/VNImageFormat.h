// Pixel formats, the planes that they consist of, and field orders.
#pragma once

#include <array>
#include <cstdint>

namespace VNSDK {

enum VNEnumFormats : int {
  FMT_UYVY = 0,
  FMT_YUY2 = 5,
  FMT_YVYU = 6,
  FMT_BGR24_BOTTOMUP = 7,
  FMT_BGRA32_BOTTOMUP = 8,
  FMT_PLANAR420 = 10,  // Laid out as FMT_I420.
  FMT_I420 = 11,
  FMT_PLANAR4 = 12,  // Y, U, V and A, all at full size.
  FMT_RGB24 = 17,
  FMT_RGBA32 = 18,
  FMT_NV12 = 24,
};

enum VNFieldOrder : int {
  FIELD_UPPER_FIRST = 0,
  FIELD_LOWER_FIRST = 1,
  FIELD_PROGRESSIVE = 2,
  FIELD_UPPER_ONLY = 3,
  FIELD_LOWER_ONLY = 4,
};

// Bytes per pixel. FMT_NV12 lies outside the table.
inline constexpr std::array<int, 19> cDepthFromFormat = {2, 0, 0, 0, 0, 2, 2, 3, 4, 0, 2, 2, 4, 0, 0, 0, 0, 3, 4};

constexpr bool hasDepthEntry(VNEnumFormats format) { return static_cast<unsigned>(format) < cDepthFromFormat.size(); }

constexpr bool isPlanarFormat(VNEnumFormats format) {
  return format == FMT_PLANAR420 || format == FMT_I420 || format == FMT_PLANAR4 || format == FMT_NV12;
}
constexpr bool isRGBFormat(VNEnumFormats format) { return format == FMT_BGR24_BOTTOMUP || format == FMT_RGB24; }
constexpr bool isRGBAFormat(VNEnumFormats format) { return format == FMT_BGRA32_BOTTOMUP || format == FMT_RGBA32; }
constexpr bool isPacked422Format(VNEnumFormats format) {
  return format == FMT_UYVY || format == FMT_YUY2 || format == FMT_YVYU;
}
constexpr bool isBottomUpFormat(VNEnumFormats format) {
  return format == FMT_BGR24_BOTTOMUP || format == FMT_BGRA32_BOTTOMUP;
}

// A single field counts as progressive.
constexpr bool isProgressiveImage(VNFieldOrder order) { return static_cast<unsigned>(order) > FIELD_LOWER_FIRST; }

inline constexpr int kMaxPlanes = 4;

// Subsampled planes round down: the last column and line of an odd size have no chroma of their own.
struct VNPlaneLayout {
  constexpr int64_t rowBytes(int width) const { return int64_t{width / xDivisor} * depth; }
  constexpr int rows(int height) const { return height / yDivisor; }

  int depth = 0;
  int period = 1;  // The bytes after which a row's components repeat: a pixel, a macro-pixel or a U, V pair.
  int xDivisor = 1;
  int yDivisor = 1;
};

struct VNFormatLayout {
  int planeCount;
  std::array<VNPlaneLayout, kMaxPlanes> planes;
};

// Where the samples lie in the four bytes of a packed 4:2:2 macro-pixel. The second luma is at y + 2.
struct VNMacroPixel {
  int y;
  int u;
  int v;
};

constexpr VNMacroPixel macroPixelOf(VNEnumFormats format) {
  if (format == FMT_UYVY) return {.y = 1, .u = 0, .v = 2};
  if (format == FMT_YVYU) return {.y = 0, .u = 3, .v = 1};
  return {.y = 0, .u = 1, .v = 3};
}

// A value that names no format has one plane of no bytes.
constexpr VNFormatLayout layoutOf(VNEnumFormats format) {
  constexpr VNPlaneLayout kFull{.depth = 1};
  constexpr VNPlaneLayout kQuarter{.depth = 1, .xDivisor = 2, .yDivisor = 2};
  constexpr VNPlaneLayout kInterleaved{.depth = 1, .period = 2, .yDivisor = 2};
  switch (format) {
    case FMT_PLANAR420:
    case FMT_I420:
      return {3, {kFull, kQuarter, kQuarter}};
    case FMT_PLANAR4:
      return {4, {kFull, kFull, kFull, kFull}};
    case FMT_NV12:
      return {2, {kFull, kInterleaved}};
    default:
      const int depth = hasDepthEntry(format) ? cDepthFromFormat[format] : 0;
      return {1, {VNPlaneLayout{.depth = depth, .period = isPacked422Format(format) ? 2 * depth : depth}}};
  }
}

}  // namespace VNSDK
