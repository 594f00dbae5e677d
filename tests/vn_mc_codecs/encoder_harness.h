// One of the encoder elements in a GstHarness, with a record of all that it puts out.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/pipeline.h"
#include "support/printed_by.h"

namespace test {

class EncoderHarness {
 public:
  struct Output {
    Bytes bytes;
    GstClockTime pts;
    GstClockTime dts;
    bool delta_unit;
  };

  // `description` is a factory name with properties, in gst-launch syntax.
  explicit EncoderHarness(const std::string& description) {
    load_plugin("vnmccodecs");
    const vn_gst::Owned<GstElement> encoder{
        GST_ELEMENT(gst_object_ref_sink(gst_parse_launch(description.c_str(), nullptr)))};
    gst_element_set_bus(encoder.get(), bus_.get());
    harness_.reset(gst_harness_new_with_element(encoder.get(), "sink", "src"));
    gst_harness_set_drop_buffers(get(), TRUE);
    gst_pad_add_probe(get()->sinkpad, GST_PAD_PROBE_TYPE_DATA_DOWNSTREAM, record, this, nullptr);
  }
  // The messages on the bus would keep the element alive.
  ~EncoderHarness() { gst_bus_set_flushing(bus_.get(), TRUE); }

  GstHarness* get() const { return harness_.get(); }
  GstElement* element() const { return harness_->element; }
  GstPad* src_pad() const { return GST_PAD_PEER(harness_->sinkpad); }

  // Sends the caps and a segment.
  void start(const std::string& caps) { gst_harness_set_src_caps_str(get(), caps.c_str()); }
  bool push_caps(const std::string& text) {
    return push_event(gst_event_new_caps(vn_gst::CapsPtr{gst_caps_from_string(text.c_str())}.get()));
  }
  GstFlowReturn push(vn_gst::BufferPtr buffer) { return gst_harness_push(get(), buffer.release()); }
  bool push_event(GstEvent* event) { return gst_harness_push_event(get(), event); }
  // A serialized event that shows in `log` under this name.
  void push_marker(const char* name) {
    push_event(gst_event_new_custom(GST_EVENT_CUSTOM_DOWNSTREAM, gst_structure_new_empty(name)));
  }
  void flush() {
    GstSegment segment;
    gst_segment_init(&segment, GST_FORMAT_TIME);
    push_event(gst_event_new_flush_start());
    push_event(gst_event_new_flush_stop(TRUE));
    push_event(gst_event_new_segment(&segment));
  }
  void end() { push_event(gst_event_new_eos()); }

  bool has_output_caps(const std::string& expected) const {
    const vn_gst::CapsPtr caps{gst_pad_get_current_caps(harness_->sinkpad)};
    return caps && gst_caps_is_subset(caps.get(), vn_gst::CapsPtr{gst_caps_from_string(expected.c_str())}.get());
  }
  bool take_error() { return take_error_text().has_value(); }
  // The text of the next ERROR on the bus.
  std::optional<std::string> take_error_text() {
    const vn_gst::Owned<GstMessage> message{gst_bus_pop_filtered(bus_.get(), GST_MESSAGE_ERROR)};
    if (!message) return std::nullopt;
    GError* error = nullptr;
    gst_message_parse_error(message.get(), &error, nullptr);
    std::string text = error->message;
    g_error_free(error);
    return text;
  }

  Bytes stream() const {
    Bytes bytes;
    for (const Output& output : outputs) bytes.insert(bytes.end(), output.bytes.begin(), output.bytes.end());
    return bytes;
  }

  std::vector<Output> outputs;
  std::string log;  // Events by name and buffers by their PTS in ms, in order: "caps segment 0 40 eos ".

 private:
  static GstPadProbeReturn record(GstPad*, GstPadProbeInfo* info, gpointer data) {
    auto& self = *static_cast<EncoderHarness*>(data);
    if (info->type & GST_PAD_PROBE_TYPE_BUFFER) {
      GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
      self.outputs.push_back(
          {bytes_of(buffer), buffer->pts, buffer->dts, GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT)});
      self.log += GST_BUFFER_PTS_IS_VALID(buffer) ? std::to_string(buffer->pts / GST_MSECOND) : "untimed";
    } else if (GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info); event->type == GST_EVENT_CUSTOM_DOWNSTREAM) {
      self.log += gst_structure_get_name(gst_event_get_structure(event));
    } else {
      self.log += GST_EVENT_TYPE_NAME(event);
    }
    self.log += ' ';
    return GST_PAD_PROBE_OK;
  }

  vn_gst::Owned<GstBus> bus_{gst_bus_new()};
  HarnessPtr harness_;
};

}  // namespace test
