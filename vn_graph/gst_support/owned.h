// Owning pointers for GStreamer and GLib objects. Each adopts the reference that it is constructed from.
#pragma once

#include <gst/gst.h>

#include <memory>

namespace vn_gst {

struct Release {
  void operator()(GstBuffer* buffer) const { gst_buffer_unref(buffer); }
  void operator()(GstCaps* caps) const { gst_caps_unref(caps); }
  void operator()(GstEvent* event) const { gst_event_unref(event); }
  void operator()(GstMessage* message) const { gst_message_unref(message); }
  void operator()(GstQuery* query) const { gst_query_unref(query); }
  void operator()(GstSample* sample) const { gst_sample_unref(sample); }
  void operator()(GstSegment* segment) const { gst_segment_free(segment); }
  void operator()(GstStructure* structure) const { gst_structure_free(structure); }
  void operator()(GError* error) const { g_error_free(error); }
  void operator()(gchar* text) const { g_free(text); }
  // Everything else is a GObject: pads, elements, buses, adapters.
  void operator()(gpointer object) const { g_object_unref(object); }
};

template <class T>
using Owned = std::unique_ptr<T, Release>;

using BufferPtr = Owned<GstBuffer>;
using CapsPtr = Owned<GstCaps>;
using EventPtr = Owned<GstEvent>;
using PadPtr = Owned<GstPad>;
using QueryPtr = Owned<GstQuery>;
using TextPtr = Owned<gchar>;

}  // namespace vn_gst
