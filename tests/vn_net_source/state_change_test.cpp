// No state change of the network source may hang, whatever downstream does. A hang ends in the test's time-out.
#include <gst/app/gstappsink.h>
#include <pthread.h>

#include <atomic>
#include <filesystem>
#include <future>

#include "support/process_usage.h"
#include "vn_net_source/source_harness.h"

namespace {

using namespace std::chrono_literals;
using namespace test;

// Sends datagrams for as long as it lives, two minutes at most.
std::jthread start_sending() {
  // The jthread's destructor requests a stop and then joins, so the loop must look at the token in
  // each turn, or the end of a test would wait for all the sends.
  return std::jthread{[](const std::stop_token& stop) {
    const UdpSender sender{kSourcePort};
    for (int i = 0; i < 600'000 && !stop.stop_requested(); ++i) {
      sender.send(Bytes(1316));
      std::this_thread::sleep_for(200us);
    }
  }};
}

// The counter is text and in bytes, so this fits only a sender of 1316-byte datagrams: 41 of them
// are 53956 bytes. It asks for at least that many because the sender goes on meanwhile.
[[nodiscard]] bool counts_datagrams(GstElement* source, size_t count) {
  return wait_until([&] { return std::stoull(statistic_of(source, "Data counter [byte]")) >= count * 1316; });
}

struct Downstream {
  const char* name;
  const char* description;
  // Awaited in each run before its pause, so that the pause meets a downstream that already holds
  // or refuses buffers.
  size_t datagrams_until_busy;
};

class NetSourceStates : public testing::TestWithParam<Downstream> {};

TEST_P(NetSourceStates, PausesResumesAndStopsWhileDataFlows) {
  load_plugin("vnnetsource");
  const Pipeline pipeline{std::string{"vnnetsource name=source ! "} + GetParam().description};
  GstAppSink* sink = GST_APP_SINK(pipeline["sink"]);
  const std::jthread sender = start_sending();

  size_t descriptors = 0;
  for (int cycle = 0; cycle < 8; ++cycle) {
    for (int run = 0; run < 3; ++run) {
      ASSERT_NE(pipeline.set_state(GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
      const size_t datagrams = GetParam().datagrams_until_busy;
      if (run == 0) {
        // The buffer at offset 0 is the first of the stream.
        ASSERT_TRUE(wait_until([&] {
          // A timeout of 0 gives null at once when nothing is queued, and wait_until asks again.
          // Pulling ends with the first buffer, so the later ones pile up downstream.
          const vn_gst::Owned<GstSample> sample{gst_app_sink_try_pull_sample(sink, 0)};
          return sample && gst_sample_get_buffer(sample.get())->offset == 0;
        }));
        ASSERT_TRUE(counts_datagrams(pipeline["source"], datagrams));
      } else {
        // A resume goes on with the stream, which downstream held while paused.
        ASSERT_TRUE(wait_until([&] {
          // Pulled only to make room in a sink that may still be full from the last run. The
          // counter begins at zero in each run.
          const vn_gst::Owned<GstSample> sample{gst_app_sink_try_pull_sample(sink, 0)};
          return std::stoull(statistic_of(pipeline["source"], "Data counter [byte]")) >= datagrams * 1316;
        }));
      }
      ASSERT_EQ(pipeline.set_state(GST_STATE_PAUSED), GST_STATE_CHANGE_NO_PREROLL);
    }
    ASSERT_EQ(pipeline.set_state(GST_STATE_NULL), GST_STATE_CHANGE_SUCCESS);
    // Taken after one whole cycle, so that what the process opens once and keeps does not look
    // like a leak. The sender's socket is in both counts.
    if (cycle == 0) descriptors = open_descriptors();
  }
  EXPECT_TRUE(wait_until([&] { return open_descriptors() <= descriptors; }));
}

// With a buffer for each datagram, SinkThatBlocks needs 3: one pulled by the test, one filling the
// sink, one waiting in the push. FullQueue needs 6: one pulled, one in the sink, one waiting for
// the sink, two in the queue and one waiting for the queue.
constexpr Downstream kDownstreams[] = {
    {"SinkThatPrerolls", "appsink name=sink sync=false", 2},
    {"SinkThatHoldsEveryBuffer", "appsink name=sink sync=false", 41},
    {"SinkThatBlocks", "appsink name=sink sync=false max-buffers=1", 3},
    {"FullQueue", "queue max-size-buffers=2 ! appsink name=sink sync=false max-buffers=1", 6},
};
INSTANTIATE_TEST_SUITE_P(, NetSourceStates, testing::ValuesIn(kDownstreams),
                         [](const auto& row) { return row.param.name; });

TEST(NetSourceStart, SaysWhyWhenNoThreadCanBeStartedAndRecoversAtTheNextRun) {
  const SourceHarness source;
  gst_element_set_state(source.element(), GST_STATE_NULL);

  pthread_attr_t usual, impossible;
  pthread_getattr_default_np(&usual);
  pthread_attr_init(&impossible);
  // No address space has room for a stack of 2^60 bytes, so creating a thread with these defaults
  // fails. They hold for the whole process, hence the quick return to the usual ones.
  pthread_attr_setstacksize(&impossible, size_t{1} << 60);
  pthread_setattr_default_np(&impossible);
  // play() asserts SUCCESS: a thread that can't start does not fail the state change and shows
  // only in the statistic.
  source.play();
  pthread_setattr_default_np(&usual);
  EXPECT_TRUE(source.statistic("Last error").starts_with("Can't start the streaming thread: "));

  source.pause();
  source.play();
  UdpSender{kSourcePort}.send(random_bytes(1316));
  EXPECT_EQ(source.pull_bytes(1316), random_bytes(1316));
}

TEST(NetSourceStop, DoesNotWaitForADownstreamThatNeverReturns) {
  load_plugin("vnnetsource");
  // Shared by the probe, which runs in the streaming thread, and the test. `released` is
  // initialised from `release`, so it must stay below it.
  struct Stall {
    std::atomic<bool> entered = false;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future();
  } stall;
  const auto hold = [](GstPad*, GstPadProbeInfo*, gpointer data) {
    static_cast<Stall*>(data)->entered = true;
    static_cast<Stall*>(data)->released.wait();
    return GST_PAD_PROBE_DROP;
  };

  // This and `stall` live outside the block because the held thread still uses them after the
  // pipeline has gone.
  std::atomic<bool> finalized = false;
  {
    const Pipeline pipeline{"vnnetsource name=source ! fakesink async=false"};
    GstElement* source = pipeline["source"];
    const auto note = [](gpointer flag) { *static_cast<std::atomic<bool>*>(flag) = true; };
    // GObject calls `note` when the source is finalized, which tells when its last reference was
    // dropped.
    g_object_set_data_full(G_OBJECT(source), "finalized", &finalized, note);
    gst_pad_add_probe(GST_PAD(source->srcpads->data), GST_PAD_PROBE_TYPE_BUFFER, hold, &stall, nullptr);

    const std::jthread sender = start_sending();
    pipeline.set_state(GST_STATE_PLAYING);
    ASSERT_TRUE(wait_until([&] { return stall.entered.load(); }));

    // Counted with one thread already stuck in the probe. If each further PLAYING started another
    // beside it, the count would grow.
    const size_t threads = running_threads();
    for (const GstState state : {GST_STATE_PAUSED, GST_STATE_PLAYING, GST_STATE_READY, GST_STATE_PLAYING}) {
      EXPECT_NE(pipeline.set_state(state), GST_STATE_CHANGE_FAILURE);
    }
    EXPECT_LE(running_threads(), threads);
  }
  // The stuck thread still needs the source, so the end of the pipeline must not have freed it.
  // Once released, the thread can finish and let go.
  EXPECT_FALSE(finalized);
  stall.release.set_value();
  EXPECT_TRUE(wait_until([&] { return finalized.load(); }));
}

TEST(NetSourceStop, PausingKeepsWhatAFileSinkHasRecorded) {
  load_plugin("vnnetsource");
  const std::string file = testing::TempDir() + "recording-" + std::to_string(getpid()) + ".ts";
  {
    const Pipeline pipeline{"vnnetsource name=source ! filesink location=" + file};
    const std::jthread sender = start_sending();
    for (int run = 0; run < 5; ++run) {
      pipeline.set_state(GST_STATE_PLAYING);
      // One more than the 20 for each run that the file must hold, since the last datagram counted
      // may not have been pushed when the pause comes.
      ASSERT_TRUE(counts_datagrams(pipeline["source"], 21));
      pipeline.set_state(GST_STATE_PAUSED);
    }
  }
  // Read after the block, when the pipeline has closed the file. A resume that began the file anew
  // would leave about one run's data instead of 131600 bytes.
  EXPECT_GE(std::filesystem::file_size(file), 5 * 20 * 1316u);
  std::filesystem::remove(file);
}

}  // namespace
