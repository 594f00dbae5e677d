// The two sides of one television channel on 127.0.0.1. Failures are thrown as std::runtime_error.
#pragma once

#include <atomic>
#include <cstdint>

#include "graph.h"
#include "node.h"

namespace host {

inline constexpr int kGopLength = 25;

struct Encoder {
  const char* element;
  const char* key;
  const char* gop_parameter;
};

inline constexpr Encoder kEncoders[] = {
    {"vnmcavcencoder", "vn_mc_avc_encoder", "Gop length"},
    {"vn_intel_avc_encoder", "vn_intel_avc_encoder", "GOP length"},
};

// What has passed one end of the channel.
struct Traffic {
  FrameCounter pictures;
  FrameCounter audio;
  std::atomic<uint64_t> bytes = 0;  // Of transport stream.
};

// Live test picture and tone, encoded, multiplexed and sent over UDP.
struct Sender {
  Sender(const Encoder& encoder, uint16_t port);

  // Ends the sources and waits until all that they made has been sent.
  void finish();

  Traffic sent;
  Graph graph;
  const Node video_encoder;
  const Node audio_encoder;
  const Node output;
};

// The network source, the demultiplexer and both decoders.
struct Receiver {
  enum class Input { kTransportStream, kT2mi };

  explicit Receiver(uint16_t port, Input input = Input::kTransportStream);

  // Ends the stream at the source and waits until the decoders have given out all that they hold. Datagrams still
  // unread are not received, so call this once `received.bytes` says that everything has arrived.
  void finish();

  Traffic received;
  Graph graph;
  const Node source;
};

// By how much the received picture is later than its sound, compared with how they were made. Valid while no frame has
// been lost.
GstClockTimeDiff picture_delay(const Traffic& sent, const Traffic& received);

// A UDP port that nothing uses at the moment.
uint16_t find_free_port();

}  // namespace host
