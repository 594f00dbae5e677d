/*
 * Sets up images over allocated or given memory and derives fields and crops from them. The
 * constructors and InitImage overloads all end in one call that fills `memory`, followed by
 * describe(), which records size, format and field order. field() and crop() compute plane
 * pointers into the existing pixels and build the new image from those alone, so they pass on no
 * ownership of the buffer.
 */
#include "vnsdk/VNImage.h"

#include <algorithm>

#include "vnsdk/VNImagePlanes.h"

namespace VNSDK {

VNImage::VNImage(int width, int height, VNFieldOrder order, VNEnumFormats pixelFormat) {
  InitImage(width, height, order, pixelFormat);
}

VNImage::VNImage(const VNSize& frame, VNFieldOrder order, VNEnumFormats pixelFormat) {
  InitImage(frame, order, pixelFormat);
}

VNImage::VNImage(int width, int height, int stride, VNFieldOrder order, VNEnumFormats pixelFormat) {
  InitImage(width, height, stride, order, pixelFormat);
}

VNImage::VNImage(const VNSize& frame, int stride, VNFieldOrder order, VNEnumFormats pixelFormat) {
  InitImage(frame, stride, order, pixelFormat);
}

VNImage::VNImage(unsigned char* data, int width, int height, int stride, VNFieldOrder order,
                 VNEnumFormats pixelFormat) {
  InitImage(data, width, height, stride, order, pixelFormat);
}

VNImage::VNImage(unsigned char* data, const VNSize& frame, int stride, VNFieldOrder order, VNEnumFormats pixelFormat) {
  InitImage(data, frame, stride, order, pixelFormat);
}

VNImage::VNImage(const VNAlignMemory<>& buffer, const VNSize& frame, int stride, VNFieldOrder order,
                 VNEnumFormats pixelFormat) {
  InitImage(buffer, frame, stride, order, pixelFormat);
}

VNImage::VNImage(unsigned char* const* planes, const int* strides, const VNSize& frame, VNFieldOrder order,
                 VNEnumFormats pixelFormat) {
  InitImage(planes, strides, frame, order, pixelFormat);
}

// A size made from two numbers has square pixels; another pixel shape needs the overload that
// takes a VNSize.
void VNImage::InitImage(int width, int height, VNFieldOrder order, VNEnumFormats pixelFormat) {
  InitImage(VNSize(width, height), order, pixelFormat);
}

void VNImage::InitImage(const VNSize& frame, VNFieldOrder order, VNEnumFormats pixelFormat) {
  // Has to come before describe(), which looks at the first plane to see whether there is memory.
  memory.alloc(frame.width, frame.height, pixelFormat);
  describe(frame, order, pixelFormat);
}

void VNImage::InitImage(int width, int height, int stride, VNFieldOrder order, VNEnumFormats pixelFormat) {
  InitImage(VNSize(width, height), stride, order, pixelFormat);
}

void VNImage::InitImage(const VNSize& frame, int stride, VNFieldOrder order, VNEnumFormats pixelFormat) {
  memory.alloc(frame.width, frame.height, stride, pixelFormat);
  describe(frame, order, pixelFormat);
}

void VNImage::InitImage(unsigned char* data, int width, int height, int stride, VNFieldOrder order,
                        VNEnumFormats pixelFormat) {
  InitImage(data, VNSize(width, height), stride, order, pixelFormat);
}

void VNImage::InitImage(unsigned char* data, const VNSize& frame, int stride, VNFieldOrder order,
                        VNEnumFormats pixelFormat) {
  memory.attach(data, frame.width, frame.height, stride, pixelFormat);
  describe(frame, order, pixelFormat);
}

void VNImage::InitImage(const VNAlignMemory<>& buffer, const VNSize& frame, int stride, VNFieldOrder order,
                        VNEnumFormats pixelFormat) {
  memory.attach(buffer, frame.width, frame.height, stride, pixelFormat);
  describe(frame, order, pixelFormat);
}

void VNImage::InitImage(unsigned char* const* planes, const int* strides, const VNSize& frame, VNFieldOrder order,
                        VNEnumFormats pixelFormat) {
  memory.attach(frame.width, frame.height, planes, strides, pixelFormat);
  describe(frame, order, pixelFormat);
}

void VNImage::describe(const VNSize& frame, VNFieldOrder order, VNEnumFormats pixelFormat) {
  // Without a first plane the image gets an empty size, while format and order are still recorded.
  size = memory.planes[0] ? frame : VNSize();
  format = pixelFormat;
  fieldOrder = order;
}

int VNImage::sizeImage() const { return std::max(frameBytes(size.width, size.height, format), 0); }

bool VNImage::operator!=(const VNImage& other) const {
  // Compares the description, not the pixels, and of the strides only the first.
  return size != other.size || memory.strides[0] != other.memory.strides[0] || format != other.format ||
         fieldOrder != other.fieldOrder;
}

bool VNImage::isChangeOrder(const VNImage& other) const {
  return !isProgressiveImage(fieldOrder) && !isProgressiveImage(other.fieldOrder) && fieldOrder != other.fieldOrder;
}

void VNImage::fillAlfa(unsigned char alpha) {
  if (!isRGBAFormat(format)) return;
  forEachRow(VNImagePlanes(*this), [=](unsigned char* row, int bytes) {
    // Writes the last byte of each four: a row of 8 bytes changes at 3 and 7.
    for (int x = 0; x < bytes; x += 4) row[x + 3] = alpha;
  });
}

VNImage VNImage::field(VNFieldOrder which) const {
  // The top line of a bottom-up picture is its last row in memory.
  const int upperRow = isBottomUpFormat(format) && size.height % 2 == 0 ? 1 : 0;
  // In a bottom-up picture of 576 rows the top line is row 575, so the upper field starts at row
  // 1. With 575 rows it is row 574, and the upper field starts at row 0.
  const VNImagePlanes half = VNImagePlanes(*this).alternateRows(which == FIELD_UPPER_ONLY ? upperRow : 1 - upperRow);

  unsigned char* planes[kMaxPlanes] = {};
  int strides[kMaxPlanes] = {};
  for (int i = 0; i < half.count; ++i) {
    planes[i] = half[i].data;
    strides[i] = half[i].stride;
  }
  // For planar formats an odd height is rounded down, so both fields have the same number of
  // lines: 5 gives 2.
  const int height = isPlanarFormat(format) ? size.height / 2 : half.height;
  VNImage view(planes, strides, size.crop(size.width, height), which, format);
  view.engine = engine;
  return view;
}

VNImage VNImage::getUpperField() const { return field(FIELD_UPPER_ONLY); }

VNImage VNImage::getLowerField() const { return field(FIELD_LOWER_ONLY); }

VNImage VNImage::getFieldByTime(VNFieldByTime which) const {
  if (which != FIELD_FIRST && which != FIELD_SECOND) return {};
  // With any order but FIELD_LOWER_FIRST, a progressive one included, the upper field counts as
  // the first and the lower as the second.
  return (which == FIELD_FIRST) == (fieldOrder == FIELD_LOWER_FIRST) ? getLowerField() : getUpperField();
}

VNImage VNImage::crop(const VNRect& rect) const {
  const VNImagePlanes whole(*this);
  // The rectangle is cut to the picture first, so the offsets below stay inside it; if no area is
  // left, the result is a default image.
  const VNRect area = VNRect(size).intersect(rect);
  if (whole.empty() || !area.IsValid()) return {};

  const VNFormatLayout layout = layoutOf(format);
  const int firstRow = isBottomUpFormat(format) ? size.height - area.y2 : area.y1;
  unsigned char* planes[kMaxPlanes] = {};
  int strides[kMaxPlanes] = {};
  for (int i = 0; i < whole.count; ++i) {
    planes[i] = whole[i].row(layout.planes[i].rows(firstRow)) + layout.planes[i].rowBytes(area.x1);
    strides[i] = whole[i].stride;
  }

  VNFieldOrder order = fieldOrder;
  if (!isPlanarFormat(format) && !isProgressiveImage(order) && area.y1 % 2) {
    order = order == FIELD_UPPER_FIRST ? FIELD_LOWER_FIRST : FIELD_UPPER_FIRST;
  }
  VNImage view(planes, strides, size.crop(area.width(), area.height()), order, format);
  view.engine = engine;
  return view;
}

void VNImage::copyTo(VNImage& destination) const {
  // Width and height are compared on their own, so a different pixel shape does not prevent the
  // copy. On a mismatch the destination stays untouched and the caller is not told.
  if (size.width == destination.size.width && size.height == destination.size.height && format == destination.format) {
    copyRows(VNImagePlanes(*this), VNImagePlanes(destination));
  }
}

}  // namespace VNSDK
