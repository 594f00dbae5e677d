#include "gst_support/event_queue.h"

#include <gtest/gtest.h>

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

}  // namespace
