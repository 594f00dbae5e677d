// What the elements do alike with their pads.
#pragma once

#include <gst/gst.h>

#include <atomic>

#include "gst_support/owned.h"

namespace vn_gst {

// A pad named as its template, with a reference of the caller's own. The caller adds it to its element.
PadPtr create_pad(GstStaticPadTemplate* pad_template);

// Whether there is a pad and it has a peer.
inline bool isConnect(GstPad* pad) { return pad && gst_pad_is_linked(pad); }

// Answers a CAPS query with the pad's template, in the filter's order of preference. Other queries get the default.
bool answer_sink_query(GstPad* pad, GstElement* element, GstQuery* query);

// Whether a flow that downstream answered must go back upstream. FLUSHING, EOS and NOT_LINKED need not.
inline bool is_refusal(GstFlowReturn flow) { return flow <= GST_FLOW_NOT_NEGOTIATED; }

// Whether a flow ends the stream of a source, as GStreamer's own sources take it: the source posts it as an error and
// pushes no more data. FLUSHING and EOS do not.
inline bool ends_stream(GstFlowReturn flow) { return flow == GST_FLOW_NOT_LINKED || flow < GST_FLOW_EOS; }

// The first refusal met where no chain function can return it at once: in a codec library's callback, or on a work
// thread. The next chain call takes it. Any thread may note one.
class RefusalRecord {
 public:
  void note(GstFlowReturn flow) {
    GstFlowReturn none = GST_FLOW_OK;
    if (is_refusal(flow)) flow_.compare_exchange_strong(none, flow);
  }
  // What was noted since the last call, or OK. What it gives goes upstream.
  GstFlowReturn take() {
    const GstFlowReturn flow = flow_.exchange(GST_FLOW_OK);
    if (flow != GST_FLOW_OK) returned_ = true;
    return flow;
  }
  // At EOS no chain call is left to return what the last output met, so the element posts it, unless upstream has
  // had a refusal already. An ERROR has been posted by the element that answered it.
  void post_at_end(GstElement* element);
  // For the stream that starts with a flush.
  void forget() {
    flow_ = GST_FLOW_OK;
    returned_ = false;
  }

 private:
  std::atomic<GstFlowReturn> flow_{GST_FLOW_OK};
  std::atomic<bool> returned_ = false;
};

// Posts an element error and returns `flow`, for a chain function to return in turn.
GstFlowReturn fail_stream(GstElement* element, const char* reason, GstFlowReturn flow = GST_FLOW_ERROR);

}  // namespace vn_gst
