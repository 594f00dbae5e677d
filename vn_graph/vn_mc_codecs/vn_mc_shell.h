// The GObject type of a codec-library element, written once for the four of them.
#pragma once

#include <gst/gst.h>

#include <string>

#include "gst_support/element_shell.h"

struct vn_mc_element_description {
  const char* type_name;
  const char* factory_name;  // Also the name of the debug category.
  const char* long_name;     // Also the description.
  GstStaticPadTemplate* src_template;
  GstStaticPadTemplate* sink_template;
  GstDebugCategory** debug_category;  // Set when the type is registered.
};

// T holds the element's state and logic. Beside what ElementShell calls, it has
//   static const vn_mc_element_description kDescription;
//   explicit T(GstElement*), which adds the pads;
//   static void install_properties(GObjectClass*), if there are any.
template <class T>
class vn_mc_shell : public vn_gst::ElementShell<T> {
 public:
  static GType get_type() {
    static const GType type = get_type_once();
    return type;
  }

  // For T's change_state to chain up to.
  static GstStateChangeReturn parent_change_state(GstElement* element, GstStateChange transition) {
    return GST_ELEMENT_CLASS(parent_class_)->change_state(element, transition);
  }

 private:
  static GType get_type_once() {
    const vn_mc_element_description& description = T::kDescription;
    const std::string purpose = std::string{"debug category for "} + description.factory_name + " element";
    GST_DEBUG_CATEGORY_INIT(*description.debug_category, description.factory_name, 0, purpose.c_str());
    return g_type_register_static_simple(GST_TYPE_ELEMENT, description.type_name, sizeof(GstElementClass), class_init,
                                         sizeof(vn_mc_shell), instance_init, GTypeFlags{});
  }

  static void class_init(gpointer element_class, gpointer) {
    const vn_mc_element_description& description = T::kDescription;
    parent_class_ = g_type_class_peek_parent(element_class);
    gst_element_class_add_static_pad_template(GST_ELEMENT_CLASS(element_class), description.src_template);
    gst_element_class_add_static_pad_template(GST_ELEMENT_CLASS(element_class), description.sink_template);
    gst_element_class_set_static_metadata(GST_ELEMENT_CLASS(element_class), description.long_name, "Varnolt Kestrin",
                                          description.long_name, vn_gst::kAuthor);

    vn_mc_shell::forward_class_functions(element_class);
    G_OBJECT_CLASS(element_class)->dispose = dispose;
    G_OBJECT_CLASS(element_class)->finalize = finalize;
    const std::string change_state_name = std::string{"::gst_"} + description.factory_name + "_change_state";
    _gst_debug_register_funcptr(reinterpret_cast<GstDebugFuncPtr>(GST_ELEMENT_CLASS(element_class)->change_state),
                                g_intern_string(change_state_name.c_str()));

    if constexpr (requires { &T::install_properties; }) T::install_properties(G_OBJECT_CLASS(element_class));
  }

  static void instance_init(GTypeInstance* instance, gpointer) {
    vn_mc_shell::object_of(instance) = new T(GST_ELEMENT(instance));
  }

  static void dispose(GObject* instance) {
    vn_mc_shell::destroy_object(instance);
    GST_CAT_DEBUG_OBJECT(*T::kDescription.debug_category, instance, "dispose");
    G_OBJECT_CLASS(parent_class_)->dispose(instance);
  }

  static void finalize(GObject* instance) {
    GST_CAT_DEBUG_OBJECT(*T::kDescription.debug_category, instance, "finalize");
    G_OBJECT_CLASS(parent_class_)->finalize(instance);
  }

  static inline gpointer parent_class_ = nullptr;
};
