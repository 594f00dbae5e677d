// The elements as GStreamer sees them, on the real dispatcher: properties, events, times, errors and state changes.
#include <gmock/gmock.h>
#include <gst/app/gstappsink.h>

#include <cstring>
#include <future>

#include "support/allocation_peer.h"
#include "support/process_usage.h"
#include "support/recorder.h"
#include "support/unreadable_buffer.h"
#include "vn_intel_codecs/intel_harness.h"

namespace test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::SizeIs;
using vn_gst::CapsPtr;
using vn_gst::EventPtr;

constexpr VideoFormat kOther{Packing::kYuy2, 160, 96};

// The names of the events that have arrived; a segment's is followed by its start as a frame number.
std::vector<std::string> take_events(const IntelHarness& harness) {
  std::vector<std::string> names;
  while (const EventPtr event{gst_harness_try_pull_event(harness.get())}) {
    names.push_back(GST_EVENT_TYPE_NAME(event.get()));
    if (GST_EVENT_TYPE(event.get()) != GST_EVENT_SEGMENT) continue;
    const GstSegment* segment = nullptr;
    gst_event_parse_segment(event.get(), &segment);
    names.back() += " " + std::to_string(segment->start / kFrameDuration);
  }
  return names;
}

GstEvent* tag_event() { return gst_event_new_tag(gst_tag_list_new(GST_TAG_TITLE, "News", nullptr)); }
GstEvent* custom_event() { return gst_event_new_custom(GST_EVENT_CUSTOM_DOWNSTREAM, gst_structure_new_empty("cue")); }

void expect_rising_decode_times(const Buffers& units) {
  for (size_t i = 0; i < units.size(); ++i) {
    EXPECT_LE(GST_BUFFER_DTS(units[i].get()), GST_BUFFER_PTS(units[i].get())) << "unit " << i;
    if (i == 0) continue;
    EXPECT_GT(GST_BUFFER_DTS(units[i].get()), GST_BUFFER_DTS(units[i - 1].get())) << "unit " << i;
  }
}

TEST(IntelPlugin, BothElementsOfferAndAcceptPacked422Only) {
  for (const char* factory : {"vn_intel_avc_encoder", "vn_intel_mpeg2_encoder"}) {
    SCOPED_TRACE(factory);
    const auto element = make_intel_element(factory);
    const vn_gst::PadPtr pad{gst_element_get_static_pad(element.get(), "sink")};
    const CapsPtr offered{gst_pad_query_caps(pad.get(), nullptr)};
    for (const std::string format : {"UYVY", "YUY2", "I420"}) {
      const CapsPtr caps{gst_caps_from_string(("video/x-raw,width=2,height=2,framerate=1/1,format=" + format).c_str())};
      EXPECT_EQ(gst_caps_can_intersect(offered.get(), caps.get()), format != "I420");
      EXPECT_EQ(gst_pad_query_accept_caps(pad.get(), caps.get()), format != "I420");
    }
  }
}

TEST(IntelPlugin, TheMpeg2ElementStaysInReadyBecauseTheRuntimeRefusesItsEmptyParameterSet) {
  const auto element = make_intel_element("vn_intel_mpeg2_encoder");
  EXPECT_THAT(
      printed_by([&] { EXPECT_EQ(gst_element_set_state(element.get(), GST_STATE_PAUSED), GST_STATE_CHANGE_FAILURE); }),
      testing::StartsWith("vn_intel_mpeg2_encoder: GST_STATE_CHANGE_READY_TO_PAUSED\n"));
  EXPECT_EQ(GST_STATE(element.get()), GST_STATE_READY);
  gst_element_set_state(element.get(), GST_STATE_NULL);
}

