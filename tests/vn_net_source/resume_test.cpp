// A pause and resume of the network source behind the stock chain that decodes a live channel, beside udpsrc.
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "vn_net_source/stock_pipeline.h"

namespace {

using namespace std::chrono_literals;
using namespace test;

constexpr uint16_t kStockPort = 20002;
constexpr int kPictures = 150;  // Six seconds.

// The moving pattern at 25 pictures a second with a key picture every second, as mpegtsmux puts it.
Bytes transport_stream() {
  const std::string file = testing::TempDir() + "resume-" + std::to_string(getpid()) + ".ts";
  const Pipeline encoding{"videotestsrc num-buffers=" + std::to_string(kPictures) +
                          " ! video/x-raw,width=352,height=288,framerate=25/1 ! x264enc bitrate=500 key-int-max=25 "
                          "! mpegtsmux ! filesink location=" +
                          file};
  EXPECT_EQ(encoding.play_to_end(), "");
  std::ifstream in{file, std::ios::binary};
  Bytes bytes{std::istreambuf_iterator<char>{in}, {}};
  std::filesystem::remove(file);
  return bytes;
}

struct Counter {
  std::atomic<int> count = 0;
  static GstPadProbeReturn add(GstPad*, GstPadProbeInfo* info, gpointer data) {
    const bool counted = (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER) ||
                         GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_STREAM_START;
    if (counted) ++static_cast<Counter*>(data)->count;
    return GST_PAD_PROBE_OK;
  }
  void watch(GstElement* element, const char* pad_name, GstPadProbeType type) {
    const vn_gst::PadPtr pad{gst_element_get_static_pad(element, pad_name)};
    gst_pad_add_probe(pad.get(), type, add, this, nullptr);
  }
};

// The bytes that a source has pushed.
struct ByteCounter {
  std::atomic<size_t> bytes = 0;
  static GstPadProbeReturn add(GstPad*, GstPadProbeInfo* info, gpointer data) {
    static_cast<ByteCounter*>(data)->bytes += gst_buffer_get_size(GST_PAD_PROBE_INFO_BUFFER(info));
    return GST_PAD_PROBE_OK;
  }
  void watch(GstElement* element, const char* pad_name) {
    const vn_gst::PadPtr pad{gst_element_get_static_pad(element, pad_name)};
    gst_pad_add_probe(pad.get(), GST_PAD_PROBE_TYPE_BUFFER, add, this, nullptr);
  }
};

TEST(NetSourceResume, StartsNoNewStreamAndLosesNoMorePicturesThanUdpsrc) {
  load_plugin("vnnetsource");
  const Bytes stream = transport_stream();
  ASSERT_FALSE(stream.empty());
  const std::string decoding = "tsdemux ! h264parse ! avdec_h264 ! fakesink sync=false name=";
  const Pipeline pipeline{"vnnetsource name=ours ! capssetter caps=video/mpegts,systemstream=true ! " + decoding +
                          "our_sink udpsrc name=stock port=" + std::to_string(kStockPort) +
                          " caps=video/mpegts,systemstream=true ! " + decoding + "stock_sink"};
  Counter our_pictures, stock_pictures, stream_starts;
  our_pictures.watch(pipeline["our_sink"], "sink", GST_PAD_PROBE_TYPE_BUFFER);
  stock_pictures.watch(pipeline["stock_sink"], "sink", GST_PAD_PROBE_TYPE_BUFFER);
  stream_starts.watch(pipeline["ours"], "src_net", GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM);
  ByteCounter our_bytes, stock_bytes;
  our_bytes.watch(pipeline["ours"], "src_net");
  stock_bytes.watch(pipeline["stock"], "src");
  ASSERT_NE(pipeline.set_state(GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);

  const UdpSender to_ours{kSourcePort}, to_stock{kStockPort};
  const size_t datagrams = (stream.size() + kDatagramBytes - 1) / kDatagramBytes;
  std::atomic<size_t> sent = 0;
  std::jthread sender{[&] {
    const auto start = Clock::now();
    for (size_t i = 0; i < datagrams; ++i, ++sent) {
      while (Clock::now() < start + i * 6s / datagrams) continue;
      const auto datagram = std::span{stream}.subspan(i * kDatagramBytes);
      for (const UdpSender* to : {&to_ours, &to_stock})
        to->send(datagram.first(std::min(datagram.size(), kDatagramBytes)));
    }
  }};
  ASSERT_TRUE(wait_until([&] { return sent >= datagrams / 2; }));
  ASSERT_EQ(pipeline.set_state(GST_STATE_PAUSED), GST_STATE_CHANGE_NO_PREROLL);
  // The pause itself, which the datagrams do not wait for.
  std::this_thread::sleep_for(500ms);
  ASSERT_NE(pipeline.set_state(GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
  sender.join();
  // An EOS drops what still waits in a socket, so both chains must have had the whole stream first. Ours holds back
  // a last datagram shorter than a buffer until the EOS.
  EXPECT_TRUE(wait_until([&] { return our_bytes.bytes + kDatagramBytes > stream.size(); }));
  EXPECT_TRUE(wait_until([&] { return stock_bytes.bytes == stream.size(); }));
  EXPECT_EQ(end_stream(pipeline, 5s), "");

  EXPECT_EQ(stream_starts.count, 1);
  EXPECT_GE(our_pictures.count, stock_pictures.count) << "of " << kPictures;
  // Else the comparison says nothing.
  EXPECT_EQ(stock_pictures.count, kPictures) << "ours " << our_pictures.count;
}

}  // namespace
