#include "vnsdk/VNSwsScaler.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

extern "C" {
#include <libswscale/swscale.h>
}

#include "vnsdk/VNImagePlanes.h"

namespace VNSDK {
namespace {

struct Mapping {
  VNEnumFormats format;
  AVPixelFormat pixelFormat;
  bool forVideo;
};

constexpr Mapping kMappings[] = {
    {FMT_UYVY, AV_PIX_FMT_UYVY422, true},
    {FMT_YUY2, AV_PIX_FMT_YUYV422, true},
    {FMT_YVYU, AV_PIX_FMT_YVYU422, true},
    {FMT_I420, AV_PIX_FMT_YUV420P, true},
    {FMT_NV12, AV_PIX_FMT_NV12, true},
    {FMT_BGR24_BOTTOMUP, AV_PIX_FMT_BGR24, false},
    {FMT_BGRA32_BOTTOMUP, AV_PIX_FMT_BGRA, false},
    {FMT_PLANAR420, AV_PIX_FMT_YUV420P, false},
    {FMT_PLANAR4, AV_PIX_FMT_YUVA444P, false},
    {FMT_RGB24, AV_PIX_FMT_RGB24, false},
    {FMT_RGBA32, AV_PIX_FMT_RGBA, false},
};

constexpr int kVideoFlags = SWS_FAST_BILINEAR;
// On x86 SWS_FAST_BILINEAR resamples even a row that keeps its width, and so blurs it more and more towards the right.
// This has the same filters without that drift.
constexpr int kSameSizeVideoFlags = SWS_AREA;
constexpr int kEffectsFlags = SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP;

// libswscale finishes a YUV row in whole steps of this many samples, wherever the row ends.
constexpr int kVectorStep = 16;
// Room behind each row of a padded copy, and their alignment.
constexpr int kPadding = 64;
// Far beyond any picture, and keeps the extents of padded copies within an int.
constexpr int kMaxExtent = 1 << 24;
constexpr unsigned char kNeutralChroma = 128;

AVPixelFormat pixelFormatOf(VNEnumFormats format, VNScalerProfile profile) {
  for (const Mapping& mapping : kMappings) {
    if (mapping.format == format && (mapping.forVideo || profile == VNScalerProfile::Effects)) {
      return mapping.pixelFormat;
    }
  }
  return AV_PIX_FMT_NONE;
}

int flagsOf(VNScalerProfile profile, bool sameSize) {
  if (profile == VNScalerProfile::Effects) return kEffectsFlags;
  return sameSize ? kSameSizeVideoFlags : kVideoFlags;
}

constexpr int roundUp(int value, int multiple) { return (value + multiple - 1) / multiple * multiple; }

// The extent that libswscale assumes for a plane: it rounds chroma up.
VNPlane assumedExtent(const VNImagePlanes& picture, int index) {
  const VNPlaneLayout plane = layoutOf(picture.format).planes[index];
  const auto rowBytes = static_cast<int>(plane.rowBytes(roundUp(picture.width, plane.xDivisor)));
  return {.rowBytes = roundUp(rowBytes, plane.period), .rows = plane.rows(roundUp(picture.height, plane.yDivisor))};
}

bool isWholeSteps(const VNImagePlanes& picture) {
  for (int i = 0; i < picture.count; ++i) {
    const VNPlane assumed = assumedExtent(picture, i);
    if (picture[i].rows != assumed.rows || picture[i].rowBytes != assumed.rowBytes) return false;
    if (assumed.rowBytes % kVectorStep) return false;
  }
  return picture.width % kVectorStep == 0;
}

// Packed 4:2:2 is unpacked step by step. The horizontal scaler reads planes where they lie, and past their last sample.
bool isReadableInPlace(const VNImagePlanes& source) { return isPacked422Format(source.format) && isWholeSteps(source); }

bool isWritableInPlace(const VNImagePlanes& destination) {
  const auto aligned = [](const VNPlane& plane) {
    return reinterpret_cast<uintptr_t>(plane.data) % kVectorStep == 0 && plane.stride % kVectorStep == 0;
  };
  return vnformat_to_ffformat(destination.format) != AV_PIX_FMT_NONE && isWholeSteps(destination) &&
         std::all_of(destination.begin(), destination.end(), aligned);
}

// Planes in `storage` for a picture like this one, with all that libswscale assumes and room to overrun.
VNImagePlanes paddedLike(const VNImagePlanes& picture, VNAlignMemory<>& storage) {
  VNImagePlanes padded = picture;
  std::array<uint64_t, kMaxPlanes + 1> offsets{};
  for (int i = 0; i < padded.count; ++i) {
    VNPlane& plane = padded.planes[i] = assumedExtent(picture, i);
    plane.stride = roundUp(plane.rowBytes, kPadding) + kPadding;
    offsets[i + 1] = offsets[i] + static_cast<uint64_t>(plane.stride) * plane.rows;
  }
  storage.alloc(offsets[padded.count], kPadding);
  for (int i = 0; i < padded.count; ++i) padded.planes[i].data = storage.data() + offsets[i];
  return padded;
}

// The samples that an odd size lacks repeat their neighbours.
void copyAndComplete(const VNPlane& from, const VNPlane& to, int period) {
  copyRows(from, to);
  for (int y = 0; y < to.rows; ++y) {
    unsigned char* row = to.row(y);
    if (y >= from.rows && y > 0) {
      std::memcpy(row, to.row(y - 1), to.stride);
      continue;
    }
    for (int x = y < from.rows ? from.rowBytes : 0; x < to.rowBytes; ++x) {
      row[x] = x >= period ? row[x - period] : kNeutralChroma;
    }
    std::fill(row + to.rowBytes, row + to.stride, 0);
  }
}

VNImagePlanes paddedCopy(const VNImagePlanes& picture, VNAlignMemory<>& storage) {
  const VNImagePlanes padded = paddedLike(picture, storage);
  const VNFormatLayout layout = layoutOf(picture.format);
  for (int i = 0; i < picture.count; ++i) copyAndComplete(picture[i], padded[i], layout.planes[i].period);
  return padded;
}

struct SwsPlanes {
  explicit SwsPlanes(const VNImagePlanes& picture) {
    for (int i = 0; i < picture.count; ++i) {
      data[i] = picture[i].data;
      strides[i] = picture[i].stride;
    }
  }

