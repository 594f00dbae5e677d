// Downstream that refuses the stream, beside udpsrc: the source says so once, and pushes no more.
#include <gmock/gmock.h>

#include <atomic>
#include <mutex>

#include "support/t2mi_builder.h"
#include "vn_net_source/stock_pipeline.h"

namespace {

using namespace test;

constexpr uint16_t kStockPort = 20002;
constexpr uint16_t kPmtPid = 0x1000;
constexpr uint16_t kAudioPid = 0x100;
constexpr size_t kPackets = 40 * 7;
// udpsrc takes tsdemux's caps field where it has none of its own, so it meets the same refusal only with caps that
// gst-launch would not link.
constexpr const char* kRefusedByTsdemux = "caps=video/mpegts,systemstream=false tsdemux name=demuxer ! fakesink";

Bytes pcr_field(uint64_t base) {
  return {0x10,
          uint8_t(base >> 25),
          uint8_t(base >> 17),
          uint8_t(base >> 9),
          uint8_t(base >> 1),
          uint8_t((base & 1) << 7 | 0x7E),
          0};
}

Bytes pes_start(uint64_t pts, size_t packet_length) {
  Bytes pes = hex("00 00 01 C0");
  append_big_endian(pes, packet_length, 2);
  append(pes, hex("80 80 05"));
  for (const uint8_t byte : {uint8_t(0x21 | (pts >> 29 & 0x0E)), uint8_t(pts >> 22), uint8_t(pts >> 14 | 1),
                             uint8_t(pts >> 7), uint8_t(pts << 1 | 1)})
    pes.push_back(byte);
  return pes;
}

// One program of MPEG audio as a multiplexer puts it out, a PES packet in each transport packet with a PCR, so that
// tsdemux adds its pad at once and pushes each frame as the next one starts.
Bytes audio_program() {
  Bytes stream = join({section_packets(0, {pat_section({kPmtPid})}),
                       section_packets(kPmtPid, {pmt_section(1, kAudioPid, {{0x03, kAudioPid}})})});
  const Bytes adaptation = pcr_field(0);
  const size_t payload = kTsPacketSize - 4 - 1 - adaptation.size();
  for (uint64_t frame = 0; stream.size() < kPackets * kTsPacketSize; ++frame) {
    const uint64_t pts = frame * 900;  // 10 ms apart.
    Bytes pes = pes_start(pts + 9000, payload - 6);
    pes.resize(payload, 0x55);
    append(stream, ts_packet(kAudioPid, true, pes, pcr_field(pts), frame & 15));
  }
  return stream;
}

// The same program inside T2-MI, as PLP 102.
Bytes t2mi_feed() {
  T2miBuilder builder;
  return join({builder.add(audio_program(), 102), builder.flush()});
}

// The poster's name, the error's domain, code, message, the last line of its details and the flow that it names.
std::string describe(GstMessage* message) {
  GError* error = nullptr;
  gchar* debug = nullptr;
  gst_message_parse_error(message, &error, &debug);
  const vn_gst::Owned<GError> owned_error{error};
  const vn_gst::TextPtr owned_debug{debug};
  const std::string details = debug ? debug : "";
  const GstStructure* extra = nullptr;
  gst_message_parse_error_details(message, &extra);
  gint flow = 0;
  if (!extra || !gst_structure_get_int(extra, "flow-return", &flow)) flow = 1;
  return std::string{GST_MESSAGE_SRC_NAME(message)} + ": " + g_quark_to_string(error->domain) + " " +
         std::to_string(error->code) + " \"" + error->message + "\" \"" + details.substr(details.rfind('\n') + 1) +
         "\" flow " + std::to_string(flow);
}

// The errors that a pipeline's elements post, as they are posted, and what the source had pushed at the first one.
class Errors {
 public:
  Errors(GstElement* pipeline, GstElement* source)
      : pipeline_(pipeline),
        source_(source),
        bus_(gst_element_get_bus(pipeline)),
        pad_(gst_element_get_static_pad(source, "src_net")) {
    gst_bus_set_sync_handler(bus_.get(), on_message, this, nullptr);
    probe_ = gst_pad_add_probe(pad_.get(), GST_PAD_PROBE_TYPE_BUFFER, on_buffer, this, nullptr);
  }
  // No thread of the pipeline may call back into what is gone.
  ~Errors() {
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    gst_pad_remove_probe(pad_.get(), probe_);
    gst_bus_set_sync_handler(bus_.get(), nullptr, nullptr, nullptr);
  }

  int from_source() const { return from_source_; }
  int others() const { return others_; }
  size_t pushed() const { return pushed_; }
  size_t pushed_before_error() const { return pushed_before_error_; }
  std::string first() const {
    const std::lock_guard lock{mutex_};
    return first_;
  }

