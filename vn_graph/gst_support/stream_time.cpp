/*
 * Works out the times that coders put on their output and report as latency. DecodeClock derives
 * decode times from presentation times, and its lead is the kind of figure TimeShift::choose takes
 * to move a stream that starts too early. ImpliedTime fills in missing stamps from the previous
 * output. OwnLatency holds the element's delay and adds it to upstream's answer.
 */
#include "gst_support/stream_time.h"

#include <algorithm>

namespace vn_gst {
namespace {

// Parsers and multiplexers mistrust equal decode times, so they are at least a tick of the 90 kHz clock apart.
constexpr GstClockTime kLeastStep = GST_SECOND / 90'000 + 1;

}  // namespace

GstClockTime frames_duration(uint64_t frames, const GstVideoInfo& info) {
  // The scaling multiplies in wider arithmetic than 64 bits. One frame at 30000/1001 gives
  // 33366666 ns, rounded down.
  return info.fps_n > 0 ? gst_util_uint64_scale(frames * GST_SECOND, info.fps_d, info.fps_n) : 0;
}

GstClockTime frame_end(const GstBuffer* buffer, const GstVideoInfo& info) {
  const GstClockTime duration =
      GST_BUFFER_DURATION_IS_VALID(buffer) ? GST_BUFFER_DURATION(buffer) : frames_duration(1, info);
  return GST_BUFFER_PTS_IS_VALID(buffer) && duration > 0 ? GST_BUFFER_PTS(buffer) + duration : GST_CLOCK_TIME_NONE;
}

bool answer_latency(GstPad* sink_pad, GstQuery* query, GstClockTime own_delay) {
  if (!gst_pad_peer_query(sink_pad, query)) return false;
  gboolean live = FALSE;
  GstClockTime min = 0, max = GST_CLOCK_TIME_NONE;
  gst_query_parse_latency(query, &live, &min, &max);
  // An unlimited maximum must stay so; adding to GST_CLOCK_TIME_NONE would wrap to a small number.
  gst_query_set_latency(query, live, min + own_delay, GST_CLOCK_TIME_IS_VALID(max) ? max + own_delay : max);
  return true;
}

OwnLatency::OwnLatency(GstElement* element, GstPad* sink_pad, GstPad* src_pad)
    : element_(element), sink_pad_(sink_pad) {
  // The pad keeps a plain pointer to this object, so the object must stay at its address while
  // queries can come.
  gst_pad_set_query_function_full(src_pad, answer, this, nullptr);
}

void OwnLatency::set(GstClockTime delay) {
  // Setting the same delay again posts no message, which spares the pipeline a needless
  // recalculation.
  if (delay_.exchange(delay) == delay) return;
  GST_DEBUG_OBJECT(element_, "own latency %" GST_TIME_FORMAT, GST_TIME_ARGS(delay));
  gst_element_post_message(element_, gst_message_new_latency(GST_OBJECT(element_)));
}

gboolean OwnLatency::answer(GstPad* pad, GstObject* parent, GstQuery* query) {
  const auto* self = static_cast<const OwnLatency*>(pad->querydata);
  if (GST_QUERY_TYPE(query) != GST_QUERY_LATENCY) return gst_pad_query_default(pad, parent, query);
  return answer_latency(self->sink_pad_, query, self->delay_);
}

void DecodeClock::configure(unsigned depth, GstClockTime frame_duration) {
  depth_ = depth;
  frame_duration_ = frame_duration;
  units_ = 0;
  first_pts_ = last_ = GST_CLOCK_TIME_NONE;
  waiting_ = {};
}

// The decode time of a unit is the presentation time of the picture shown `depth` units earlier. The first units have
// no such picture, so theirs count back from the first picture in frame periods.
GstClockTime DecodeClock::next(GstClockTime pts) {
  // A unit without a time is not counted and leaves the clock's state alone.
  if (!GST_CLOCK_TIME_IS_VALID(pts)) return GST_CLOCK_TIME_NONE;
  if (GST_CLOCK_TIME_IS_VALID(last_) && pts < last_) configure(depth_, frame_duration_);  // The input jumped back.
  if (!GST_CLOCK_TIME_IS_VALID(first_pts_)) first_pts_ = pts;
  waiting_.push(pts);

  // With depth 2, a period of 40 and presentation times 100, 220, 140, 180, the first two units
  // get 100 - 80 = 20 and 100 - 40 = 60. The next two take the earliest waiting times, 100 and
  // 140.
  GstClockTime dts = 0;
  if (units_ < depth_) {
    // The inner minimum stops the unsigned subtraction at 0 when the first picture is shown sooner
    // than the lead.
    dts = first_pts_ - std::min(first_pts_, (depth_ - units_) * frame_duration_);
  } else {
    dts = waiting_.top();
    waiting_.pop();
  }
  ++units_;
  if (GST_CLOCK_TIME_IS_VALID(last_)) dts = std::max(dts, last_ + kLeastStep);
  // The cap comes last, so the bound by the presentation time wins over the least step.
  return last_ = std::min(dts, pts);
}

void TimeShift::choose(GstClockTime first_pts, GstClockTime lead) {
  chosen_ = true;
  // With a lead of 80, a first time of 30 gives a shift of 50, which puts the first decode time at
  // exactly 0. A first time of 80 or more needs none.
  shift_ = GST_CLOCK_TIME_IS_VALID(first_pts) && first_pts < lead ? lead - first_pts : 0;
}

EventPtr TimeShift::apply(EventPtr event) const {
  if (shift_ == 0 || GST_EVENT_TYPE(event.get()) != GST_EVENT_SEGMENT) return event;
  GstSegment segment;
  gst_event_copy_segment(event.get(), &segment);
  if (segment.format != GST_FORMAT_TIME) return event;
  shift_segment(segment, shift_);
  EventPtr shifted{gst_event_new_segment(&segment)};
  // A new event gets a new sequence number; copying the old one keeps it tied to the seek or flush
  // it came from.
  gst_event_set_seqnum(shifted.get(), gst_event_get_seqnum(event.get()));
  return shifted;
}

GstClockTime ImpliedTime::next(GstClockTime own, GstClockTime stand_in, GstClockTime duration) {
  // After an output at 100 lasting 40, an unstamped one gets 140. With an unknown duration of 0 it
  // would repeat 100.
  const GstClockTime time = GST_CLOCK_TIME_IS_VALID(own) ? own : GST_CLOCK_TIME_IS_VALID(next_) ? next_ : stand_in;
  next_ = GST_CLOCK_TIME_IS_VALID(time) ? time + duration : GST_CLOCK_TIME_NONE;
  return time;
}

void shift_segment(GstSegment& segment, GstClockTime shift) {
  // `base` and `time` stay as they are: running and stream times depend on the distance from
  // `start`, which does not change when both move.
  segment.start += shift;
  for (guint64* time : {&segment.stop, &segment.position}) {
    if (GST_CLOCK_TIME_IS_VALID(*time)) *time += shift;
  }
}

}  // namespace vn_gst
