#include "gst_support/event_queue.h"

#include <algorithm>

namespace vn_gst {

bool waits_for_output(const GstEvent* event) {
  const GstEventType type = GST_EVENT_TYPE(event);
  return GST_EVENT_IS_SERIALIZED(event) && type != GST_EVENT_STREAM_START && type != GST_EVENT_FLUSH_STOP &&
         type != GST_EVENT_EOS;
}

void hold_back(EventList& events, EventPtr event) {
  events.push_back(std::move(event));
  if (events.size() <= kMaxWaitingEvents) return;

  // Upstream may send GAP events for as long as a stream is silent.
  for (auto old = events.begin(); old != events.end(); ++old) {
    const auto same_type = [&](const EventPtr& later) { return later->type == (*old)->type; };
    if (std::any_of(old + 1, events.end(), same_type)) {
      events.erase(old);
      return;
    }
  }
}

bool EventSender::push(EventPtr event) const {
  GST_CAT_DEBUG_OBJECT(category_, element_, "Sending event %p", event.get());
  return gst_pad_push_event(src_pad_, event.release());
}

void EventSender::push(EventList& events) const {
  for (EventPtr& event : events) push(std::move(event));
  events.clear();
}

}  // namespace vn_gst
