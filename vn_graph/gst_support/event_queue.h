// Serialized events that wait for the output of the data that followed them.
#pragma once

#include <gst/gst.h>

#include <algorithm>
#include <deque>
#include <iterator>
#include <mutex>
#include <vector>

#include "gst_support/owned.h"

namespace vn_gst {

// Oldest first. It has no lock: an element that shares one between threads guards it.
using EventList = std::vector<EventPtr>;

// True for serialized events other than STREAM_START, FLUSH_STOP and EOS, which go downstream at once.
bool waits_for_output(const GstEvent* event);

// What a flush leaves of the waiting events, as of a pad's: the sticky ones but the segment, which a new one replaces.
bool survives_flush(const GstEvent* event);
void forget_flushed(EventList& events);

// Events wait for output, which a dead input never brings. Beyond this many they stop piling up.
inline constexpr size_t kMaxWaitingEvents = 1024;

// Appends the event. A full list loses its oldest event that has a successor of the same type.
void hold_back(EventList& events, EventPtr event);

// The one order of inputs, outputs and events in every coder, as the encoder and decoder base classes keep events with
// their frames. An event that arrives between inputs N and N+1 goes with input N+1: it leaves ahead of the first output
// made from N+1 or a later input, and behind every output that leaves before that one. Events after the last input
// wait for the next one or for the end of the run. A key names an input in the terms that its output carries back, such
// as its presentation time or its number. It locks itself: a work thread may take what the streaming thread puts in.
class EventOrder {
 public:
  // An event that waits for output.
  void hold(EventPtr event);
  // An input goes in, and the events since the last one go with it.
  void enter(GstClockTime key);

  // For an output made from the input of `key`: the events of that input and of every input before it. When no input
  // has that key, as for the second field of a frame, none; or, for a decoder, which may give times to output of input
  // that had none, the events up to its oldest input without a time.
  EventList release_through(GstClockTime key, bool or_untimed = false);
  // The same, for the oldest input, whatever its key.
  EventList release_oldest();
  // For keys that rise with the input, such as byte counts: the events of every input whose key is at most `key`.
  EventList release_up_to(GstClockTime key);
  // At the end of a run: all, also the events after the last input.
  EventList release_all();

  // Whether an input is held whose output has not left.
  bool holds_input() const;
  // At a flush the inputs are gone. Their sticky events but the segment wait for the next input, in their order.
  void forget_flushed();
  // At a stop nothing of the run is left.
  void clear();

 private:
  struct Input {
    GstClockTime key;
    EventList events;
  };
  // Under the lock. The inputs before `end` leave, with their events.
  EventList take(std::deque<Input>::iterator end);

  mutable std::mutex mutex_;
  std::deque<Input> inputs_;
  EventList after_inputs_;
};

// Pushes events on an element's source pad and logs them in the element's debug category. It borrows all three.
class EventSender {
 public:
  EventSender(GstElement* element, GstPad* src_pad, GstDebugCategory* category)
      : element_(element), src_pad_(src_pad), category_(category) {}

  bool push(EventPtr event) const;
  // Pushes all in order and leaves the list empty.
  void push(EventList& events) const;
  void push(EventList&& events) const { push(events); }

 private:
  GstElement* element_;
  GstPad* src_pad_;
  GstDebugCategory* category_;
};

// Whether a piece of data from `start` to `stop` lies wholly outside a TIME segment, as the stock coders clip it. A
// piece of no known length is outside when its start is. Never for a segment in another format, or without a start.
bool is_outside(const GstSegment& segment, GstClockTime start, GstClockTime stop);
// The same for the segment that has gone out on the source pad last, for output that must not leave.
bool is_outside_output_segment(GstPad* src_pad, GstClockTime start, GstClockTime stop);

}  // namespace vn_gst
