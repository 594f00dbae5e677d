/*
 * Describes a picture as caps fields, and builds on that for the caps of an H.264 stream. A
 * GstVideoInfo goes in, and set_video_fields writes its values in place, so the caps must be
 * writable. Optional values that are unknown are left out instead of being written as a guess. The
 * one choice left to the caller is whether an interlaced picture names its interlace mode.
 */
#include "gst_support/video_caps.h"

namespace vn_gst {

void set_video_fields(GstCaps* caps, const GstVideoInfo& info, InterlaceMode interlace_mode) {
  const auto set_text = [caps](const char* field, const char* text) {
    if (text) gst_caps_set_simple(caps, field, G_TYPE_STRING, text, nullptr);
  };
  const auto set_fraction = [caps](const char* field, int numerator, int denominator) {
    gst_caps_set_simple(caps, field, GST_TYPE_FRACTION, numerator, denominator, nullptr);
  };

  gst_caps_set_simple(caps, "width", G_TYPE_INT, info.width, "height", G_TYPE_INT, info.height, nullptr);
  set_fraction("pixel-aspect-ratio", info.par_n, info.par_d);
  // A framerate of 0/1 is how GStreamer marks a variable rate, so the known figure moves to
  // max-framerate: a flagged 30000/1001 gives framerate 0/1 and max-framerate 30000/1001.
  if (GST_VIDEO_INFO_FLAG_IS_SET(&info, GST_VIDEO_FLAG_VARIABLE_FPS) && info.fps_n != 0) {
    set_fraction("framerate", 0, 1);
    set_fraction("max-framerate", info.fps_n, info.fps_d);
  } else {
    set_fraction("framerate", info.fps_n, info.fps_d);
  }

  const GstVideoFieldOrder field_order = GST_VIDEO_INFO_FIELD_ORDER(&info);
  if (info.interlace_mode == GST_VIDEO_INTERLACE_MODE_INTERLEAVED && field_order != GST_VIDEO_FIELD_ORDER_UNKNOWN) {
    set_text("field-order", gst_video_field_order_to_string(field_order));
  }
  if (interlace_mode == InterlaceMode::kAlways || !GST_VIDEO_INFO_IS_INTERLACED(&info)) {
    set_text("interlace-mode", gst_video_interlace_mode_to_string(info.interlace_mode));
  }

  // The temporary TextPtr lives until the end of the full expression, long enough for the caps to
  // copy the text. Unknown colorimetry gives null, which set_text skips.
  set_text("colorimetry", TextPtr{gst_video_colorimetry_to_string(&info.colorimetry)}.get());
  if (info.chroma_site != GST_VIDEO_CHROMA_SITE_UNKNOWN) {
    set_text("chroma-site", TextPtr{gst_video_chroma_site_to_string(info.chroma_site)}.get());
  }

  const GstVideoMultiviewMode multiview_mode = GST_VIDEO_INFO_MULTIVIEW_MODE(&info);
  if (multiview_mode != GST_VIDEO_MULTIVIEW_MODE_NONE) {
    set_text("multiview-mode", gst_video_multiview_mode_to_caps_string(multiview_mode));
    gst_caps_set_simple(caps, "multiview-flags", GST_TYPE_VIDEO_MULTIVIEW_FLAGSET,
                        GST_VIDEO_INFO_MULTIVIEW_FLAGS(&info), GST_FLAG_SET_MASK_EXACT, nullptr);
  }
}

CapsPtr create_h264_caps(const GstVideoInfo& info, guint nominal_bitrate, guint maximum_bitrate) {
  CapsPtr caps{gst_caps_new_simple("video/x-h264",                                   //
                                   "stream-format", G_TYPE_STRING, "byte-stream",    //
                                   "alignment", G_TYPE_STRING, "au",                 //
                                   "nominal-bitrate", G_TYPE_UINT, nominal_bitrate,  //
                                   "maximum-bitrate", G_TYPE_UINT, maximum_bitrate, nullptr)};
  // For interlaced input the caps therefore carry no interlace-mode, while progressive input is
  // named as such.
  set_video_fields(caps.get(), info, InterlaceMode::kOnlyProgressive);
  return caps;
}

}  // namespace vn_gst
