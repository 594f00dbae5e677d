#include "vn_mc_codecs/vn_mc_decoder.h"

#include <algorithm>
#include <utility>

#include "gst_support/mapped_buffer.h"
#include "gst_support/pads.h"

using namespace vn_gst;

namespace {

// The output's times are the input's own, so a TIME segment holds for them as it stands. Of another, only the rates
// are kept.
EventPtr to_time_segment(EventPtr event) {
  const GstSegment* received = nullptr;
  gst_event_parse_segment(event.get(), &received);
  if (received->format == GST_FORMAT_TIME) return event;
  GstSegment segment;
  gst_segment_init(&segment, GST_FORMAT_TIME);
  segment.rate = received->rate;
  segment.applied_rate = received->applied_rate;
  EventPtr replacement{gst_event_new_segment(&segment)};
  gst_event_set_seqnum(replacement.get(), gst_event_get_seqnum(event.get()));
  return replacement;
}

}  // namespace

vn_mc_decoder::vn_mc_decoder(GstElement* owner, GstDebugCategory* debug_category, PadPtr sink, PadPtr src)
    : element(owner),
      category(debug_category),
      sink_pad(std::move(sink)),
      src_pad(std::move(src)),
      events(element, src_pad.get(), category),
      callbacks(GST_OBJECT(element), category),
      latency(element, sink_pad.get(), src_pad.get()) {}

void vn_mc_decoder::get_property(guint id, GValue*, GParamSpec* pspec) const {
  G_OBJECT_WARN_INVALID_PROPERTY_ID(element, id, pspec);
}

void vn_mc_decoder::set_property(guint id, const GValue*, GParamSpec* pspec) {
  G_OBJECT_WARN_INVALID_PROPERTY_ID(element, id, pspec);
}

GstStateChangeReturn vn_mc_decoder::after_transition(GstStateChange transition, GstStateChangeReturn result) {
  // The pads forget their caps on the way to READY, so a run that starts from there must negotiate afresh too.
  const bool stopped = transition == GST_STATE_CHANGE_PAUSED_TO_READY || transition == GST_STATE_CHANGE_READY_TO_NULL;
  if (stopped && result != GST_STATE_CHANGE_FAILURE) finish();
  return result;
}

// The sink caps stay: after a flush no CAPS event comes again.
void vn_mc_decoder::stop_decoder() {
  holds_input = false;
  event_order.clear();
  output_caps.reset();
  decoder.reset();
  pool.reset();
}

// What the library holds is of the time before the flush, and so are the events that wait for it. A decoder that EOS
// closed opens again, as no STREAM_START follows a flush.
void vn_mc_decoder::flush_decoder() {
  holds_input = false;
  event_order.forget_flushed();
  decoder.reset();
  start_decoder();
}

bool vn_mc_decoder::sink_query(GstPad* pad, GstQuery* query) {
  GST_CAT_DEBUG_OBJECT(category, element, "%p", query);
  return answer_sink_query(pad, element, query);
}

bool vn_mc_decoder::sink_event(GstPad*, EventPtr event) {
  GST_CAT_DEBUG_OBJECT(category, element, "%p", event.get());
  switch (GST_EVENT_TYPE(event.get())) {
    case GST_EVENT_CAPS:
      set_sink_caps(event.get());
      return true;
    case GST_EVENT_STREAM_START:
      drain();
      push_rest(false);
      start_decoder();
      forget_inputs();
      break;
    case GST_EVENT_EOS:
      drain();
      report_end();
      offer_caps();
      push_rest(true);
      stop_decoder();
      break;
    case GST_EVENT_FLUSH_STOP:
      flush_decoder();
      forget_inputs();
      break;
    case GST_EVENT_SEGMENT:
      event = to_time_segment(std::move(event));
      break;
    case GST_EVENT_GAP:
      if (passes_gap_at_once()) return events.push(std::move(event));
      break;
    default:
      break;
  }
  if (!waits_for_output(event.get())) return events.push(std::move(event));
  event_order.hold(std::move(event));
  return true;
}

// What waits when a stream or a run ends. Without caps downstream neither a segment nor a tag may go, as the caps would
// follow them: at the end of a run they are dropped, before a new stream they wait for its input.
void vn_mc_decoder::push_rest(bool run_ends) {
  const bool has_caps = gst_pad_has_current_caps(src_pad.get());
  for (EventPtr& event : event_order.release_all()) {
    if (has_caps || !GST_EVENT_IS_STICKY(event.get())) {
      events.push(std::move(event));
    } else if (!run_ends) {
      event_order.hold(std::move(event));
    }
  }
}