TEST(IntelAvcElement, CopiesTheRecordAndAppliesItAtTheNextCapsEvent) {
  IntelHarness harness;
  static constexpr IntelParams kDefaults{4, 25, 1, 1, 1, 1, 2200, 2200, 24, 3, 1, 4, 0, 0, 0, 0, 0, 0, 0, 3, 1};
  g_object_set(harness.element(), "params", nullptr, nullptr);
  EXPECT_EQ(std::memcmp(&harness.params(), &kDefaults, sizeof kDefaults), 0);
  harness.set_format(kSmall);

  IntelParams record = kDefaults;
  record.average_bitrate = 901;
  record.hss_rate = 0;
  record.pic_struct = MFX_PICSTRUCT_FIELD_TFF;
  EXPECT_EQ(printed_by([&] { g_object_set(harness.element(), "params", &record, nullptr); }),
            "MFX Video: vn_intel_avc_encoder::set_param()\n");
  record = {};
  harness.push_frames(0, 1);
  harness.set_format(kOther);
  harness.push_frames(1, 1);

  const CapsPtr caps{gst_pad_get_current_caps(harness.src_pad())};
  EXPECT_THAT(vn_gst::TextPtr{gst_caps_to_string(caps.get())}.get(),
              HasSubstr("nominal-bitrate=(uint)901000, maximum-bitrate=(uint)901000, width=(int)160"));
  const std::vector<H264Picture> pictures = read_h264(stream_of(harness.finish()));
  EXPECT_EQ(pictures.at(0).scan, Scan::kProgressive);
  EXPECT_EQ(pictures.at(1).scan, Scan::kTopFieldFirst);
}

TEST(IntelAvcElement, DeliversEveryFrameAcrossACapsChangeWithRisingDecodeTimesInOneSegment) {
  IntelHarness harness;
  harness.set_format(kSmall);
  harness.push_frames(0, 11);
  harness.set_format(kOther);
  EXPECT_EQ(gst_harness_buffers_received(harness.get()), 11u);
  harness.push_frames(11, 7);
  const Buffers units = harness.finish();

  EXPECT_EQ(harness.frame_numbers_of(units), counting(0, 18));
  expect_rising_decode_times(units);
  // The first picture leaves room for the decode time of one B-frame only by a move of one frame.
  EXPECT_THAT(take_events(harness), ElementsAre("stream-start", "caps", "segment 1", "caps", "eos"));
  const std::vector<H264Picture> pictures = read_h264(stream_of(units));
  ASSERT_THAT(pictures, SizeIs(18));
  EXPECT_GT(psnr(pictures[10].planes, unpack(kSmall, moving_pattern(kSmall, 10))), 40);
  EXPECT_GT(psnr(pictures[11].planes, unpack(kOther, moving_pattern(kOther, 11))), 40);
  EXPECT_EQ(statistic_of(harness.element(), "Encoded frames"), "7");
  EXPECT_EQ(statistic_of(harness.element(), "Encoder resets"), "0");
}

TEST(IntelAvcElement, SendsWaitingEventsAheadOfTheNextBufferOrTheEnd) {
  IntelHarness harness;
  harness.set_format(kSmall);
  EXPECT_TRUE(harness.send(tag_event()));
  EXPECT_THAT(take_events(harness), ElementsAre("stream-start", "caps"));
  harness.push_frames(5, 1);
  harness.set_format(kOther);
  EXPECT_THAT(take_events(harness), ElementsAre("segment 0", "tag", "caps"));
  harness.send(custom_event());
  harness.finish();
  EXPECT_THAT(take_events(harness), ElementsAre("custom-downstream", "eos"));
}

TEST(IntelAvcElement, AFlushDropsWhatIsInsideAndTheStreamStartsAnewEvenAfterItsEnd) {
  IntelHarness harness;
  harness.set_format(kSmall);
  harness.push_frames(50, 2);
  harness.send(custom_event());
  harness.send(tag_event());
  take_events(harness);

  for (const int first : {20, 10}) {
    harness.send(gst_event_new_flush_start());
    harness.stop_flushing();
    EXPECT_EQ(harness.push_frames(first, 6), GST_FLOW_OK);
    const Buffers units = harness.finish();
    EXPECT_EQ(harness.frame_numbers_of(units), counting(first, 6));
    EXPECT_THAT(read_h264(stream_of(units)), SizeIs(6));
    expect_rising_decode_times(units);
  }
  EXPECT_THAT(take_events(harness), ElementsAre("flush-start", "flush-stop", "caps", "segment 0", "tag", "eos",  //
                                                "flush-start", "flush-stop", "caps", "segment 0", "eos"));
}

