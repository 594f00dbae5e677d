/*
 * Generates deterministic packed 4:2:2 pictures from a format and a frame index, and measures how
 * far decoded ones differ from them. The generators keep no state between frames, so a test can
 * make any frame again for comparison. unpack splits the packed samples into planes, which psnr
 * then compares one by one.
 */
#include "support/test_pictures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <random>

namespace test {
namespace {

// Where the samples lie in the four bytes of two pixels. The second luma sample is two bytes behind the first.
struct Offsets {
  int y, u, v;
};
Offsets offsets_of(const VideoFormat& format) {
  return format.packing == Packing::kUyvy ? Offsets{1, 0, 2} : Offsets{0, 1, 3};
}

int wave(int phase) {
  static const auto table = [] {
    std::array<int, 1024> values;
    for (size_t i = 0; i < values.size(); ++i) values[i] = std::lround(48 * std::sin(std::numbers::pi * i / 512));
    return values;
  }();
  // The mask wraps any phase into the table, whose 1024 entries are one period: wave(256) is the
  // peak, 48.
  return table[phase & 1023];
}

}  // namespace

std::string VideoFormat::caps() const {
  // Indexed by Scan, so the order must match the enum.
  constexpr const char* kScans[] = {"progressive", "interleaved,field-order=top-field-first",
                                    "interleaved,field-order=bottom-field-first"};
  return vn_gst::TextPtr{
      g_strdup_printf("video/x-raw,format=%s,width=%d,height=%d,framerate=25/1,pixel-aspect-ratio=%d/%d,"
                      "interlace-mode=%s",
                      packing == Packing::kUyvy ? "UYVY" : "YUY2", width, height, par_n, par_d,
                      kScans[static_cast<int>(scan)])}
      .get();
}

Bytes moving_pattern(const VideoFormat& format, int index) {
  const Offsets at = offsets_of(format);
  Bytes pixels(format.frame_size());
  uint8_t* pair = pixels.data();
  for (int y = 0; y < format.height; ++y) {
    // The later field has the odd lines when the top field comes first, otherwise the even ones.
    const int second_field = format.scan != Scan::kProgressive && (y % 2 == 1) == (format.scan == Scan::kTopFieldFirst);
    // Counts fields. Each phase below repeats after 1024 steps, so frame 512 equals frame 0.
    const int time = 2 * index + second_field;
    const int row_luma = 126 + wave(4 * y + 7 * time);
    const int row_v = 128 + wave(y + 3 * time) - 24 * second_field;
    // Each step writes two pixels, so the width must be even. Luma stays within 30 to 222 and
    // chroma within 56 to 184, so nothing wraps in a byte.
    for (int x = 0; x < format.width; x += 2, pair += 4) {
      pair[at.y] = row_luma + wave(5 * x + 15 * time);
      pair[at.y + 2] = row_luma + wave(5 * (x + 1) + 15 * time);
      pair[at.u] = 112 + wave(2 * x + 6 * time) + 24 * second_field;
      pair[at.v] = row_v;
    }
  }
  return pixels;
}

Bytes noise(const VideoFormat& format, int index) {
  // The generator turns a seed of 0 into 1, so without the added one frames 0 and 1 would be
  // alike.
  std::minstd_rand random(index + 1);
  Bytes pixels(format.frame_size());
  for (uint8_t& sample : pixels) sample = 112 + (random() >> 12) % 32;
  return pixels;
}

Bytes scenes(const VideoFormat& format, int index) {
  const int scene = index / kSceneFrames;
  // The grain is seeded with the scene number and so stands still: frames 17 to 33 all show noise
  // 1, and frame 34 takes up the moving pattern again at its own index.
  return scene % 2 == 0 ? moving_pattern(format, index) : noise(format, scene);
}

vn_gst::BufferPtr frame_buffer(std::span<const uint8_t> pixels, int index) {
  vn_gst::BufferPtr buffer = make_buffer(pixels, index * kFrameDuration);
  GST_BUFFER_DURATION(buffer.get()) = kFrameDuration;
  return buffer;
}

Planes unpack(const VideoFormat& format, std::span<const uint8_t> pixels) {
  const Offsets at = offsets_of(format);
  // Rows must follow each other without padding, since the width is not consulted.
  const size_t pairs = pixels.size() / 4;
  Planes planes{Bytes(2 * pairs), Bytes(pairs), Bytes(pairs)};
  for (size_t i = 0; i < pairs; ++i) {
    planes.y[2 * i] = pixels[4 * i + at.y];
    planes.y[2 * i + 1] = pixels[4 * i + at.y + 2];
    planes.u[i] = pixels[4 * i + at.u];
    planes.v[i] = pixels[4 * i + at.v];
  }
  return planes;
}

double psnr(std::span<const uint8_t> a, std::span<const uint8_t> b) {
  if (a.size() != b.size() || a.empty()) return 0;
  uint64_t squares = 0;
  for (size_t i = 0; i < a.size(); ++i) squares += (a[i] - b[i]) * (a[i] - b[i]);
  // Equal samples would divide by zero. A difference of 1 in each sample gives about 48.1 dB.
  return squares == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 * a.size() / squares);
}

// Taking the minimum keeps a perfect plane from hiding a bad one, and a plane of the wrong size
// makes the result 0.
double psnr(const Planes& a, const Planes& b) { return std::min({psnr(a.y, b.y), psnr(a.u, b.u), psnr(a.v, b.v)}); }

}  // namespace test
