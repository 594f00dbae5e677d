// Stock pipelines behind the network source, fed over a real socket, and their end.
#pragma once

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "vn_net_source/source_harness.h"

namespace test {

using Clock = std::chrono::steady_clock;

inline constexpr size_t kDatagramBytes = 1316;

// Datagram `index` of a stream, different in every byte position.
inline void fill_datagram(uint64_t index, uint8_t* bytes) {
  uint64_t state = index * 0x9E3779B97F4A7C15u + 1;
  for (size_t at = 0; at < kDatagramBytes; at += sizeof state) {
    state ^= state << 13, state ^= state >> 7, state ^= state << 17;
    std::memcpy(bytes + at, &state, std::min(sizeof state, kDatagramBytes - at));
  }
}

// Evenly spaced over `interval` each, to every sender in turn.
inline void send_paced(const std::vector<const UdpSender*>& senders, uint64_t count,
                       std::chrono::nanoseconds interval) {
  Bytes datagram(kDatagramBytes);
  const auto start = Clock::now();
  for (uint64_t i = 0; i < count; ++i) {
    while (Clock::now() < start + i * interval) continue;
    fill_datagram(i, datagram.data());
    for (const UdpSender* sender : senders) sender->send(datagram);
  }
}

[[nodiscard]] inline bool has_counted(GstElement* source, uint64_t bytes) {
  return wait_until([&] { return statistic_of(source, "Data counter [byte]") == std::to_string(bytes); });
}

// As `gst-launch-1.0 -e` does on Ctrl-C.
inline void send_eos(const Pipeline& pipeline) {
  const vn_gst::Owned<GstBus> bus{gst_element_get_bus(pipeline.get())};
  gst_bus_set_flushing(bus.get(), TRUE);
  gst_bus_set_flushing(bus.get(), FALSE);
  gst_element_send_event(pipeline.get(), gst_event_new_eos());
}

// Empty when the pipeline has ended within `limit`.
inline std::string wait_for_end(const Pipeline& pipeline, std::chrono::milliseconds limit) {
  const vn_gst::Owned<GstBus> bus{gst_element_get_bus(pipeline.get())};
  const vn_gst::Owned<GstMessage> message{gst_bus_timed_pop_filtered(
      bus.get(), std::chrono::nanoseconds{limit}.count(), GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR))};
  if (!message) return "no EOS within " + std::to_string(limit.count()) + " ms";
  return GST_MESSAGE_TYPE(message.get()) == GST_MESSAGE_EOS ? "" : "an error";
}

inline std::string end_stream(const Pipeline& pipeline, std::chrono::milliseconds limit) {
  send_eos(pipeline);
  return wait_for_end(pipeline, limit);
}

}  // namespace test
