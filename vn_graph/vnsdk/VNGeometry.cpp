/*
 * Does the arithmetic behind ratios, picture sizes and rectangles. Products and differences that
 * could leave the int range are formed in 64 bits or as doubles, and saturated() clamps the
 * results back into an int. Size ratios pass through aspectOf to VNRational::reduce, which
 * shortens them and leaves no zero term. Scaling converts both sizes to square pixels, fits one
 * into the other there, and returns to the target's pixel shape.
 */
#include "vnsdk/VNGeometry.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <numeric>
#include <utility>

#include "vnsdk/VNText.h"

namespace VNSDK {
namespace {

// With terms up to 2^20, the product with a width or height stays within 2^51, so par() and the
// square-pixel conversions cannot overflow 64 bits.
constexpr int64_t kMaxAspectTerm = 1 << 20;

template <class Wide>
int saturated(Wide value) {
  return static_cast<int>(std::clamp<Wide>(value, INT_MIN, INT_MAX));
}

uint64_t magnitude(int64_t value) { return value < 0 ? -static_cast<uint64_t>(value) : value; }

// A zero term turns the ratio into 1:1, because the size conversions divide by num as well as den.
// For 720x576 shown at 16:9, calcSampleAspectRatio passes 9216 and 6480, which reduce to 64:45.
VNAspectRatio aspectOf(int64_t num, int64_t den) {
  VNAspectRatio ratio;
  VNRational::reduce(&ratio.num, &ratio.den, num, den, kMaxAspectTerm);
  return ratio.num && ratio.den ? ratio : VNAspectRatio{1, 1};
}

// In this order of operations: another would round some sizes to the neighbouring even number.
int proportion(int num, int den, int value) { return den ? saturated(static_cast<double>(num) / den * value) : 0; }

struct Span {
  int low;
  int high;
};

// Swaps the ends only when they are reversed by more than one: (10, 4) becomes {4, 10}, while (5,
// 4) stays as it is. The sum is 64-bit since `to` may be INT_MAX.
Span ordered(int from, int to) { return int64_t{to} + 1 < from ? Span{to, from} : Span{from, to}; }

// `placement` is one byte of a VNAlignMode.
void align(int& low, int& high, Span outer, int placement) {
  int64_t shift = (int64_t{outer.low} + outer.high) / 2 - (int64_t{low} + high) / 2;
  if (placement == ALIGN_LEFT) shift = int64_t{outer.low} - low;
  if (placement == ALIGN_RIGHT) shift = int64_t{outer.high} - high;
  low = saturated(low + shift);
  high = saturated(high + shift);
}

int distance(int a, int b) { return saturated(std::abs(int64_t{a} - b)); }

}  // namespace

VNRational::VNRational(double value, int max) {
  if (std::isnan(value)) return;
  if (std::abs(value) > INT_MAX + 3.0) {
    num = value < 0 ? -1 : 1;
    den = 0;
    return;
  }
  int exponent = 0;
  std::frexp(value, &exponent);
  // The scale shrinks as the value grows, so the scaled number stays within 2^62. For 1.5 the
  // exponent is 1, the scale 2^61 and the numerator 3 * 2^60, which reduces to 3/2.
  const int64_t scale = int64_t{1} << (61 - std::max(exponent - 1, 0));
  const auto scaled = static_cast<int64_t>(std::floor(value * scale + 0.5));
  reduce(&num, &den, scaled, scale, max);
  // 1.0 / 1024 with a max of 100 first comes out as 0/1; the second call then finds 1/1024.
  if ((!num || !den) && value != 0 && max > 0) reduce(&num, &den, scaled, scale, INT_MAX);
}

// Cancels the common divisor, then expands the fraction as a continued fraction until it ends or a
// term passes the limit. The work is done on magnitudes, and the numerator gets the sign. 0/0
// stays 0/0 and counts as exact.
int VNRational::reduce(int* dstNum, int* dstDen, int64_t num, int64_t den, int64_t max) {
  struct Fraction {
    uint64_t num;
    uint64_t den;
  };
  const uint64_t limit = std::clamp<int64_t>(max, 0, INT_MAX);
  const uint64_t divisor = std::max<uint64_t>(std::gcd(magnitude(num), magnitude(den)), 1);
  Fraction rest{magnitude(num) / divisor, magnitude(den) / divisor};

  // The last two convergents of the continued fraction.
  Fraction previous{0, 1};
  Fraction best{1, 0};
  const auto extended = [&](uint64_t term) {
    return Fraction{term * best.num + previous.num, term * best.den + previous.den};
  };

  if (rest.num <= limit && rest.den <= limit) best = std::exchange(rest, {});
  while (rest.den) {
    uint64_t term = rest.num / rest.den;
    const Fraction next = extended(term);
    if (next.num > limit || next.den > limit) {
      // The largest term that fits may still come closer than the last convergent.
      if (best.num) term = (limit - previous.num) / best.num;
      if (best.den) term = std::min(term, (limit - previous.den) / best.den);
      // Takes the shortened term only if it comes closer. For 355/113 with a limit of 100, the
      // term after 22/7 drops from 16 to 4, which would give 91/29; 57 > 112 fails, so 22/7 stays.
      if (__uint128_t{rest.den} * (2 * term * best.den + previous.den) > __uint128_t{rest.num} * best.den) {
        best = extended(term);
      }
      break;
    }
    previous = std::exchange(best, next);
    rest = {rest.den, rest.num % rest.den};
  }

  *dstNum = static_cast<int>(best.num) * ((num < 0) != (den < 0) ? -1 : 1);
  *dstDen = static_cast<int>(best.den);
  return rest.den == 0;
}

VNSize::VNSize(int w, int h, const VNAspectRatio& pictureAspect)
    : width(w), height(h), sampleAspect(calcSampleAspectRatio(w, h, pictureAspect)) {}

VNAspectRatio VNSize::par() const {
  return aspectOf(int64_t{width} * sampleAspect.num, int64_t{height} * sampleAspect.den);
}

VNAspectRatio VNSize::calcPictureAspectRatio(int a, int b) { return aspectOf(a, b); }

VNAspectRatio VNSize::calcSampleAspectRatio(int w, int h, const VNAspectRatio& pictureAspect) {
  return aspectOf(int64_t{pictureAspect.num} * h, int64_t{pictureAspect.den} * w);
}

// Comparing quotients makes 2:2 equal to 1:1, since sampleAspect is public and may hold an
// unreduced ratio.
bool VNSize::operator==(const VNSize& other) const {
  const auto quotient = [](VNAspectRatio ratio) { return static_cast<double>(ratio.num) / ratio.den; };
  return width == other.width && height == other.height && quotient(sampleAspect) == quotient(other.sampleAspect);
}

VNSize VNSize::crop(int w, int h) const {
  VNSize part(w, h);
  part.sampleAspect = sampleAspect;
  return part;
}

void VNSize::widthAlignment(int multiple) {
  if (multiple) width -= int64_t{width} % multiple;
}

void VNSize::heightAlignment(int multiple) {
  if (multiple) height -= int64_t{height} % multiple;
}

VNSize VNSize::toSquarePixelConstHeight() const {
  return {saturated(int64_t{width} * sampleAspect.num / sampleAspect.den), height};
}

VNSize VNSize::toSquarePixelConstWidth() const {
  return {width, saturated(int64_t{height} * sampleAspect.den / sampleAspect.num)};
}

// Take 1920x1080 in square pixels and a target of 480x720 at 2:1. The frame becomes 960x720; at
// full height the picture would be too wide, so it is set to 960x540. Back in the target's pixels
// that is 480x540, and the 16:9 from par() gives it a sample aspect of 2:1.
VNSize VNSize::scaled(const VNSize& target, VNAspectRatioMode mode) const {
  if (mode == ASPECT_IGNORE) return *this;

  const VNSize picture = toSquarePixelConstHeight();
  const VNSize frame = target.toSquarePixelConstHeight();
  if (!picture.width || !picture.height || !frame.width || !frame.height) return {};

  VNSize fitted(newWidth(picture.width, frame.height, picture.height), frame.height);
  if (fitted.width > frame.width) fitted.setSize(frame.width, newHeight(frame.width, picture.height, picture.width));
  return {proportion(target.width, frame.width, fitted.width), fitted.height, par()};
}

int newWidth(int a, int b, int c) { return proportion(b, c, a) & ~1; }

int newHeight(int a, int b, int c) { return proportion(a, c, b) & ~1; }

void VNRect::setRect(int x, int y, int w, int h) {
  setCoords(x, y, saturated(int64_t{x} + w), saturated(int64_t{y} + h));
}

void VNRect::setCoords(int left, int top, int right, int bottom) {
  x1 = left;
  y1 = top;
  x2 = right;
  y2 = bottom;
}

void VNRect::getCoords(int* left, int* top, int* right, int* bottom) const {
  *left = x1;
  *top = y1;
  *right = x2;
  *bottom = y2;
}

int VNRect::width() const { return saturated(int64_t{x2} - x1); }

int VNRect::height() const { return saturated(int64_t{y2} - y1); }

VNRect VNRect::intersect(const VNRect& other) const {
  const Span x = ordered(x1, x2), otherX = ordered(other.x1, other.x2);
  const Span y = ordered(y1, y2), otherY = ordered(other.y1, other.y2);
  const auto apart = [](Span a, Span b) { return b.high < a.low || b.low > a.high; };

  VNRect common;
  if (!apart(x, otherX) && !apart(y, otherY)) {
    common.setCoords(std::max(x.low, otherX.low), std::max(y.low, otherY.low), std::min(x.high, otherX.high),
                     std::min(y.high, otherY.high));
  }
  return common;
}

VNRect& VNRect::alignTo(const VNRect& outer, VNAlignMode mode) {
  align(x1, x2, {outer.x1, outer.x2}, mode & 0xff);
  // Shifted down, ALIGN_TOP and ALIGN_BOTTOM equal ALIGN_LEFT and ALIGN_RIGHT, so align() serves
  // both axes.
  align(y1, y2, {outer.y1, outer.y2}, mode >> 8 & 0xff);
  return *this;
}

std::vector<VNRect> VNRect::subtract(const VNRect& other) const {
  const VNRect hole = intersect(other);
  std::vector<VNRect> bands;
  // The top and bottom bands take the full width, the side bands only the rows of the hole, so
  // they do not overlap. Cutting (20,30)-(80,70) out of (0,0)-(100,100) gives two bands of 100x30
  // and two of 20x40.
  if (y1 != hole.y1) bands.emplace_back(x1, y1, width(), distance(y1, hole.y1));
  if (x1 != hole.x1) bands.emplace_back(x1, hole.y1, distance(x1, hole.x1), hole.height());
  if (x2 != hole.x2) bands.emplace_back(hole.x2, hole.y1, distance(x2, hole.x2), hole.height());
  if (y2 != hole.y2) bands.emplace_back(x1, hole.y2, width(), distance(y2, hole.y2));
  return bands;
}

std::string VNRect::toString() const {
  return string_format("(%d,%d,%d,%d{%d,%d})", x1, y1, x2, y2, width(), height());
}

}  // namespace VNSDK
