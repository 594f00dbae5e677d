#include "gst_support/event_queue.h"

#include <gmock/gmock.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace vn_gst;

TEST(EventQueue, StaysBoundedOnASilentInputAndKeepsItsSegment) {
  GstSegment segment;
  gst_segment_init(&segment, GST_FORMAT_TIME);
  EventList events;
  hold_back(events, EventPtr{gst_event_new_segment(&segment)});
  for (GstClockTime time = 1; time <= 5000; ++time) hold_back(events, EventPtr{gst_event_new_gap(time, 1)});

  EXPECT_EQ(events.size(), kMaxWaitingEvents);
  EXPECT_EQ(events.front()->type, GST_EVENT_SEGMENT);
  GstClockTime latest = 0;
  gst_event_parse_gap(events.back().get(), &latest, nullptr);
  EXPECT_EQ(latest, 5000u);
}

// An event by its name: "S" is a segment, "T" a tag (both sticky), any other name a custom event.
EventPtr named(const std::string& name) {
  if (name == "S") {
    GstSegment segment;
    gst_segment_init(&segment, GST_FORMAT_TIME);
    return EventPtr{gst_event_new_segment(&segment)};
  }
  if (name == "T") return EventPtr{gst_event_new_tag(gst_tag_list_new_empty())};
  return EventPtr{gst_event_new_custom(GST_EVENT_CUSTOM_DOWNSTREAM, gst_structure_new_empty(name.c_str()))};
}

std::string name_of(const EventPtr& event) {
  if (GST_EVENT_TYPE(event.get()) == GST_EVENT_SEGMENT) return "S";
  if (GST_EVENT_TYPE(event.get()) == GST_EVENT_TAG) return "T";
  return gst_structure_get_name(gst_event_get_structure(event.get()));
}

GstClockTime key_of(const std::string& word) { return word == "none" ? GST_CLOCK_TIME_NONE : std::stoull(word); }

// Runs steps such as "a" (an event), "in 3" (an input of key 3) or "out 3" (its output), and gives what each release
// let go, as "[a b]", and whether inputs were held, as "held" or "idle".
std::string run(const std::string& script) {
  EventOrder order;
  std::istringstream steps{script};
  std::string result, step;
  const auto released = [&](EventList events) {
    result += "[";
    for (const EventPtr& event : events) result += (result.back() == '[' ? "" : " ") + name_of(event);
    result += "]";
  };
  while (steps >> step) {
    std::string key;
    if (step == "in") {
      steps >> key;
      order.enter(key_of(key));
    } else if (step == "out" || step == "out-untimed" || step == "up-to") {
      steps >> key;
      if (step == "up-to") {
        released(order.release_up_to(key_of(key)));
      } else {
        released(order.release_through(key_of(key), step == "out-untimed"));
      }
    } else if (step == "oldest") {
      released(order.release_oldest());
    } else if (step == "all") {
      released(order.release_all());
    } else if (step == "flush") {
      order.forget_flushed();
    } else if (step == "stop") {
      order.clear();
    } else if (step == "held?") {
      result += order.holds_input() ? "held" : "idle";
    } else {
      order.hold(named(step));
    }
  }
  return result;
}

TEST(EventOrder, AnEventLeavesAheadOfTheFirstOutputOfALaterInputInTheOrderThatItCame) {
  const struct {
    const char* script;
    const char* released;
  } kCases[] = {
      // In order.
      {"S a in 0 b c in 40 out 0 out 40", "[S a][b c]"},
      // An encoder reorders for B-frames: the unit of a later frame leaves ahead of those of frames before it.
      {"in 0 a in 40 b in 80 in 120 out 0 out 120 out 40 out 80", "[][a b][][]"},
      // A decoder shows them in order of time, and the output of 40 takes along the events of 120, which came first.
      {"in 0 a in 120 b in 40 out 0 out 40 out 120", "[][a b][]"},
      // The second field of a frame, or an output that names no input, takes nothing.
      {"a in 1 out 1 out 1 out 7", "[a][][]"},
      // Output times that a decoder made up name the oldest input without a time; nothing when there is none.
      {"a in none b in 5 c in none out-untimed 9 out-untimed 5 out-untimed 9 out-untimed 9", "[a][b][c][]"},
      // Events after the last input wait for the end of the run, or for an input.
      {"in 1 a out 1 held? all held?", "[]idle[a]idle"},
      {"in 1 held? a oldest b in 2 out 2", "held[][a b]"},
      // Keys that rise with the input, as bytes do: an output takes the events of every input that began before it.
      {"a in 0 b in 100 c in 200 up-to 150 up-to 199 up-to 200", "[a b][][c]"},
      // A flush drops the inputs and the events that a pad would drop; the rest wait for the next input, in order.
      {"S T a in 1 T b flush held? in 2 out 2", "idle[T T]"},
      // A stop leaves nothing of the run.
      {"S a in 1 b stop held? all", "idle[]"},
  };
  for (const auto& [script, released] : kCases) EXPECT_EQ(run(script), released) << script;
}

// Inputs whose output never names them, as when nothing decodes, pile up neither inputs nor events.
TEST(EventOrder, StaysBoundedWhenNoOutputComesAndKeepsTheOrder) {
  EventOrder order;
  GstSegment segment;
  gst_segment_init(&segment, GST_FORMAT_TIME);
  order.hold(EventPtr{gst_event_new_segment(&segment)});
  for (GstClockTime time = 0; time < 5000; ++time) {
    order.hold(EventPtr{gst_event_new_gap(time, 1)});
    order.enter(time);
  }
  const EventList events = order.release_all();
  EXPECT_LT(events.size(), 2 * kMaxWaitingEvents);
  ASSERT_GT(events.size(), 2u);
  EXPECT_EQ(events.front()->type, GST_EVENT_SEGMENT);
  GstClockTime last = 0;
  for (size_t i = 1; i < events.size(); ++i) {
    GstClockTime time = 0;
    gst_event_parse_gap(events[i].get(), &time, nullptr);
    if (i > 1) {
      EXPECT_GT(time, last);
    }
    last = time;
  }
  EXPECT_EQ(last, 4999u);
}

}  // namespace
