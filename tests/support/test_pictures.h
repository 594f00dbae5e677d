// Packed 4:2:2 pictures to feed an encoder with, and the measure of what comes back.
#pragma once

#include <span>
#include <string>

#include "support/pipeline.h"

namespace test {

enum class Packing { kUyvy, kYuy2 };
enum class Scan { kProgressive, kTopFieldFirst, kBottomFieldFirst };

// Always 25 frames a second.
inline constexpr GstClockTime kFrameDuration = 40 * GST_MSECOND;

struct VideoFormat {
  Packing packing = Packing::kUyvy;
  int width = 720;
  int height = 576;
  Scan scan = Scan::kProgressive;
  int par_n = 1;
  int par_d = 1;

  std::string caps() const;
  size_t frame_size() const { return size_t{2} * width * height; }
};

// An 8-bit 4:2:2 picture without padding.
struct Planes {
  Bytes y, u, v;
};

// Smooth waves that move, so that no two of the first 500 frames are alike. The fields of an interlaced frame are
// half a frame apart and differ in colour, which shows when an encoder mixes them.
Bytes moving_pattern(const VideoFormat& format, int index);
// Grain on grey, different in each frame: it takes all the bits that an encoder has, yet fits broadcast rates.
Bytes noise(const VideoFormat& format, int index);
// A new scene every `kSceneFrames` frames: the moving pattern, then a still grain of the scene's own, and so on.
inline constexpr int kSceneFrames = 17;
Bytes scenes(const VideoFormat& format, int index);
// A buffer with the PTS and duration of frame `index`.
vn_gst::BufferPtr frame_buffer(std::span<const uint8_t> pixels, int index);

Planes unpack(const VideoFormat& format, std::span<const uint8_t> pixels);

// In dB: infinite for equal samples, 0 when the sizes differ.
double psnr(std::span<const uint8_t> a, std::span<const uint8_t> b);
// That of the worst plane.
double psnr(const Planes& a, const Planes& b);

}  // namespace test
