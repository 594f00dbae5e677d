#include "gst_support/event_queue.h"

namespace vn_gst {

bool waits_for_output(const GstEvent* event) {
  const GstEventType type = GST_EVENT_TYPE(event);
  return GST_EVENT_IS_SERIALIZED(event) && type != GST_EVENT_STREAM_START && type != GST_EVENT_FLUSH_STOP &&
         type != GST_EVENT_EOS;
}

bool survives_flush(const GstEvent* event) {
  return GST_EVENT_IS_STICKY(event) && GST_EVENT_TYPE(event) != GST_EVENT_SEGMENT;
}

void forget_flushed(EventList& events) {
  std::erase_if(events, [](const EventPtr& event) { return !survives_flush(event.get()); });
}

void hold_back(EventList& events, EventPtr event) {
  events.push_back(std::move(event));
  if (events.size() <= kMaxWaitingEvents) return;

  // Upstream may send GAP events for as long as a stream is silent.
  const auto old = oldest_repeated(events, [](const EventPtr& held) { return held.get(); });
  if (old != events.end()) events.erase(old);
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
