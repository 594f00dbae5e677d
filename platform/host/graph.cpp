/*
 * Wraps a GStreamer pipeline built from a text description, and the probes that hand passing
 * buffers to a function. Probes run on streaming threads and report through the atomics of
 * FrameCounter, whereas the bus is read only when the owner calls check(), directly or through
 * set_state() or wait_for_end(). That way an element's error becomes an exception in the caller's
 * thread.
 */
#include "graph.h"

#include <chrono>
#include <stdexcept>
#include <thread>

namespace host {
namespace {

using namespace std::chrono_literals;

std::string take_message(GError* error) {
  std::string message = error->message;
  g_error_free(error);
  return message;
}

}  // namespace

void watch_buffers(GstPad* pad, std::function<void(GstBuffer*)> watcher) {
  using Watcher = decltype(watcher);
  const auto probe = [](GstPad*, GstPadProbeInfo* info, gpointer data) {
    const Watcher& watch = *static_cast<Watcher*>(data);
    if (info->type & GST_PAD_PROBE_TYPE_BUFFER) {
      watch(GST_PAD_PROBE_INFO_BUFFER(info));
    } else {
      GstBufferList* list = GST_PAD_PROBE_INFO_BUFFER_LIST(info);
      for (guint i = 0; i < gst_buffer_list_length(list); ++i) watch(gst_buffer_list_get(list, i));
    }
    return GST_PAD_PROBE_OK;
  };
  // The probe owns this heap copy of the watcher, and GStreamer calls the deleter when the probe
  // goes.
  gst_pad_add_probe(pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST), probe,
                    new Watcher{std::move(watcher)}, [](gpointer data) { delete static_cast<Watcher*>(data); });
}

void FrameCounter::watch(GstPad* pad, GstClockTime frame_duration) {
  watch_buffers(pad, [this, frame_duration](GstBuffer* frame) {
    // Frame 3 of 40 ms each, stamped 1120 ms, gives 1120 - 120 = 1000 ms. The origin is stored
    // before the count goes up, so whoever sees frames() > 0 finds an origin that has been set.
    origin_ = GST_CLOCK_DIFF(frames_ * frame_duration, frame->pts);
    ++frames_;
  });
}

Graph::Graph(const std::string& description) {
  GError* error = nullptr;
  // With this flag a description that is only partly usable gives null, not an incomplete
  // pipeline.
  GstElement* pipeline = gst_parse_launch_full(description.c_str(), nullptr, GST_PARSE_FLAG_FATAL_ERRORS, &error);
  if (!pipeline) throw std::runtime_error(take_message(error));
  pipeline_.reset(GST_ELEMENT(gst_object_ref_sink(pipeline)));
  bus_.reset(gst_element_get_bus(pipeline));
}

// An element must be in the NULL state before its last reference goes, and the members drop theirs
// only after this body.
Graph::~Graph() { gst_element_set_state(pipeline(), GST_STATE_NULL); }

GstElement* Graph::element(const char* name) const {
  // The lookup adds a reference, which is dropped again at once; the pipeline's own keeps the
  // element alive.
  return ObjectPtr<GstElement>{gst_bin_get_by_name(GST_BIN(pipeline()), name)}.get();
}

GstPad* Graph::pad(const char* element_name, const char* pad_name) const {
  return ObjectPtr<GstPad>{gst_element_get_static_pad(element(element_name), pad_name)}.get();
}

void Graph::set_state(GstState state) {
  if (gst_element_set_state(pipeline(), state) != GST_STATE_CHANGE_FAILURE) return;
  // Throws the element's own error if there is one, which says more than the general message
  // below.
  check();
  throw std::runtime_error(std::string{"cannot change to "} + gst_element_state_get_name(state));
}

void Graph::check() {
  // Popping with a filter discards the messages of other kinds, which is what empties the bus.
  while (GstMessage* message = gst_bus_pop_filtered(bus_.get(), GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR))) {
    const std::unique_ptr<GstMessage, void (*)(GstMessage*)> owner{message, gst_message_unref};
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
      GError* error = nullptr;
      gst_message_parse_error(message, &error, nullptr);
      throw std::runtime_error(std::string{GST_MESSAGE_SRC_NAME(message)} + ": " + take_message(error));
    }
    ended_ = true;
  }
}

void Graph::wait_for_end() {
  wait_for("the end of the stream", [this] {
    check();
    return ended_;
  });
}

void wait_for(const std::string& what, const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  // An exception from `done` passes through, so a pipeline error ends the wait before the
  // deadline.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("timed out waiting for " + what);
    std::this_thread::sleep_for(5ms);
  }
}

}  // namespace host
