#include "vn_codecs/vn_intel_codecs/vn_intel_mpeg2_encoder.h"

#include "vnsdk/VNText.h"

vn_intel_mpeg2_encoder::vn_intel_mpeg2_encoder(_gst_vn_intel_codec<vn_intel_mpeg2_encoder>* instance,
                                               GstElementClass* parent)
    : vn_intel_element(instance, parent) {
  set_def_encoder_param();
}

GstStateChangeReturn vn_intel_mpeg2_encoder::change_state(GstStateChange transition) {
  if (transition == GST_STATE_CHANGE_READY_TO_PAUSED) {
    VNSDK::print_text("vn_intel_mpeg2_encoder: GST_STATE_CHANGE_READY_TO_PAUSED\n");
    if (!start()) return GST_STATE_CHANGE_FAILURE;
  }
  const GstStateChangeReturn result = parent_class->change_state(element, transition);
  if (transition == GST_STATE_CHANGE_PAUSED_TO_READY && result != GST_STATE_CHANGE_FAILURE) {
    VNSDK::print_text("vn_intel_mpeg2_encoder: PAUSED_TO_READY\n");
    stop();
  }
  return result;
}

// An ACCEPT_CAPS query that is left as it came would refuse all caps.
bool vn_intel_mpeg2_encoder::sink_query(GstPad* pad, GstQuery* query) {
  const bool about_caps = GST_QUERY_TYPE(query) == GST_QUERY_CAPS || GST_QUERY_TYPE(query) == GST_QUERY_ACCEPT_CAPS;
  return !about_caps || vn_gst::answer_sink_query(pad, element, query);
}

bool vn_intel_mpeg2_encoder::start() {
  return encoder && encoder->start(acceleration, [this] { deliver_output(); });
}

void vn_intel_mpeg2_encoder::stop() {
  if (encoder) encoder->end();
}
