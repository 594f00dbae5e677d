/*
 * Fills the engine's slots on first use. Each getter returns a reference to the slot itself, and
 * an empty slot among the first three makes createEngine() replace those three together.
 */
#include "vnsdk/VNImageEngine.h"

namespace VNSDK {

void VNImage_i::createEngine() {
  if (colorConversion && resizeImage && copyMemory) return;
  colorConversion = std::make_shared<IColorConversion>(profile_);
  resizeImage = std::make_shared<IResizeImage>(profile_);
  copyMemory = std::make_shared<ICopyMemory>();
}

// Empties all four slots but keeps the profile, so contexts built later use the same one.
void VNImage_i::Release() { *this = VNImage_i(profile_); }

std::shared_ptr<IColorConversion>& VNImage_i::getColorConversion() {
  if (!colorConversion) createEngine();
  return colorConversion;
}

std::shared_ptr<IResizeImage>& VNImage_i::getResizeImage() {
  if (!resizeImage) createEngine();
  return resizeImage;
}

std::shared_ptr<ICopyMemory>& VNImage_i::getCopyMemory() {
  if (!copyMemory) createEngine();
  return copyMemory;
}

std::shared_ptr<IDeinterlacer>& VNImage_i::getDeinterlacer() {
  if (!deinterlacer) createDeinterlacer();
  return deinterlacer;
}

}  // namespace VNSDK
