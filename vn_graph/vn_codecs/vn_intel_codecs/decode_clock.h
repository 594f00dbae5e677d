// Gives access units, in coding order, decode times that rise and are never later than their presentation times.
#pragma once

#include <gst/gst.h>

#include <algorithm>
#include <bit>
#include <functional>
#include <queue>
#include <vector>

// A decode time is the presentation time of the frame that is shown a fixed number of frames earlier. Working from
// the times that come out of the encoder, and not from those that went in, it is not misled by frames that were lost.
class decode_clock {
 public:
  // For a new encoder, whose times follow on from the last one's.
  void configure(unsigned b_frames, GstClockTime frame_duration) {
    delay_ = std::bit_width(b_frames);  // Enough for a pyramid of B-frames.
    frame_duration_ = frame_duration;
    waiting_ = {};
  }

  void forget() {
    waiting_ = {};
    last_ = GST_CLOCK_TIME_NONE;
  }

  GstClockTime next(GstClockTime pts) {
    if (!GST_CLOCK_TIME_IS_VALID(pts)) return GST_CLOCK_TIME_NONE;
    if (GST_CLOCK_TIME_IS_VALID(last_) && pts < last_) forget();  // The input's own times jumped back.

    waiting_.push(pts);
    GstClockTime dts = waiting_.top();
    if (waiting_.size() > delay_) {
      waiting_.pop();
    } else {
      dts -= std::min(dts, (delay_ + 1 - waiting_.size()) * frame_duration_);
    }
    if (GST_CLOCK_TIME_IS_VALID(last_)) dts = std::max(dts, last_ + kLeastStep);
    return last_ = std::min(dts, pts);
  }

 private:
  // A stream that begins at 0 has no room for its first decode times. Parsers and multiplexers mistrust equal ones, so
  // they are a tick of the 90 kHz clock apart.
  static constexpr GstClockTime kLeastStep = GST_SECOND / 90'000 + 1;

  size_t delay_ = 0;
  GstClockTime frame_duration_ = 0;
  std::priority_queue<GstClockTime, std::vector<GstClockTime>, std::greater<>> waiting_;  // The earliest on top.
  GstClockTime last_ = GST_CLOCK_TIME_NONE;
};
