// The value classes in which the imaging library measures: ratios, picture sizes, rectangles and points.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace VNSDK {

enum VNAspectRatioMode : int { ASPECT_IGNORE = 0, ASPECT_KEEP = 1 };

// The low byte places horizontally, the second byte vertically: ALIGN_LEFT | ALIGN_BOTTOM.
enum VNAlignMode : int { ALIGN_CENTER = 0, ALIGN_LEFT = 1, ALIGN_RIGHT = 2, ALIGN_TOP = 0x100, ALIGN_BOTTOM = 0x200 };

constexpr VNAlignMode operator|(VNAlignMode a, VNAlignMode b) { return VNAlignMode{int{a} | int{b}}; }

// The shape of a pixel (sample aspect) or of a whole frame (picture aspect).
struct VNAspectRatio {
  int num;
  int den;
};

struct VNRational {
  // The best approximation with terms up to `max`, or with larger ones where that would be 0 or infinite.
  VNRational(double value, int max);

  // Writes the fraction nearest to num / den whose terms are at most `max`. Returns 1 if it is exact, else 0.
  static int reduce(int* dstNum, int* dstDen, int64_t num, int64_t den, int64_t max);

  int num = 0;
  int den = 1;
};

class VNSize {
 public:
  VNSize() = default;
  VNSize(int w, int h) : width(w), height(h) {}
  VNSize(int w, int h, const VNAspectRatio& pictureAspect);
  virtual ~VNSize() = default;

  void setSize(int w, int h) { *this = VNSize(w, h); }
  void setSize(int w, int h, const VNAspectRatio& pictureAspect) { *this = VNSize(w, h, pictureAspect); }

  VNAspectRatio sar() const { return sampleAspect; }
  VNAspectRatio par() const;
  static VNAspectRatio calcPictureAspectRatio(int a, int b);
  static VNAspectRatio calcSampleAspectRatio(int w, int h, const VNAspectRatio& pictureAspect);

  bool operator==(const VNSize& other) const;
  bool operator!=(const VNSize& other) const { return !(*this == other); }

  // Another size in pixels of this shape.
  VNSize crop(int w, int h) const;
  // Round towards zero, to a multiple.
  void widthAlignment(int multiple);
  void heightAlignment(int multiple);

  VNSize toSquarePixelConstHeight() const;
  VNSize toSquarePixelConstWidth() const;

  // The largest size in the target's pixels that keeps this picture's shape. ASPECT_IGNORE gives this size unchanged.
  VNSize scaled(const VNSize& target, VNAspectRatioMode mode) const;
  void scale(const VNSize& target, VNAspectRatioMode mode) { *this = scaled(target, mode); }

  int width = 0;
  int height = 0;
  VNAspectRatio sampleAspect{1, 1};  // Reduced, and neither term is 0.
};

// a * b / c, made even.
int newWidth(int a, int b, int c);
int newHeight(int a, int b, int c);

struct VNPoint {
  VNPoint() = default;
  VNPoint(int atX, int atY) : x(atX), y(atY) {}

  int x = 0;
  int y = 0;
};

// Covers the columns x1 to x2 - 1 and the rows y1 to y2 - 1.
class VNRect {
 public:
  VNRect() = default;
  VNRect(int x, int y, int w, int h) { setRect(x, y, w, h); }
  VNRect(const VNSize& size) : x2(size.width), y2(size.height) {}
  virtual ~VNRect() = default;

  void setRect(int x, int y, int w, int h);
  void setRect(const VNRect& other) { *this = other; }
  void setCoords(int left, int top, int right, int bottom);
  void getCoords(int* left, int* top, int* right, int* bottom) const;

  int width() const;
  int height() const;
  bool IsValid() const { return x2 > x1 && y2 > y1; }

  // Rectangles that only touch give one without area, those that lie apart the zero rectangle.
  VNRect intersect(const VNRect& other) const;
  VNRect& alignTo(const VNRect& outer, VNAlignMode mode);
  // The bands of this rectangle around `other`: top, left, right and bottom, as far as they exist.
  std::vector<VNRect> subtract(const VNRect& other) const;
  std::string toString() const;

  int x1 = 0;
  int y1 = 0;
  int x2 = 0;
  int y2 = 0;
};

}  // namespace VNSDK
