/*
 * Runs a decoder element in a GstHarness and writes down what leaves it. A probe on the source pad
 * turns buffers into `output` and `log` entries and events into `log` entries, while a bus handler
 * keeps the texts of errors and warnings. Both are in place before the opening caps and segment
 * are sent, so their effects are recorded too. The free functions at the end prepare input and
 * give the same result on each run.
 */
#include "decoder_rig.h"

#include <gtest/gtest.h>

#include <random>

namespace test {

using vn_gst::CapsPtr;

// Takes the media type from the caps themselves, so callers name just the fields. The subset test
// lets the caps hold further fields.
bool Output::has(const std::string& fields) const {
  const std::string type = gst_structure_get_name(gst_caps_get_structure(caps.get(), 0));
  return gst_caps_is_subset(caps.get(), CapsPtr{gst_caps_from_string((type + "," + fields).c_str())}.get());
}

DecoderRig::DecoderRig(const char* factory, const std::string& caps, const char* peer_caps) : caps_(caps) {
  load_plugin("vnmccodecs");
  harness_.reset(gst_harness_new(factory));
  const vn_gst::Owned<GstBus> bus{gst_bus_new()};
  // A sync handler runs in the posting thread, so an error posted during a push is recorded before
  // the push returns. Handler and probe keep `this`, so the rig must not move.
  gst_bus_set_sync_handler(
      bus.get(),
      [](GstBus*, GstMessage* message, gpointer self) { return static_cast<DecoderRig*>(self)->record(message); }, this,
      nullptr);
  gst_element_set_bus(harness_->element, bus.get());
  if (peer_caps) gst_harness_set_sink_caps_str(harness(), peer_caps);
  // DATA_DOWNSTREAM does not cover flush events; they need their own flag.
  gst_pad_add_probe(
      src_pad(), GstPadProbeType(GST_PAD_PROBE_TYPE_DATA_DOWNSTREAM | GST_PAD_PROBE_TYPE_EVENT_FLUSH),
      [](GstPad*, GstPadProbeInfo* info, gpointer self) { return static_cast<DecoderRig*>(self)->record(info); }, this,
      nullptr);
  // Otherwise the harness would queue the buffers that `output` has already recorded.
  gst_harness_set_drop_buffers(harness(), TRUE);
  open_stream();
  log.clear();  // Of the STREAM_START.
}

void DecoderRig::open_stream() {
  send_caps(caps_);
  send_segment();
}

void DecoderRig::send_segment() {
  GstSegment segment;
  gst_segment_init(&segment, GST_FORMAT_TIME);
  send(gst_event_new_segment(&segment));
}

// FLUSH_STOP removes the segment from the pads, so a new one must precede the next buffer. The
// caps stay.
void DecoderRig::flush() {
  send(gst_event_new_flush_start());
  send(gst_event_new_flush_stop(TRUE));
  send_segment();
}

// READY deactivates the element's pads, which drops their sticky events. Hence stream start, caps
// and segment are sent anew, in that order.
void DecoderRig::restart() {
  gst_element_set_state(harness_->element, GST_STATE_READY);
  gst_harness_play(harness());
  start_stream();
  open_stream();
}

GstPadProbeReturn DecoderRig::record(GstPadProbeInfo* info) {
  if (info->type & GST_PAD_PROBE_TYPE_BUFFER) {
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    output.push_back({bytes_of(buffer), buffer->pts, buffer->dts, buffer->duration, GST_BUFFER_FLAGS(buffer),
                      CapsPtr{gst_pad_get_current_caps(src_pad())}});
    // 40 ms shows as "40"; a buffer without PTS would show as 18446744073709.
    log.push_back(std::to_string(buffer->pts / GST_MSECOND));
  } else {
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    const bool marker = event->type == GST_EVENT_CUSTOM_DOWNSTREAM;
    log.push_back(marker ? gst_structure_get_name(gst_event_get_structure(event)) : GST_EVENT_TYPE_NAME(event));
  }
  return GST_PAD_PROBE_OK;
}

// A handler that answers GST_BUS_DROP owns the message and must unref it. `posted_error` keeps the
// latest text, `warnings` the whole list.
GstBusSyncReply DecoderRig::record(GstMessage* message) {
  GError* error = nullptr;
  if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
    gst_message_parse_error(message, &error, nullptr);
    posted_error = vn_gst::Owned<GError>(error)->message;
  } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_WARNING) {
    gst_message_parse_warning(message, &error, nullptr);
    warnings.emplace_back(vn_gst::Owned<GError>(error)->message);
  }
  gst_message_unref(message);
  return GST_BUS_DROP;
}

