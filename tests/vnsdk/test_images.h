// Images for the imaging tests, and access to their samples that shares no arithmetic with the library.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

#include "vnsdk/VNImage.h"

namespace VNSDK {

inline bool operator==(const VNRect& a, const VNRect& b) { return a.toString() == b.toString(); }
inline void PrintTo(const VNRect& rect, std::ostream* out) { *out << rect.toString(); }

}  // namespace VNSDK

namespace test {

using Bytes = std::vector<uint8_t>;

inline constexpr VNSDK::VNEnumFormats kVideoFormats[] = {VNSDK::FMT_UYVY, VNSDK::FMT_YUY2, VNSDK::FMT_YVYU,
                                                         VNSDK::FMT_I420, VNSDK::FMT_NV12};
inline constexpr VNSDK::VNEnumFormats kAllFormats[] = {VNSDK::FMT_UYVY,
                                                       VNSDK::FMT_YUY2,
                                                       VNSDK::FMT_YVYU,
                                                       VNSDK::FMT_I420,
                                                       VNSDK::FMT_NV12,
                                                       VNSDK::FMT_BGR24_BOTTOMUP,
                                                       VNSDK::FMT_BGRA32_BOTTOMUP,
                                                       VNSDK::FMT_PLANAR420,
                                                       VNSDK::FMT_PLANAR4,
                                                       VNSDK::FMT_RGB24,
                                                       VNSDK::FMT_RGBA32};

VNSDK::VNRect coords(int x1, int y1, int x2, int y2);

// Component 0 to 3 (Y, U, V, A or R, G, B, A) of the pixel in column x and line y from the top of the picture.
uint8_t& sample(const VNSDK::VNImage& image, int component, int x, int y);
int components_of(VNSDK::VNEnumFormats format);

// Sets each sample of an image of even size to value(component, x, y); shared chroma takes its first pixel's.
using Pattern = std::function<int(int component, int x, int y)>;
VNSDK::VNImage painted(VNSDK::VNImage image, const Pattern& value);
// The largest difference between a sample within `area` and the pattern.
int deviation(const VNSDK::VNImage& image, const VNSDK::VNRect& area, const Pattern& value);

// Gentle slopes, a different one for each component, which survive resampling.
inline int slopes(int component, int x, int y) {
  return 30 + 50 * component + x / (component + 1) + y * (component + 1) / 2;
}

// Each field has a colour of its own, and each line its own luma.
inline int field_colours(int component, int, int y) {
  return component == 0 ? 16 + y % 200 : (y % 2 ? 200 : 40) + 10 * component;
}

VNSDK::VNImage with_noise(VNSDK::VNImage image, unsigned seed = 1);
// The rows of all planes in memory order, without padding.
Bytes bytes_of(const VNSDK::VNImage& image);

// An image of noise whose planes each lie against an inaccessible page. That also stops code that no sanitizer sees.
class GuardedImage {
 public:
  struct Placement {
    int padding = 0;  // Between rows.
    bool negative_stride = false;
    bool guard_in_front = false;
  };

  GuardedImage(const VNSDK::VNSize& size, VNSDK::VNFieldOrder order, VNSDK::VNEnumFormats format, Placement placement);

  // Nothing that is accessible around and between the rows has been written to.
  bool surroundings_intact() const;

  VNSDK::VNImage image;

 private:
  struct Region {
    std::shared_ptr<uint8_t> mapping;
    uint8_t* begin;
    uint8_t* end;
  };
  std::vector<Region> regions_;
};

}  // namespace test
