/*
 * Blurs or darkens 4-byte pixels in place. A blur filters the rows and then the columns with
 * blurLine(), which updates running sums instead of adding up the whole window for each pixel.
 * blurShare() cuts a pass into jobs that have no line in common. blur() runs them in parallel with
 * one scratch stack each, while stackblurTask() does a single job for a caller that schedules them
 * itself.
 */
#include "vnsdk/VNImageEffects.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "vnsdk/VNImage.h"
#include "vnsdk/VNImagePlanes.h"
#include "vnsdk/VNParallel.h"

namespace VNSDK {
namespace {

constexpr int kPixelBytes = 4;
constexpr int kMinBlurRadius = 2;
constexpr int kMaxJobs = 4;
constexpr int kRowStep = 1;
constexpr int kColumnStep = 2;

// The four bytes of a pixel, or sums of them, side by side.
using Channels = uint32_t __attribute__((vector_size(16)));

static_assert(
    [] {
      // At radius 254 this is 255 * 65025 * 259 = 4294576125, just below 2^32.
      for (uint64_t r = 0; r <= kMaxBlurRadius; ++r) {
        if (255 * (r + 1) * (r + 1) * stackblur_mul[r] > UINT32_MAX) return false;
      }
      return true;
    }(),
    "a channel holds the largest weighted sum times its multiplier");

Channels loadPixel(const unsigned char* pixel) {
  const __m128i zero = _mm_setzero_si128();
  return Channels(_mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_loadu_si32(pixel), zero), zero));
}

void storePixel(unsigned char* pixel, Channels channels) {
  const __m128i words = _mm_packs_epi32(__m128i(channels), __m128i(channels));
  _mm_storeu_si32(pixel, _mm_packus_epi16(words, words));
}

// Filters `length` pixels, `pitch` bytes apart, with the weights 1, 2, .., radius + 1, .., 2, 1. Moving that triangle
// on takes its trailing half off the sum once and adds its leading half once. `stack` is a ring of the pixels under it.
void blurLine(unsigned char* line, int length, ptrdiff_t pitch, int radius, unsigned char* stack) {
  const int window = 2 * radius + 1;
  const auto pixel = [=](int x) { return line + std::min(x, length - 1) * pitch; };
  const auto slot = [=](int index) { return stack + index * kPixelBytes; };
  const auto next = [=](int index) { return index + 1 == window ? 0 : index + 1; };

  const uint32_t half = radius + 1;
  Channels trailing = loadPixel(line) * half;  // The centre included.
  Channels leading{};
  // Everything before the line counts as its first pixel. For radius 2 that pixel starts with
  // weight 3 + 2 + 1 = 6, and the loop adds pixel 1 twice and pixel 2 once, 9 in all.
  Channels sum = loadPixel(line) * (half * (half + 1) / 2);
  std::memcpy(slot(radius), line, kPixelBytes);
  for (int x = 1; x <= radius; ++x) {
    std::memcpy(slot(radius - x), line, kPixelBytes);
    std::memcpy(slot(radius + x), pixel(x), kPixelBytes);
    leading += loadPixel(pixel(x));
    sum += leading;
  }

  const uint32_t multiplier = stackblur_mul[radius];
  const int shift = stackblur_shr[radius];
  for (int x = 0, oldest = 0, centre = radius; x < length; ++x, oldest = next(oldest)) {
    // For radius 2 a flat 100 sums to 900, and 900 * 456 >> 12 gives 100 back.
    const Channels filtered = sum * multiplier >> shift;
    const unsigned char* entering = pixel(x + radius + 1);
    leading += loadPixel(entering);
    // The difference can wrap below zero, but the sum still comes out right modulo 2^32.
    sum += leading - trailing;
    // The pixel that leaves is read from the ring, because its place in the line may already hold
    // filtered output.
    trailing -= loadPixel(slot(oldest));
    std::memcpy(slot(oldest), entering, kPixelBytes);
    storePixel(line + x * pitch, filtered);

    // The new centre moves from the leading sum to the trailing one, which counts the centre.
    centre = next(centre);
    const Channels crossing = loadPixel(slot(centre));
    trailing += crossing;
    leading -= crossing;
  }
}

void blurShare(const VNPlane& plane, int radius, int jobs, int job, int step, unsigned char* stack) {
  const int width = plane.rowBytes / kPixelBytes;
  // Multiplying before dividing spreads the remainder: 10 lines for 4 jobs split at 0, 2, 5, 7 and
  // 10.
  const auto boundary = [=](int lines, int index) { return static_cast<int>(int64_t{lines} * index / jobs); };
  if (step == kRowStep) {
    for (int y = boundary(plane.rows, job); y < boundary(plane.rows, job + 1); ++y) {
      blurLine(plane.row(y), width, kPixelBytes, radius, stack);
    }
  } else if (step == kColumnStep) {
    for (int x = boundary(width, job); x < boundary(width, job + 1); ++x) {
      blurLine(plane.data + x * kPixelBytes, plane.rows, plane.stride, radius, stack);
    }
  }
}

}  // namespace

void blur(VNImage& image, int radius, int jobs) {
  const VNImagePlanes planes(image);
  if (planes.empty() || !isRGBAFormat(image.format) || radius < kMinBlurRadius || radius > int{kMaxBlurRadius}) return;
  jobs = std::clamp(jobs, 1, kMaxJobs);

  // Each stack is written for every pixel, so no two may share a cache line.
  constexpr int kCacheLine = 64;
  const int stackPitch = (2 * radius + 1) * kPixelBytes + kCacheLine;
  std::vector<unsigned char> stacks(jobs * stackPitch);
  // Columns read what the row pass wrote and reuse its stacks, so the first pass must be over
  // before the second starts.
  for (const int step : {kRowStep, kColumnStep}) {
    runInParallel(jobs, [&](int job) { blurShare(planes[0], radius, jobs, job, step, &stacks[job * stackPitch]); });
  }
}

void stackblurTask(unsigned char* pixels, unsigned width, unsigned height, unsigned radius, int jobs, int job, int step,
                   unsigned char* stack) {
  // blurShare() divides by the job count, so it must not be 0. Unlike blur(), this also takes
  // radius 0 and 1.
  jobs = std::max(jobs, 1);
  if (frameBytes(width, height, FMT_RGBA32) <= 0 || radius > kMaxBlurRadius || job < 0 || job >= jobs) return;
  const int rowBytes = width * kPixelBytes;
  blurShare({pixels, rowBytes, rowBytes, static_cast<int>(height)}, radius, jobs, job, step, stack);
}

void shade(VNImage& image) {
  if (image.format != FMT_BGRA32_BOTTOMUP) return;
  forEachRow(VNImagePlanes(image), [](unsigned char* row, int bytes) {
    for (int x = 0; x < bytes; x += kPixelBytes) {
      // A colour byte of 201 becomes 100; the fourth byte, alpha, stays.
      for (int colour = 0; colour < 3; ++colour) row[x + colour] >>= 1;
    }
  });
}

}  // namespace VNSDK