// A tag that waits through a flush goes out behind the segment, which the same segment from upstream does not bring.
TEST(IntelAvcElement, ATagThatOutlivesAFlushFollowsTheSegment) {
  IntelHarness harness;
  harness.set_format(kSmall);
  harness.push_frames(0, 30);
  harness.send(tag_event());
  harness.send(gst_event_new_flush_start());
  harness.take_output();  // Including what the work thread pushed before the flush reached the harness.
  harness.stop_flushing();
  // The work thread has ended by now, so nothing from before the flush can arrive later.
  harness.take_output();
  take_events(harness);

  EXPECT_EQ(harness.push_frames(40, 6), GST_FLOW_OK);
  EXPECT_EQ(harness.frame_numbers_of(harness.finish()), counting(40, 6));
  EXPECT_THAT(take_events(harness), ElementsAre("caps", "segment 0", "tag", "eos"));
}

TEST(IntelAvcElement, GivesEveryFrameAgainAfterARewindFromTheEnd) {
  load_plugin("vn_intel_codecs");
  const ScratchFile file;
  file.written_by("videotestsrc num-buffers=20 ! video/x-raw,format=UYVY,width=176,height=144,framerate=25/1");
  const Pipeline pipeline{
      "filesrc location=" + file.path() +
      " ! rawvideoparse format=uyvy width=176 height=144 ! vn_intel_avc_encoder name=codec ! fakesink"};
  const Recorder recorder{pipeline["codec"], false};
  ASSERT_EQ(pipeline.play_to_end(), "");
  ASSERT_TRUE(gst_element_seek_simple(pipeline.get(), GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH, 0));
  ASSERT_EQ(pipeline.play_to_end(), "");

  const auto rounds = recorder.rounds();
  ASSERT_THAT(rounds, SizeIs(2));
  EXPECT_THAT(rounds[0], SizeIs(20));
  EXPECT_EQ(Recorder::times_of(rounds[1]), Recorder::times_of(rounds[0]));
}

// The work thread meets the refusal, and the chain function returns it. Frames that the encoder holds to the end of a
// shorter stream meet it when no buffer is left to return it.
TEST(IntelAvcElement, CapsRefusedDownstreamEndTheStreamAsBehindTheStockEncoder) {
  load_plugin("vn_intel_codecs");
  for (const char* frames : {"60", "3"}) {
    for (const char* encoder : {"videoconvert ! x264enc", "vn_intel_avc_encoder"}) {
      const std::string description = std::string{"videotestsrc num-buffers="} + frames +
                                      " ! video/x-raw,format=UYVY,width=176,height=144,framerate=25/1 ! " + encoder +
                                      " ! video/x-h264,width=100 ! fakesink";
      EXPECT_THAT(Pipeline{description}.play_to_end(), HasSubstr("reason not-negotiated")) << description;
    }
  }
}

