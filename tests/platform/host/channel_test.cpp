// The whole chain, live, with a link between sender and receiver that the test can disturb.
#include "channel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <optional>
#include <random>

#include "gst_support/mapped_buffer.h"
#include "support/pipeline.h"
#include "support/t2mi_builder.h"
#include "support/udp_sender.h"

namespace {

using host::kGopLength;
using test::Bytes;

constexpr uint16_t kReceiverPort = 20000;
// The sender's own output goes here. Its datagrams are picked up at the sink's pad and reach the
// receiver only through carry().
constexpr uint16_t kUnusedPort = 20001;

// Seven null packets that no multiplexer would make.
const Bytes kEndMark = [] {
  Bytes bytes(7 * 188, 0xED);
  for (size_t at = 0; at < bytes.size(); at += 188) std::copy_n("\x47\x1F\xFF\x10", 4, &bytes[at]);
  return bytes;
}();

// Each picture carries its number as a row of black and white squares, so what comes out is known by its content.
constexpr int kNumberBits = 12, kSquare = 32, kStride = 720 * 2;

// UYVY has two bytes for each pixel and the luma in the second, so pixel 1 of a row has it in byte
// 3.
uint8_t& luma(const vn_gst::MappedBuffer& uyvy, int x, int y) { return uyvy.data()[y * kStride + 2 * x + 1]; }

void write_number(GstBuffer* picture, int number) {
  const vn_gst::MappedBuffer map{picture, GST_MAP_WRITE};
  for (int y = 0; y < kSquare; ++y) {
    // Bit 0 is the leftmost square, so 5 gives white, black, white and then nine black ones.
    // Twelve bits tell 4096 pictures apart.
    for (int x = 0; x < kNumberBits * kSquare; ++x) luma(map, x, y) = number >> x / kSquare & 1 ? 235 : 16;
  }
}

// Looks only at the centre of each square against a middle grey, so what coding does to the edges
// or the exact levels does not matter.
int read_number(GstBuffer* picture) {
  const vn_gst::MappedBuffer map{picture, GST_MAP_READ};
  int number = 0;
  for (int bit = 0; bit < kNumberBits; ++bit)
    number |= (luma(map, bit * kSquare + kSquare / 2, kSquare / 2) > 128) << bit;
  return number;
}

class Channel {
 public:
  // Turns one datagram of the sender into the one that the receiver gets; an empty one is as good as lost.
  using Link = std::function<Bytes(const Bytes&)>;

  explicit Channel(host::Receiver::Input input = host::Receiver::Input::kTransportStream) {
    for (const char* plugin : {"vnnetsource", "vnmccodecs", "vn_intel_codecs"}) test::load_plugin(plugin);
    // The host reads its parameter files from the working directory, so this comes before the
    // receiver is built.
    std::filesystem::current_path(VN_SOURCE_DIR "/platform/host");
    receiver.emplace(kReceiverPort, input);
    host::watch_buffers(receiver->graph.pad("screen", "sink"), [this](GstBuffer* picture) {
      shown.push_back({read_number(picture), picture->pts, picture->dts});
    });
    // The mark is looked for behind any T2-MI layer, where it has to appear as a buffer of its
    // own.
    host::watch_buffers(receiver->graph.pad("demultiplexer", "sink"), [this](GstBuffer* buffer) {
      if (test::bytes_of(buffer) == kEndMark) end_arrived_ = true;
    });
    // The receiver already runs when the constructor returns, before there is a sender that could
    // send to it.
    receiver->graph.set_state(GST_STATE_PLAYING);
  }

  void start_sender(const host::Encoder& encoder = host::kEncoders[0]) {
    sender.emplace(encoder, kUnusedPort);
    // A sender that was replaced may have made pictures that it did not encode. Skipping those
    // makes the count match the number of the next picture to be encoded.
    pictures_encoded = pictures_made.load();
    host::Graph& graph = sender->graph;
    // The watchers are set before the graph plays, so that not even the first picture goes without
    // a number.
    host::watch_buffers(graph.pad("picture", "src"),
                        [this](GstBuffer* picture) { write_number(picture, pictures_made++); });
    host::watch_buffers(graph.pad("video_encoder", "src"), [this](GstBuffer*) { ++pictures_encoded; });
    host::watch_buffers(graph.pad("output", "sink"), [this](GstBuffer* datagram) { carry(test::bytes_of(datagram)); });
    graph.set_state(GST_STATE_PLAYING);
  }

