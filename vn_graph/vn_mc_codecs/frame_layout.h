// Where the planes of a picture lie in a buffer, for each pixel format that the decoder library has a fourcc for.
#pragma once

#include <array>
#include <cstdint>
#include <span>

struct frame_layout {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t fourcc = 0;
  uint32_t planes = 0;  // 0 when there is no layout; all else is 0 then too.
  std::array<uint32_t, 4> stride{};
  std::array<int32_t, 4> plane_offset{};
  uint32_t frame_size = 0;
  std::array<uint32_t, 4> plane_height{};
  std::array<uint32_t, 4> plane_width{};  // In samples.

  bool operator==(const frame_layout&) const = default;
};

enum class ColourModel : uint32_t { kYuv = 1, kRgb = 2, kXyz = 3 };
enum class ChromaClass : uint32_t { kGrey, k420, k422, k444, k211, k410, k411, kYvu9 };

struct PlaneFamily;

struct ColorSpaceBaseInfo {
  uint32_t fourcc;  // With the first character in the low byte.
  ColourModel colour_model;
  uint32_t bits_per_component;
  ChromaClass chroma_class;
  uint32_t bits_per_pixel;
  uint32_t pixel_group;  // A width must be a multiple of it.
  char name[12];
  char second_name[12];
  const PlaneFamily* family;
};

extern const std::span<const ColorSpaceBaseInfo> g_ColorSpaceBaseInfoMap;

// No layout for an unknown fourcc, a size that the format cannot have, or a picture too large for the fields.
frame_layout compute_frame_layout(uint32_t fourcc, uint32_t width, uint32_t height);