GstFlowReturn DecoderRig::push(const Piece& piece, bool with_original_pts) {
  vn_gst::BufferPtr buffer = make_buffer(piece.bytes, piece.pts);
  const auto add_reference = [&](const char* name, GstClockTime time) {
    gst_buffer_add_reference_timestamp_meta(buffer.get(), CapsPtr{gst_caps_new_empty_simple(name)}.get(), time,
                                            GST_CLOCK_TIME_NONE);
  };
  if (with_original_pts && GST_CLOCK_TIME_IS_VALID(piece.pts)) {
    add_reference("timestamp/x-original-pts", original_of(piece.pts));
  }
  // A second reference under another name shows up an element that takes a reference without
  // looking at its caps.
  add_reference("timestamp/x-ntp", 1);
  return gst_harness_push(harness(), buffer.release());
}

void DecoderRig::push_all(const Stream& stream) {
  for (const Piece& piece : stream) ASSERT_EQ(push(piece), GST_FLOW_OK);
}

void DecoderRig::send(GstEvent* event) { EXPECT_TRUE(gst_harness_push_event(harness(), event)); }

void DecoderRig::send_marker(const char* name) {
  send(gst_event_new_custom(GST_EVENT_CUSTOM_DOWNSTREAM, gst_structure_new_empty(name)));
}

void DecoderRig::send_caps(const std::string& caps) {
  send(gst_event_new_caps(CapsPtr{gst_caps_from_string(caps.c_str())}.get()));
}

std::vector<GstClockTime> DecoderRig::times() const {
  std::vector<GstClockTime> all;
  for (const Output& buffer : output) all.push_back(buffer.pts);
  return all;
}

// `room` counts the bytes still free in the last piece. With units of 5 and 3 bytes and sizes
// drawn as 3, 4 and 1, the first piece gets 3 bytes, the second the other 2 and the first 2 of the
// next unit, with that unit's PTS, and the third the last byte.
Stream cut_anywhere(const Stream& units, size_t max_size) {
  std::minstd_rand random;
  Stream pieces;
  size_t room = 0;
  for (const Piece& unit : units) {
    // A piece that already has a PTS cannot take a second one, so the next unit opens a new piece.
    if (room > 0 && GST_CLOCK_TIME_IS_VALID(pieces.back().pts)) room = 0;
    for (size_t i = 0; i < unit.bytes.size(); ++i, --room) {
      if (room == 0) {
        pieces.emplace_back();
        room = 1 + random() % max_size;
      }
      if (i == 0) pieces.back().pts = unit.pts;
      pieces.back().bytes.push_back(unit.bytes[i]);
    }
  }
  return pieces;
}

// The pieces need a valid PTS: GST_CLOCK_TIME_NONE plus an offset wraps round to a small time that
// looks valid.
Stream shifted(Stream stream, GstClockTime offset) {
  for (Piece& piece : stream) piece.pts += offset;
  return stream;
}

Bytes random_bytes(size_t size, unsigned seed) {
  // This generator treats seed 0 as 1, so without the + 1 the seeds 0 and 1 would give the same
  // bytes.
  std::minstd_rand random(seed + 1);
  Bytes bytes(size);
  for (uint8_t& byte : bytes) byte = random() >> 8;
  return bytes;
}

}  // namespace test