// Behind output that the library holds, the GAP keeps its place. Nothing may go before the caps.
bool vn_mc_decoder::passes_gap_at_once() {
  if (event_order.holds_input()) return false;
  offer_caps();
  if (!gst_pad_has_current_caps(src_pad.get())) return false;
  events.push(event_order.release_all());
  return true;
}

void vn_mc_decoder::set_sink_caps(GstEvent* event) {
  GstCaps* caps = nullptr;
  gst_event_parse_caps(event, &caps);
  if (sink_caps && gst_caps_is_equal(sink_caps.get(), caps)) return;
  sink_caps.reset(gst_caps_ref(caps));
  output_caps.reset();
}

GstFlowReturn vn_mc_decoder::chain(GstPad*, BufferPtr buffer) {
  GST_CAT_DEBUG_OBJECT(category, element, "%p", buffer.get());
  if (!isConnect(src_pad.get())) return GST_FLOW_OK;

  const GstClockTime pts = GST_BUFFER_PTS(buffer.get());
  input_dts = GST_BUFFER_DTS(buffer.get());
  count_input(GST_CLOCK_TIME_IS_VALID(pts) ? pts : input_dts);
  prepare_output(pts);
  event_order.enter(pts);
  const auto* original = gst_buffer_get_reference_timestamp_meta(buffer.get(), original_pts_caps.get());
  const MappedBuffer input{buffer.get(), GST_MAP_READ};
  if (!input) return fail_stream(element, "cannot map an input buffer");
  return decode(input.bytes(), pts, original ? original->timestamp : GST_CLOCK_TIME_NONE);
}

GstFlowReturn vn_mc_decoder::feed(Bytes data) {
  while (!data.empty()) {
    holds_input = true;
    const Step result = step(data);
    if (result.flow != GST_FLOW_OK) return result.flow;
    if (result.taken == 0 && !result.had_output) return fail_stream(element, "the decoder library takes no input");
    data = data.subspan(result.taken);
  }
  return GST_FLOW_OK;
}

void vn_mc_decoder::drain() {
  for (bool more = std::exchange(holds_input, false); more;) {
    const Step result = step({});
    more = result.had_output && result.flow == GST_FLOW_OK;
  }
}

// An access unit has one time, and a packetiser that hands over its NAL units one by one gives each that time. Input
// without a time counts once for each buffer, as a demultiplexer gives one unit in each.
void vn_mc_decoder::count_input(GstClockTime time) {
  if (!GST_CLOCK_TIME_IS_VALID(time) || time != last_input_time) ++inputs;
  last_input_time = time;
}

// The sink learns of a longer delay before the output that has it: a LATENCY message has the pipeline ask again at
// once.
void vn_mc_decoder::count_output(GstClockTime input_duration) {
  ++outputs;
  if (inputs > outputs) latency.set(std::max(latency.get(), (inputs - outputs) * input_duration));
}

void vn_mc_decoder::forget_inputs() {
  inputs = outputs = 0;
  last_input_time = GST_CLOCK_TIME_NONE;
}

GstClockTime vn_mc_decoder::segment_start() const {
  const EventPtr event{gst_pad_get_sticky_event(sink_pad.get(), GST_EVENT_SEGMENT, 0)};
  const GstSegment* segment = nullptr;
  if (event) gst_event_parse_segment(event.get(), &segment);
  return segment && segment->format == GST_FORMAT_TIME ? segment->start : 0;
}

uint32_t vn_mc_decoder::copybytes(Bytes data) const {
  const uint32_t size = std::min<size_t>(data.size(), UINT32_MAX);
  return std::min(decoder->copybytes(decoder.get(), data.data(), size), size);
}

uint32_t vn_mc_decoder::request(uint32_t id, void* info, uint32_t info_size, uint32_t flags) const {
  return decoder->auxinfo(decoder.get(), flags, id, info, info_size);
}

void vn_mc_decoder::fixate(CapsPtr& caps) {
  if (!gst_caps_is_empty(caps.get())) caps.reset(gst_caps_fixate(caps.release()));
}

CapsPtr vn_mc_decoder::writable_template_caps() const {
  return CapsPtr{gst_caps_make_writable(gst_pad_get_pad_template_caps(src_pad.get()))};
}

bool vn_mc_decoder::send_caps(const CapsPtr& caps) const {
  if (!is_fixed(caps)) return false;
  GST_CAT_DEBUG_OBJECT(category, element, "%p", caps.get());
  gst_pad_push_event(src_pad.get(), gst_event_new_caps(caps.get()));
  return true;
}
