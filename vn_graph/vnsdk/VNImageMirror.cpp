#include <algorithm>
#include <cstddef>

#include "vnsdk/VNImage.h"
#include "vnsdk/VNImagePlanes.h"

namespace VNSDK {
namespace {

// Reverses the order of `count` runs of `bytes` bytes that lie `pitch` apart.
void reverseRuns(unsigned char* first, int count, ptrdiff_t pitch, int bytes) {
  for (int i = 0; i < count / 2; ++i) {
    std::swap_ranges(first + i * pitch, first + i * pitch + bytes, first + (count - 1 - i) * pitch);
  }
}

void flip(const VNImagePlanes& picture) {
  for (const VNPlane& plane : picture) reverseRuns(plane.data, plane.rows, plane.stride, plane.rowBytes);
}

void mirror(const VNImagePlanes& picture) {
  const int depth = layoutOf(picture.format).planes[0].depth;
  const VNMacroPixel at = macroPixelOf(picture.format);
  forEachRow(picture, [&](unsigned char* row, int bytes) {
    if (!isPacked422Format(picture.format)) return reverseRuns(row, picture.width, depth, depth);
    // Component by component, so that U and V keep their places.
    reverseRuns(row + at.y, picture.width, 2, 1);
    for (const int chroma : {at.u, at.v}) reverseRuns(row + chroma, (bytes - chroma + 3) / 4, 4, 1);
  });
}

}  // namespace

void VNImage::UpsideDown() { mirrored(true, false); }

void VNImage::upsideDownTo(VNImage& destination) const {
  if (size == destination.size) mirroredTo(true, false, destination);
}

VNImage& VNImage::mirrored(bool vertical, bool horizontal) {
  if (isPlanarFormat(format)) return *this;
  if (vertical) flip(VNImagePlanes(*this));
  if (horizontal) mirror(VNImagePlanes(*this));
  return *this;
}

void VNImage::mirroredTo(bool vertical, bool horizontal, VNImage& destination) const {
  if (isPlanarFormat(format) || format != destination.format || (!vertical && !horizontal)) return;
  const VNImagePlanes from(*this);
  const VNImagePlanes to = VNImagePlanes(destination).corner(size.width, size.height);
  if (from.empty() || to.empty()) return;

  // Copying first lets the destination be this image.
  copyRows(from, to);
  if (vertical) flip(to);
  // After a flip it is the whole of a larger destination that is mirrored.
  if (horizontal) mirror(vertical ? VNImagePlanes(destination) : to);
}

}  // namespace VNSDK
