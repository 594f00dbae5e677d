// The two encoders among stock elements and their threads.
#include <gtest/gtest.h>

#include <atomic>

#include "support/pipeline.h"

namespace {

const std::string kVideo =
    " ! video/x-raw,format=UYVY,width=176,height=144,framerate=25/1 ! vnmcavcencoder name=video ";
const std::string kAudio = " samplesperbuffer=1152 ! audio/x-raw,rate=48000,channels=2 ! vnmcmpaencoder name=audio ";
// The multiplexer insists on this field, though each buffer is one frame already.
constexpr const char* kDeclareParsed = "! capssetter caps=audio/mpeg,parsed=true";

// The probe keeps a bare pointer to the counter for as long as the pad lives, so callers declare
// their counters before the pipeline, which is then destroyed first. It runs on a streaming thread
// while the test reads the number, hence the atomic.
void count_buffers(GstElement* element, const char* pad_name, std::atomic<int>& count) {
  const vn_gst::PadPtr pad{gst_element_get_static_pad(element, pad_name)};
  const auto probe = [](GstPad*, GstPadProbeInfo*, gpointer data) {
    ++*static_cast<std::atomic<int>*>(data);
    return GST_PAD_PROBE_OK;
  };
  gst_pad_add_probe(pad.get(), GST_PAD_PROBE_TYPE_BUFFER, probe, &count, nullptr);
}

TEST(EncoderPipeline, EveryFrameSurvivesATransportStream) {
  test::load_plugin("vnmccodecs");
  // Both links to the multiplexer are tried: with stock parsers in between, and with the encoders'
  // own buffers and caps.
  for (const bool parsers : {false, true}) {
    std::atomic<int> pictures = 0, audio_frames = 0;
    const test::Pipeline pipeline{
        "mpegtsmux name=mux ! tsdemux name=demux "
        "videotestsrc num-buffers=30" +
        kVideo + (parsers ? "! h264parse" : "") + " ! queue ! mux. " + "audiotestsrc num-buffers=50" + kAudio +
        (parsers ? "! mpegaudioparse" : kDeclareParsed) + " ! queue ! mux. " +
        "demux. ! h264parse ! video/x-h264,alignment=au ! fakesink name=pictures async=false "
        "demux. ! mpegaudioparse ! fakesink name=sound async=false"};
    // The probes go in before the pipeline plays, or the first buffers could pass uncounted.
    count_buffers(pipeline["pictures"], "sink", pictures);
    count_buffers(pipeline["sound"], "sink", audio_frames);
    EXPECT_EQ(pipeline.play_to_end(), "");
    EXPECT_EQ(pictures, 30);
    EXPECT_EQ(audio_frames, 50);
  }
}

TEST(EncoderPipeline, TakesPropertiesSeeksAndRestartsWhileFramesFlow) {
  test::load_plugin("vnmccodecs");
  std::atomic<int> pictures = 0, audio_frames = 0;
  const test::Pipeline pipeline{"videotestsrc" + kVideo + "! fakesink audiotestsrc" + kAudio + "! fakesink"};
  count_buffers(pipeline["video"], "src", pictures);
  count_buffers(pipeline["audio"], "src", audio_frames);
  // Zeroing the counters first makes each call prove that new buffers flow, not that some once
  // did.
  const auto both_flow = [&] {
    pictures = audio_frames = 0;
    return test::wait_until([&] {
      // Set again at each poll, so the properties change while the streaming threads are encoding.
      g_object_set(pipeline["video"], "gop-length", 12, nullptr);
      g_object_set(pipeline["audio"], "bitrate", 128'000, nullptr);
      return test::property_of<guint>(pipeline["video"], "frames-encoded") > 0 && pictures >= 3 && audio_frames >= 3;
    });
  };

  // Each round leaves the pipeline in READY, so the second and third start the same elements again
  // after a shutdown in mid-stream.
  for (int round = 0; round < 3; ++round) {
    pipeline.set_state(GST_STATE_PLAYING);
    ASSERT_TRUE(both_flow());
    EXPECT_TRUE(gst_element_seek_simple(pipeline.get(), GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH, 0));
    ASSERT_TRUE(both_flow());
    // The sinks block in PAUSED, with the encoders in the middle of a push.
    pipeline.set_state(GST_STATE_PAUSED);
    EXPECT_EQ(pipeline.set_state(GST_STATE_READY), GST_STATE_CHANGE_SUCCESS);
  }
}

}  // namespace
