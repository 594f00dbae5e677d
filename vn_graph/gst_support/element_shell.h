// The GObject shell around the C++ object that holds all of an element's state and logic.
#pragma once

#include <gst/gst.h>

#include "gst_support/pads.h"

namespace vn_gst {

inline constexpr const char* kAuthor = "vn_graph developers";

// The instance structure of an element whose object is a T, and the functions that pass GStreamer's calls on to it.
template <class T>
struct ElementShell {
  GstElement parent;
  T* object;

  static T*& object_of(gpointer instance) { return static_cast<ElementShell*>(instance)->object; }

  // For class init. T has set_property, get_property and change_state.
  static void forward_class_functions(gpointer element_class) {
    G_OBJECT_CLASS(element_class)->set_property = [](GObject* self, guint id, const GValue* value, GParamSpec* pspec) {
      object_of(self)->set_property(id, value, pspec);
    };
    G_OBJECT_CLASS(element_class)->get_property = [](GObject* self, guint id, GValue* value, GParamSpec* pspec) {
      object_of(self)->get_property(id, value, pspec);
    };
    GST_ELEMENT_CLASS(element_class)->change_state = [](GstElement* self, GstStateChange transition) {
      return object_of(self)->change_state(transition);
    };
  }

  // Adds a pad that calls T's chain(pad, BufferPtr), sink_event(pad, EventPtr) and sink_query(pad, query).
  static PadPtr add_sink_pad(GstElement* element, GstStaticPadTemplate* pad_template) {
    PadPtr pad = create_pad(pad_template);
    gst_pad_set_chain_function(pad.get(), chain);
    gst_pad_set_event_function(pad.get(), sink_event);
    gst_pad_set_query_function(pad.get(), sink_query);
    gst_element_add_pad(element, pad.get());
    return pad;
  }

  // For dispose or finalize; harmless when repeated.
  static void destroy_object(gpointer instance) {
    delete object_of(instance);
    object_of(instance) = nullptr;
  }

 private:
  static GstFlowReturn chain(GstPad* pad, GstObject* self, GstBuffer* buffer) {
    return object_of(self)->chain(pad, BufferPtr{buffer});
  }
  static gboolean sink_event(GstPad* pad, GstObject* self, GstEvent* event) {
    return object_of(self)->sink_event(pad, EventPtr{event});
  }
  static gboolean sink_query(GstPad* pad, GstObject* self, GstQuery* query) {
    return object_of(self)->sink_query(pad, query);
  }
};

// Adds a pad with GStreamer's default functions.
inline PadPtr add_src_pad(GstElement* element, GstStaticPadTemplate* pad_template) {
  PadPtr pad = create_pad(pad_template);
  gst_element_add_pad(element, pad.get());
  return pad;
}

}  // namespace vn_gst
