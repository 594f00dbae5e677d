// A picture in memory. Copies share the pixels; crops and fields point into them and keep nothing alive.
#pragma once

#include <memory>

#include "vnsdk/VNGeometry.h"
#include "vnsdk/VNImageEngine.h"
#include "vnsdk/VNImageFormat.h"
#include "vnsdk/VNImageMemory.h"

namespace VNSDK {

enum VNFieldByTime : int { FIELD_FIRST = 0, FIELD_SECOND = 1 };

// No operation reaches outside an image's rows: what cannot be done within them is left undone.
// Images that share an engine (copies, views, and both sides of a conversion) belong to one thread at a time.
class VNImage {
 public:
  VNImage() = default;
  VNImage(int width, int height, VNFieldOrder order, VNEnumFormats pixelFormat);
  VNImage(const VNSize& frame, VNFieldOrder order, VNEnumFormats pixelFormat);
  VNImage(int width, int height, int stride, VNFieldOrder order, VNEnumFormats pixelFormat);
  VNImage(const VNSize& frame, int stride, VNFieldOrder order, VNEnumFormats pixelFormat);
  VNImage(unsigned char* data, int width, int height, int stride, VNFieldOrder order, VNEnumFormats pixelFormat);
  VNImage(unsigned char* data, const VNSize& frame, int stride, VNFieldOrder order, VNEnumFormats pixelFormat);
  VNImage(const VNAlignMemory<>& buffer, const VNSize& frame, int stride, VNFieldOrder order,
          VNEnumFormats pixelFormat);
  VNImage(unsigned char* const* planes, const int* strides, const VNSize& frame, VNFieldOrder order,
          VNEnumFormats pixelFormat);

  VNImage(const VNImage&) = default;
  VNImage(VNImage&&) = default;
  VNImage& operator=(const VNImage&) = default;
  VNImage& operator=(VNImage&&) = default;
  virtual ~VNImage() = default;

  // These allocate. Like the views below they keep the engine, and give an empty image for a size that is negative or
  // too large.
  void InitImage(int width, int height, VNFieldOrder order, VNEnumFormats pixelFormat);
  void InitImage(const VNSize& frame, VNFieldOrder order, VNEnumFormats pixelFormat);
  void InitImage(int width, int height, int stride, VNFieldOrder order, VNEnumFormats pixelFormat);
  void InitImage(const VNSize& frame, int stride, VNFieldOrder order, VNEnumFormats pixelFormat);
  // These view the caller's memory. `planes` and `strides` have kMaxPlanes entries each.
  void InitImage(unsigned char* data, int width, int height, int stride, VNFieldOrder order, VNEnumFormats pixelFormat);
  void InitImage(unsigned char* data, const VNSize& frame, int stride, VNFieldOrder order, VNEnumFormats pixelFormat);
  void InitImage(const VNAlignMemory<>& buffer, const VNSize& frame, int stride, VNFieldOrder order,
                 VNEnumFormats pixelFormat);
  void InitImage(unsigned char* const* planes, const int* strides, const VNSize& frame, VNFieldOrder order,
                 VNEnumFormats pixelFormat);
  void Release() { memory.dealloc(); }

  // The bytes of the frame without padding.
  int sizeImage() const;
  // Compares size, first stride, format and field order, not pixels.
  bool operator!=(const VNImage& other) const;
  // Both are interlaced, one upper field first and the other lower field first.
  bool isChangeOrder(const VNImage& other) const;
  void setPictureAspect(VNAspectRatio pictureAspect) { size.setSize(size.width, size.height, pictureAspect); }
  void fillAlfa(unsigned char alpha);

  VNImage getUpperField() const;
  VNImage getLowerField() const;
  VNImage getFieldByTime(VNFieldByTime which) const;
  // Clipped to the image. Rows count from the top of the picture in every format.
  VNImage crop(const VNRect& rect) const;
  // Copies the pixels into an image of the same width, height and format.
  void copyTo(VNImage& destination) const;

  // Conversion, between the formats of vnformat_to_ffformat() and into a destination that is at least as large.
  void createEngine();
  // Field by field where both images are interlaced and one is planar, which keeps 4:2:0 chroma in its own field.
  void convertTo(VNImage* destination) const;
  // As convertTo(), but between packed images of opposite field order the picture moves down a line.
  void convertToFormat(VNImage* destination) const;

  VNImageMemory memory;
  VNSize size;
  VNEnumFormats format = FMT_UYVY;
  VNFieldOrder fieldOrder = FIELD_UPPER_FIRST;
  mutable std::shared_ptr<VNImage_i> engine;

 private:
  void describe(const VNSize& frame, VNFieldOrder order, VNEnumFormats pixelFormat);
  VNImage field(VNFieldOrder which) const;
  VNImage lines(int first, int count) const { return crop(VNRect(0, first, size.width, count)); }
  // Leaves both images with one engine. Views that are taken afterwards share it.
  VNImage_i& shareEngine(VNImage& destination) const;

  using Transfer = void (VNImage::*)(VNImage*) const;
  // Swaps the field order: transfers the picture one line lower, with its first line doubled and its last dropped.
  void transferShifted(VNImage& destination, Transfer transfer) const;
};

}  // namespace VNSDK
