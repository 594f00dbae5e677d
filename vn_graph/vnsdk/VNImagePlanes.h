// The rows of an image as its operations see them. No operation addresses a pixel in any other way.
#pragma once

#include <array>
#include <cstddef>

#include "vnsdk/VNImageFormat.h"

namespace VNSDK {

class VNImage;

struct VNPlane {
  unsigned char* row(int y) const { return data + ptrdiff_t{y} * stride; }
  VNPlane flipped() const { return {rows ? row(rows - 1) : data, -stride, rowBytes, rows}; }
  // Every other row, from row 0 or row 1 on.
  VNPlane alternateRows(int first) const;

  unsigned char* data = nullptr;
  int stride = 0;
  int rowBytes = 0;
  int rows = 0;
};

// Copies as many rows, and as much of each, as both planes have.
void copyRows(const VNPlane& from, const VNPlane& to);

struct VNImagePlanes {
  // Empty unless the image has pixels, a format with a layout, all its planes, and strides that hold its rows.
  explicit VNImagePlanes(const VNImage& image);
  VNImagePlanes(VNEnumFormats pixelFormat, int w, int h) : format(pixelFormat), width(w), height(h) {}

  bool empty() const { return count == 0 || height == 0; }
  const VNPlane& operator[](int index) const { return planes[index]; }
  const VNPlane* begin() const { return planes.data(); }
  const VNPlane* end() const { return planes.data() + count; }

  // The first columns and the first rows in memory. Empty if there are fewer.
  VNImagePlanes corner(int w, int h) const;
  // Row 0 is the top line of the picture, also in a bottom-up format.
  VNImagePlanes topDown() const;
  // Every other row of every plane. Unlike the field views of VNImage, the two halves leave no row out: of the 243
  // chroma rows of a 486-line frame, the first has 122.
  VNImagePlanes alternateRows(int first) const;

  VNEnumFormats format;
  int width;
  int height;
  int count = 0;
  std::array<VNPlane, kMaxPlanes> planes;
};

void copyRows(const VNImagePlanes& from, const VNImagePlanes& to);

// Calls visit(row, bytes) for the rows of one plane after the other.
template <class Visit>
void forEachRow(const VNImagePlanes& picture, Visit visit) {
  for (const VNPlane& plane : picture) {
    for (int y = 0; y < plane.rows; ++y) visit(plane.row(y), plane.rowBytes);
  }
}

}  // namespace VNSDK
