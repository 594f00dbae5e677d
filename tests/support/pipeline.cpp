/*
 * Wraps GStreamer's pipelines, buffers and plug-in loading so that failures reach tests as
 * exceptions or texts. A Pipeline is built from a launch description, run by play_to_end, which
 * waits on the bus for the first EOS or error, and stopped by its destructor.
 */
#include "support/pipeline.h"

#include <stdexcept>

#include "gst_support/mapped_buffer.h"
#include "gst_support/vn_base_statistics.h"

namespace test {
namespace {

void throw_if_set(GError* error) {
  // The exception copies the message before the error is freed.
  if (const vn_gst::Owned<GError> owned{error}) throw std::runtime_error(owned->message);
}

}  // namespace

void load_plugin(const std::string& name) {
  const std::string file = VN_BINARY_DIR "/lib/gstreamer-1.0/lib" + name + ".so";
  GError* error = nullptr;
  const vn_gst::Owned<GstPlugin> plugin{gst_plugin_load_file(file.c_str(), &error)};
  throw_if_set(error);
}

vn_gst::BufferPtr make_buffer(std::span<const uint8_t> bytes, GstClockTime pts) {
  vn_gst::BufferPtr buffer{bytes.empty() ? gst_buffer_new() : gst_buffer_new_memdup(bytes.data(), bytes.size())};
  GST_BUFFER_PTS(buffer.get()) = pts;
  return buffer;
}

Bytes bytes_of(GstBuffer* buffer) {
  const vn_gst::MappedBuffer map{buffer, GST_MAP_READ};
  return {map.bytes().begin(), map.bytes().end()};
}

std::string statistic_of(GstElement* element, const std::string& name) {
  for (const auto& [item, value] : property_of<vn_base_statistics*>(element, "statistics")->get_items()) {
    if (item == name) return value;
  }
  throw std::runtime_error("no statistics item " + name);
}

Pipeline::Pipeline(const std::string& description) {
  GError* error = nullptr;
  GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
  // Parsing can yield a pipeline and an error together. Taking ownership first lets the member
  // release the pipeline when the next line throws.
  if (pipeline) pipeline_.reset(GST_ELEMENT(gst_object_ref_sink(pipeline)));
  throw_if_set(error);
}

// An element must be in the NULL state before its last reference goes, and the member is released
// after this body.
Pipeline::~Pipeline() { set_state(GST_STATE_NULL); }

GstElement* Pipeline::operator[](const char* name) const {
  const vn_gst::Owned<GstElement> element{gst_bin_get_by_name(GST_BIN(get()), name)};
  if (!element) throw std::runtime_error(std::string{"no element "} + name);
  // The reference taken by the lookup ends here; the bin's own keeps the element alive.
  return element.get();
}

std::string Pipeline::play_to_end(std::chrono::seconds limit) const {
  const bool started = set_state(GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
  const vn_gst::Owned<GstBus> bus{gst_element_get_bus(get())};
  const vn_gst::Owned<GstMessage> message{gst_bus_timed_pop_filtered(
      bus.get(), started ? limit.count() * GST_SECOND : 0, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR))};
  if (!message) return started ? "no EOS in time" : "the pipeline did not start";
  if (GST_MESSAGE_TYPE(message.get()) == GST_MESSAGE_EOS) return {};

  GError* error = nullptr;
  gchar* debug = nullptr;
  // The error and the debug text are copies that belong to the caller, hence the owners below.
  gst_message_parse_error(message.get(), &error, &debug);
  const vn_gst::TextPtr details{debug};
  return std::string{GST_MESSAGE_SRC_NAME(message.get())} + ": " + vn_gst::Owned<GError>(error)->message +
         (details ? std::string{" ("} + details.get() + ")" : "");
}

}  // namespace test
