// The plug-in "vnnetsource" and the GObject type of its one element.
#include "gst_support/plugin.h"

#include "vn_net_source/vn_net_source.h"

extern "C" GType gst_vnnetsource_get_type();

namespace {

struct _Gstvnnetsourceclass {
  GstElementClass parent;
};

GstDebugCategory* gst_vn_net_source_debug = nullptr;
// Set by class_init, ahead of any instance, for finalize to chain up to and for each new
// vn_net_source to receive.
GstElementClass* parent_class = nullptr;

void gst_vn_net_source_base_init(gpointer element_class) {
  gst_element_class_add_static_pad_template(GST_ELEMENT_CLASS(element_class), &vn_net_source::src_net_pad);
  gst_element_class_set_static_metadata(GST_ELEMENT_CLASS(element_class), "vnnetsource", "Varnolt KSXXX ASI Capture",
                                        "Capture for varnolt board", vn_gst::kAuthor);
}

// The C++ object goes first, while the GstElement around it still exists; the parent's finalize
// ends with the instance's memory being freed.
void gst_vn_net_source_finalize(GObject* object) {
  _Gstvnnetsource::destroy_object(object);
  G_OBJECT_CLASS(parent_class)->finalize(object);
}

void gst_vn_net_source_class_init(gpointer element_class, gpointer) {
  parent_class = GST_ELEMENT_CLASS(g_type_class_peek_parent(element_class));
  G_OBJECT_CLASS(element_class)->finalize = gst_vn_net_source_finalize;
  _Gstvnnetsource::forward_class_functions(element_class);
  // GStreamer passes ownership of the event to this function, so the lambda wraps it at once and
  // it is released on every path.
  GST_ELEMENT_CLASS(element_class)->send_event = [](GstElement* self, GstEvent* event) {
    return _Gstvnnetsource::object_of(self)->send_event(vn_gst::EventPtr{event});
  };
  vn_net_source::install_properties(G_OBJECT_CLASS(element_class));
}

// The instance holds a pointer to a heap object, which finalize destroys.
void gst_vn_net_source_init(GTypeInstance* instance, gpointer) {
  _Gstvnnetsource::object_of(instance) = new vn_net_source(GST_ELEMENT(instance), parent_class);
}

gboolean plugin_init(GstPlugin* plugin) {
  // The category is set up before the element is registered, so that it exists by the time an
  // element can log. Rank none keeps autoplugging from choosing the source; applications ask for
  // it by name.
  GST_DEBUG_CATEGORY_INIT(gst_vn_net_source_debug, "vnnetsource", 0, "Varnolt KSXXX ASI Capture Element");
  return gst_element_register(plugin, "vnnetsource", GST_RANK_NONE, gst_vnnetsource_get_type());
}

constexpr GstPluginDesc gst_plugin_desc =
    vn_gst::describe_plugin("vnnetsource", "Template vnnetsource", plugin_init, "Gst VN Network Source");

}  // namespace

extern "C" {

GType gst_vnnetsource_get_type() {
  // The static local registers the type once, even with several threads calling. The full
  // GTypeInfo is needed for base_init, which g_type_register_static_simple has no parameter for.
  static const GType type = [] {
    GTypeInfo info{};
    info.class_size = sizeof(_Gstvnnetsourceclass);
    info.base_init = gst_vn_net_source_base_init;
    info.class_init = gst_vn_net_source_class_init;
    info.instance_size = sizeof(_Gstvnnetsource);
    info.instance_init = gst_vn_net_source_init;
    return g_type_register_static(GST_TYPE_ELEMENT, "GstVnNetSourceType", &info, GTypeFlags{});
  }();
  return type;
}

const GstPluginDesc* gst_plugin_vnnetsource_get_desc() { return &gst_plugin_desc; }

gboolean gst_plugin_vnnetsource_register() { return vn_gst::register_static_plugin(gst_plugin_desc); }

}  // extern "C"
