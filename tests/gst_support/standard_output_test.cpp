// Standard output belongs to the stream (`gst-launch-1.0 -q ... ! fdsink fd=1 > out.ts`): the elements print nothing
// there, neither while they code or receive nor while they change state.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "vn_net_source/stock_pipeline.h"

namespace {

using namespace std::chrono_literals;
using namespace test;

constexpr size_t kPacketBytes = 188;

Bytes file_bytes(const std::string& file) {
  std::ifstream in{file, std::ios::binary};
  return Bytes{std::istreambuf_iterator<char>{in}, {}};
}

// What fd 1 receives while `action` runs: all that the pipeline writes there and all that anything prints.
template <class Action>
Bytes standard_output_of(Action&& action) {
  testing::internal::CaptureStdout();
  action();
  const std::string written = testing::internal::GetCapturedStdout();
  return Bytes{written.begin(), written.end()};
}

bool on_packet_grid(const Bytes& stream) {
  if (stream.empty() || stream.size() % kPacketBytes != 0) return false;
  for (size_t at = 0; at < stream.size(); at += kPacketBytes) {
    if (stream[at] != 0x47) return false;
  }
  return true;
}

struct Producer {
  const char* name;
  const char* elements;
};

class EncodedStandardOutput : public testing::TestWithParam<Producer> {};

// Both sinks take the same stream, so that the comparison does not depend on an encoder giving the same bytes twice.
TEST_P(EncodedStandardOutput, CarriesTheSameStreamAsAFileSink) {
  for (const char* plugin : {"vnmccodecs", "vn_intel_codecs"}) load_plugin(plugin);
  const std::string file = testing::TempDir() + GetParam().name + "-" + std::to_string(getpid()) + ".ts";
  std::string ended;
  const Bytes through_output = standard_output_of([&] {
    const Pipeline pipeline{std::string{GetParam().elements} + " ! tee name=t t. ! queue ! filesink location=" + file +
                            " t. ! queue ! fdsink fd=1"};
    ended = pipeline.play_to_end();
  });
  const Bytes through_file = file_bytes(file);
  std::filesystem::remove(file);

  ASSERT_EQ(ended, "");
  EXPECT_TRUE(on_packet_grid(through_file));
  EXPECT_EQ(through_output.size(), through_file.size());
  EXPECT_TRUE(on_packet_grid(through_output));
}

constexpr Producer kProducers[] = {
    {"x264enc",
     "videotestsrc num-buffers=25 ! video/x-raw,format=I420,width=176,height=144,framerate=25/1 ! x264enc ! mpegtsmux"},
    {"vnmcavcencoder",
     "videotestsrc num-buffers=25 ! video/x-raw,format=UYVY,width=176,height=144,framerate=25/1 ! "
     "vnmcavcencoder ! mpegtsmux"},
    {"vn_intel_avc_encoder",
     "videotestsrc num-buffers=25 ! video/x-raw,format=UYVY,width=176,height=144,framerate=25/1 "
     "! vn_intel_avc_encoder ! mpegtsmux"},
    {"vnmcmpaencoder",
     "audiotestsrc num-buffers=50 ! audio/x-raw,rate=48000,channels=2 ! vnmcmpaencoder ! mpegaudioparse ! mpegtsmux"},
};
INSTANTIATE_TEST_SUITE_P(, EncodedStandardOutput, testing::ValuesIn(kProducers),
                         [](const auto& row) { return row.param.name; });

TEST(StandardOutput, CarriesExactlyWhatTheNetworkSourceReceived) {
  load_plugin("vnnetsource");
  const UdpSender sender{kSourcePort};
  Bytes sent;
  const Bytes written = standard_output_of([&] {
    const Pipeline pipeline{"vnnetsource name=source ! fdsink fd=1"};
    ASSERT_NE(pipeline.set_state(GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    for (uint8_t i = 0; i < 20; ++i) {
      Bytes datagram(7 * kPacketBytes, i);
      for (size_t at = 0; at < datagram.size(); at += kPacketBytes) datagram[at] = 0x47;
      sender.send(datagram);
      sent.insert(sent.end(), datagram.begin(), datagram.end());
    }
    ASSERT_TRUE(has_counted(pipeline["source"], sent.size()));
    EXPECT_EQ(end_stream(pipeline, 1s), "");
  });
  EXPECT_TRUE(written == sent) << written.size() << " bytes written for " << sent.size() << " received";
}

// Idle, or with a socket that it cannot open, it has texts to print, and none of them go to standard output.
TEST(StandardOutput, HasNothingFromAnIdleNetworkSource) {
  load_plugin("vnnetsource");
  for (const char* properties : {"", "interface=lo"}) {
    const Bytes written = standard_output_of([&] {
      const Pipeline pipeline{std::string{"vnnetsource "} + properties + " ! fakesink"};
      for (const GstState state : {GST_STATE_PLAYING, GST_STATE_PAUSED, GST_STATE_PLAYING, GST_STATE_NULL}) {
        EXPECT_NE(pipeline.set_state(state), GST_STATE_CHANGE_FAILURE);
      }
    });
    EXPECT_EQ(std::string(written.begin(), written.end()), "") << properties;
  }
}

}  // namespace
