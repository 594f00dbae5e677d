/*
 * Computes where each sample of an image lies, independently of the code under test, and builds
 * painting, noise and comparison on that. Work on whole images goes row by row through the extents
 * of the planes, which skips padding and makes equal pixels compare equal whatever the strides.
 * The guarded image puts each plane in a mapping of its own between inaccessible pages, filled
 * with a known byte so that stray writes inside the mapping can be found later.
 */
#include "test_images.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <stdexcept>

using namespace VNSDK;

namespace test {
namespace {

constexpr uint8_t kUntouched = 0xa5;

struct Extent {
  int row_bytes;
  int rows;
};

// The bytes and rows that hold pixels in each plane, with halves rounded down: I420 at 7 by 5
// gives 7 by 5 and twice 3 by 2. An NV12 chroma row is as long as a luma row because U and V
// alternate in it.
std::vector<Extent> extents_of(VNEnumFormats format, const VNSize& size) {
  const int w = size.width, h = size.height;
  switch (format) {
    case FMT_PLANAR420:
    case FMT_I420:
      return {{w, h}, {w / 2, h / 2}, {w / 2, h / 2}};
    case FMT_PLANAR4:
      return {{w, h}, {w, h}, {w, h}, {w, h}};
    case FMT_NV12:
      return {{w, h}, {w, h / 2}};
    default:
      return {{w * (isRGBAFormat(format) ? 4 : isRGBFormat(format) ? 3 : 2), h}};
  }
}

// Visits the rows plane by plane in storage order, so a bottom-up image starts with the bottom
// line of its picture. The pointers are writable even for a const image.
template <class Visit>
void for_each_row(const VNImage& image, Visit visit) {
  int plane = 0;
  for (const Extent extent : extents_of(image.format, image.size)) {
    for (int y = 0; y < extent.rows; ++y) {
      visit(image.memory.planes[plane] + y * image.memory.strides[plane], extent.row_bytes);
    }
    ++plane;
  }
}

}  // namespace

VNRect coords(int x1, int y1, int x2, int y2) { return {x1, y1, x2 - x1, y2 - y1}; }

int components_of(VNEnumFormats format) { return isRGBAFormat(format) || format == FMT_PLANAR4 ? 4 : 3; }

// Returns a reference into the pixels, even for a const image. Coordinates are not checked; they
// must lie within the picture.
uint8_t& sample(const VNImage& image, int component, int x, int y) {
  const auto at = [&](int plane, int byte, int row) -> uint8_t& {
    return image.memory.planes[plane][row * image.memory.strides[plane] + byte];
  };
  const auto packed = [&](int luma, int u, int v) -> uint8_t& {
    // In UYVY, column 5 has its Y at byte 11, its U at byte 8 and its V at byte 10; column 4
    // shares the last two.
    return at(0, component == 0 ? 2 * x + luma : x / 2 * 4 + (component == 1 ? u : v), y);
  };
  const int from_bottom = image.size.height - 1 - y;
  switch (image.format) {
    case FMT_UYVY:
      return packed(1, 0, 2);
    case FMT_YUY2:
      return packed(0, 1, 3);
    case FMT_YVYU:
      return packed(0, 3, 1);
    case FMT_BGR24_BOTTOMUP:
      // Blue comes first in memory, so R, component 0, is at byte 2 of the pixel.
      return at(0, 3 * x + 2 - component, from_bottom);
    case FMT_BGRA32_BOTTOMUP:
      return at(0, 4 * x + (component == 3 ? 3 : 2 - component), from_bottom);
    case FMT_RGB24:
      return at(0, 3 * x + component, y);
    case FMT_RGBA32:
      return at(0, 4 * x + component, y);
    case FMT_PLANAR4:
      return at(component, x, y);
    case FMT_NV12:
      return component == 0 ? at(0, x, y) : at(1, x / 2 * 2 + component - 1, y / 2);
    default:
      return component == 0 ? at(0, x, y) : at(component, x / 2, y / 2);
  }
}

VNImage painted(VNImage image, const Pattern& value) {
  for (int component = 0; component < components_of(image.format); ++component) {
    // Running backwards makes the top left pixel of a chroma block the last to write the shared
    // sample, so its value is the one that stays.
    for (int y = image.size.height - 1; y >= 0; --y) {
      for (int x = image.size.width - 1; x >= 0; --x) sample(image, component, x, y) = value(component, x, y);
    }
  }
  return image;
}

// The area is not clipped and must lie within the image. An empty one gives 0.
int deviation(const VNImage& image, const VNRect& area, const Pattern& value) {
  int worst = 0;
  for (int component = 0; component < components_of(image.format); ++component) {
    for (int y = area.y1; y < area.y2; ++y) {
      for (int x = area.x1; x < area.x2; ++x) {
        worst = std::max(worst, std::abs(sample(image, component, x, y) - value(component, x, y)));
      }
    }
  }
  return worst;
}

VNImage with_noise(VNImage image, unsigned seed) {
  std::minstd_rand random(seed);
  // Random numbers are drawn for pixel bytes alone, so images of the same size, format and seed
  // match even when their padding differs.
  for_each_row(image, [&](uint8_t* row, int bytes) { std::generate_n(row, bytes, [&] { return random() >> 8; }); });
  return image;
}

Bytes bytes_of(const VNImage& image) {
  Bytes all;
  for_each_row(image, [&](const uint8_t* row, int bytes) { all.insert(all.end(), row, row + bytes); });
  return all;
}

GuardedImage::GuardedImage(const VNSize& size, VNFieldOrder order, VNEnumFormats format, Placement placement) {
  const int page = getpagesize();
  uint8_t* planes[4] = {};
  int strides[4] = {};
  for (const Extent extent : extents_of(format, size)) {
    const int stride = extent.row_bytes + placement.padding;
    const int last_row = std::max(extent.rows - 1, 0) * stride;
    // No padding follows the last row, so the plane can end right at the guard page. A plane
    // without rows takes no bytes.
    const int bytes = extent.rows ? last_row + extent.row_bytes : 0;
    // Rounds up to whole pages: with pages of 4096, 5000 bytes become 8192.
    const int accessible = (bytes + page - 1) / page * page;
    const size_t mapped = accessible + 2 * page;

    // Everything starts out inaccessible. Opening just the middle leaves one guard page on either
    // side.
    void* mapping = mmap(nullptr, mapped, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) throw std::runtime_error("mmap failed");
    uint8_t* begin = static_cast<uint8_t*>(mapping) + page;
    mprotect(begin, accessible, PROT_READ | PROT_WRITE);
    std::memset(begin, kUntouched, accessible);

    // The plane touches the front guard or the back one, so one mapping catches overruns in one
    // direction; the gap at the other end is left to surroundings_intact.
    uint8_t* first = placement.guard_in_front ? begin : begin + accessible - bytes;
    // With a negative stride the first line is the last row in memory. The plane's index is the
    // number of regions so far, so the region must be added after these lines.
    planes[regions_.size()] = placement.negative_stride ? first + last_row : first;
    strides[regions_.size()] = placement.negative_stride ? -stride : stride;
    regions_.push_back(
        {{begin - page, [mapped](uint8_t* start) { munmap(start, mapped); }}, begin, begin + accessible});
  }
  image = with_noise(VNImage(planes, strides, size, order, format));
}

// Overwrites the pixels with the fill byte, so that an intact region consists of that byte alone,
// and puts them back before returning. Although const, it changes the image for a moment.
bool GuardedImage::surroundings_intact() const {
  const Bytes pixels = bytes_of(image);
  for_each_row(image, [](uint8_t* row, int bytes) { std::memset(row, kUntouched, bytes); });
  const bool intact = std::all_of(regions_.begin(), regions_.end(), [](const Region& region) {
    const size_t bytes = region.end - region.begin;
    // Comparing the region with itself one byte further on proves that all its bytes equal the
    // first.
    return bytes == 0 || (*region.begin == kUntouched && std::memcmp(region.begin, region.begin + 1, bytes - 1) == 0);
  });
  // Restoring relies on for_each_row visiting the rows in the same order as it did for bytes_of.
  const uint8_t* next = pixels.data();
  for_each_row(image, [&](uint8_t* row, int bytes) {
    std::copy_n(next, bytes, row);
    next += bytes;
  });
  return intact;
}

}  // namespace test
