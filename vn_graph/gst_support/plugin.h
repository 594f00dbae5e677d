// A plug-in's descriptor and static registration.
// GST_PLUGIN_DEFINE would record the build machine's GStreamer version, which a 1.20 runtime refuses when it is newer.
#pragma once

#include <gst/gst.h>

namespace vn_gst {

constexpr GstPluginDesc describe_plugin(const char* name, const char* description, GstPluginInitFunc init,
                                        const char* package) {
  return {1, 20, name, description, init, "1.20.1", "LGPL", name, package, "Varnolt", nullptr, GST_PADDING_INIT};
}

inline gboolean register_static_plugin(const GstPluginDesc& desc) {
  return gst_plugin_register_static(desc.major_version, desc.minor_version, desc.name, desc.description,
                                    desc.plugin_init, desc.version, desc.license, desc.source, desc.package,
                                    desc.origin);
}

}  // namespace vn_gst