  void set_link(Link link) {
    const std::lock_guard lock{link_mutex_};
    link_ = std::move(link);
  }

  // Called by the sender's graph and by the test itself. The lock is held while the link runs, so
  // links need no locking for their own state, but must not call carry() or set_link().
  void carry(const Bytes& datagram) {
    const std::lock_guard lock{link_mutex_};
    socket_.send(link_ ? link_(datagram) : datagram);
  }

  void run_for_gops(int gops) {
    // Counts encoded pictures from now on and not time, so a slow machine only takes longer.
    const int end = pictures_encoded + gops * kGopLength;
    host::wait_for("the encoder", [&] {
      sender->graph.check();
      receiver->graph.check();
      return pictures_encoded >= end;
    });
  }

  // The order matters: the sender lets out its last datagrams before the mark follows them, and
  // the receiver is finished only after the mark has come through. A link that swallowed the mark
  // would leave the wait without an end to find.
  void finish() {
    sender->finish();
    carry(kEndMark);
    host::wait_for("the last datagram", [&] { return end_arrived_.load(); });
    receiver->finish();
  }

  struct Shown {
    int number;
    GstClockTime pts, dts;
  };
  std::vector<Shown> shown;  // To be read after the end.
  std::atomic<int> pictures_made = 0, pictures_encoded = 0;

 private:
  test::UdpSender socket_{kReceiverPort};
  std::mutex link_mutex_;
  Link link_;
  std::atomic<bool> end_arrived_ = false;