  uint8_t* data[kMaxPlanes] = {};
  int strides[kMaxPlanes] = {};
};

}  // namespace

int vnformat_to_ffformat(VNEnumFormats format) { return pixelFormatOf(format, VNScalerProfile::Video); }

VNSwsScaler::~VNSwsScaler() { sws_freeContext(context); }

bool VNSwsScaler::supports(VNEnumFormats format) const { return pixelFormatOf(format, profile_) != AV_PIX_FMT_NONE; }

void VNSwsScaler::run(VNImagePlanes source, VNImagePlanes destination) {
  if (source.empty() || destination.empty() || !supports(source.format) || !supports(destination.format)) return;
  if (std::max({source.width, source.height, destination.width, destination.height}) > kMaxExtent) return;

  // Where libswscale has only to copy a plane, it copies whole strides, and so the pixels beside a crop or field.
  const bool sameSize = source.width == destination.width && source.height == destination.height;
  if (sameSize && source.format == destination.format) return copyRows(source, destination);
  const bool copiesLuma = sameSize && isPlanarFormat(source.format) && isPlanarFormat(destination.format);

  // Its converters leave out an unpaired last column or line, so the padded copies get a partner for them.
  if (sameSize) {
    const bool pairsLines = isPlanarFormat(source.format) || isPlanarFormat(destination.format);
    source.width = destination.width = roundUp(source.width, 2);
    source.height = destination.height = roundUp(source.height, pairsLines ? 2 : 1);
  }

  context = sws_getCachedContext(context, source.width, source.height, pixelFormatOf(source.format, profile_),
                                 destination.width, destination.height, pixelFormatOf(destination.format, profile_),
                                 flagsOf(profile_, sameSize), nullptr, nullptr, nullptr);
  if (!context) return;

  const bool inPlace = !copiesLuma && isWritableInPlace(destination);
  const VNImagePlanes output = inPlace ? destination : paddedLike(destination, paddedDestination_);
  const SwsPlanes from(isReadableInPlace(source) ? source : paddedCopy(source, paddedSource_));
  const SwsPlanes to(output);
  const int lines = sws_scale(context, from.data, from.strides, 0, source.height, to.data, to.strides);
  if (!inPlace && lines > 0) copyRows(output, destination);
}

}  // namespace VNSDK
