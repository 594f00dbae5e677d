// The network source behind the stock elements that users put there: synchronised sinks, EOS.
#include <gst/app/gstappsink.h>

#include "vn_net_source/stock_pipeline.h"

namespace {

using namespace std::chrono_literals;
using namespace test;

constexpr uint16_t kStockPort = 20002;
constexpr const char* kVideoSink = "fakesink sync=true max-lateness=20000000";

GstClockTime running_time(GstElement* pipeline) {
  const vn_gst::Owned<GstClock> clock{gst_element_get_clock(pipeline)};
  return gst_clock_get_time(clock.get()) - gst_element_get_base_time(pipeline);
}

guint64 rendered_by(GstElement* sink) {
  GstStructure* stats = nullptr;
  g_object_get(sink, "stats", &stats, nullptr);
  guint64 rendered = 0;
  gst_structure_get_uint64(stats, "rendered", &rendered);
  gst_structure_free(stats);
  return rendered;
}

// Data that begins well after PLAYING, and again after a pause, is on time for a sink that synchronises, as udpsrc's
// is.
TEST(NetSourceRunningTime, IsThePipelinesWhenTheDataArrivedAfterALateStartAndAResume) {
  constexpr uint64_t kDatagrams = 2500;
  load_plugin("vnnetsource");
  const Pipeline pipeline{std::string{"vnnetsource name=ours ! "} + kVideoSink + " name=our_sink udpsrc port=" +
                          std::to_string(kStockPort) + " ! " + kVideoSink + " name=stock_sink"};
  const UdpSender ours{kSourcePort}, stock{kStockPort};

  for (const char* moment : {"after a late start", "after a resume"}) {
    ASSERT_NE(pipeline.set_state(GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    const GstClockTime start = running_time(pipeline.get());
    ASSERT_TRUE(wait_until([&] { return running_time(pipeline.get()) >= start + 1500 * GST_MSECOND; }));
    send_paced({&ours, &stock}, kDatagrams, 400us);
    // A sink counts anew in each run.
    const guint64 expected = kDatagrams;
    EXPECT_TRUE(wait_until([&] { return rendered_by(pipeline["stock_sink"]) == expected; }, 5s))
        << moment << ": udpsrc's sink " << rendered_by(pipeline["stock_sink"]);
    EXPECT_TRUE(wait_until([&] { return rendered_by(pipeline["our_sink"]) == expected; }, 5s))
        << moment << ": " << rendered_by(pipeline["our_sink"]) << " rendered, udpsrc's sink "
        << rendered_by(pipeline["stock_sink"]);
    ASSERT_EQ(pipeline.set_state(GST_STATE_PAUSED), GST_STATE_CHANGE_NO_PREROLL);
  }
}

// It reads and stamps datagrams between pushes, so it can let downstream wait no longer than udpsrc can.
TEST(NetSourceLatency, IsThatOfALiveSourceThatCannotHoldDataBack) {
  load_plugin("vnnetsource");
  const Pipeline pipeline{"vnnetsource name=ours ! fakesink udpsrc name=stock ! fakesink"};
  ASSERT_NE(pipeline.set_state(GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
  struct Answer {
    gboolean live = FALSE;
    GstClockTime min = 1, max = 1;
    bool operator==(const Answer&) const = default;
  } ours, stock;
  for (auto [name, answer] : {std::pair{"ours", &ours}, std::pair{"stock", &stock}}) {
    const vn_gst::QueryPtr query{gst_query_new_latency()};
    ASSERT_TRUE(gst_element_query(pipeline[name], query.get())) << name;
    gst_query_parse_latency(query.get(), &answer->live, &answer->min, &answer->max);
  }
  EXPECT_TRUE(ours.live);
  EXPECT_EQ(ours.min, 0u);
  EXPECT_EQ(ours.max, 0u);
  EXPECT_TRUE(ours == stock) << "udpsrc: live " << stock.live << ", " << stock.min << " to " << stock.max;
}

class NetSourceEos : public testing::TestWithParam<bool> {};

TEST_P(NetSourceEos, EndsThePipelineWithinASecondOfAnEos) {
  const bool data_flows = GetParam();
  load_plugin("vnnetsource");
  const Pipeline pipeline{"vnnetsource name=source ! queue ! fakesink sync=true"};
  ASSERT_NE(pipeline.set_state(GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
  std::jthread sender;
  if (data_flows) {
    sender = std::jthread{[](const std::stop_token& stop) {
      const UdpSender udp{kSourcePort};
      for (int i = 0; i < 100'000 && !stop.stop_requested(); ++i) {
        udp.send(Bytes(500));
        std::this_thread::sleep_for(100us);
      }
    }};
    ASSERT_TRUE(wait_until([&] { return std::stoull(statistic_of(pipeline["source"], "Data counter [byte]")) > 0; }));
  } else {
    // Past the second for which the receiver waits on its socket.
    const GstClockTime start = running_time(pipeline.get());
    ASSERT_TRUE(wait_until([&] { return running_time(pipeline.get()) >= start + 1200 * GST_MSECOND; }));
  }
  EXPECT_EQ(end_stream(pipeline, 1s), "");
}

INSTANTIATE_TEST_SUITE_P(, NetSourceEos, testing::Bool(),
                         [](const auto& row) { return row.param ? "WhileDataFlows" : "WhileNoneDoes"; });

TEST(NetSourceEnd, SendsWhatItHasGatheredThenTheEndAndStartsAfreshInTheNextRun) {
  load_plugin("vnnetsource");
  const Pipeline pipeline{"vnnetsource name=source ! appsink name=sink sync=false"};
  GstAppSink* sink = GST_APP_SINK(pipeline["sink"]);
  const UdpSender sender{kSourcePort};
  const auto pull = [&] {
    const vn_gst::Owned<GstSample> sample{gst_app_sink_try_pull_sample(sink, 5 * GST_SECOND)};
    return sample ? bytes_of(gst_sample_get_buffer(sample.get())) : Bytes{};
  };

  for (unsigned run = 0; run < 2; ++run) {
    ASSERT_NE(pipeline.set_state(GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    const Bytes whole = random_bytes(1316, run), gathered = random_bytes(500, run + 10);
    sender.send(whole);
    sender.send(gathered);
    ASSERT_TRUE(has_counted(pipeline["source"], 1816));
    send_eos(pipeline);
    EXPECT_EQ(pull(), whole) << "run " << run;
    EXPECT_EQ(pull(), gathered);
    // The sink posts the end once it has handed out all that it holds.
    EXPECT_EQ(wait_for_end(pipeline, 1s), "");
    EXPECT_TRUE(gst_app_sink_is_eos(sink));
    EXPECT_EQ(statistic_of(pipeline["source"], "Last error"), "");

    // Not to be read: the next run's first buffer must be its own.
    sender.send(random_bytes(1316, 99));
    // appsink forgets an end that it has seen only on the way through NULL.
    ASSERT_EQ(pipeline.set_state(GST_STATE_NULL), GST_STATE_CHANGE_SUCCESS);
  }
}

}  // namespace