 public:
  // Declared last and so destroyed first, the sender before the receiver: their callbacks use the
  // members above.
  std::optional<host::Receiver> receiver;
  std::optional<host::Sender> sender;
};

// Expects that the last pictures shown are all those from `first` to the last one made.
void expect_pictures_from(const Channel& channel, int first) {
  const int count = channel.pictures_made - first;
  ASSERT_GT(count, 0);
  ASSERT_GE(std::ssize(channel.shown), count);
  // Counts from the back, as older pictures may stand before these. With 100 made and `first` at
  // 97, the last three must be 97, 98 and 99.
  for (int i = 0; i < count; ++i) ASSERT_EQ(channel.shown.end()[i - count].number, first + i);
}

class ChannelWith : public testing::TestWithParam<host::Encoder> {};

TEST_P(ChannelWith, ArrivesWholeAndInSyncInsideT2mi) {
  // These stand before the channel because its callbacks refer to them for as long as it lives.
  test::T2miBuilder gateway;
  int peak = 0;
  GstClockTime last_audio_dts = 0;
  Channel channel{host::Receiver::Input::kT2mi};
  channel.set_link([&](const Bytes& datagram) {
    Bytes outer = gateway.add(datagram, 0);
    // The mark may sit in a frame that is not yet full. Without the flush it would not get out and
    // finish() would wait in vain.
    if (datagram == kEndMark) std::ranges::copy(gateway.flush(), std::back_inserter(outer));
    return outer;
  });
  host::watch_buffers(channel.receiver->graph.pad("speaker", "sink"), [&](GstBuffer* frame) {
    const vn_gst::MappedBuffer map{frame, GST_MAP_READ};
    const auto* samples = reinterpret_cast<const int16_t*>(map.data());
    // Measures a single frame some way into the stream. The samples have two bytes, hence half the
    // size.
    if (channel.receiver->received.audio.frames() == 20) peak = *std::max_element(samples, samples + map.size() / 2);
    last_audio_dts = frame->dts;
  });
  channel.start_sender(GetParam());
  channel.run_for_gops(2);
  channel.finish();

  expect_pictures_from(channel, 0);
  const host::Traffic& sent = channel.sender->sent;
  const host::Traffic& received = channel.receiver->received;
  EXPECT_EQ(received.audio.frames(), sent.audio.frames());
  // Full scale is 32768, and an eighth of it is 4096.
  EXPECT_NEAR(peak, 4096, 200) << "the tone has an eighth of full scale";

  // Running times start near 0. The stream's own, which the decoder gives as DTS, start at mpegtsmux's one hour.
  const Channel::Shown& first = channel.shown.front();
  const Channel::Shown& last = channel.shown.back();
  EXPECT_LT(first.pts, 30 * GST_SECOND);
  EXPECT_NEAR(first.dts, 3600. * GST_SECOND, 30. * GST_SECOND);
  // Pictures are 40 ms apart, so picture 50 must come 2 seconds after picture 0.
  EXPECT_NEAR(last.dts - first.dts, last.number * 40. * GST_MSECOND, GST_MSECOND);

  // Unlike running times, these are not moved by tsdemux's estimate of the sender's clock.
  const GstClockTime first_audio_dts = last_audio_dts - (sent.audio.frames() - 1) * 24 * GST_MSECOND;
  // The distance between the first sound and the first picture must be what it was at the sender,
  // to a millisecond.
  EXPECT_NEAR(GST_CLOCK_DIFF(first.dts, first_audio_dts), sent.audio.origin() - sent.pictures.origin(), GST_MSECOND);
}

INSTANTIATE_TEST_SUITE_P(, ChannelWith, testing::ValuesIn(host::kEncoders),
                         [](const auto& row) { return row.param.element; });

void drop_one_datagram_in_a_hundred(Channel& channel) {
  // The lambda keeps its own count, hence `mutable`. An empty result stands for the lost datagram.
  channel.set_link([count = 0](const Bytes& datagram) mutable { return ++count % 100 == 0 ? Bytes{} : datagram; });
  channel.run_for_gops(3);
  // The link is whole again before the end mark is sent, which must not be the one that is
  // dropped.
  channel.set_link(nullptr);
}

void send_a_burst_of_garbage(Channel& channel) {
  // The fixed seed gives the same garbage each time, in lengths from 1 to 3000 that need not be
  // whole packets. It goes in between the sender's own datagrams.
  std::mt19937 random{1};
  for (int i = 0; i < 200; ++i) {
    Bytes garbage(1 + random() % 3000);
    for (uint8_t& byte : garbage) byte = static_cast<uint8_t>(random());
    channel.carry(garbage);
  }
}

// The picture numbers run on over the restart, so pictures of the old and the new sender cannot be
// confused.
void restart_the_sender(Channel& channel) {
  channel.sender.reset();
  channel.start_sender();
}

// The sender goes on for a GOP while the receiver stands still.
void pause_the_receiver(Channel& channel) {
  channel.receiver->graph.set_state(GST_STATE_PAUSED);
  channel.run_for_gops(1);
  channel.receiver->graph.set_state(GST_STATE_PLAYING);
}

struct Fault {
  const char* name;
  void (*happen)(Channel&);
};

class ChannelFault : public testing::TestWithParam<Fault> {};

TEST_P(ChannelFault, IsOverWithinTwoGops) {
  Channel channel;
  channel.start_sender();
  channel.run_for_gops(2);

  GetParam().happen(channel);
  // The number of the first picture that has to be shown again. From there on none may be missing,
  // which the third GOP below puts to the test.
  const int recovered = channel.pictures_encoded + 2 * kGopLength;
  channel.run_for_gops(2);
  const uint64_t audio_before = channel.receiver->received.audio.frames();
  channel.run_for_gops(1);
  channel.finish();

  expect_pictures_from(channel, recovered);
  // A GOP lasts 40 ms for each picture and an audio frame 24 ms, so about five frames come for
  // three pictures. Asking for more than one each leaves some room.
  EXPECT_GT(channel.receiver->received.audio.frames(), audio_before + kGopLength);
}

constexpr Fault kFaults[] = {
    {"DroppedDatagrams", drop_one_datagram_in_a_hundred},
    {"Garbage", send_a_burst_of_garbage},
    {"SenderRestart", restart_the_sender},
    {"ReceiverPause", pause_the_receiver},
};
INSTANTIATE_TEST_SUITE_P(, ChannelFault, testing::ValuesIn(kFaults), [](const auto& row) { return row.param.name; });

}  // namespace
