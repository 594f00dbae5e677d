/*
 * Scales an image into another of the same format, as one picture or field by field. scaledTo()
 * chooses between filling the destination and fitting the picture inside it, and both ways go
 * through the mode switch in scaledIgnoreAspectRatio(). The frame and field paths split the work
 * into views of lines or fields, which scaledPlanarByFrame() copies if the sizes agree and
 * otherwise gives to the engine's resizer.
 */
#include <algorithm>

#include "vnsdk/VNImage.h"
#include "vnsdk/VNImagePlanes.h"

namespace VNSDK {
namespace {

bool sameDimensions(const VNSize& a, const VNSize& b) { return a.width == b.width && a.height == b.height; }

// Taking the destination by value lets callers pass a temporary view, whose address
// scaledPlanarByFrame() needs. The pixels written are those the view points at.
void scaleView(const VNImage& source, VNImage destination) { source.scaledPlanarByFrame(&destination); }

}  // namespace

// Must come before canScaleTo(destination->size) in the callers, as it is what rejects a null
// destination.
bool VNImage::acceptForScaling(VNImage* destination) const {
  if (!destination || destination->format != format) return false;
  shareEngine(*destination);
  return true;
}

// Asked before a destination is written in several steps, of which the mere copies would otherwise succeed.
bool VNImage::canScaleTo(const VNSize& target) const {
  // Equal sizes are merely copied, so the resizer need not know the format.
  return sameDimensions(size, target) || engine->getResizeImage()->supports(format);
}

void VNImage::scaledPlanarByFrame(VNImage* destination) const {
  if (!acceptForScaling(destination)) return;
  if (sameDimensions(size, destination->size)) return copyTo(*destination);
  engine->getResizeImage()->run(VNImagePlanes(*this), VNImagePlanes(*destination));
}

void VNImage::scaledByFrame(VNImage* destination) const {
  if (!acceptForScaling(destination) || !canScaleTo(destination->size)) return;
  if (!isChangeOrder(*destination)) return scaledPlanarByFrame(destination);

  // An odd number of shifted lines stops short of the last row of 4:2:0 chroma.
  if (layoutOf(format).planes[1].yDivisor > 1) {
    scaleView(lines(size.height - 2, 2), destination->lines(destination->size.height - 2, 2));
  }
  transferShifted(*destination, &VNImage::scaledPlanarByFrame);
}

void VNImage::scaledByField(VNImage* destination) const {
  if (!acceptForScaling(destination) || !canScaleTo(destination->size)) return;
  if (isPlanarFormat(format)) return scaledPlanarByFrame(destination);

  if (!isChangeOrder(*destination)) {
    scaleView(getUpperField(), destination->getUpperField());
    scaleView(getLowerField(), destination->getLowerField());
    return;
  }
  const VNImage lower = getLowerField();
  const VNImage upperTarget = destination->getUpperField();
  scaleView(lines(0, 1), destination->lines(0, 1));
  scaleView(getUpperField(), destination->getLowerField());
  // The last lower line has no place after the shift and is left out, but a field of one line
  // keeps it.
  scaleView(lower.lines(0, std::max(lower.size.height - 1, 1)), upperTarget.lines(1, upperTarget.size.height - 1));
}

void VNImage::scaled_upper_field_to_frame(VNImage* destination) const {
  if (acceptForScaling(destination)) scaleView(isPlanarFormat(format) ? *this : getUpperField(), *destination);
}

void VNImage::scaled_lower_field_to_frame(VNImage* destination) const {
  if (acceptForScaling(destination)) scaleView(isPlanarFormat(format) ? *this : getLowerField(), *destination);
}

VNRect VNImage::scaled_field_to_field(VNImage* destination, VNFieldByTime which) const {
  if (!acceptForScaling(destination)) return {};
  if (isPlanarFormat(format)) {
    scaledPlanarByFrame(destination);
  } else {
    // Fields are matched by time, not position, so the two images may differ in field order.
    scaleView(getFieldByTime(which), destination->getFieldByTime(which));
  }
  return VNRect(size);
}

VNRect VNImage::scaledIgnoreAspectRatio(VNImage* destination, VNScaledMode mode) const {
  if (!acceptForScaling(destination)) return {};
  switch (mode) {
    case SCALE_AUTO:
      // The call repeats once at most, since neither mode chosen here is SCALE_AUTO.
      return scaledIgnoreAspectRatio(destination, isProgressiveImage(fieldOrder) ? SCALE_BY_FRAME : SCALE_BY_FIELD);
    case SCALE_BY_FRAME:
      scaledByFrame(destination);
      break;
    case SCALE_BY_FIELD:
      scaledByField(destination);
      break;
    case SCALE_UPPER_FIELD_TO_FRAME:
      scaled_upper_field_to_frame(destination);
      break;
    case SCALE_LOWER_FIELD_TO_FRAME:
      scaled_lower_field_to_frame(destination);
      break;
    case SCALE_FIRST_FIELD_TO_FIELD:
      scaled_field_to_field(destination, FIELD_FIRST);
      break;
    case SCALE_SECOND_FIELD_TO_FIELD:
      scaled_field_to_field(destination, FIELD_SECOND);
      break;
  }
  return VNRect(destination->size);
}

VNRect VNImage::scaledKeepAspectRatio(VNImage* destination, VNScaledMode mode, VNFillMode fillMode,
                                      VNAlignMode align) const {
  if (!acceptForScaling(destination)) return {};

  // Even edges keep chroma sited and fields in their order.
  VNSize fitted = size.scaled(destination->size, ASPECT_KEEP);
  fitted.widthAlignment(2);
  fitted.heightAlignment(2);
  const VNRect placed = VNRect(fitted).alignTo(VNRect(destination->size), align);
  // Clearing the lowest bit rounds an offset down to even, so 85 becomes 84. The size stays as
  // fitted.
  const VNRect picture(placed.x1 & ~1, placed.y1 & ~1, fitted.width, fitted.height);

  // Picture and borders are written together or not at all, while the rectangle is returned in
  // both cases.
  if (canScaleTo(fitted)) {
    VNImage view = destination->crop(picture);
    scaledIgnoreAspectRatio(&view, mode);
    destination->fillAround(picture, fillMode);
  }
  return picture;
}

VNRect VNImage::scaledTo(VNImage* destination, VNAspectRatioMode aspect, VNScaledMode mode, VNFillMode fillMode,
                         VNAlignMode align) const {
  if (aspect == ASPECT_IGNORE) return scaledIgnoreAspectRatio(destination, mode);
  if (aspect == ASPECT_KEEP) return scaledKeepAspectRatio(destination, mode, fillMode, align);
  // Any other aspect mode leaves the destination untouched and returns a default rectangle.
  return {};
}

}  // namespace VNSDK
