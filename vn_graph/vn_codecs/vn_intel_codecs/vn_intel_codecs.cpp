// The plug-in "vn_intel_codecs", and the GObject types around its two element classes.
#include <gst/gst.h>

#include "gst_support/plugin.h"
#include "vn_codecs/vn_intel_codecs/vn_intel_avc_encoder.h"
#include "vn_codecs/vn_intel_codecs/vn_intel_mpeg2_encoder.h"

namespace {

GstElementClass* parent_class = nullptr;

template <class T>
void gst_vn_intel_codec_base_init(gpointer type_class) {
  GstElementClass* element_class = GST_ELEMENT_CLASS(type_class);
  gst_element_class_add_static_pad_template(element_class, &T::src_template_pad);
  gst_element_class_add_static_pad_template(element_class, &T::sink_template_pad);
  gst_element_class_set_static_metadata(element_class, T::str_long_name, "Codec/Encoder/Video", T::str_description,
                                        vn_gst::kAuthor);
}

template <class T>
void gst_vn_intel_codec_finalize(GObject* instance) {
  _gst_vn_intel_codec<T>::destroy_object(instance);
  G_OBJECT_CLASS(parent_class)->finalize(instance);
}

template <class T>
void gst_vn_intel_codec_class_init(gpointer type_class, gpointer) {
  parent_class = GST_ELEMENT_CLASS(g_type_class_peek_parent(type_class));
  GObjectClass* object_class = G_OBJECT_CLASS(type_class);
  object_class->finalize = gst_vn_intel_codec_finalize<T>;
  _gst_vn_intel_codec<T>::forward_class_functions(type_class);
  g_object_class_install_property(
      object_class, T::PROP_PARAMS,
      g_param_spec_pointer("params", "params", "Pointer to parameter structure", G_PARAM_READWRITE));
  g_object_class_install_property(
      object_class, T::PROP_STATISTICS,
      g_param_spec_pointer("statistics", "statistics", "VN Intel AVC Encoder Statistics", G_PARAM_READABLE));
}

template <class T>
void gst_vn_intel_codec_init(GTypeInstance* instance, gpointer) {
  auto* shell = reinterpret_cast<_gst_vn_intel_codec<T>*>(instance);
  shell->object = new T(shell, parent_class);
}

template <class T>
GType type_of(const char* type_name) {
  static const GType type = [type_name] {
    GTypeInfo info{};
    info.class_size = sizeof(_gst_vn_intel_codec_class);
    info.base_init = gst_vn_intel_codec_base_init<T>;
    info.class_init = gst_vn_intel_codec_class_init<T>;
    info.instance_size = sizeof(_gst_vn_intel_codec<T>);
    info.instance_init = gst_vn_intel_codec_init<T>;
    return g_type_register_static(GST_TYPE_ELEMENT, type_name, &info, GTypeFlags{});
  }();
  return type;
}

}  // namespace

extern "C" GType gst_vn_intel_avc_encoder_get_type() {
  return type_of<vn_intel_avc_encoder>("gst_vn_intel_avc_encoder_type");
}

extern "C" GType gst_vn_intel_mpeg2_encoder_get_type() {
  return type_of<vn_intel_mpeg2_encoder>("gst_vn_intel_mpeg2_encoder_type");
}

namespace {

gboolean plugin_init(GstPlugin* plugin) {
  return gst_element_register(plugin, "vn_intel_avc_encoder", GST_RANK_NONE, gst_vn_intel_avc_encoder_get_type()) &&
         gst_element_register(plugin, "vn_intel_mpeg2_encoder", GST_RANK_NONE, gst_vn_intel_mpeg2_encoder_get_type());
}

constexpr GstPluginDesc gst_plugin_desc =
    vn_gst::describe_plugin("vn_intel_codecs", "Varnolt Intel Encoders", plugin_init, "Varnolt Intel Codecs");

}  // namespace

extern "C" const GstPluginDesc* gst_plugin_vn_intel_codecs_get_desc() { return &gst_plugin_desc; }
extern "C" gboolean gst_plugin_vn_intel_codecs_register() { return vn_gst::register_static_plugin(gst_plugin_desc); }
