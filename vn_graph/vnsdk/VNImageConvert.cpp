/*
 * Converts a picture into another image's format through one engine that both sides share.
 * convertToFormat() chooses the route: packed images of opposite field order go through
 * transferShifted(), which calls convertTo() on line views, and the rest go to convertTo()
 * directly, whole or field by field.
 */
#include <algorithm>

#include "vnsdk/VNImage.h"
#include "vnsdk/VNImagePlanes.h"

namespace VNSDK {

void VNImage::createEngine() {
  if (!engine) engine = std::make_shared<VNImage_i>();
}

// This image's engine replaces one that the destination already has; only if this image has none
// does it take the destination's.
VNImage_i& VNImage::shareEngine(VNImage& destination) const {
  if (!engine) {
    destination.createEngine();
    engine = destination.engine;
  }
  destination.engine = engine;
  return *engine;
}

void VNImage::transferShifted(VNImage& destination, Transfer transfer) const {
  shareEngine(destination);
  VNImage top = destination.lines(0, 1);
  VNImage rest = destination.lines(1, destination.size.height - 1);
  (lines(0, 1).*transfer)(&top);
  (lines(0, std::max(size.height - 1, 1)).*transfer)(&rest);
}

void VNImage::convertTo(VNImage* destination) const {
  if (!destination) return;
  IColorConversion& converter = *shareEngine(*destination).getColorConversion();
  const VNImagePlanes from = VNImagePlanes(*this).topDown();
  const VNImagePlanes to = VNImagePlanes(*destination).topDown().corner(size.width, size.height);

  // With fewer than four lines there is no 4:2:0 chroma for each field.
  const bool interlaced =
      size.height >= 4 && !isProgressiveImage(fieldOrder) && !isProgressiveImage(destination->fieldOrder);
  if (interlaced && (isPlanarFormat(format) || isPlanarFormat(destination->format))) {
    for (const int first : {0, 1}) converter.run(from.alternateRows(first), to.alternateRows(first));
  } else {
    converter.run(from, to);
  }
}

void VNImage::convertToFormat(VNImage* destination) const {
  if (!destination) return;
  const bool packed = !isPlanarFormat(format) && !isPlanarFormat(destination->format);
  if (!packed || !isChangeOrder(*destination)) return convertTo(destination);
  // A destination with fewer lines is left untouched.
  if (destination->size.height >= size.height) transferShifted(*destination, &VNImage::convertTo);
}

}  // namespace VNSDK
