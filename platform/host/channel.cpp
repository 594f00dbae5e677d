/*
 * Builds the sending and the receiving pipeline of a channel from text descriptions, configures
 * elements of them through Node, and puts probes on their pads that count frames and bytes into a
 * Traffic. Both constructors only prepare the pipeline, so the probes are in place before the
 * caller starts it. Each finish() sends the end of the stream in at the sources and waits until it
 * has come out at the sinks.
 */
#include "channel.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "demultiplexer.h"

namespace host {
namespace {

constexpr const char* kLoopback = "127.0.0.1";
// One second divided by 25 pictures. It must match the framerate of the test source, because
// FrameCounter multiplies it by the frame number.
constexpr GstClockTime kPictureDuration = 40 * GST_MSECOND;
constexpr GstClockTime kAudioFrameDuration = 24 * GST_MSECOND;  // 1152 samples at 48 kHz.

std::string sender_description(const Encoder& encoder) {
  // The multiplexer only takes audio that says it is parsed.
  return "mpegtsmux name=mux alignment=7 ! udpsink name=output async=false "
         "videotestsrc name=picture is-live=true horizontal-speed=2 "
         "! video/x-raw,format=UYVY,width=720,height=576,framerate=25/1,pixel-aspect-ratio=64/45 ! queue ! " +
         std::string{encoder.element} +
         " name=video_encoder ! mux. "
         "audiotestsrc name=tone is-live=true freq=1000 volume=0.125 samplesperbuffer=1152 "
         "! audio/x-raw,format=S16LE,rate=48000,channels=2 ! queue ! vnmcmpaencoder name=audio_encoder "
         "! mpegaudioparse name=audio_parser ! mux.";
}

// tsdemux insists on a caps field that the source does not give.
constexpr const char* kReceiverDescription =
    "vnnetsource name=source ! capssetter caps=video/mpegts,systemstream=true ! tsdemux name=demultiplexer "
    "queue name=video ! vnmcavcdecoder ! fakesink name=screen async=false "
    "queue name=audio ! vnmcmpadecoder ! fakesink name=speaker async=false";

void watch(Traffic& traffic, GstPad* pictures, GstPad* audio, GstPad* transport_stream) {
  traffic.pictures.watch(pictures, kPictureDuration);
  traffic.audio.watch(audio, kAudioFrameDuration);
  watch_buffers(transport_stream, [&traffic](GstBuffer* buffer) { traffic.bytes += gst_buffer_get_size(buffer); });
}

// mpegtsmux writes the first PAT with the first picture, so no receiver could find the sound that came before it.
void start_sound_with_picture(GstPad* tone, FrameCounter& pictures) {
  const auto gate = [](GstPad*, GstPadProbeInfo* info, gpointer data) {
    const auto& made = *static_cast<FrameCounter*>(data);
    // Dropping keeps the probe for the next buffer; removing it lets this buffer and the later
    // ones through. With a picture origin of 40 ms, tone at 0 and 24 ms is dropped and tone at 48
    // ms passes.
    const bool on_air = made.frames() > 0 && GST_CLOCK_DIFF(made.origin(), GST_PAD_PROBE_INFO_BUFFER(info)->pts) > 0;
    return on_air ? GST_PAD_PROBE_REMOVE : GST_PAD_PROBE_DROP;
  };
  gst_pad_add_probe(tone, GST_PAD_PROBE_TYPE_BUFFER, gate, &pictures, nullptr);
}

// mpegtsmux fails when it starts with a pad that has no caps, and mpegaudioparse gives them with its first frame.
// A stream that ends before any sound was let through goes out with its pictures alone.
void leave_out_sound_if_none_came(GstPad* parsed_sound) {
  const auto on_end = [](GstPad* pad, GstPadProbeInfo* info, gpointer) {
    if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) != GST_EVENT_EOS || gst_pad_has_current_caps(pad)) {
      return GST_PAD_PROBE_OK;
    }
    // The peer comes with a reference of its own, which keeps the multiplexer's pad alive while it
    // is being released.
    if (const ObjectPtr<GstPad> mux_pad{gst_pad_get_peer(pad)}) {
      gst_element_release_request_pad(GST_PAD_PARENT(mux_pad.get()), mux_pad.get());
    }
    // The pad that this event was meant for is no longer part of the multiplexer.
    return GST_PAD_PROBE_DROP;
  };
  gst_pad_add_probe(parsed_sound, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, on_end, nullptr, nullptr);
}

}  // namespace

// `sent` is declared before `graph`, so it is destroyed after the graph has stopped the pipeline
// whose probes write to it.
Sender::Sender(const Encoder& encoder, uint16_t port)
    : graph(sender_description(encoder)),
      video_encoder(encoder.key, graph.element("video_encoder"), {{encoder.gop_parameter, std::to_string(kGopLength)}}),
      audio_encoder("vn_mc_mpa_encoder", graph.element("audio_encoder"), {{"Audio layer", "2"}, {"Bitrate", "256"}}),
      output("udpsink", graph.element("output"), {{"Host", kLoopback}, {"Port", std::to_string(port)}}) {
  start_sound_with_picture(graph.pad("tone", "src"), sent.pictures);
  leave_out_sound_if_none_came(graph.pad("audio_parser", "src"));
  // Audio is counted behind the gate, so tone that was dropped there does not count as sent.
  watch(sent, graph.pad("picture", "src"), graph.pad("audio_encoder", "sink"), graph.pad("output", "sink"));
}

void Sender::finish() {
  gst_element_send_event(graph.pipeline(), gst_event_new_eos());
  graph.wait_for_end();
}

Receiver::Receiver(uint16_t port, Input input)
    : graph(kReceiverDescription),
      source("vnnetsource", graph.element("source"),
             {{"Host", kLoopback},
              {"Interface", kLoopback},
              {"Port", std::to_string(port)},
              {"Input type", input == Input::kT2mi ? "1" : "0"}}) {
  // The description leaves the outputs of tsdemux unlinked, since its pads appear only while it
  // runs. This has them linked to the two queues as they come.
  attach_demultiplexer(graph.element("demultiplexer"), graph.pad("video", "sink"), graph.pad("audio", "sink"));
  watch(received, graph.pad("screen", "sink"), graph.pad("speaker", "sink"), graph.pad("demultiplexer", "sink"));
}

void Receiver::finish() {
  gst_element_send_event(graph.pipeline(), gst_event_new_eos());
  graph.wait_for_end();
}

// Taking the differences cancels the delay that both share. If pictures move from 0 to 500 ms and
// audio from 48 to 538 ms, the picture is 500 - 490 = 10 ms late.
GstClockTimeDiff picture_delay(const Traffic& sent, const Traffic& received) {
  return (received.pictures.origin() - sent.pictures.origin()) - (received.audio.origin() - sent.audio.origin());
}

uint16_t find_free_port() {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  socklen_t size = sizeof address;
  auto* generic = reinterpret_cast<sockaddr*>(&address);
  const int probe = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  // The port is still 0 here, which lets the system choose one, and getsockname writes the choice
  // into `address`. If socket fails, bind fails on its -1 too, so one check covers all three
  // calls.
  const bool found = bind(probe, generic, size) == 0 && getsockname(probe, generic, &size) == 0;
  close(probe);
  if (!found) throw std::runtime_error("no UDP port is free");
  return ntohs(address.sin_port);
}

}  // namespace host
