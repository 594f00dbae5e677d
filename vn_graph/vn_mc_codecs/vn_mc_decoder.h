// What the AVC and the MPEG audio decoder elements share: pads, events, and the loops that drive a decoder library.
// Everything but sink_query and change_state runs in the streaming thread, so there are no locks.
#pragma once

#include <gst/gst.h>

#include <cstdint>
#include <memory>
#include <span>

#include "gst_support/event_queue.h"
#include "gst_support/output_pool.h"
#include "gst_support/owned.h"
#include "gst_support/stream_time.h"
#include "mc/bufstream.h"
#include "vn_mc_codecs/vn_mc_callbacks.h"

struct vn_delete_decoder {
  void operator()(bufstream* decoder) const {
    decoder->done(decoder, 0);
    decoder->free(decoder);
  }
};

class vn_mc_decoder {
 public:
  virtual ~vn_mc_decoder() = default;

  GstFlowReturn chain(GstPad* pad, vn_gst::BufferPtr buffer);
  bool sink_event(GstPad* pad, vn_gst::EventPtr event);
  bool sink_query(GstPad* pad, GstQuery* query);
  void get_property(guint id, GValue* value, GParamSpec* pspec) const;
  void set_property(guint id, const GValue* value, GParamSpec* pspec);

 protected:
  using Bytes = std::span<const uint8_t>;
  using DecoderPtr = std::unique_ptr<bufstream, vn_delete_decoder>;

  // What one call of the library's `copybytes` came to.
  struct Step {
    uint32_t taken = 0;
    bool had_output = false;
    GstFlowReturn flow = GST_FLOW_OK;
  };

  vn_mc_decoder(GstElement* owner, GstDebugCategory* debug_category, vn_gst::PadPtr sink, vn_gst::PadPtr src);

  virtual bool start_decoder() = 0;
  // Sends the caps that the sink caps alone give, unless caps have gone out already.
  virtual void offer_caps() = 0;
  // An override lets go of its own state first, then calls this one.
  virtual void stop_decoder();
  // At FLUSH_STOP.
  virtual void flush_decoder();
  // Called with the PTS of each input buffer, before `decode`.
  virtual void prepare_output(GstClockTime pts) = 0;
  virtual GstFlowReturn decode(Bytes data, GstClockTime pts, GstClockTime original_pts) = 0;
  // Offers the bytes to the library once and pushes what that completes. No bytes tell it that the input has ended.
  virtual Step step(Bytes data) = 0;
  // At EOS, once the library has given all that it held: posts what went wrong with the stream as a whole.
  virtual void report_end() {}

  // For change_state, given what the parent class made of the transition.
  GstStateChangeReturn after_transition(GstStateChange transition, GstStateChangeReturn result);
  void finish() {
    stop_decoder();
    event_order.clear();
    sink_caps.reset();
  }

  // Takes steps until the library has all the bytes, or one fails.
  GstFlowReturn feed(Bytes data);
  uint32_t copybytes(Bytes data) const;
  uint32_t request(uint32_t id, void* info = nullptr, uint32_t info_size = 0, uint32_t flags = 0) const;
  // One of the library's own records, or null.
  template <class Record>
  const Record* request_record(uint32_t id) const {
    Record* record = nullptr;
    request(id, &record, sizeof(Record));
    return record;
  }

  static bool is_fixed(const vn_gst::CapsPtr& caps) { return caps && gst_caps_is_fixed(caps.get()); }
  static void fixate(vn_gst::CapsPtr& caps);
  vn_gst::CapsPtr writable_template_caps() const;
  // Sends fixed caps downstream; false for any others.
  bool send_caps(const vn_gst::CapsPtr& caps) const;
  // Before an output made from the input of `pts`: the events that came before that input.
  void push_events_before(GstClockTime pts) { events.push(event_order.release_through(pts, true)); }
  // Whether a picture or frame lies wholly outside the segment that it would leave in. It is not pushed.
  bool is_clipped(GstClockTime pts, GstClockTime duration) const {
    return vn_gst::is_outside_output_segment(src_pad.get(), pts, pts + duration);
  }
  // Before each picture or frame is pushed: the inputs that the library still holds beyond it delay the output.
  void count_output(GstClockTime input_duration);
  // Where a stream without any time of its own starts.
  GstClockTime segment_start() const;

  GstElement* const element;
  GstDebugCategory* const category;
  const vn_gst::PadPtr sink_pad;
  const vn_gst::PadPtr src_pad;
  const vn_gst::EventSender events;
  vn_mc_callbacks callbacks;
  DecoderPtr decoder;  // Open from STREAM_START to EOS.
  vn_gst::CapsPtr sink_caps;
  vn_gst::CapsPtr output_caps;  // Null until negotiated, and again after new sink caps.
  vn_gst::PoolPtr pool;
  vn_gst::EventOrder event_order;                // Its keys are the inputs' PTS.
  GstClockTime input_dts = GST_CLOCK_TIME_NONE;  // Of the input buffer in hand.

 private:
  void set_sink_caps(GstEvent* event);
  void drain();
  void count_input(GstClockTime time);
  void forget_inputs();
  void push_rest(bool run_ends);
  // A GAP with nothing held goes on at once, so that a stream that has not begun prerolls.
  bool passes_gap_at_once();

  const vn_gst::CapsPtr original_pts_caps{gst_caps_new_empty_simple("timestamp/x-original-pts")};
  bool holds_input = false;  // The library may have output left that is still wanted downstream.
  vn_gst::OwnLatency latency;
  uint64_t inputs = 0;  // Access units since the decoder started or was flushed, and the outputs of as many.
  uint64_t outputs = 0;
  GstClockTime last_input_time = GST_CLOCK_TIME_NONE;
};
