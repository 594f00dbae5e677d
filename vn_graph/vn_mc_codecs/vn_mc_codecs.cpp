// The plug-in "vnmccodecs": encoders and decoders on the codec libraries.
#include <gst/gst.h>

#include "gst_support/plugin.h"
#include "vn_mc_codecs/vn_mc_avc_decoder.h"
#include "vn_mc_codecs/vn_mc_avc_encoder.h"
#include "vn_mc_codecs/vn_mc_mpa_decoder.h"
#include "vn_mc_codecs/vn_mc_mpa_encoder.h"

namespace {

// Registers the four codec elements with GStreamer from one table of names and type functions, and
// exports the plug-in's descriptor and a function that registers it statically.
struct Factory {
  const char* name;
  GType (*get_type)();
};

constexpr Factory kFactories[] = {
    {"vnmcavcencoder", gst_vnmcavcencoder_get_type},
    {"vnmcmpaencoder", gst_vnmcmpaencoder_get_type},
    {"vnmcavcdecoder", gst_vnmcavcdecoder_get_type},
    {"vnmcmpadecoder", gst_vnmcmpadecoder_get_type},
};

// Stops at the first element that cannot be registered and reports failure for the plug-in.
// GST_RANK_NONE keeps autopluggers from choosing these elements, so pipelines must name them.
gboolean plugin_init(GstPlugin* plugin) {
  for (const Factory& factory : kFactories) {
    if (!gst_element_register(plugin, factory.name, GST_RANK_NONE, factory.get_type())) return FALSE;
  }
  return TRUE;
}

constexpr GstPluginDesc kPlugin =
    vn_gst::describe_plugin("vnmccodecs", "Varnolt Codecs", plugin_init, "Varnolt Codecs");

}  // namespace

extern "C" const GstPluginDesc* gst_plugin_vnmccodecs_get_desc() { return &kPlugin; }
extern "C" gboolean gst_plugin_vnmccodecs_register() { return vn_gst::register_static_plugin(kPlugin); }