// The runtime would crop the picture to whole chroma samples, and the caps would state a size that is not encoded.
TEST(IntelAvcElement, RefusesASizeOfPartChromaSamplesAsTheCodecLibraryEncoderDoes) {
  load_plugin("vn_intel_codecs");
  load_plugin("vnmccodecs");
  // Returns how the pipeline ended and the caps after the parser.
  const auto run = [](const char* encoder, int width, int height) {
    const Pipeline pipeline{"videotestsrc num-buffers=3 ! video/x-raw,format=UYVY,width=" + std::to_string(width) +
                            ",height=" + std::to_string(height) + ",framerate=25/1 ! " + encoder +
                            " ! h264parse name=parser ! fakesink"};
    const std::string result = pipeline.play_to_end();
    const vn_gst::PadPtr pad{gst_element_get_static_pad(pipeline["parser"], "src")};
    const CapsPtr caps{gst_pad_get_current_caps(pad.get())};
    return std::pair{result, caps ? std::string{vn_gst::TextPtr{gst_caps_to_string(caps.get())}.get()} : ""};
  };
  const auto [codec_library, codec_library_caps] = run("vnmcavcencoder", 721, 577);
  EXPECT_THAT(codec_library, HasSubstr("the picture is no whole number of chroma samples"));
  EXPECT_EQ(codec_library_caps, "");

  const auto [intel, intel_caps] = run("vn_intel_avc_encoder", 721, 577);
  EXPECT_THAT(intel, HasSubstr("the picture is no whole number of chroma samples"));
  EXPECT_EQ(intel_caps, "");

  const auto [even, even_caps] = run("vn_intel_avc_encoder", 722, 578);
  EXPECT_EQ(even, "");
  EXPECT_THAT(even_caps, HasSubstr("width=(int)722, height=(int)578"));
}

TEST(IntelAvcElement, GivesNoTimesForFramesThatHadNone) {
  IntelHarness harness;
  harness.set_format(kSmall);
  for (int i = 0; i < 6; ++i) harness.push(make_buffer(moving_pattern(kSmall, i)));
  const Buffers units = harness.finish();
  ASSERT_THAT(units, SizeIs(6));
  for (const auto& unit : units) EXPECT_FALSE(GST_CLOCK_TIME_IS_VALID(GST_BUFFER_DTS_OR_PTS(unit.get())));
  EXPECT_THAT(take_events(harness), testing::Contains("segment 0"));
}

TEST(IntelAvcElement, PostsAnErrorForABufferThatItCannotEncode) {
  IntelHarness harness;
  const auto expect_refusal = [&](size_t size, GstFlowReturn flow) {
    EXPECT_EQ(harness.push(make_buffer(Bytes(size))), flow);
    EXPECT_TRUE(harness.posted_error());
  };
  GstPad* sink_pad = GST_PAD_PEER(harness.get()->srcpad);
  EXPECT_EQ(GST_PAD_CHAINFUNC(sink_pad)(sink_pad, GST_OBJECT(harness.element()), gst_buffer_new()), GST_FLOW_ERROR)
      << "before any caps";
  EXPECT_TRUE(harness.posted_error());

  harness.params().profile = MFX_PROFILE_AVC_HIGH_422;
  harness.set_format(kOther);
  EXPECT_FALSE(harness.posted_error());
  expect_refusal(kOther.frame_size(), GST_FLOW_NOT_NEGOTIATED);

  harness.params().profile = 0;
  const VideoFormat too_wide{.width = 65536 + 16, .height = 2};
  harness.set_format(too_wide);
  expect_refusal(too_wide.frame_size(), GST_FLOW_NOT_NEGOTIATED);

  harness.set_format(kSmall);
  expect_refusal(kSmall.frame_size() - 1, GST_FLOW_ERROR);
  EXPECT_EQ(harness.push(unreadable_buffer(kSmall.frame_size())), GST_FLOW_ERROR);
  EXPECT_TRUE(harness.posted_error());
  EXPECT_EQ(harness.push_frames(0, 1), GST_FLOW_OK);
  EXPECT_THAT(harness.finish(), SizeIs(1));
}

enum class Obstacle { kBlockedPad, kExhaustedPool };

// The streaming thread waits for an output buffer of the core, because the work thread waits for downstream.
class IntelBlocked : public testing::TestWithParam<Obstacle> {
 protected:
  static constexpr int kFrames = 200;  // Many more than any encoder keeps inside.

