// The network source behind the stock elements that users put there: synchronised sinks, EOS.
#include <gmock/gmock.h>
#include <gst/app/gstappsink.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <optional>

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

// The system clock at twice its speed, as a clock that drifts from the machine's, to the extreme.
GType fast_clock_type() {
  static const GType type = [] {
    GTypeInfo info{};
    info.class_size = sizeof(GstSystemClockClass);
    info.instance_size = sizeof(GstSystemClock);
    info.class_init = [](gpointer klass, gpointer) {
      GST_CLOCK_CLASS(klass)->get_internal_time = [](GstClock* clock) {
        const auto* system = GST_CLOCK_CLASS(g_type_class_peek(GST_TYPE_SYSTEM_CLOCK));
        return 2 * system->get_internal_time(clock);
      };
    };
    return g_type_register_static(GST_TYPE_SYSTEM_CLOCK, "VnTestFastClock", &info, GTypeFlags{});
  }();
  return type;
}

// How far the running times of the buffers that reach a pad fall behind the clock's running time, at most.
struct Lag {
  GstElement* pipeline;
  std::atomic<uint64_t> buffers = 0;
  std::atomic<GstClockTimeDiff> worst = 0;

  static GstPadProbeReturn measure(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
    auto* lag = static_cast<Lag*>(data);
    const vn_gst::EventPtr event{gst_pad_get_sticky_event(pad, GST_EVENT_SEGMENT, 0)};
    const GstSegment* segment = nullptr;
    gst_event_parse_segment(event.get(), &segment);
    const GstClockTime buffer_time =
        gst_segment_to_running_time(segment, GST_FORMAT_TIME, GST_PAD_PROBE_INFO_BUFFER(info)->pts);
    const GstClockTimeDiff behind = GST_CLOCK_DIFF(buffer_time, running_time(lag->pipeline));
    lag->worst = std::max<GstClockTimeDiff>(lag->worst, std::abs(behind));
    ++lag->buffers;
    return GST_PAD_PROBE_OK;
  }
  void watch(GstElement* sink) {
    const vn_gst::PadPtr pad{gst_element_get_static_pad(sink, "sink")};
    gst_pad_add_probe(pad.get(), GST_PAD_PROBE_TYPE_BUFFER, measure, this, nullptr);
  }
};

TEST(NetSourceRunningTime, FollowsThePipelinesClockWhenThatRunsAtTwiceRealTime) {
  constexpr uint64_t kDatagrams = 300;
  load_plugin("vnnetsource");
  const Pipeline pipeline{"vnnetsource name=ours ! fakesink name=our_sink sync=false udpsrc port=" +
                          std::to_string(kStockPort) + " ! fakesink name=stock_sink sync=false"};
  const vn_gst::Owned<GstClock> clock{GST_CLOCK(g_object_new(fast_clock_type(), nullptr))};
  gst_pipeline_use_clock(GST_PIPELINE(pipeline.get()), clock.get());
  Lag ours{pipeline.get()}, stock{pipeline.get()};
  ours.watch(pipeline["our_sink"]);
  stock.watch(pipeline["stock_sink"]);
  ASSERT_NE(pipeline.set_state(GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);

  const UdpSender to_ours{kSourcePort}, to_stock{kStockPort};
  // Three seconds of real time, six of the clock's.
  send_paced({&to_ours, &to_stock}, kDatagrams, 10ms);
  ASSERT_TRUE(wait_until([&] { return ours.buffers == kDatagrams && stock.buffers == kDatagrams; }))
      << ours.buffers << " and " << stock.buffers << " buffers";
  EXPECT_LT(ours.worst, 50 * GST_MSECOND) << "udpsrc's worst: " << stock.worst / GST_MSECOND << " ms";
  EXPECT_LT(stock.worst, 50 * GST_MSECOND);
}

// As `gst-launch-1.0 -e` after a pause, or an application that ends a recording that it has paused.
TEST(NetSourceEosWhilePaused, IsTakenAndEndsThePipelineSoonAfterPlaying) {
  load_plugin("vnnetsource");
  for (const std::string& source : {std::string{"vnnetsource"}, "udpsrc port=" + std::to_string(kStockPort)}) {
    const Pipeline pipeline{source + " name=source ! fakesink sync=true"};
    ASSERT_NE(pipeline.set_state(GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    ASSERT_EQ(pipeline.set_state(GST_STATE_PAUSED), GST_STATE_CHANGE_NO_PREROLL);
    EXPECT_TRUE(gst_element_send_event(pipeline["source"], gst_event_new_eos())) << source;
    ASSERT_NE(pipeline.set_state(GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    EXPECT_EQ(wait_for_end(pipeline, 1s), "") << source;
  }
}

// The route that a multicast join needs, missing for as long as this lives. Tests run in a network of their own.
class NoMulticastRoute {
 public:
  NoMulticastRoute() { EXPECT_EQ(std::system("ip route del 224.0.0.0/4 dev lo"), 0); }
  ~NoMulticastRoute() { EXPECT_EQ(std::system("ip route add 224.0.0.0/4 dev lo"), 0); }
};

// The first message of these types, as "WARNING: text" or "ERROR: text".
std::string first_complaint(GstElement* pipeline) {
  const vn_gst::Owned<GstBus> bus{gst_element_get_bus(pipeline)};
  const vn_gst::Owned<GstMessage> message{
      gst_bus_timed_pop_filtered(bus.get(), GST_SECOND, GstMessageType(GST_MESSAGE_WARNING | GST_MESSAGE_ERROR))};
  if (!message) return "nothing";
  GError* error = nullptr;
  gchar* debug = nullptr;
  const bool warning = GST_MESSAGE_TYPE(message.get()) == GST_MESSAGE_WARNING;
  (warning ? gst_message_parse_warning : gst_message_parse_error)(message.get(), &error, &debug);
  const vn_gst::TextPtr details{debug};
  return std::string{warning ? "WARNING: " : "ERROR: "} + vn_gst::Owned<GError>(error)->message;
}

// udpsrc fails its state change with an ERROR. Ours plays on as it has always done, and says why on the bus.
TEST(NetSourceFailure, ABindOrAJoinThatFailsIsAWarningOnTheBus) {
  using testing::StartsWith;
  load_plugin("vnnetsource");
  const struct {
    const char* what;
    const char* ours;
    const char* stock;
    const char* reason;
  } cases[] = {
      {"a bind to a name for an address", "vnnetsource interface=lo", "udpsrc address=192.0.2.1",
       "the interface \"lo\" is not an IPv4 address"},
      {"a bind to an address of no interface", "vnnetsource interface=192.0.2.1", "udpsrc address=192.0.2.1",
       g_strerror(EADDRNOTAVAIL)},
      {"a join without a multicast route", "vnnetsource address=239.1.1.1", "udpsrc address=239.1.1.1",
       g_strerror(ENODEV)},
  };
  for (const auto& c : cases) {
    std::optional<NoMulticastRoute> no_route;
    if (std::string_view{c.what}.ends_with("route")) no_route.emplace();
    const Pipeline stock{std::string{c.stock} + " port=" + std::to_string(kStockPort) + " ! fakesink"};
    EXPECT_EQ(stock.set_state(GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE) << c.what;
    EXPECT_THAT(first_complaint(stock.get()), StartsWith("ERROR: ")) << c.what;

    const Pipeline ours{std::string{c.ours} + " ! fakesink"};
    EXPECT_NE(ours.set_state(GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE) << c.what;
    EXPECT_EQ(first_complaint(ours.get()), std::string{"WARNING: Receives nothing on port 20000: "} + c.reason)
        << c.what;
  }
}

}  // namespace
