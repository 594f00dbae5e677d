// Serialized events that wait for the output of the data that followed them.
#pragma once

#include <gst/gst.h>

#include <vector>

#include "gst_support/owned.h"

namespace vn_gst {

// Oldest first. It has no lock: an element that shares one between threads guards it.
using EventList = std::vector<EventPtr>;

// True for serialized events other than STREAM_START, FLUSH_STOP and EOS, which go downstream at once.
bool waits_for_output(const GstEvent* event);

// Events wait for output, which a dead input never brings. Beyond this many they stop piling up.
inline constexpr size_t kMaxWaitingEvents = 1024;

// Appends the event. A full list loses its oldest event that has a successor of the same type.
void hold_back(EventList& events, EventPtr event);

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
