/*
 * Checks the arithmetic that gives coded pictures their times. DecodeClock derives decode times
 * from presentation times that arrive in decode order, and its lead is the amount by which the
 * first one comes early. TimeShift takes that lead and moves timestamps and segment together where
 * the lead would reach below 0. ImpliedTime fills in times for pictures that have none.
 */
#include "gst_support/stream_time.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace vn_gst;

constexpr GstClockTime kFrame = 40 * GST_MSECOND;

// The expected decode times are the presentation times in sorted order, delayed by the depth, with
// the first ones counted back from the first picture. With depth 1 and a gap, 10, 12, 11, 20, 22
// give 9, 10, 11, 12, 20. A jump back starts the count afresh.
TEST(DecodeClock, CountsBackFromTheFirstPictureAndFollowsTheReordering) {
  const struct {
    const char* name;
    unsigned depth;
    std::vector<int> pts, dts;  // In frames.
  } cases[] = {
      {"no B-frames", 0, {5, 6, 7}, {5, 6, 7}},
      {"B-frames", 1, {10, 13, 11, 12, 16, 14, 15}, {9, 10, 11, 12, 13, 14, 15}},
      {"a pyramid", 2, {10, 14, 12, 11, 13, 18, 16}, {8, 9, 10, 11, 12, 13, 14}},
      {"a pyramid of seven", 3, {10, 18, 14, 12, 11, 13, 16, 15, 17}, {7, 8, 9, 10, 11, 12, 13, 14, 15}},
      {"lost frames", 1, {10, 12, 11, 20, 22, 21, 24}, {9, 10, 11, 12, 20, 21, 22}},
      {"a jump back", 1, {50, 52, 51, 10, 12, 11}, {49, 50, 51, 9, 10, 11}},
  };
  for (const auto& c : cases) {
    DecodeClock clock;
    clock.configure(c.depth, kFrame);
    EXPECT_EQ(clock.lead(), c.depth * kFrame) << c.name;
    std::vector<int> dts;
    for (const int pts : c.pts) dts.push_back(clock.next(pts * kFrame) / kFrame);
    EXPECT_EQ(dts, c.dts) << c.name;
  }
}

// With a depth of 2 and a first picture at 0 there is no room to count back. The first time is 0,
// and the second must squeeze in below the third, which may not pass 2 frames.
TEST(DecodeClock, NeverGivesEqualTimesOrTimesAfterThePicture) {
  DecodeClock clock;
  clock.configure(2, kFrame);
  const GstClockTime first = clock.next(0), second = clock.next(4 * kFrame), third = clock.next(2 * kFrame);
  EXPECT_EQ(first, 0u);
  EXPECT_GT(second, first);
  EXPECT_GT(third, second);
  EXPECT_LE(third, 2 * kFrame);
}

TEST(TimeShift, MovesTimesAndSegmentAlikeOnlyWhereTheLeadDoesNotFit) {
  // The shift is what the lead lacks: a first picture at 1 frame with a lead of 2 moves by 1, and
  // one at 5 does not move.
  const struct {
    GstClockTime first_pts, lead, shift;
  } cases[] = {{0, 2 * kFrame, 2 * kFrame}, {kFrame, 2 * kFrame, kFrame}, {5 * kFrame, 2 * kFrame, 0}, {0, 0, 0}};
  for (const auto& c : cases) {
    TimeShift shift;
    shift.choose(c.first_pts, c.lead);
    EXPECT_EQ(shift.shift(), c.shift);

    GstSegment segment;
    gst_segment_init(&segment, GST_FORMAT_TIME);
    segment.start = c.first_pts;
    segment.stop = c.first_pts + GST_SECOND;
    // Base and time differ, so a mix-up of running time and stream time would show.
    segment.base = 7 * GST_SECOND;
    segment.time = 3 * GST_SECOND;
    EventPtr original{gst_event_new_segment(&segment)};
    // apply takes over a reference, so an extra one keeps the original for the comparison.
    const EventPtr shifted = shift.apply(EventPtr{gst_event_ref(original.get())});
    EXPECT_EQ(gst_event_get_seqnum(shifted.get()), gst_event_get_seqnum(original.get()));
    const GstSegment* moved = nullptr;
    gst_event_parse_segment(shifted.get(), &moved);

    const GstClockTime picture = c.first_pts + GST_SECOND / 2;
    EXPECT_EQ(gst_segment_to_running_time(moved, GST_FORMAT_TIME, shift.apply(picture)),
              gst_segment_to_running_time(&segment, GST_FORMAT_TIME, picture));
    EXPECT_EQ(gst_segment_to_stream_time(moved, GST_FORMAT_TIME, shift.apply(picture)),
              gst_segment_to_stream_time(&segment, GST_FORMAT_TIME, picture));
    EXPECT_GE(shift.apply(c.first_pts), c.lead);
  }
}

TEST(ImpliedTime, TakesTheOwnTimeElseTheStandInForTheFirstElseTheEndOfTheOneBefore) {
  constexpr GstClockTime kNone = GST_CLOCK_TIME_NONE;
  const struct {
    const char* name;
    std::vector<GstClockTime> own, stand_in, times;  // In frames, or none.
  } cases[] = {
      {"stamped", {3, 4, 9}, {1, 1, 1}, {3, 4, 9}},
      {"gaps", {3, kNone, kNone, 7, kNone}, {0, 0, 0, 0, 0}, {3, 4, 5, 7, 8}},
      {"decode times only", {kNone, kNone, kNone}, {2, 3, 4}, {2, 3, 4}},
      {"nothing at first", {kNone, kNone, 6}, {kNone, 5, 5}, {kNone, 5, 6}},
  };
  for (const auto& c : cases) {
    ImpliedTime implied;
    std::vector<GstClockTime> times;
    for (size_t i = 0; i < c.own.size(); ++i) {
      // GST_CLOCK_TIME_NONE must not be multiplied, as it would wrap into an ordinary time.
      const auto frames = [](GstClockTime n) { return GST_CLOCK_TIME_IS_VALID(n) ? n * kFrame : n; };
      const GstClockTime time = implied.next(frames(c.own[i]), frames(c.stand_in[i]), kFrame);
      times.push_back(GST_CLOCK_TIME_IS_VALID(time) ? time / kFrame : time);
    }
    EXPECT_EQ(times, c.times) << c.name;
  }
  ImpliedTime implied;
  implied.next(10 * kFrame, kNone, kFrame);
  implied.forget();
  // Without forget the answer would be 11 frames, the end of the earlier picture.
  EXPECT_EQ(implied.next(kNone, 2 * kFrame, kFrame), 2 * kFrame) << "after a new start";
}

}  // namespace
