// Serialized events that wait for the output of the data that followed them.
#pragma once

#include <gst/gst.h>

#include <algorithm>
#include <iterator>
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

// The oldest entry whose event has a successor of the same type, or the end. `event_of` gives an entry's event.
template <class Events, class EventOf>
auto oldest_repeated(Events& events, EventOf event_of) {
  for (auto old = events.begin(); old != events.end(); ++old) {
    const auto same_type = [&](const auto& later) { return event_of(later)->type == event_of(*old)->type; };
    if (std::any_of(std::next(old), events.end(), same_type)) return old;
  }
  return events.end();
}

// Pushes events on an element's source pad and logs them in the element's debug category. It borrows all three.
class EventSender {
 public:
  EventSender(GstElement* element, GstPad* src_pad, GstDebugCategory* category)
      : element_(element), src_pad_(src_pad), category_(category) {}

  bool push(EventPtr event) const;
  // Pushes all in order and leaves the list empty.
  void push(EventList& events) const;

 private:
  GstElement* element_;
  GstPad* src_pad_;
  GstDebugCategory* category_;
};

}  // namespace vn_gst
