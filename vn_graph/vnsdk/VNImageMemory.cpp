/*
 * Computes where the planes of an image lie and either gives them storage of their own or points
 * them at memory that already exists. Sizes are counted in 64 bits and checked before any pointer
 * is formed, and a refused size yields an empty object. The alloc overloads differ in where their
 * strides come from and meet in allocated(). The attach overloads meet in the one that takes plane
 * pointers.
 */
#include "vnsdk/VNImageMemory.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <utility>

namespace VNSDK {
namespace {

constexpr uint64_t kAlignment = 64;
constexpr int kTooLarge = -1;

using Strides = std::array<int64_t, kMaxPlanes>;

Strides tightStrides(int width, VNEnumFormats format) {
  const VNFormatLayout layout = layoutOf(format);
  Strides strides{};
  for (int i = 0; i < layout.planeCount; ++i) strides[i] = layout.planes[i].rowBytes(width);
  return strides;
}

Strides absoluteStrides(const int* rowStrides, VNEnumFormats format) {
  Strides strides{};
  // Widening comes first because the magnitude of INT_MIN does not fit an int. It becomes
  // 2147483648 here, which countBytes() then refuses.
  for (int i = 0; i < layoutOf(format).planeCount; ++i) strides[i] = std::abs(int64_t{rowStrides[i]});
  return strides;
}

// The sum of planeBytes(stride, plane layout) over the format's planes, or kTooLarge.
template <class PlaneBytes>
int countBytes(const Strides& strides, VNEnumFormats format, PlaneBytes planeBytes) {
  const VNFormatLayout layout = layoutOf(format);
  int64_t total = 0;
  for (int i = 0; i < layout.planeCount; ++i) {
    // With the stride held to an int, its product with an int row count cannot overflow 64 bits.
    if (strides[i] > INT_MAX) return kTooLarge;
    total += planeBytes(strides[i], layout.planes[i]);
    if (total > INT_MAX) return kTooLarge;
  }
  return static_cast<int>(total);
}

int blockBytes(int height, const Strides& strides, VNEnumFormats format) {
  if (height < 0) return kTooLarge;
  return countBytes(strides, format, [=](int64_t stride, VNPlaneLayout plane) { return stride * plane.rows(height); });
}

// Planes back to back from `block` on, for which blockBytes() has found a size.
VNImageMemory layOut(unsigned char* block, int height, const Strides& strides, VNEnumFormats format) {
  const VNFormatLayout layout = layoutOf(format);
  VNImageMemory memory;
  for (int i = 0; i < layout.planeCount; ++i) {
    // Until the loop ends, sizeBytes is the offset of the next plane. Strides 1920, 960, 960 with
    // 1080, 540, 540 rows put the planes at 0, 2073600 and 2592000, and leave a total of 3110400.
    memory.planes[i] = block + memory.sizeBytes;
    memory.strides[i] = static_cast<int>(strides[i]);
    memory.sizeBytes += strides[i] * layout.planes[i].rows(height);
  }
  return memory;
}

VNImageMemory allocated(VNAlignMemory<> buffer, int width, int height, const Strides& strides, VNEnumFormats format) {
  // blockBytes() alone would not reject an unknown format: a layout without planes sums to 0,
  // which is not negative.
  const bool known = hasDepthEntry(format) || isPlanarFormat(format);
  const int bytes = blockBytes(height, strides, format);
  // The frameBytes() test catches a negative width, which explicit strides would otherwise hide.
  if (!known || bytes < 0 || frameBytes(width, height, format) < 0) return {};

  buffer.alloc(bytes, kAlignment);
  VNImageMemory memory = layOut(buffer.data(), height, strides, format);
  memory.buffer = buffer;
  return memory;
}

}  // namespace

int frameBytes(int width, int height, VNEnumFormats format) {
  return width < 0 ? kTooLarge : blockBytes(height, tightStrides(width, format), format);
}

// The source's plane pointers stay usable only while this object or another copy holds the
// storage.
VNImageMemory::VNImageMemory(VNImageMemory&& other) noexcept : VNImageMemory(std::as_const(other)) { other.dealloc(); }

VNImageMemory& VNImageMemory::operator=(VNImageMemory&& other) noexcept {
  // Without this test, moving an object onto itself would drop its buffer and leave its planes
  // pointing at storage it no longer holds.
  if (this != &other) {
    *this = std::as_const(other);
    other.dealloc();
  }
  return *this;
}

void VNImageMemory::alloc(int width, int height, VNEnumFormats format) {
  *this = allocated(buffer, width, height, tightStrides(width, format), format);
}

void VNImageMemory::alloc(int height, const int* rowStrides, VNEnumFormats format) {
  *this = allocated(buffer, 0, height, absoluteStrides(rowStrides, format), format);
}

void VNImageMemory::alloc(int width, int height, int stride, VNEnumFormats format) {
  const VNFormatLayout layout = layoutOf(format);
  int rowStrides[kMaxPlanes] = {};
  // Only planes of full width take the given stride. With divisors 1, 2, 2, a width of 1920 and a
  // stride of 2048, the strides are 2048, 960 and 960.
  for (int i = 0; i < layout.planeCount; ++i) rowStrides[i] = layout.planes[i].xDivisor == 1 ? stride : width / 2;
  *this = allocated(buffer, width, height, absoluteStrides(rowStrides, format), format);
}

void VNImageMemory::attach(int width, int height, unsigned char* const* data, const int* rowStrides,
                           VNEnumFormats format) {
  const int bytes = countBytes(absoluteStrides(rowStrides, format), format,
                               [=](int64_t stride, VNPlaneLayout plane) { return stride * height / plane.yDivisor; });
  // Filled apart from this object, so the arguments may be its own arrays. It has no buffer, so
  // assigning it also drops any storage held before.
  VNImageMemory view;
  if (bytes >= 0 && frameBytes(width, height, format) >= 0) {
    std::copy_n(data, kMaxPlanes, view.planes);
    std::copy_n(rowStrides, kMaxPlanes, view.strides);
    view.sizeBytes = bytes;
  }
  *this = view;
}

void VNImageMemory::attach(unsigned char* data, int width, int height, int stride, VNEnumFormats format) {
  if (!data || frameBytes(width, height, format) < 0) {
    *this = {};
    return;
  }
  VNImageMemory block = layOut(data, height, tightStrides(width, format), format);
  // A packed format takes the caller's stride with its sign, and the attach() below counts the
  // size anew from it.
  if (!isPlanarFormat(format)) block.strides[0] = stride;
  attach(width, height, block.planes, block.strides, format);
}

void VNImageMemory::attach(const VNAlignMemory<>& memory, int width, int height, int stride, VNEnumFormats format) {
  const VNAlignMemory<> shared = memory;  // It may be this object's own.
  attach(shared.data(), width, height, stride, format);
  // The attach() above has cleared the buffer. It is set again only if the planes were accepted,
  // so a refused size holds no storage.
  if (planes[0]) buffer = shared;
}

}  // namespace VNSDK
