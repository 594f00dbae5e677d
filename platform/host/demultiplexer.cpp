#include "demultiplexer.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>

#include "graph.h"

namespace host {
namespace {

// Owned by the tsdemux element; everything in it runs on that element's streaming thread.
class Demultiplexer {
 public:
  Demultiplexer(GstPad* video_sink, GstPad* audio_sink) : video_sink_(video_sink), audio_sink_(audio_sink) {}

  static Demultiplexer& of(gpointer tsdemux) {
    return *static_cast<Demultiplexer*>(g_object_get_data(G_OBJECT(tsdemux), kKey));
  }

  void link(GstPad* pad) const {
    GstCaps* caps = gst_pad_get_current_caps(pad);
    const GstStructure* format = gst_caps_get_structure(caps, 0);
    int mpeg_version = 0;
    gst_structure_get_int(format, "mpegversion", &mpeg_version);
    GstPad* sink = nullptr;
    if (gst_structure_has_name(format, "video/x-h264")) sink = video_sink_;
    if (gst_structure_has_name(format, "audio/mpeg") && mpeg_version == 1) sink = audio_sink_;
    gst_caps_unref(caps);
    if (!sink) return;

    // tsdemux adds the pads of a new programme before it ends those of the old one.
    if (const ObjectPtr<GstPad> previous{gst_pad_get_peer(sink)}) gst_pad_unlink(previous.get(), sink);
    const auto probe = [](GstPad* source, GstPadProbeInfo* info, gpointer) {
      info->data = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
      of(GST_PAD_PARENT(source)).stamp(source, GST_PAD_PROBE_INFO_BUFFER(info));
      return GST_PAD_PROBE_OK;
    };
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, probe, nullptr, nullptr);
    gst_pad_link(pad, sink);
  }

  // tsdemux carries the end of the stream only on its pads, and has none before the first PMT.
  void end_unlinked_branches() const {
    for (GstPad* sink : {video_sink_, audio_sink_}) {
      if (!gst_pad_is_linked(sink)) gst_pad_send_event(sink, gst_event_new_eos());
    }
  }

  // tsdemux tells of each PES header that it reads in a message.
  void note(const GstStructure* report) {
    guint pid = 0;
    guint64 pts = 0;
    if (!gst_structure_get(report, "pid", G_TYPE_UINT, &pid, "pts", G_TYPE_UINT64, &pts, nullptr)) return;
    headers_[pid].latest_pts = gst_util_uint64_scale(pts, GST_SECOND, 90000);
    ++headers_[pid].count;
  }

  static constexpr const char* kKey = "host-demultiplexer";

 private:
  // Those read on one PID since its last buffer.
  struct Headers {
    unsigned count = 0;
    GstClockTime latest_pts = 0;
  };

  void stamp(GstPad* pad, GstBuffer* buffer) {
    // A pad's name ends with its PID, as in "video_0_0041".
    const auto pid = static_cast<guint>(std::strtoul(std::strrchr(GST_PAD_NAME(pad), '_') + 1, nullptr, 16));
    // Of packets that were held back or dropped, it is not known which header was theirs.
    if (const Headers headers = std::exchange(headers_[pid], {}); headers.count == 1) {
      static GstStaticCaps original_pts = GST_STATIC_CAPS("timestamp/x-original-pts");
      GstCaps* reference = gst_static_caps_get(&original_pts);
      gst_buffer_add_reference_timestamp_meta(buffer, reference, headers.latest_pts, GST_CLOCK_TIME_NONE);
      gst_caps_unref(reference);
    }

    GstEvent* event = gst_pad_get_sticky_event(pad, GST_EVENT_SEGMENT, 0);
    if (!event) return;
    const GstSegment* segment = nullptr;
    gst_event_parse_segment(event, &segment);
    for (GstClockTime* time : {&buffer->pts, &buffer->dts}) {
      // A time before the segment becomes 0, not none: the decoders drop what has no time stamp.
      if (gst_segment_to_running_time_full(segment, GST_FORMAT_TIME, *time, time) < 0) *time = 0;
    }
    gst_event_unref(event);
  }

  GstPad* video_sink_;
  GstPad* audio_sink_;
  std::map<guint, Headers> headers_;
};

void on_pad_added(GstElement* tsdemux, GstPad* pad, gpointer) { Demultiplexer::of(tsdemux).link(pad); }

GstPadProbeReturn on_event(GstPad* sink, GstPadProbeInfo* info, gpointer) {
  if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_EOS) {
    Demultiplexer::of(GST_PAD_PARENT(sink)).end_unlinked_branches();
  }
  return GST_PAD_PROBE_OK;
}

void on_element_message(GstBus*, GstMessage* message, gpointer tsdemux) {
  if (GST_MESSAGE_SRC(message) == tsdemux) Demultiplexer::of(tsdemux).note(gst_message_get_structure(message));
}

}  // namespace

void attach_demultiplexer(GstElement* tsdemux, GstPad* video_sink, GstPad* audio_sink) {
  g_object_set_data_full(G_OBJECT(tsdemux), Demultiplexer::kKey, new Demultiplexer{video_sink, audio_sink},
                         [](gpointer data) { delete static_cast<Demultiplexer*>(data); });
  g_object_set(tsdemux, "emit-stats", TRUE, nullptr);
  g_signal_connect(tsdemux, "pad-added", G_CALLBACK(on_pad_added), nullptr);
  const ObjectPtr<GstPad> sink{gst_element_get_static_pad(tsdemux, "sink")};
  gst_pad_add_probe(sink.get(), GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, on_event, nullptr, nullptr);

  const ObjectPtr<GstBus> bus{gst_element_get_bus(GST_ELEMENT_PARENT(tsdemux))};
  gst_bus_enable_sync_message_emission(bus.get());
  g_signal_connect(bus.get(), "sync-message::element", G_CALLBACK(on_element_message), tsdemux);
}

}  // namespace host