 private:
  static GstBusSyncReply on_message(GstBus*, GstMessage* message, gpointer data) {
    auto* self = static_cast<Errors*>(data);
    if (GST_MESSAGE_TYPE(message) != GST_MESSAGE_ERROR) return GST_BUS_PASS;
    if (GST_MESSAGE_SRC(message) != GST_OBJECT(self->source_)) {
      ++self->others_;
      return GST_BUS_PASS;
    }
    if (self->from_source_++ == 0) {
      self->pushed_before_error_ = self->pushed_.load();
      const std::lock_guard lock{self->mutex_};
      self->first_ = describe(message);
    }
    return GST_BUS_PASS;
  }

  static GstPadProbeReturn on_buffer(GstPad*, GstPadProbeInfo*, gpointer data) {
    ++static_cast<Errors*>(data)->pushed_;
    return GST_PAD_PROBE_OK;
  }

  GstElement* pipeline_;
  GstElement* source_;
  vn_gst::Owned<GstBus> bus_;
  vn_gst::PadPtr pad_;
  gulong probe_ = 0;
  std::atomic<int> from_source_ = 0, others_ = 0;
  std::atomic<size_t> pushed_ = 0, pushed_before_error_ = 0;
  mutable std::mutex mutex_;
  std::string first_;
};

std::string first_error(const Pipeline& pipeline) {
  const vn_gst::Owned<GstBus> bus{gst_element_get_bus(pipeline.get())};
  const vn_gst::Owned<GstMessage> message{gst_bus_timed_pop_filtered(bus.get(), 10 * GST_SECOND, GST_MESSAGE_ERROR)};
  return message ? describe(message.get()) : "none";
}

TEST(NetSourceRefusal, PostsTheFlowOnceAsUdpsrcDoesAndPushesNothingMore) {
  using testing::EndsWith;
  load_plugin("vnnetsource");
  const struct {
    const char* what;
    const char* ours;   // After the source's name.
    const char* stock;  // After udpsrc's port.
    Bytes feed;
    GstFlowReturn flow;
  } cases[] = {
      {"caps that tsdemux refuses", "! tsdemux ! fakesink", kRefusedByTsdemux, audio_program(),
       GST_FLOW_NOT_NEGOTIATED},
      {"a demuxer with no pad linked", "! capssetter caps=video/mpegts,systemstream=true ! tsdemux",
       "caps=video/mpegts,systemstream=true ! tsdemux", audio_program(), GST_FLOW_NOT_LINKED},
      {"T2-MI into tsdemux", "input_type=1 plp=102 ! tsdemux ! fakesink", kRefusedByTsdemux, t2mi_feed(),
       GST_FLOW_NOT_NEGOTIATED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Pipeline ours{std::string{"vnnetsource name=source "} + c.ours};
    const Pipeline stock{"udpsrc name=source port=" + std::to_string(kStockPort) + " " + c.stock};
    if (const vn_gst::PadPtr pad{gst_element_get_static_pad(stock["source"], "src")}; !gst_pad_is_linked(pad.get())) {
      const vn_gst::PadPtr demuxer{gst_element_get_static_pad(stock["demuxer"], "sink")};
      ASSERT_EQ(gst_pad_link_full(pad.get(), demuxer.get(), GST_PAD_LINK_CHECK_NOTHING), GST_PAD_LINK_OK);
    }
    const Errors errors{ours.get(), ours["source"]};
    ASSERT_NE(ours.set_state(GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    ASSERT_NE(stock.set_state(GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);

    // Each datagram is taken before the next is sent, so that all of them reach the source.
    const UdpSender to_ours{kSourcePort}, to_stock{kStockPort};
    size_t sent = 0;
    for (size_t at = 0; at < c.feed.size(); at += kDatagramBytes) {
      const ByteView datagram = ByteView{c.feed}.subspan(at, std::min(kDatagramBytes, c.feed.size() - at));
      to_stock.send(datagram);
      to_ours.send(datagram);
      ASSERT_TRUE(has_counted(ours["source"], sent += datagram.size()));
    }

    const std::string flow = std::to_string(c.flow);
    const std::string stock_error = first_error(stock);
    EXPECT_THAT(stock_error,
                EndsWith(std::string{"reason "} + gst_flow_get_name(c.flow) + " (" + flow + ")\" flow " + flow));
    EXPECT_EQ(errors.from_source(), 1) << "of " << sent / kDatagramBytes << " datagrams";
    EXPECT_EQ(errors.first(), stock_error);
    EXPECT_EQ(errors.others(), 0);
    EXPECT_EQ(errors.pushed(), errors.pushed_before_error());
    EXPECT_EQ(statistic_of(ours["source"], "Last error"), "Can't push buffer, err = " + flow);
  }
}

}  // namespace
