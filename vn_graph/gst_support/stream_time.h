// The time rules that every coder follows: its delay in the LATENCY answer, decode times made from presentation times,
// and the one shift of output times, with the segment, that keeps running times where a stream starts too early.
#pragma once

#include <gst/video/video.h>

#include <atomic>
#include <queue>
#include <vector>

#include "gst_support/owned.h"

namespace vn_gst {

// The time of `frames` pictures; 0 when the rate is unknown.
GstClockTime frames_duration(uint64_t frames, const GstVideoInfo& info);

// The end of a frame, for its segment: by its duration, else by the rate. None when neither tells.
GstClockTime frame_end(const GstBuffer* buffer, const GstVideoInfo& info);

// Upstream's latency with `own_delay` added to both figures, as an answer to `query`. False when upstream gave none.
bool answer_latency(GstPad* sink_pad, GstQuery* query, GstClockTime own_delay);

// Answers LATENCY queries on an element's source pad with the delay that it holds; other queries get the default.
// It borrows the element and the pads, and must be destroyed after the source pad stops answering queries.
class OwnLatency {
 public:
  OwnLatency(GstElement* element, GstPad* sink_pad, GstPad* src_pad);
  OwnLatency(const OwnLatency&) = delete;
  OwnLatency& operator=(const OwnLatency&) = delete;

  // From any thread. A change posts a LATENCY message, so that the pipeline asks again before the next frame leaves.
  void set(GstClockTime delay);
  GstClockTime get() const { return delay_; }

 private:
  static gboolean answer(GstPad* pad, GstObject* parent, GstQuery* query);

  GstElement* element_;
  GstPad* sink_pad_;
  std::atomic<GstClockTime> delay_ = 0;
};

// Decode times for access units in coding order, from their presentation times: one frame period apart from the first
// unit on, strictly rising, never after the presentation time, and `depth` frames behind it.
class DecodeClock {
 public:
  // For a stream that starts anew.
  void configure(unsigned depth, GstClockTime frame_duration);
  // How far the first decode time lies before the first presentation time.
  GstClockTime lead() const { return depth_ * frame_duration_; }

  GstClockTime next(GstClockTime pts);

 private:
  unsigned depth_ = 0;
  GstClockTime frame_duration_ = 0;
  uint64_t units_ = 0;
  GstClockTime first_pts_ = GST_CLOCK_TIME_NONE;
  GstClockTime last_ = GST_CLOCK_TIME_NONE;
  std::priority_queue<GstClockTime, std::vector<GstClockTime>, std::greater<>> waiting_;  // The earliest on top.
};

// A decode time cannot be negative, so a stream whose first picture is shown earlier than its lead allows has all
// its output times moved later by one constant, and its segments with them: running and stream times stay.
class TimeShift {
 public:
  // Chooses the shift from the first presentation time of a stream. It holds until `forget`.
  void choose(GstClockTime first_pts, GstClockTime lead);
  void forget() { chosen_ = false, shift_ = 0; }
  bool chosen() const { return chosen_; }
  GstClockTime shift() const { return shift_; }

  GstClockTime apply(GstClockTime time) const { return GST_CLOCK_TIME_IS_VALID(time) ? time + shift_ : time; }
  // A SEGMENT event for the shifted times, with the sequence number of `segment_event`. Others come back unchanged.
  EventPtr apply(EventPtr event) const;

 private:
  bool chosen_ = false;
  GstClockTime shift_ = 0;
};

// The time of each output of a decoder whose input need not stamp every piece: its own PTS when it has one; for the
// first, a time that its input implies, such as a DTS; else the end of the output before it.
class ImpliedTime {
 public:
  // For a stream that starts anew.
  void forget() { next_ = GST_CLOCK_TIME_NONE; }
  // `stand_in` counts only while nothing has left. `duration` is 0 when it is not known.
  GstClockTime next(GstClockTime own, GstClockTime stand_in, GstClockTime duration);

 private:
  GstClockTime next_ = GST_CLOCK_TIME_NONE;
};

// A TIME segment moved by `shift`, so that times moved by as much keep their running and stream times.
void shift_segment(GstSegment& segment, GstClockTime shift);

}  // namespace vn_gst
