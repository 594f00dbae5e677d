/*
 * Describes the planes of an image by address, stride, row length and row count, and derives other
 * views from them without touching a pixel; only copyRows() moves bytes. The constructor checks
 * the image, and a count of 0 marks one that cannot be used, which the derived views pass on.
 */
#include "vnsdk/VNImagePlanes.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "vnsdk/VNImage.h"

namespace VNSDK {

VNPlane VNPlane::alternateRows(int first) const {
  // Of 243 rows, 122 start from row 0 and 121 from row 1. A plane too short to have row `first`
  // keeps its address and gets no rows.
  return {rows > first ? row(first) : data, static_cast<int>(2 * int64_t{stride}), rowBytes, (rows - first + 1) / 2};
}

void copyRows(const VNPlane& from, const VNPlane& to) {
  const int bytes = std::min(from.rowBytes, to.rowBytes);
  if (bytes == 0) return;
  // memmove() because both planes may be the same memory, as when an image is mirrored onto
  // itself.
  for (int y = 0; y < std::min(from.rows, to.rows); ++y) std::memmove(to.row(y), from.row(y), bytes);
}

void copyRows(const VNImagePlanes& from, const VNImagePlanes& to) {
  for (int i = 0; i < std::min(from.count, to.count); ++i) copyRows(from[i], to[i]);
}

VNImagePlanes::VNImagePlanes(const VNImage& image) : VNImagePlanes(image.format, image.size.width, image.size.height) {
  if (frameBytes(width, height, format) <= 0) return;
  const VNFormatLayout layout = layoutOf(format);
  for (int i = 0; i < layout.planeCount; ++i) {
    planes[i] = {image.memory.planes[i], image.memory.strides[i], static_cast<int>(layout.planes[i].rowBytes(width)),
                 layout.planes[i].rows(height)};
    // The magnitude counts, since bottom-up rows have a negative stride. One unusable plane
    // discards them all.
    if (!planes[i].data || std::abs(planes[i].stride) < planes[i].rowBytes) {
      planes = {};
      return;
    }
  }
  // Set last, so that each early return leaves the view empty.
  count = layout.planeCount;
}

VNImagePlanes VNImagePlanes::corner(int w, int h) const {
  VNImagePlanes part(format, w, h);
  if (w <= 0 || h <= 0 || w > width || h > height) return part;
  const VNFormatLayout layout = layoutOf(format);
  part.count = count;
  for (int i = 0; i < count; ++i) {
    part.planes[i] = {planes[i].data, planes[i].stride, static_cast<int>(layout.planes[i].rowBytes(w)),
                      layout.planes[i].rows(h)};
  }
  return part;
}

VNImagePlanes VNImagePlanes::topDown() const {
  VNImagePlanes upright = *this;
  if (isBottomUpFormat(format)) upright.planes[0] = planes[0].flipped();
  return upright;
}

VNImagePlanes VNImagePlanes::alternateRows(int first) const {
  VNImagePlanes half(format, width, (height - first + 1) / 2);
  half.count = count;
  for (int i = 0; i < half.count; ++i) half.planes[i] = planes[i].alternateRows(first);
  return half;
}

}  // namespace VNSDK
