// A cached libswscale context that stays inside the rows it is given.
#pragma once

#include "vnsdk/VNAlignMemory.h"
#include "vnsdk/VNImageFormat.h"

struct SwsContext;

namespace VNSDK {

struct VNImagePlanes;

// The AVPixelFormat of the formats that images convert and scale in, AV_PIX_FMT_NONE for all others.
int vnformat_to_ffformat(VNEnumFormats format);

enum class VNScalerProfile {
  Video,    // Fast, for the formats of vnformat_to_ffformat().
  Effects,  // Rounds exactly, for every format that has a layout. Fills and side bars use it on their temporaries.
};

class VNSwsScaler {
 public:
  explicit VNSwsScaler(VNScalerProfile profile = VNScalerProfile::Video) : profile_(profile) {}
  VNSwsScaler(const VNSwsScaler&) = delete;
  VNSwsScaler& operator=(const VNSwsScaler&) = delete;
  ~VNSwsScaler();

  bool supports(VNEnumFormats format) const;
  // Converts and scales, row 0 to row 0. Writes nothing if a side is empty, or is not supported or refused.
  void run(VNImagePlanes source, VNImagePlanes destination);

  SwsContext* context = nullptr;

 private:
  VNScalerProfile profile_;
  // For the sides that libswscale cannot be trusted with in place.
  VNAlignMemory<> paddedSource_;
  VNAlignMemory<> paddedDestination_;
};

}  // namespace VNSDK
