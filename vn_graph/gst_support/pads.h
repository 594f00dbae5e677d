// What the elements do alike with their pads.
#pragma once

#include <gst/gst.h>

#include "gst_support/owned.h"

namespace vn_gst {

// A pad named as its template, with a reference of the caller's own. The caller adds it to its element.
PadPtr create_pad(GstStaticPadTemplate* pad_template);

// Whether there is a pad and it has a peer.
inline bool isConnect(GstPad* pad) { return pad && gst_pad_is_linked(pad); }

// Answers a CAPS query with the pad's template, in the filter's order of preference. Other queries get the default.
bool answer_sink_query(GstPad* pad, GstElement* element, GstQuery* query);

// Posts an element error and returns `flow`, for a chain function to return in turn.
GstFlowReturn fail_stream(GstElement* element, const char* reason, GstFlowReturn flow = GST_FLOW_ERROR);

}  // namespace vn_gst
