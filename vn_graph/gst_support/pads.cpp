/*
 * Creates pads, answers caps queries on them, and reports stream failures as element errors,
 * including a refusal that was noted but never returned upstream.
 */
#include "gst_support/pads.h"

namespace vn_gst {

PadPtr create_pad(GstStaticPadTemplate* pad_template) {
  GstPad* pad = gst_pad_new_from_static_template(pad_template, pad_template->name_template);
  // Sinking the floating reference makes it the caller's, so the pad outlives its removal from the
  // element.
  return PadPtr{GST_PAD(gst_object_ref_sink(pad))};
}

bool answer_sink_query(GstPad* pad, GstElement* element, GstQuery* query) {
  if (GST_QUERY_TYPE(query) != GST_QUERY_CAPS) return gst_pad_query_default(pad, GST_OBJECT(element), query);

  GstCaps* filter = nullptr;
  gst_query_parse_caps(query, &filter);
  CapsPtr caps{gst_pad_get_pad_template_caps(pad)};
  if (filter) caps.reset(gst_caps_intersect_full(filter, caps.get(), GST_CAPS_INTERSECT_FIRST));
  gst_query_set_caps_result(query, caps.get());
  return true;
}

void RefusalRecord::post_at_end(GstElement* element) {
  const GstFlowReturn flow = flow_.exchange(GST_FLOW_OK);
  // Order matters: returned_ is set only when a refusal was pending, and a second call then posts
  // nothing.
  if (flow == GST_FLOW_OK || returned_.exchange(true) || flow == GST_FLOW_ERROR) return;
  GST_ELEMENT_FLOW_ERROR(element, flow);
}

GstFlowReturn fail_stream(GstElement* element, const char* reason, GstFlowReturn flow) {
  if (flow == GST_FLOW_NOT_NEGOTIATED) {
    // Passing `reason` through "%s" keeps percent signs in it literal.
    GST_ELEMENT_ERROR(element, CORE, NEGOTIATION, ("%s", reason), (nullptr));
  } else {
    GST_ELEMENT_ERROR(element, STREAM, FAILED, ("%s", reason), (nullptr));
  }
  return flow;
}

}  // namespace vn_gst