  void SetUp() override {
    const bool blocks = GetParam() == Obstacle::kBlockedPad;
    if (blocks) {
      probe =
          gst_pad_add_probe(harness.src_pad(), GstPadProbeType(GST_PAD_PROBE_TYPE_BLOCK | GST_PAD_PROBE_TYPE_BUFFER),
                            nullptr, nullptr, nullptr);
    } else {
      answer_allocation(harness.src_pad(), nullptr, {0, kPoolBuffers, kPoolBuffers});
    }
    harness.set_format(kOther);
    streaming = std::async(std::launch::async, [this] { return harness.push_frames(0, kFrames); });
    const std::string taken = std::to_string(kCoreBuffers + (blocks ? 0 : kPoolBuffers));
    ASSERT_TRUE(wait_until([&] { return statistic_of(harness.element(), "Encoded frames") == taken; }));
  }

  // Lets the output flow until `done`, and returns its frame numbers.
  template <class T>
  std::vector<int> flow_until(const std::future<T>& done) {
    if (probe) gst_pad_remove_probe(harness.src_pad(), std::exchange(probe, 0));
    Buffers copies;
    EXPECT_TRUE(wait_until([&] {
      const bool ready = done.wait_for(std::chrono::seconds{0}) == std::future_status::ready;
      for (const auto& unit : harness.take_output()) copies.emplace_back(gst_buffer_copy_deep(unit.get()));
      return ready;
    }));
    return harness.frame_numbers_of(copies);
  }

  static constexpr guint kCoreBuffers = 6;
  static constexpr guint kPoolBuffers = 2;
  IntelHarness harness;
  gulong probe = 0;
  std::future<GstFlowReturn> streaming;
};

TEST_P(IntelBlocked, LosesNoFrameThroughACapsChangeAndTheEnd) {
  const auto rest = std::async(std::launch::async, [this] {
    EXPECT_EQ(streaming.get(), GST_FLOW_OK);
    harness.set_format(kSmall);
    harness.push_frames(kFrames, 10);
    harness.send(gst_event_new_eos());
  });
  EXPECT_EQ(flow_until(rest), counting(0, kFrames + 10));
}

TEST_P(IntelBlocked, AFlushEndsTheWaitAndNothingOldFollows) {
  harness.send(gst_event_new_flush_start());
  EXPECT_EQ(streaming.get(), GST_FLOW_FLUSHING);
  harness.stop_flushing();
  harness.take_output();
  const auto rest = std::async(std::launch::async, [this] {
    harness.push_frames(1000, 10);
    harness.send(gst_event_new_eos());
  });
  EXPECT_EQ(flow_until(rest), counting(1000, 10));
}

TEST_P(IntelBlocked, AStopEndsTheWait) {
  EXPECT_EQ(gst_element_set_state(harness.element(), GST_STATE_READY), GST_STATE_CHANGE_SUCCESS);
  EXPECT_EQ(streaming.get(), GST_FLOW_FLUSHING);
}

INSTANTIATE_TEST_SUITE_P(Downstream, IntelBlocked, testing::Values(Obstacle::kBlockedPad, Obstacle::kExhaustedPool));

TEST(IntelAvcElement, AFlushEndsADrainAndTheNewCapsStillGoOut) {
  IntelHarness harness;
  answer_allocation(harness.src_pad(), nullptr, {0, 1, 1});
  harness.set_format(kSmall);
  harness.push_frames(0, 4);
  auto changing = std::async(std::launch::async, [&] {
    const CapsPtr caps{gst_caps_from_string(kOther.caps().c_str())};
    harness.send(gst_event_new_caps(caps.get()));
  });
  ASSERT_TRUE(wait_until([&] { return gst_harness_buffers_received(harness.get()) == 1; }));
  harness.send(gst_event_new_flush_start());
  changing.get();
  harness.stop_flushing();
  harness.take_output();

  EXPECT_EQ(harness.push(frame_buffer(moving_pattern(kOther, 0), 0)), GST_FLOW_OK);
  EXPECT_THAT(harness.finish(), SizeIs(1));
  const CapsPtr caps{gst_pad_get_current_caps(harness.get()->sinkpad)};
  EXPECT_THAT(vn_gst::TextPtr{gst_caps_to_string(caps.get())}.get(), HasSubstr("width=(int)160"));
}

