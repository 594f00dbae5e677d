// The planes of an image, in storage that its copies share or in someone else's memory.
#pragma once

#include <cstdint>

#include "vnsdk/VNAlignMemory.h"
#include "vnsdk/VNImageFormat.h"

namespace VNSDK {

// A size that is negative, or whose bytes an int cannot count, leaves the memory empty.
class VNImageMemory {
 public:
  VNImageMemory() = default;
  VNImageMemory(const VNImageMemory&) = default;
  VNImageMemory& operator=(const VNImageMemory&) = default;
  // The source loses the storage and keeps its planes.
  VNImageMemory(VNImageMemory&& other) noexcept;
  VNImageMemory& operator=(VNImageMemory&& other) noexcept;

  // The planes lie back to back and are not cleared. Storage that is large enough is kept. Strides lose their sign.
  void alloc(int width, int height, VNEnumFormats format);
  void alloc(int height, const int* rowStrides, VNEnumFormats format);
  void alloc(int width, int height, int stride, VNEnumFormats format);

  // Both arrays have kMaxPlanes entries.
  void attach(int width, int height, unsigned char* const* data, const int* rowStrides, VNEnumFormats format);
  // Planar formats lie back to back without padding, whatever `stride` says.
  void attach(unsigned char* data, int width, int height, int stride, VNEnumFormats format);
  void attach(const VNAlignMemory<>& memory, int width, int height, int stride, VNEnumFormats format);

  // Releases the storage and leaves the planes as they are.
  void dealloc() { buffer = {}; }

  VNAlignMemory<> buffer;
  unsigned char* planes[kMaxPlanes] = {};
  int strides[kMaxPlanes] = {};
  int64_t sizeBytes = 0;
};

// The bytes of a frame without padding, or -1 for a size that is negative or too large.
int frameBytes(int width, int height, VNEnumFormats format);

}  // namespace VNSDK
