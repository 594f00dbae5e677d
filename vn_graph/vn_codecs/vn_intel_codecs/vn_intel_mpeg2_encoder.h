// The element "vn_intel_mpeg2_encoder", a placeholder: it swallows its input and gives its core no parameter set.
#pragma once

#include "vn_codecs/vn_intel_codecs/vn_intel_element.h"

class vn_intel_mpeg2_encoder : public vn_intel_element {
 public:
  static constexpr const char* str_long_name = "Varnolt Intel MPEG-2 Video Encoder";
  static constexpr const char* str_description = str_long_name;

  vn_intel_mpeg2_encoder(_gst_vn_intel_codec<vn_intel_mpeg2_encoder>* instance, GstElementClass* parent);
  ~vn_intel_mpeg2_encoder() { stop(); }

  void set_property(guint, const GValue*, GParamSpec*) {}
  void get_property(guint, GValue*, GParamSpec*) const {}
  GstStateChangeReturn change_state(GstStateChange transition);

  GstFlowReturn chain(GstPad*, vn_gst::BufferPtr) { return GST_FLOW_OK; }
  bool sink_event(GstPad*, vn_gst::EventPtr) { return true; }
  bool sink_query(GstPad* pad, GstQuery* query);

 private:
  void set_def_encoder_param() {}
  bool start();
  void stop();
  void deliver_output() {}

  int32_t acceleration = MFX_IMPL_HARDWARE_ANY;
};
