/*
 * Keeps serialized events in step with a coder's output. Arriving events gather in after_inputs_
 * until enter ties them to the next input; the release functions then remove inputs from the front
 * and hand back their events as one list, which EventSender can push. The public EventOrder
 * methods take mutex_ themselves, and the helpers they call do not lock again. The segment tests
 * at the end tell whether a piece of output lies outside a segment.
 */
#include "gst_support/event_queue.h"

namespace vn_gst {
namespace {

// Inputs whose output never names them, as when nothing decodes, must not pile up.
constexpr size_t kMaxHeldInputs = 256;

// The oldest event that has a successor of the same type, or the end.
EventList::iterator oldest_repeated(EventList& events) {
  for (auto old = events.begin(); old != events.end(); ++old) {
    const auto same_type = [&](const EventPtr& later) {
      return GST_EVENT_TYPE(later.get()) == GST_EVENT_TYPE(old->get());
    };
    // Returning the first match from the front gives the oldest such event. For types A, B, A, B
    // it is the first A.
    if (std::any_of(std::next(old), events.end(), same_type)) return old;
  }
  return events.end();
}

void append(EventList& to, EventList& from) {
  // The swap leaves `from` empty, as the path below does with clear, so callers may reuse it at
  // once.
  if (to.empty()) return to.swap(from);
  std::ranges::move(from, std::back_inserter(to));
  from.clear();
}

}  // namespace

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

// When no type repeats, nothing is erased and the list grows past the limit, because dropping an
// event without a successor would lose its information for good.
void hold_back(EventList& events, EventPtr event) {
  events.push_back(std::move(event));
  if (events.size() <= kMaxWaitingEvents) return;

  // Upstream may send GAP events for as long as a stream is silent.
  const auto old = oldest_repeated(events);
  if (old != events.end()) events.erase(old);
}

void EventOrder::hold(EventPtr event) {
  const std::lock_guard lock{mutex_};
  hold_back(after_inputs_, std::move(event));
}

void EventOrder::enter(GstClockTime key) {
  const std::lock_guard lock{mutex_};
  inputs_.push_back({key, std::move(after_inputs_)});
  // A moved-from vector has no promised content, so it is cleared before new events gather in it.
  after_inputs_.clear();
  if (inputs_.size() <= kMaxHeldInputs) return;
  // Its events go with the next input: later, but in their order, and as few as the events after the last input.
  EventList events = std::move(inputs_.front().events);
  // More than kMaxHeldInputs were held, so another input is at the front after the pop. Its own
  // events are added behind the older ones, through hold_back so that repeated merging stays
  // bounded.
  inputs_.pop_front();
  for (EventPtr& event : inputs_.front().events) hold_back(events, std::move(event));
  inputs_.front().events = std::move(events);
}

EventList EventOrder::release_through(GstClockTime key, bool or_untimed) {
  const std::lock_guard lock{mutex_};
  // Inputs stand in the order they entered, not by key. With keys 10, 30, 20, an output for 30
  // releases the events of 10 and 30; a later output for 10 then finds nothing and gets an empty
  // list.
  auto input = std::ranges::find(inputs_, key, &Input::key);
  if (input == inputs_.end() && or_untimed) input = std::ranges::find(inputs_, GST_CLOCK_TIME_NONE, &Input::key);
  return input == inputs_.end() ? EventList{} : take(std::next(input));
}

EventList EventOrder::release_oldest() {
  const std::lock_guard lock{mutex_};
  return inputs_.empty() ? EventList{} : take(std::next(inputs_.begin()));
}

EventList EventOrder::release_up_to(GstClockTime key) {
  const std::lock_guard lock{mutex_};
  // The search stops at the first larger key: with 100, 200, 300 and a `key` of 250, the first two
  // inputs leave. With no larger key, all leave.
  return take(std::ranges::find_if(inputs_, [&](const Input& input) { return input.key > key; }));
}

EventList EventOrder::release_all() {
  const std::lock_guard lock{mutex_};
  EventList events = take(inputs_.end());
  append(events, after_inputs_);
  return events;
}

// `end` itself stays. The caller must already hold mutex_, which is not recursive.
EventList EventOrder::take(std::deque<Input>::iterator end) {
  EventList events;
  for (auto input = inputs_.begin(); input != end; ++input) append(events, input->events);
  inputs_.erase(inputs_.begin(), end);
  return events;
}

bool EventOrder::holds_input() const {
  const std::lock_guard lock{mutex_};
  return !inputs_.empty();
}

void EventOrder::forget_flushed() {
  const std::lock_guard lock{mutex_};
  EventList events = take(inputs_.end());
  append(events, after_inputs_);
  // The qualification is needed: inside the class the member of the same name hides the free
  // function.
  vn_gst::forget_flushed(events);
  after_inputs_ = std::move(events);
}

void EventOrder::clear() {
  const std::lock_guard lock{mutex_};
  inputs_.clear();
  after_inputs_.clear();
}

bool EventSender::push(EventPtr event) const {
  GST_CAT_DEBUG_OBJECT(category_, element_, "Sending event %p", event.get());
  // The push takes over the reference even when it fails, so the event must not be used
  // afterwards.
  return gst_pad_push_event(src_pad_, event.release());
}

void EventSender::push(EventList& events) const {
  for (EventPtr& event : events) push(std::move(event));
  events.clear();
}

bool is_outside(const GstSegment& segment, GstClockTime start, GstClockTime stop) {
  if (segment.format != GST_FORMAT_TIME || !GST_CLOCK_TIME_IS_VALID(start)) return false;
  if (GST_CLOCK_TIME_IS_VALID(segment.stop) && start >= segment.stop) return true;
  // An empty piece is judged by its start alone. In a segment from 100, a piece from 100 to 100 is
  // inside, while one from 50 to 100 falls to the test below and is outside.
  if (!GST_CLOCK_TIME_IS_VALID(stop) || stop <= start) return start < segment.start;
  return stop <= segment.start;
}

bool is_outside_output_segment(GstPad* src_pad, GstClockTime start, GstClockTime stop) {
  // The segment parsed below belongs to this event, so the reference must last until the
  // comparison is done.
  const EventPtr event{gst_pad_get_sticky_event(src_pad, GST_EVENT_SEGMENT, 0)};
  if (!event) return false;
  const GstSegment* segment = nullptr;
  gst_event_parse_segment(event.get(), &segment);
  return is_outside(*segment, start, stop);
}

}  // namespace vn_gst
