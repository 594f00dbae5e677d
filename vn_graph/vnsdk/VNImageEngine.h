// The libswscale contexts that images share, so that a stream of frames builds each of them once.
#pragma once

#include <memory>

#include "vnsdk/VNSwsScaler.h"

namespace VNSDK {

class IColorConversion : public VNSwsScaler {
  using VNSwsScaler::VNSwsScaler;
};

class IResizeImage : public VNSwsScaler {
  using VNSwsScaler::VNSwsScaler;
};

class ICopyMemory {};
class IDeinterlacer;

// For one thread at a time.
class VNImage_i {
 public:
  VNImage_i() = default;
  explicit VNImage_i(VNScalerProfile profile) : profile_(profile) {}

  // Replaces the first three slots unless all of them are filled.
  void createEngine();
  // There is no deinterlacer: its slot stays empty.
  void createDeinterlacer() {}
  void Release();

  std::shared_ptr<IColorConversion>& getColorConversion();
  std::shared_ptr<IResizeImage>& getResizeImage();
  std::shared_ptr<ICopyMemory>& getCopyMemory();
  std::shared_ptr<IDeinterlacer>& getDeinterlacer();

  std::shared_ptr<IColorConversion> colorConversion;
  std::shared_ptr<IResizeImage> resizeImage;
  std::shared_ptr<ICopyMemory> copyMemory;
  std::shared_ptr<IDeinterlacer> deinterlacer;

 private:
  VNScalerProfile profile_ = VNScalerProfile::Video;
};

}  // namespace VNSDK
