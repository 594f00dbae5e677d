// What the two Intel elements have alike: their pads, their property ids and an encoder core.
#pragma once

#include <gst/gst.h>

#include <memory>

#include "gst_support/element_shell.h"
#include "vn_codecs/vn_intel_codecs/VNVideoEncoderMFX.h"

template <class T>
using _gst_vn_intel_codec = vn_gst::ElementShell<T>;
using _gst_vn_intel_codec_class = GstElementClass;

class vn_intel_element {
 public:
  enum property_id : guint { PROP_PARAMS = 1, PROP_STATISTICS };

  static inline GstStaticPadTemplate sink_template_pad =
      GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS,
                              GST_STATIC_CAPS("video/x-raw, framerate = (fraction) [0/1, MAX], "
                                              "width = (int) [ 1, MAX ], height = (int) [ 1, MAX ], "
                                              "format = (string){ UYVY, YUY2 }"));
  static inline GstStaticPadTemplate src_template_pad =
      GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS,
                              GST_STATIC_CAPS("video/x-h264, framerate = (fraction) [0/1, MAX], "
                                              "width = (int) [ 1, MAX ], height = (int) [ 1, MAX ], "
                                              "stream-format = (string) byte-stream, alignment = (string) au"));

 protected:
  // Without an instance there are no pads and no core.
  template <class T>
  vn_intel_element(_gst_vn_intel_codec<T>* instance, GstElementClass* parent) : parent_class(parent) {
    if (!instance) return;
    element = &instance->parent;
    sink_pad = instance->add_sink_pad(element, &sink_template_pad);
    src_pad = vn_gst::add_src_pad(element, &src_template_pad);
    encoder = std::make_unique<VNVideoEncoderMFX>();
  }

  GstElement* element = nullptr;  // It owns this object.
  vn_gst::PadPtr sink_pad;
  vn_gst::PadPtr src_pad;
  GstElementClass* parent_class;
  std::unique_ptr<VNVideoEncoderMFX> encoder;
};
