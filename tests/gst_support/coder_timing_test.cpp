// The time of the encoders and decoders among stock elements, each beside the stock element that does the same job.
#include <gst/app/gstappsink.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include "mc/h264_v_settings.h"
#include "support/h264_reader.h"
#include "support/pes_reader.h"
#include "support/pipeline.h"
#include "vn_codecs/vn_intel_codecs/vn_intel_avc_encoder_params.h"

namespace {

using test::Bytes;
using test::Pipeline;

constexpr const char* kPictures = "video/x-raw,format=UYVY,width=176,height=144,framerate=25/1";
constexpr const char* kSound = "audio/x-raw,format=S16LE,rate=48000,channels=2";
// 90,000 / 25 = 3600 ticks for each picture. The decode time checks compare against this exactly,
// so it has to change together with the frame rate in kPictures.
constexpr int64_t kFramePeriod = 90'000 / 25;  // In the ticks of a PES header.

void load_plugins() {
  test::load_plugin("vnmccodecs");
  test::load_plugin("vn_intel_codecs");
}

// Calls `see` with each buffer and event that passes the pad, on the streaming thread.
template <class See>
void watch(GstElement* element, const char* pad_name, See& see) {
  // gst_element_get_static_pad gives a reference that the caller owns, and PadPtr holds it until
  // the probe is in place.
  const vn_gst::PadPtr pad{gst_element_get_static_pad(element, pad_name)};
  // The lambda captures nothing, because the probe callback must convert to a plain C function
  // pointer. The caller's object travels through `data` instead. A buffer list comes as a single
  // item, so a caller that needs its buffers has to unpack it.
  const auto probe = [](GstPad*, GstPadProbeInfo* info, gpointer data) {
    (*static_cast<See*>(data))(GST_PAD_PROBE_INFO_DATA(info));
    return GST_PAD_PROBE_OK;
  };
  // Only the address of `see` is stored, with no destroy notification. The object therefore has to
  // stay alive for as long as data can still pass the pad.
  gst_pad_add_probe(pad.get(), GST_PAD_PROBE_TYPE_DATA_DOWNSTREAM, probe, &see, nullptr);
}

void set_b_frames(GstElement* encoder, int b_frames) {
  // The two encoder families keep their settings in different properties, so the prefix of the
  // factory name picks the way in. The element's own name would not do, as a pipeline may rename
  // it with name=encoder.
  if (g_str_has_prefix(GST_OBJECT_NAME(gst_element_get_factory(encoder)), "vn_intel")) {
    // This property holds a pointer, so the write goes straight into the struct that it points at
    // and nothing is set back.
    test::property_of<vn_intel_avc_encoder_params*>(encoder, "params")->b_frames = b_frames;
    return;
  }
  h264_v_settings* settings = nullptr;
  // For a boxed property g_object_get hands out a copy. A change to it reaches the encoder only
  // through the g_object_set below, and the copy has to be freed here.
  g_object_get(encoder, "codec-settings", &settings, nullptr);
  // The delay is one more than the number of B-frames: 0 B-frames give 1, and 3 give 4.
  settings->reordering_delay = b_frames + 1;
  g_object_set(encoder, "codec-settings", settings, nullptr);
  // g_boxed_free needs the registered type, which is looked up from the property itself, so this
  // code needs no type function from the plugin.
  g_boxed_free(G_PARAM_SPEC_VALUE_TYPE(g_object_class_find_property(G_OBJECT_GET_CLASS(encoder), "codec-settings")),
               settings);
}

struct Chain {
  const char* name;
  std::string elements;  // From a live source on, in gst-launch syntax.
};

// A live source stamps its buffers against the clock, and the sink drops what comes more than 20
// ms late, half a picture period. Dropped buffers still pass the sink's pad but raise no handoff,
// so a chain that is too slow shows up as fewer rendered than arrived.
TEST(CoderTiming, ALiveSourceHasEveryPictureAndFrameRenderedInTime) {
  load_plugins();
  const std::string video = "videotestsrc is-live=true num-buffers=40 ! " + std::string{kPictures};
  const std::string audio = "audiotestsrc is-live=true num-buffers=40 ! " + std::string{kSound};
  const Chain chains[] = {
      {"stock AVC encoder", video + " ! videoconvert ! x264enc ! h264parse ! avdec_h264"},
      {"vnmcavcencoder", video + " ! vnmcavcencoder ! h264parse ! avdec_h264"},
      {"vn_intel_avc_encoder", video + " ! vn_intel_avc_encoder ! h264parse ! avdec_h264"},
      {"stock MPEG audio encoder", audio + " ! avenc_mp2 ! mpegaudioparse ! avdec_mp2float"},
      {"vnmcmpaencoder", audio + " ! vnmcmpaencoder ! mpegaudioparse ! avdec_mp2float"},
      {"stock AVC decoder", video + " ! videoconvert ! x264enc ! h264parse ! avdec_h264"},
      {"vnmcavcdecoder", video + " ! videoconvert ! x264enc ! h264parse ! vnmcavcdecoder"},
      {"vnmcavcdecoder behind B-frames without delay",
       video + " ! videoconvert ! x264enc tune=zerolatency bframes=2 ! h264parse ! vnmcavcdecoder"},
      {"stock MPEG audio decoder", audio + " ! avenc_mp2 ! mpegaudioparse ! avdec_mp2float"},
      {"vnmcmpadecoder", audio + " ! avenc_mp2 ! mpegaudioparse ! vnmcmpadecoder"},
  };
  for (const Chain& chain : chains) {
    SCOPED_TRACE(chain.name);
    const Pipeline pipeline{chain.elements +
                            " ! fakesink name=sink sync=true max-lateness=20000000 signal-handoffs=true"};
    // Both counters change on the streaming thread and are read on the test's thread, hence
    // atomics.
    std::atomic<int> arrived = 0, rendered = 0;
    // The probe sees events too. GST_IS_BUFFER is 0 for them, so that only buffers are counted.
    auto count_arrivals = [&](gpointer data) { arrived += GST_IS_BUFFER(data); };
    watch(pipeline["sink"], "sink", count_arrivals);
    const auto count_rendered = [](GstElement*, GstBuffer*, GstPad*, gpointer data) {
      ++*static_cast<std::atomic<int>*>(data);
    };
    // The unary plus turns the lambda into a function pointer, which is what G_CALLBACK can cast.
    // The counter goes along as user data.
    g_signal_connect(pipeline["sink"], "handoff", G_CALLBACK(+count_rendered), &rendered);
    EXPECT_EQ(pipeline.play_to_end(), "");
    // The floor keeps the equality below from passing on an empty run. It lies under 40 because
    // audio frames differ in size from source buffers: 40 buffers of 1024 samples fill only about
    // 35 MPEG frames of 1152.
    EXPECT_GE(arrived, 30);
    EXPECT_EQ(rendered, arrived);
  }
}

// A packetiser hands over each NAL unit in a buffer of its own, all of one picture with the same time.
TEST(CoderTiming, BehindAPacketiserTheAvcDecoderHoldsNoMoreThanTheStockDecoder) {
  load_plugins();
  // 100 pictures at 25 a second make a run of about four seconds in real time. With
  // tune=zerolatency the encoder does not reorder or look ahead, so it adds little delay of its
  // own to the comparison.
  const std::string live = "videotestsrc is-live=true num-buffers=100 ! " + std::string{kPictures} +
                           " ! videoconvert ! x264enc tune=zerolatency ! rtph264pay ! rtph264depay ! ";
  struct Run {
    int rendered = 0;
    GstClockTime latency = 0;
  };
  // Builds the same chain around either decoder, plays it to its end and gives back how many
  // pictures were rendered and the latency that the pipeline reports.
  const auto run = [&](const char* decoder) {
    const Pipeline pipeline{live + decoder +
                            " ! fakesink name=sink sync=true max-lateness=20000000 signal-handoffs=true"};
    std::atomic<int> rendered = 0;
    const auto count_rendered = [](GstElement*, GstBuffer*, GstPad*, gpointer data) {
      ++*static_cast<std::atomic<int>*>(data);
    };
    g_signal_connect(pipeline["sink"], "handoff", G_CALLBACK(+count_rendered), &rendered);
    EXPECT_EQ(pipeline.play_to_end(), "");
    const vn_gst::Owned<GstQuery> query{gst_query_new_latency()};
    // If the query fails, the value stays GST_CLOCK_TIME_NONE, the largest 64-bit number, and the
    // check against half a second fails rather than passing by accident.
    GstClockTime latency = GST_CLOCK_TIME_NONE;
    // Of the three results only the minimum latency is taken, the time by which a sink has to
    // delay its rendering.
    if (gst_element_query(pipeline.get(), query.get()))
      gst_query_parse_latency(query.get(), nullptr, &latency, nullptr);
    return Run{rendered, latency};
  };
  const Run stock = run("avdec_h264");
  const Run ours = run("vnmcavcdecoder");
  EXPECT_GE(stock.rendered, 90);
  // The decoder may fall slightly behind the stock one, in whole pictures: 100 rendered there ask
  // for 95 here, and 90 ask for 85.
  EXPECT_GE(ours.rendered, stock.rendered * 95 / 100);
  // Half a second is 12.5 pictures at this rate. A decoder that hid its lateness behind a large
  // reported latency would pass the count above but not this.
  EXPECT_LT(ours.latency, GST_SECOND / 2) << "the stock decoder's: " << stock.latency;
}

TEST(CoderTiming, DecodeTimesAfterATransportStreamMultiplexerAreAFramePeriodApartBehindTheReordering) {
  load_plugins();
  const struct {
    const char* encoder;
    int b_frames;  // -1 for a stock encoder, which has its own property.
    // How many frame periods the first picture's decode time lies ahead of its presentation time.
    // Three B-frames that serve as no reference still need a depth of only 1: pictures shown at 0,
    // 4, 1, 2, 3 can be decoded at -1, 0, 1, 2, 3.
    int depth;
  } cases[] = {
      {"x264enc bframes=0", -1, 0},   {"x264enc bframes=3 b-pyramid=false", -1, 1},
      {"vnmcavcencoder", 0, 0},       {"vnmcavcencoder", 3, 1},
      {"vn_intel_avc_encoder", 0, 0}, {"vn_intel_avc_encoder", 3, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.encoder << " with " << c.b_frames << " B-frames");
    const Pipeline pipeline{"videotestsrc num-buffers=30 ! " + std::string{kPictures} + " ! videoconvert ! " +
                            c.encoder + " name=encoder ! mpegtsmux ! fakesink name=out"};
    // The setting goes in before the pipeline plays, so that the encoder starts with it. A count
    // of -1 leaves the stock encoder to the properties in its launch text.
    if (c.b_frames >= 0) set_b_frames(pipeline["encoder"], c.b_frames);
    Bytes stream;
    const auto append = [&](GstBuffer* buffer) {
      std::ranges::copy(test::bytes_of(buffer), std::back_inserter(stream));
    };
    // The multiplexer may push single buffers or buffer lists, and both have to be appended in
    // order or the transport stream would have holes. Events match neither test and are passed
    // over.
    auto keep = [&](gpointer data) {
      if (GST_IS_BUFFER(data)) append(GST_BUFFER(data));
      if (!GST_IS_BUFFER_LIST(data)) return;
      for (guint i = 0; i < gst_buffer_list_length(GST_BUFFER_LIST(data)); ++i) {
        append(gst_buffer_list_get(GST_BUFFER_LIST(data), i));
      }
    };
    watch(pipeline["out"], "sink", keep);
    ASSERT_EQ(pipeline.play_to_end(), "");

    const std::vector<test::PesTimes> units = test::pes_times_of(stream);
    // One unit for each of the 30 pictures. It is an assertion because the next line reads
    // units[0].
    ASSERT_EQ(units.size(), 30u);
    EXPECT_EQ(units[0].pts - units[0].dts, c.depth * kFramePeriod) << "the first unit is the first picture";
    for (size_t i = 0; i < units.size(); ++i) {
      EXPECT_LE(units[i].dts, units[i].pts) << i;
      if (i > 0) {
        // The step has to be exactly 3600 ticks even where presentation times jump forwards and
        // back around B-frames.
        EXPECT_EQ(units[i].dts - units[i - 1].dts, kFramePeriod) << i;
      }
    }
  }
}

// The running time of the earliest picture or frame that leaves `elements`.
GstClockTime first_running_time(const std::string& elements) {
  // The samples are pulled only after the run, so the sink must not hold back the end of the
  // stream until its queue is empty, which is what wait-on-eos=false ensures. With sync=false
  // nothing waits for the clock.
  const Pipeline pipeline{elements + " ! appsink name=out sync=false wait-on-eos=false"};
  EXPECT_EQ(pipeline.play_to_end(), "");
  // GST_CLOCK_TIME_NONE is the largest value, so any real time replaces it in std::min, and it is
  // the result when nothing came out.
  GstClockTime first = GST_CLOCK_TIME_NONE;
  // The timeout of 0 makes the pull return null at once when the queue is empty, which ends the
  // loop.
  while (const vn_gst::Owned<GstSample> sample{gst_app_sink_try_pull_sample(GST_APP_SINK(pipeline["out"]), 0)}) {
    // Each sample is measured against its own segment, so an element may move its timestamps as
    // long as it moves the segment by the same amount.
    const GstClockTime time = gst_segment_to_running_time(gst_sample_get_segment(sample.get()), GST_FORMAT_TIME,
                                                          GST_BUFFER_PTS(gst_sample_get_buffer(sample.get())));
    // Encoded pictures come in decode order, so the minimum is kept rather than the first sample's
    // time.
    first = std::min(first, time);
  }
  return first;
}

TEST(CoderTiming, APictureOrFrameHalfASecondIntoItsSegmentLeavesAtThatRunningTime) {
  load_plugins();
  // The sources stamp their first buffer half a second into a segment that starts at 0.
  const std::string video = "videotestsrc timestamp-offset=500000000 num-buffers=10 ! " + std::string{kPictures};
  const std::string audio = "audiotestsrc timestamp-offset=500000000 num-buffers=20 ! " + std::string{kSound};
  const Chain chains[] = {
      {"stock AVC encoder", video + " ! videoconvert ! x264enc"},
      {"vnmcavcencoder", video + " ! vnmcavcencoder"},
      {"vn_intel_avc_encoder", video + " ! vn_intel_avc_encoder"},
      {"stock MPEG audio encoder", audio + " ! avenc_mp2"},
      {"vnmcmpaencoder", audio + " ! vnmcmpaencoder"},
      // The stock AVC encoder moves its times by 1000 hours, and its segment with them.
      {"stock AVC decoder", video + " ! videoconvert ! x264enc ! h264parse ! avdec_h264"},
      {"vnmcavcdecoder", video + " ! videoconvert ! x264enc ! h264parse ! vnmcavcdecoder"},
      {"stock MPEG audio decoder", audio + " ! avenc_mp2 ! mpegaudioparse ! avdec_mp2float"},
      {"vnmcmpadecoder", audio + " ! avenc_mp2 ! mpegaudioparse ! vnmcmpadecoder"},
  };
  for (const Chain& chain : chains) {
    SCOPED_TRACE(chain.name);
    // The result may be off by 1 ms around 500 ms. An empty run fails as well, since
    // GST_CLOCK_TIME_NONE becomes a huge number.
    EXPECT_NEAR(static_cast<double>(first_running_time(chain.elements)), 0.5 * GST_SECOND, GST_MSECOND);
  }
}

TEST(CoderTiming, ConcatenatedClipsLeaveTheIntelEncoderWholeAndInOrder) {
  load_plugins();
  // Each clip ends by linking to the concat element named c, so the launch text of the next source
  // can follow directly.
  const std::string clip = std::string{" num-buffers=10 ! "} + kPictures + " ! c. ";
  const Pipeline pipeline{"concat name=c ! vn_intel_avc_encoder ! fakesink name=out videotestsrc" + clip +
                          "videotestsrc pattern=ball" + clip};
  struct Unit {
    // Signed, because the decode time of a first picture may lie before running time 0.
    GstClockTimeDiff pts, dts;  // Running times.
  };
  std::vector<Bytes> clips;
  std::vector<Unit> units;
  GstSegment segment;
  gst_segment_init(&segment, GST_FORMAT_UNDEFINED);
  auto record = [&](gpointer data) {
    // Each clip brings a stream-start event of its own, and that event opens a new entry. The
    // bytes that follow belong to the latest one.
    if (GST_IS_EVENT(data) && GST_EVENT_TYPE(data) == GST_EVENT_STREAM_START) clips.emplace_back();
    if (GST_IS_EVENT(data) && GST_EVENT_TYPE(data) == GST_EVENT_SEGMENT)
      gst_event_copy_segment(GST_EVENT(data), &segment);
    if (!GST_IS_BUFFER(data)) return;
    GstBuffer* buffer = GST_BUFFER(data);
    ASSERT_FALSE(clips.empty());
    std::ranges::copy(test::bytes_of(buffer), std::back_inserter(clips.back()));
    Unit unit{};
    gst_segment_to_running_time_full(&segment, GST_FORMAT_TIME, buffer->pts, reinterpret_cast<guint64*>(&unit.pts));
    // The function writes the distance from 0 and returns the sign apart. A decode time 40 ms
    // before the start comes back as 40 ms with -1, and the line below makes it -40 ms.
    const int sign =
        gst_segment_to_running_time_full(&segment, GST_FORMAT_TIME, buffer->dts, reinterpret_cast<guint64*>(&unit.dts));
    if (sign < 0) unit.dts = -unit.dts;
    units.push_back(unit);
  };
  watch(pipeline["out"], "sink", record);
  ASSERT_EQ(pipeline.play_to_end(), "");

  ASSERT_EQ(clips.size(), 2u);
  // Each clip is parsed alone, so pictures that the encoder still held when the first clip ended
  // must come out before the second clip's stream-start.
  for (const Bytes& stream : clips) EXPECT_EQ(test::read_h264(stream).size(), 10u);
  ASSERT_EQ(units.size(), 20u);
  std::vector<GstClockTimeDiff> shown;
  for (size_t i = 0; i < units.size(); ++i) {
    shown.push_back(units[i].pts);
    EXPECT_LE(units[i].dts, units[i].pts) << i;
    if (i > 0) {
      // This also covers the join, where the second clip's decode times must continue above those
      // of the first although its source starts again at 0.
      EXPECT_GT(units[i].dts, units[i - 1].dts) << i;
    }
  }
  std::ranges::sort(shown);
  // Sorted into display order, the 20 pictures stand at 0, 40, 80 and so on up to 760 ms, with the
  // second clip starting at 400 ms.
  for (size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(shown[i], static_cast<GstClockTimeDiff>(i * 40 * GST_MSECOND));
}

}  // namespace
