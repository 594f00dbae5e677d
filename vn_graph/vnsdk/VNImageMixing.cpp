/*
 * Lays a graphic with a transparency value per pixel over packed 4:2:2 video, writing the result
 * into the video's own rows. VNImage::blend() clips the overlay to the picture, picks the kernel
 * for the video's byte order and hands it the whole area, or one interleaved row at a time if the
 * overlay is planar. Each kernel chooses at run time between two builds of mixLines(), which cuts
 * rows into blocks and pairs and leaves the arithmetic to mixBlock().
 */
#include "vnsdk/VNImageMixing.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "vnsdk/VNImage.h"
#include "vnsdk/VNImagePlanes.h"

namespace VNSDK {
namespace {

constexpr int kOverlayDepth = 4;
constexpr int kVideoDepth = 2;
constexpr int kBlockPixels = 16;

// The weights add up to 255, so the sum is at most 255 * 255 = 65025 and fits 16 bits. The shift
// divides by 256, so an overlay byte of 200 with A = 0 gives 51000 >> 8 = 199.
[[gnu::always_inline]] inline uint16_t mix(uint16_t overlay, uint16_t video, uint16_t transparency) {
  return static_cast<uint16_t>(overlay * (255 - transparency) + video * transparency) >> 8;
}

[[gnu::always_inline]] inline uint16_t loadWord(const unsigned char* bytes) {
  uint16_t word;
  // Copying the bytes puts no demand on the alignment of the address.
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

template <int Pixels>
[[gnu::always_inline]] inline void exchangeChroma(unsigned char* yuy2) {
  for (int x = 0; x < Pixels; x += 2) {
    uint32_t pair;
    std::memcpy(&pair, yuy2 + x * kVideoDepth, sizeof pair);
    // Bytes 0 and 2, the luma, stay while bytes 1 and 3 change places: 0x44332211 becomes
    // 0x22334411. A second call undoes the first.
    pair = (pair & 0x00ff00ff) | (pair & 0x0000ff00) << 16 | (pair & 0xff000000) >> 16;
    std::memcpy(yuy2 + x * kVideoDepth, &pair, sizeof pair);
  }
}

// A video pixel is one little-endian word of luma and chroma, an overlay pixel the two words Y, U and V, A. With its
// fixed count and no branch, the loop compiles to a few operations on vectors of such words.
template <VNEnumFormats Format, int Pixels>
[[gnu::always_inline]] inline void mixBlock(unsigned char* __restrict destination,
                                            const unsigned char* __restrict overlay) {
  // In UYVY luma is the high byte of each word, so the shifts are 8 for luma and 0 for chroma. In
  // YUY2 they are 0 and 8.
  constexpr int kLumaShift = macroPixelOf(Format).y * 8;
  constexpr int kChromaShift = 8 - kLumaShift;
  // Indexed by the pixel's place in the block, so a block must start on an even column and have at
  // most kBlockPixels pixels.
  static constexpr uint16_t kFirstOfPair[kBlockPixels] = {0xff, 0, 0xff, 0, 0xff, 0, 0xff, 0,
                                                          0xff, 0, 0xff, 0, 0xff, 0, 0xff, 0};

  // U is mixed under the first pixel's A wherever it is stored.
  if (Format == FMT_YVYU) exchangeChroma<Pixels>(destination);
  for (int x = 0; x < Pixels; ++x) {
    const uint16_t video = loadWord(destination + x * kVideoDepth);
    const uint16_t yu = loadWord(overlay + x * kOverlayDepth);
    const uint16_t va = loadWord(overlay + x * kOverlayDepth + 2);
    // Even pixels take U from the high byte of the first word, odd ones V from the low byte of the
    // second.
    const uint16_t chroma = (yu >> 8 & kFirstOfPair[x]) | (va & 0xff & ~kFirstOfPair[x]);
    // One A weights both bytes of a pixel. For a UYVY pixel with overlay Y 200, U 90, A 128 over
    // video Y 80, U 128, luma is (25400 + 10240) >> 8 = 139 and chroma (11430 + 16384) >> 8 = 108,
    // stored as 0x8b6c.
    const uint16_t mixed = mix(yu & 0xff, video >> kLumaShift & 0xff, va >> 8) << kLumaShift |
                           mix(chroma, video >> kChromaShift & 0xff, va >> 8) << kChromaShift;
    std::memcpy(destination + x * kVideoDepth, &mixed, sizeof mixed);
  }
  if (Format == FMT_YVYU) exchangeChroma<Pixels>(destination);
}

template <VNEnumFormats Format>
[[gnu::always_inline]] inline void mixLines(unsigned char* destination, const unsigned char* overlay,
                                            ptrdiff_t destinationStride, ptrdiff_t overlayStride, int width,
                                            int height) {
  for (int y = 0; y < height; ++y) {
    unsigned char* video = destination + y * destinationStride;
    const unsigned char* graphics = overlay + y * overlayStride;
    ptrdiff_t x = 0;
    // A width of 37 takes two blocks up to column 32 and two pairs up to column 36, and column 36
    // itself is not written.
    for (; x + kBlockPixels <= width; x += kBlockPixels) {
      mixBlock<Format, kBlockPixels>(video + x * kVideoDepth, graphics + x * kOverlayDepth);
    }
    for (; x + 2 <= width; x += 2) mixBlock<Format, 2>(video + x * kVideoDepth, graphics + x * kOverlayDepth);
  }
}

// The same source, compiled a second time with vectors twice as wide.
template <VNEnumFormats Format, class... Arguments>
[[gnu::target("avx2")]] void mixLinesAvx2(Arguments... arguments) {
  // The helpers must stay always_inline: only code inlined here is built for this function's
  // target.
  mixLines<Format>(arguments...);
}

template <VNEnumFormats Format>
void mixInto(unsigned char* destination, const unsigned char* overlay, int destinationStride, int overlayStride,
             int width, int height) {
  // Tested at run time because a processor without AVX2 cannot execute the other branch.
  if (__builtin_cpu_supports("avx2")) {
    mixLinesAvx2<Format>(destination, overlay, destinationStride, overlayStride, width, height);
  } else {
    mixLines<Format>(destination, overlay, destinationStride, overlayStride, width, height);
  }
}

}  // namespace

void MixingUYVYwithYUVA422(unsigned char* destination, const unsigned char* overlay, int destinationStride,
                           int overlayStride, int width, int height) {
  mixInto<FMT_UYVY>(destination, overlay, destinationStride, overlayStride, width, height);
}

void MixingYUYVwithYUVA422(unsigned char* destination, const unsigned char* overlay, int destinationStride,
                           int overlayStride, int width, int height) {
  mixInto<FMT_YUY2>(destination, overlay, destinationStride, overlayStride, width, height);
}

bool VNImage::blend(const VNPoint& position, const VNImage& overlay) {
  // False means that the formats do not fit. An overlay wholly outside the picture is no failure
  // and returns true below.
  if (!isPacked422Format(format) || !(isRGBAFormat(overlay.format) || overlay.format == FMT_PLANAR4)) return false;
  const auto kernel = format == FMT_UYVY   ? MixingUYVYwithYUVA422
                      : format == FMT_YUY2 ? MixingYUYVwithYUVA422
                                           : mixInto<FMT_YVYU>;

  const VNImagePlanes graphics(overlay);
  const VNRect area = VNRect(size).intersect(VNRect(position.x, position.y, graphics.width, graphics.height));
  const VNImagePlanes video(crop(area));
  if (graphics.empty() || video.empty()) return true;
  // The overlay may begin left of or above the picture. At position.x = -10 the area starts at
  // column 0, and the first overlay column used is 10.
  const int left = area.x1 - position.x;
  const int top = area.y1 - position.y;

  if (overlay.format != FMT_PLANAR4) {
    kernel(video[0].data, graphics[0].row(top) + left * kOverlayDepth, video[0].stride, graphics[0].stride, video.width,
           video.height);
    return true;
  }
  std::vector<unsigned char> interleaved(video.width * kOverlayDepth);
  for (int y = 0; y < video.height; ++y) {
    for (int component = 0; component < kOverlayDepth; ++component) {
      const unsigned char* samples = graphics[component].row(top + y) + left;
      for (int x = 0; x < video.width; ++x) interleaved[x * kOverlayDepth + component] = samples[x];
    }
    // Strides of 0 do no harm as the kernel is given a single row. The loop finds each video row
    // itself and reuses the one buffer.
    kernel(video[0].row(y), interleaved.data(), 0, 0, video.width, 1);
  }
  return true;
}

}  // namespace VNSDK