TEST(IntelAvcElement, SurvivesStopsSeeksAndCapsChangesWhileFramesFlowAndStatisticsAreRead) {
  load_plugin("vn_intel_codecs");
  const Pipeline pipeline{
      "videotestsrc ! capsfilter name=size caps=video/x-raw,width=64,height=64 ! "
      "vn_intel_avc_encoder name=encoder ! fakesink name=sink"};
  std::atomic<int> arrived = 0;
  const vn_gst::PadPtr sink_pad{gst_element_get_static_pad(pipeline["sink"], "sink")};
  const auto count = [](GstPad*, GstPadProbeInfo*, gpointer counter) {
    ++*static_cast<std::atomic<int>*>(counter);
    return GST_PAD_PROBE_OK;
  };
  gst_pad_add_probe(sink_pad.get(), GST_PAD_PROBE_TYPE_BUFFER, count, &arrived, nullptr);

  const std::jthread reader{[encoder = pipeline["encoder"]](std::stop_token stop) {
    while (!stop.stop_requested()) {
      EXPECT_LT(std::stod(statistic_of(encoder, "Average fps")), 1e9);
      std::this_thread::sleep_for(std::chrono::microseconds{200});
    }
  }};
  const auto flows = [&] { return wait_until([&, target = arrived + 40] { return arrived >= target; }); };

  size_t threads = 0;
  for (int round = 0; round < 4; ++round) {
    pipeline.set_state(GST_STATE_PLAYING);
    EXPECT_TRUE(flows());
    const CapsPtr caps{
        gst_caps_new_simple("video/x-raw", "width", G_TYPE_INT, 80 + 16 * round, "height", G_TYPE_INT, 64, nullptr)};
    g_object_set(pipeline["size"], "caps", caps.get(), nullptr);
    EXPECT_TRUE(flows());
    if (round % 2) pipeline.set_state(GST_STATE_PAUSED);
    EXPECT_TRUE(gst_element_seek_simple(pipeline.get(), GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH, GST_SECOND));
    EXPECT_EQ(gst_element_get_state(pipeline.get(), nullptr, nullptr, kDeadline.count() * GST_SECOND),
              GST_STATE_CHANGE_SUCCESS);
    pipeline.set_state(GST_STATE_READY);
    if (round == 0) threads = running_threads();
  }
  EXPECT_TRUE(wait_until([&] { return running_threads() <= threads + 2; }))
      << "GLib may keep a streaming thread or two for later";
}

// Parsers and multiplexers replace or refuse decode times that stand still or run backwards.
TEST(IntelAvcElement, ALiveStreamWithBFramesKeepsItsTimesThroughATransportStream) {
  load_plugin("vn_intel_codecs");
  for (const std::string parser : {"identity", "h264parse"}) {
    SCOPED_TRACE(parser);
    const Pipeline pipeline{
        "videotestsrc is-live=true num-buffers=40 ! video/x-raw,format=UYVY,width=176,height=144,framerate=25/1 ! "
        "vn_intel_avc_encoder ! " +
        parser + " ! mpegtsmux ! tsdemux ignore-pcr=true ! appsink name=sink sync=false wait-on-eos=false"};
    ASSERT_EQ(pipeline.play_to_end(), "");

    Buffers units;
    while (const vn_gst::Owned<GstSample> sample{gst_app_sink_try_pull_sample(GST_APP_SINK(pipeline["sink"]), 0)}) {
      units.emplace_back(gst_buffer_ref(gst_sample_get_buffer(sample.get())));
    }
    expect_rising_decode_times(units);
    const std::string types = types_of(read_h264(stream_of(units)));
    EXPECT_THAT(types, testing::AllOf(SizeIs(40), testing::StartsWith("IBBBP")));
  }
}

}  // namespace
}  // namespace test
