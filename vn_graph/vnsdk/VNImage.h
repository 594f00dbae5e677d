// A picture in memory. Copies share the pixels; crops and fields point into them and keep nothing alive.
#pragma once

#include <memory>
#include <string>

#include "vnsdk/VNGeometry.h"
#include "vnsdk/VNImageEngine.h"
#include "vnsdk/VNImageFormat.h"
#include "vnsdk/VNImageMemory.h"

namespace VNSDK {

enum VNFieldByTime : int { FIELD_FIRST = 0, FIELD_SECOND = 1 };

enum VNScaledMode : int {
  SCALE_AUTO = 0,  // By frame for a progressive source, else by field.
  SCALE_BY_FRAME = 1,
  SCALE_BY_FIELD = 2,
  SCALE_UPPER_FIELD_TO_FRAME = 3,
  SCALE_LOWER_FIELD_TO_FRAME = 4,
  SCALE_FIRST_FIELD_TO_FIELD = 5,
  SCALE_SECOND_FIELD_TO_FIELD = 6,
};

// What the bars around a picture show. Three modes stretch the strip of picture next to a bar over it.
enum VNFillMode : int { FILL_BLACK = 0, FILL_STRETCH = 1, FILL_BLUR = 2, FILL_SHADE = 3, FILL_TRANSPARENT = 4 };

// One colour, twice: for the RGB formats and for the YUV formats.
struct VNColor {
  unsigned char b, g, r, rgbAlpha;
  unsigned char y, u, v, yuvAlpha;
};

// The text after the last dot of the whole path.
std::wstring getExtension(const std::wstring& path);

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
  // A raw file does not say what size it has, so there is nothing to load into and the image stays empty.
  explicit VNImage(const std::wstring& path) { load(path); }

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

  // Scaling, into a destination of this image's format; any other is refused, with the zero rectangle as the result.
  // Formats outside vnformat_to_ffformat() can only be copied at their size. Planar fields are scaled as one frame.
  VNRect scaledTo(VNImage* destination, VNAspectRatioMode aspect, VNScaledMode mode, VNFillMode fillMode,
                  VNAlignMode align) const;
  VNRect scaledIgnoreAspectRatio(VNImage* destination, VNScaledMode mode) const;
  // Returns where the picture lies between the bars.
  VNRect scaledKeepAspectRatio(VNImage* destination, VNScaledMode mode, VNFillMode fillMode, VNAlignMode align) const;
  // Frame to frame, whatever the field orders.
  void scaledPlanarByFrame(VNImage* destination) const;
  // These two move the picture down a line for a destination of the opposite field order.
  void scaledByFrame(VNImage* destination) const;
  void scaledByField(VNImage* destination) const;
  void scaled_upper_field_to_frame(VNImage* destination) const;
  void scaled_lower_field_to_frame(VNImage* destination) const;
  VNRect scaled_field_to_field(VNImage* destination, VNFieldByTime which) const;

  // Fills. Rectangles are clipped to the image, and their edges should not part pixels that share chroma.
  void fillColor(unsigned char r, unsigned char g, unsigned char b);
  void fill(const VNColor& color) { fillRect(color, VNRect(size)); }
  void fillRect(const VNColor& color, const VNRect& rect);
  // Takes the RGB half of the colour in every format.
  void fillCommon(const VNColor& color, const VNRect& rect);
  void fillAround(const VNRect& picture, VNFillMode mode);

  // Mixes Y, U, V, A pixels (A = 0 is opaque) into packed 4:2:2 at an even column, clipped to this image. The overlay
  // is FMT_PLANAR4 or has 4 bytes a pixel, and its rows count in memory order. False for other formats.
  bool blend(const VNPoint& position, const VNImage& overlay);

  // Flips and mirrors, of packed images only and into a destination of the same format.
  void UpsideDown();
  void upsideDownTo(VNImage& destination) const;
  VNImage& mirrored(bool vertical, bool horizontal);
  void mirroredTo(bool vertical, bool horizontal, VNImage& destination) const;

  // Headerless "yuv" files: save() appends a frame, load() reads the first into this image's planes.
  bool save(const std::wstring& path) const;
  bool load(const std::wstring& path);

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

  // Shares the engine with a destination of this format.
  bool acceptForScaling(VNImage* destination) const;
  bool canScaleTo(const VNSize& target) const;
};

}  // namespace VNSDK
