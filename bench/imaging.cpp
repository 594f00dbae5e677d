// The imaging library at 1920 x 1080: what a conversion adds to libswscale, and the blend and blur loops.
#include <algorithm>
#include <memory>
#include <random>
#include <utility>
#include <vector>

extern "C" {
#include <libswscale/swscale.h>
}

#include "bench/support/measure.h"
#include "vnsdk/VNImage.h"
#include "vnsdk/VNImageEffects.h"

using namespace VNSDK;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

VNImage noise(VNFieldOrder order, VNEnumFormats format) {
  VNImage image(kWidth, kHeight, order, format);
  // The generator is default-seeded on each call, so images of equal size get equal bytes and runs
  // can be compared. One run of sizeBytes from the first plane fills the whole image, which relies
  // on the planes lying in one block.
  std::generate_n(image.memory.planes[0], image.memory.sizeBytes, std::mt19937());
  return image;
}

double conversion_overhead(VNFieldOrder order) {
  const VNImage source = noise(order, FMT_UYVY);
  VNImage destination = noise(order, FMT_NV12);

  std::vector<std::pair<VNImage, VNImage>> parts = {{source, destination}};
  // NV12 halves the chroma lines, so an interlaced picture is scaled field by field. Otherwise
  // chroma of two moments would be mixed.
  if (!isProgressiveImage(order)) {
    parts = {{source.getUpperField(), destination.getUpperField()},
             {source.getLowerField(), destination.getLowerField()}};
  }
  // Both fields of a 1080-line picture have 540 lines, so one context serves the two of them.
  const int lines = parts[0].first.size.height;
  const std::unique_ptr<SwsContext, void (*)(SwsContext*)> context(
      sws_getContext(kWidth, lines, AV_PIX_FMT_UYVY422, kWidth, lines, AV_PIX_FMT_NV12, SWS_AREA, nullptr, nullptr,
                     nullptr),
      sws_freeContext);

  const auto bare = [&] {
    for (const auto& [from, to] : parts) {
      sws_scale(context.get(), from.memory.planes, from.memory.strides, 0, lines, to.memory.planes, to.memory.strides);
    }
  };
  // The context of the bare pass is made outside the timing, so whatever convertToFormat does
  // besides scaling counts as overhead.
  return bench::time_ratio(
      301, [&] { source.convertToFormat(&destination); }, bare);
}

// Compiled without vectorisation, like all of this file.
[[gnu::noinline]] void blend_pair_by_pair(unsigned char* __restrict video, const unsigned char* __restrict overlay) {
  // The overlay is passed as s and the video as d, so alpha works as transparency: at 0 the
  // overlay shows, at 255 the video stays. The shift divides by 256, not 255, so 255 mixed with
  // 255 gives 254.
  const auto mix = [](int s, int d, int a) { return (s * (255 - a) + d * a) >> 8; };
  // Each step takes two pixels, which are 4 bytes of UYVY and 8 bytes of overlay.
  for (int pair = 0; pair < kWidth * kHeight / 2; ++pair, video += 4, overlay += 8) {
    // The overlay bytes are read as Y, U, V and alpha, whatever the format is called. U comes from
    // the first pixel of the pair and V from the second, without averaging.
    video[0] = mix(overlay[1], video[0], overlay[3]);
    video[1] = mix(overlay[0], video[1], overlay[3]);
    video[2] = mix(overlay[6], video[2], overlay[7]);
    video[3] = mix(overlay[4], video[3], overlay[7]);
  }
}

double blend_speedup() {
  const VNImage overlay = noise(FIELD_PROGRESSIVE, FMT_RGBA32);
  VNImage video = noise(FIELD_PROGRESSIVE, FMT_UYVY);
  // The plain loop is the numerator, so the result says how many times as fast blend is.
  return bench::time_ratio(
      201, [&] { blend_pair_by_pair(video.memory.planes[0], overlay.memory.planes[0]); },
      [&] { video.blend({}, overlay); });
}

double blur_growth() {
  VNImage image = noise(FIELD_PROGRESSIVE, FMT_BGRA32_BOTTOMUP);
  // A result near 1 means that the cost does not depend on the radius.
  return bench::time_ratio(
      31, [&] { blur(image, 254, 1); }, [&] { blur(image, 2, 1); });
}

}  // namespace

int main() {
  using bench::at_least, bench::at_most, bench::report;
  report("Imaging", "UYVY to NV12, progressive: time / bare sws_scale of the same flags",
         conversion_overhead(FIELD_PROGRESSIVE), at_most(1.05));
  report("Imaging", "UYVY to NV12, interlaced: time / bare sws_scale of the same flags",
         conversion_overhead(FIELD_UPPER_FIRST), at_most(1.05));
  report("Imaging", "Full-frame blend: speed / unvectorised loop", blend_speedup(), at_least(4));
  report("Imaging", "Blur: time at radius 254 / at radius 2", blur_growth(), at_most(1.5));
}
