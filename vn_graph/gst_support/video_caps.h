// The caps fields that describe a picture, whatever its coding or pixel format.
#pragma once

#include <gst/video/video.h>

#include "gst_support/owned.h"

namespace vn_gst {

enum class InterlaceMode { kAlways, kOnlyProgressive };

// Sets size, pixel aspect, frame rate, interlacing, colorimetry, chroma site and multiview fields on writable caps.
// `interlace_mode` says when the field "interlace-mode" is written.
void set_video_fields(GstCaps* caps, const GstVideoInfo& info, InterlaceMode interlace_mode);

// The output caps of an H.264 encoder; the rates are in bit/s.
CapsPtr create_h264_caps(const GstVideoInfo& info, guint nominal_bitrate, guint maximum_bitrate);

}  // namespace vn_gst
