// Documents applied to the real elements, judged by what these then do.
#include <gmock/gmock.h>
#include <gst/app/gstappsink.h>
#include <gtest/gtest.h>

#include "support/h264_reader.h"
#include "support/pipeline.h"
#include "support/scoped_variable.h"
#include "vn_graph_config/recording_element.h"
#include "vn_graph_config/test_host.h"

namespace test {
namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::MatchesRegex;
using testing::Pair;

// ASSERT_TRUE needs a function that returns void and leaves only this one, so after a failure the
// calling test still goes on.
void apply_default(const char* key, GstElement* element, const Values& edits) {
  ASSERT_TRUE(configure(key, element, edited_default(key, edits)));
}

std::string text_property(GstElement* element, const char* name) {
  const vn_gst::TextPtr text{property_of<gchar*>(element, name)};
  // Null and empty text are different settings, so null gets a text of its own.
  return text ? text.get() : "(null)";
}

// Up to `count` buffers from the appsink "out", joined.
Bytes pull(const Pipeline& pipeline, int count) {
  Bytes bytes;
  for (int i = 0; i < count; ++i) {
    // Null comes back at the end of the stream or after the deadline, so a lost datagram shortens
    // the result instead of hanging the test.
    const vn_gst::Owned<GstSample> sample{
        gst_app_sink_try_pull_sample(GST_APP_SINK(pipeline["out"]), kDeadline.count() * GST_SECOND)};
    if (!sample) break;
    const Bytes more = bytes_of(gst_sample_get_buffer(sample.get()));
    bytes.insert(bytes.end(), more.begin(), more.end());
  }
  return bytes;
}

// Ten datagrams with time stamps 10 ms apart: the sink's one second of "throttle-time" must not cost any.
constexpr int kDatagrams = 10;
constexpr size_t kBytesSent = kDatagrams * 1316;

void send_through_udpsink(const Values& edits) {
  // 1316 bytes at a data rate of 131600 bytes per second make the 10 ms between stamps.
  const Pipeline sender{"fakesrc num-buffers=" + std::to_string(kDatagrams) +
                        " sizetype=fixed sizemax=1316 filltype=zero format=time datarate=131600 ! udpsink name=node"};
  apply_default("udpsink", sender["node"], edits);
  EXPECT_EQ(sender.play_to_end(), "");
}

TEST(ConfiguredNetworkSource, ReceivesWhatAConfiguredUdpsinkSends) {
  load_plugin("vnnetsource");
  const std::pair<const char*, Values> cases[] = {
      {"vnnetsource", {}},
      {"vnnetsource_raw", {{"Host", "127.0.0.1"}, {"Port", "5000"}}},
  };
  for (const auto& [key, endpoint] : cases) {
    const Pipeline receiver{"vnnetsource name=node ! appsink name=out sync=false async=false"};
    apply_default(key, receiver["node"], endpoint);
    // The receiver has to listen before the sender starts, since UDP keeps nothing for a socket
    // opened later.
    ASSERT_EQ(receiver.set_state(GST_STATE_PLAYING), GST_STATE_CHANGE_SUCCESS);
    send_through_udpsink(endpoint);

    EXPECT_EQ(pull(receiver, kDatagrams).size(), kBytesSent) << key;
    EXPECT_THAT(configurator(key)->get_statistics(receiver["node"]),
                Contains(Pair("Data counter [byte]", std::to_string(kBytesSent))));
  }
}

TEST(ConfiguredNetworkSource, TakesItsInterfaceAndT2miParameters) {
  load_plugin("vnnetsource");
  const Pipeline receiver{"vnnetsource name=node ! fakesink"};
  apply_default("vnnetsource", receiver["node"], {{"Interface", "127.0.0.1"}, {"Input type", "1"}, {"PLP", "9"}});
  EXPECT_EQ(text_property(receiver["node"], "interface"), "127.0.0.1");
  EXPECT_EQ(property_of<gint>(receiver["node"], "input_type"), 1);
  EXPECT_EQ(property_of<gint>(receiver["node"], "plp"), 9);
}

TEST(ConfiguredUdpsrc, JoinsItsGroupOnTheDefaultOrTheChosenInterface) {
  for (const Values& endpoint : {Values{}, Values{{"Host", "239.1.2.3"}, {"Port", "5000"}}}) {
    const Pipeline receiver{"udpsrc name=node ! appsink name=out sync=false async=false"};
    Values edits = endpoint;
    // The first round leaves the interface to the default, the second names lo.
    if (!endpoint.empty()) edits.insert(edits.end(), {"Interface", "lo"});
    apply_default("udpsrc", receiver["node"], edits);
    EXPECT_EQ(property_of<guint>(receiver["node"], "blocksize"), 1316u);

    // A live source may answer NO_PREROLL, so only a failure is ruled out.
    ASSERT_NE(receiver.set_state(GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    send_through_udpsink(endpoint);
    EXPECT_EQ(pull(receiver, kDatagrams).size(), kBytesSent);
  }
}

TEST(ConfiguredUdpsink, TakesItsMulticastInterfaceFromTheEnvironmentIfThatHasOne) {
  const Pipeline sender{"fakesrc ! udpsink name=node multicast-iface=own"};
  // The unset case comes first, because the element is shared and the second round overwrites own.
  // The cast gives the list a single element type.
  for (const char* setting : {static_cast<const char*>(nullptr), "10.0.0.1"}) {
    const ScopedVariable variable{"VN_UDPSINK_MULTICAST_IFACE", setting};
    apply_default("udpsink", sender["node"], {});
    EXPECT_EQ(text_property(sender["node"], "multicast-iface"), setting ? setting : "own");
  }
  EXPECT_FALSE(property_of<gboolean>(sender["node"], "sync"));
  EXPECT_EQ(property_of<guint64>(sender["node"], "render-delay"), GST_SECOND);
}

// Has to stay above 25, the index at which a key picture is expected below.
constexpr int kFrames = 30;

struct Encoded {
  std::vector<H264Picture> pictures;
  statistics_items statistics;
};

Encoded encode(const char* key, const Values& edits, const VideoFormat& format) {
  const HarnessPtr harness{gst_harness_new(element_name_of(key).c_str())};
  apply_default(key, harness->element, edits);
  gst_harness_set_src_caps_str(harness.get(), format.caps().c_str());
  for (int i = 0; i < kFrames; ++i) {
    EXPECT_EQ(gst_harness_push(harness.get(), frame_buffer(moving_pattern(format, i), i).release()), GST_FLOW_OK);
  }
  // The end of stream makes the encoder give out the pictures it still holds; without it the wait
  // below could miss kFrames.
  gst_harness_push_event(harness.get(), gst_event_new_eos());
  EXPECT_TRUE(wait_until([&] { return gst_harness_buffers_received(harness.get()) == kFrames; }));
  const vn_gst::BufferPtr stream{gst_harness_take_all_data_as_buffer(harness.get())};
  return {read_h264(bytes_of(stream.get())), configurator(key)->get_statistics(harness->element)};
}

class ConfiguredVideoEncoder : public testing::Test {
  void SetUp() override {
    load_plugin("vnmccodecs");
    load_plugin("vn_intel_codecs");
  }
};

TEST_F(ConfiguredVideoEncoder, GivesAGoodStreamWithTheShippedDefaults) {
  const VideoFormat format{.width = 352, .height = 288, .par_n = 16, .par_d = 11};
  for (const char* key : {"vn_mc_avc_encoder", "vn_intel_avc_encoder"}) {
    SCOPED_TRACE(key);
    const auto pictures = encode(key, {}, format).pictures;
    ASSERT_EQ(pictures.size(), size_t{kFrames});
    EXPECT_EQ(pictures[0].profile_idc, 100);
    EXPECT_EQ(pictures[0].pixel_aspect, std::pair(16, 11));
    EXPECT_TRUE(pictures[25].key) << "a receiver must be able to join each second";
    for (int i = 0; i < kFrames; ++i)
      EXPECT_GT(psnr(pictures[i].planes, unpack(format, moving_pattern(format, i))), 40);
  }
}

TEST_F(ConfiguredVideoEncoder, ShowsAnEditedDocumentInItsStream) {
  const VideoFormat format{.width = 352, .height = 288, .scan = Scan::kBottomFieldFirst};
  const Values common = {{"Level", "31"}, {"B-frames", "1"}, {"PAR X", "16"}, {"PAR Y", "9"}};
  // The encoders number the same choice differently: profile 1 of one and 77 of the other both
  // give profile_idc 77, and field orders 1 and 4 both give bottom field first. Adaptive B
  // pictures and scene detection are turned off in the first, as they could break the fixed
  // pattern of picture types.
  std::pair<const char*, Values> encoders[] = {
      {"vn_mc_avc_encoder",
       {{"Profile", "1"},
        {"Gop length", "7"},
        {"[GOP] Enable adaptive B frames", "0"},
        {"Scene change detector", "0"},
        {"Frame Type", "1"},
        {"[Picture] Field order", "1"},
        {"Use SAR", "0"},
        {"PAR Auto Mode", "0"}}},
      {"vn_intel_avc_encoder", {{"Profile", "77"}, {"GOP length", "7"}, {"[Picture] Field order", "4"}}},
  };
  for (auto& [key, edits] : encoders) {
    SCOPED_TRACE(key);
    edits.insert(edits.end(), common.begin(), common.end());
    const auto pictures = encode(key, edits, format).pictures;
    // A GOP of 7 with one B between references is IBPBPBP; the text spans two of them and the
    // start of a third.
    ASSERT_THAT(types_of(pictures), testing::StartsWith("IBPBPBPIBPBPBPI"));
    EXPECT_EQ(pictures[0].profile_idc, 77);
    EXPECT_EQ(pictures[0].level_idc, 31);
    EXPECT_EQ(pictures[0].scan, Scan::kBottomFieldFirst);
    // PAR X and PAR Y give the shape of the picture here, not of a pixel: 16:9 over 352x288 is (16
    // * 288) / (9 * 352) = 4608 / 3168 = 16 / 11.
    EXPECT_EQ(pictures[0].pixel_aspect, std::pair(16, 11));
  }
}

TEST_F(ConfiguredVideoEncoder, TheAvcEncodersStatisticsAreRead) {
  // Matches a number above zero: either a nonzero digit before the point and six places after it,
  // or 0 with a nonzero digit behind the point. The 0.000000 of an idle encoder does not match.
  const auto positive = MatchesRegex("[0-9]*[1-9][0-9]*\\.[0-9]{6}|0\\.[0-9]*[1-9][0-9]*");
  EXPECT_THAT(encode("vn_mc_avc_encoder", {}, {.width = 64, .height = 64}).statistics,
              ElementsAre(Pair("Frame encoded", std::to_string(kFrames)), Pair("Average bitrate", positive),
                          Pair("Average speed", positive)));
}

TEST(ConfiguredAudioEncoder, ShowsItsDocumentInTheFrameHeader) {
  load_plugin("vnmccodecs");
  const std::pair<Values, uint32_t> cases[] = {
      {{}, 0xfffda400},  // Layer II without CRC, 192 kbit/s, 48 kHz, stereo.
      {{{"Audio layer", "1"}, {"Bitrate", "256"}, {"Audio mode", "2"}, {"CRC protection", "1"}, {"Copyright", "5"}},
       0xfffe8488},
      {{{"Bitrate", "256"}, {"Original flag", "1"}}, 0xfffdc404},
  };
  for (const auto& [edits, header] : cases) {
    const Pipeline pipeline{
        "audiotestsrc num-buffers=4 ! audio/x-raw,rate=48000,channels=2 ! vnmcmpaencoder name=node ! appsink name=out "
        "sync=false"};
    apply_default("vn_mc_mpa_encoder", pipeline["node"], edits);
    pipeline.set_state(GST_STATE_PLAYING);
    const Bytes frame = pull(pipeline, 1);
    // Keeps the read below inside the frame, and stops here when nothing arrived.
    ASSERT_GE(frame.size(), 4u);
    EXPECT_EQ(GST_READ_UINT32_BE(frame.data()), header);
  }
}

}  // namespace
}  // namespace test
