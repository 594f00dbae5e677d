#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "vnsdk/VNImage.h"
#include "vnsdk/VNImageEffects.h"
#include "vnsdk/VNImagePlanes.h"
#include "vnsdk/VNParallel.h"

namespace VNSDK {
namespace {

constexpr VNColor kOpaqueBlack{0, 0, 0, 255, 16, 128, 128, 255};
constexpr VNColor kTransparentBlack{0, 0, 0, 0, 16, 128, 128, 0};

using Effect = void (*)(VNImage&);

struct SideBarStyle {
  VNFillMode mode;
  float factor;  // How many times as wide and as high as its strip a bar is.
  Effect effect;
};

constexpr SideBarStyle kSideBarStyles[] = {
    {FILL_STRETCH, 2, [](VNImage&) {}},
    {FILL_BLUR, 3, [](VNImage& strip) { blur(strip, 10, 1); }},
    {FILL_SHADE, 2, shade},
};

// A colour as one period of each plane's bytes.
using Swatch = std::array<std::array<unsigned char, 4>, kMaxPlanes>;

std::optional<Swatch> directSwatch(const VNColor& c, VNEnumFormats format) {
  switch (format) {
    case FMT_UYVY:
      return Swatch{{{c.u, c.y, c.v, c.y}}};
    case FMT_YUY2:
      return Swatch{{{c.y, c.u, c.y, c.v}}};
    case FMT_YVYU:
      return Swatch{{{c.y, c.v, c.y, c.u}}};
    case FMT_BGR24_BOTTOMUP:
    case FMT_BGRA32_BOTTOMUP:
      return Swatch{{{c.b, c.g, c.r, c.rgbAlpha}}};
    case FMT_NV12:
      return Swatch{{{c.y}, {c.u, c.v}}};
    case FMT_PLANAR4:
      return Swatch{{{c.y}, {c.u}, {c.v}, {c.yuvAlpha}}};
    default:
      return std::nullopt;
  }
}

// Writes whole periods only.
void paint(const VNImage& area, const Swatch& swatch) {
  const VNImagePlanes planes(area);
  for (int i = 0; i < planes.count; ++i) {
    const VNPlane& plane = planes[i];
    const int period = layoutOf(area.format).planes[i].period;
    const int bytes = plane.rowBytes - plane.rowBytes % period;
    if (plane.rows == 0) continue;
    for (int x = 0; x < bytes; ++x) plane.data[x] = x < period ? swatch[i][x] : plane.data[x - period];
    for (int y = 1; y < plane.rows; ++y) std::memcpy(plane.row(y), plane.data, bytes);
  }
}

std::shared_ptr<VNImage_i> makeEffectsEngine() { return std::make_shared<VNImage_i>(VNScalerProfile::Effects); }

// A flat area converts like any part of it, so one block that shares its chroma stands for the whole.
Swatch convertedSwatch(const VNColor& color, VNEnumFormats format) {
  VNImage rgb(2, 2, FIELD_PROGRESSIVE, FMT_BGRA32_BOTTOMUP);
  VNImage converted(2, 2, FIELD_PROGRESSIVE, format);
  rgb.engine = makeEffectsEngine();
  rgb.fill(color);
  rgb.convertToFormat(&converted);

  const VNFormatLayout layout = layoutOf(format);
  Swatch swatch{};
  for (int i = 0; i < layout.planeCount; ++i) {
    std::copy_n(converted.memory.planes[i], layout.planes[i].period, swatch[i].begin());
  }
  return swatch;
}

constexpr int evenBelow(int value) { return value & ~1; }
constexpr int evenAbove(int value) { return evenBelow(value + 1); }

// The part of the picture that strips come from: whole 2 x 2 blocks, which share no byte with a bar.
VNRect wholeBlocksOf(const VNRect& picture) {
  VNRect inner;
  inner.setCoords(evenAbove(picture.x1), evenAbove(picture.y1), evenBelow(picture.x2), evenBelow(picture.y2));
  return inner;
}

// The strip next to the middle of a bar. Where it would reach out of the picture, into pixels that are yet to be
// painted, it is moved and shrunk to fit.
VNRect stripFor(const VNRect& bar, int imageWidth, const VNRect& picture, float factor) {
  const auto extent = [=](int ofBar, int ofPicture) {
    return std::clamp(evenBelow(static_cast<int>(static_cast<float>(ofBar) / factor)), 2, ofPicture);
  };
  const auto centred = [](int start, int ofBar, int ofStrip) { return evenAbove(start + ((ofBar - ofStrip) >> 1)); };
  const auto beside = [](int start, int ofBar, int ofStrip) {
    return start == 0 ? evenAbove(ofBar) : evenBelow(start - 1 - ofStrip);
  };

  const int width = extent(bar.width(), picture.width());
  const int height = extent(bar.height(), picture.height());
  const bool horizontal = std::abs(bar.x1 - (imageWidth - bar.x2)) <= 2;
  const int x = horizontal ? centred(bar.x1, bar.width(), width) : beside(bar.x1, bar.width(), width);
  const int y = horizontal ? beside(bar.y1, bar.height(), height) : centred(bar.y1, bar.height(), height);
  return {std::clamp(x, picture.x1, picture.x2 - width), std::clamp(y, picture.y1, picture.y2 - height), width, height};
}

// Runs beside the other bars' tasks, so it only reads `image` and gives its views an engine of their own.
void applyEffect(const VNImage& image, const VNRect& picture, VNRect bar, float factor, Effect effect) {
  VNImage strip = image.crop(stripFor(bar, image.size.width, picture, factor));
  // Starting in the middle of a U, V pair would exchange the two all along the row.
  if (isPacked422Format(image.format) || image.format == FMT_NV12) bar.x1 = evenAbove(bar.x1);
  VNImage target = image.crop(bar);
  strip.engine = makeEffectsEngine();

  VNImage work(strip.size, strip.fieldOrder, FMT_BGRA32_BOTTOMUP);
  strip.convertToFormat(&work);
  effect(work);
  VNImage back(work.size, work.fieldOrder, image.format);
  work.convertToFormat(&back);
  back.scaledTo(&target, ASPECT_IGNORE, SCALE_AUTO, FILL_BLACK, ALIGN_CENTER);
}

void scaleSideBarsWithEffect(VNImage& image, const VNRect& picture, const std::vector<VNRect>& bars, float factor,
                             Effect effect) {
  runInParallel(bars.size(), [&](int index) { applyEffect(image, picture, bars[index], factor, effect); });
}

}  // namespace

void VNImage::fillColor(unsigned char r, unsigned char g, unsigned char b) {
  // ITU-R BT.601, studio range, in 15-bit fixed point.
  const auto weighted = [=](int ofRed, int ofGreen, int ofBlue, int offset) {
    return static_cast<unsigned char>((ofRed * r + ofGreen * g + ofBlue * b + offset) >> 15);
  };
  fill({b, g, r, 255, weighted(8453, 16594, 3223, 0x80000), weighted(-4878, -9578, 14456, 0x404000),
        weighted(14456, -12105, -2351, 0x404000), 255});
}

void VNImage::fillRect(const VNColor& color, const VNRect& rect) {
  createEngine();
  engine->getCopyMemory();
  if (const std::optional<Swatch> swatch = directSwatch(color, format)) {
    paint(crop(rect), *swatch);
  } else {
    fillCommon(color, rect);
  }
}

void VNImage::fillCommon(const VNColor& color, const VNRect& rect) {
  const VNImage area = crop(rect);
  if (area.sizeImage() > 0) paint(area, convertedSwatch(color, format));
}

void VNImage::fillAround(const VNRect& picture, VNFillMode mode) {
  if (VNImagePlanes(*this).empty()) return;
  const std::vector<VNRect> bars = VNRect(size).subtract(picture);
  const VNRect source = wholeBlocksOf(VNRect(size).intersect(picture));
  for (const SideBarStyle& style : kSideBarStyles) {
    // Without a picture to stretch, the bars are black.
    if (style.mode == mode && source.IsValid()) {
      return scaleSideBarsWithEffect(*this, source, bars, style.factor, style.effect);
    }
  }
  for (const VNRect& bar : bars) fillRect(mode == FILL_TRANSPARENT ? kTransparentBlack : kOpaqueBlack, bar);
}

}  // namespace VNSDK
