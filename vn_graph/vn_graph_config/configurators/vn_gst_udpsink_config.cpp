// The configurator of GStreamer's "udpsink".
#include <cstdlib>

#include "vn_graph_config/configurators/configurators.h"
#include "vn_graph_config/default_document.h"
#include "vn_graph_config/element_properties.h"
#include "vn_graph_config/property_bindings.h"

namespace vn_config {
namespace {

constexpr const char* kEntry = "Gst UDP Renderer";

// A setting of the deployment; null when it has none.
const char* udpsink_multicast_iface() { return std::getenv("VN_UDPSINK_MULTICAST_IFACE"); }

bool as_host_with_fixed_settings(GstElement* element, const char* property, const std::string& host) {
  set_text(element, property, host);
  set_number(element, "auto-multicast", true);
  set_number(element, "sync", false);
  set_number(element, "loop", true);
  if (const char* interface = udpsink_multicast_iface()) set_text(element, "multicast-iface", interface);
  set_number(element, "buffer-size", kDatagramSize);
  set_time(element, "render-delay", GST_SECOND);
  set_time(element, "throttle-time", GST_SECOND);
  return true;
}

constexpr Binding kBindings[] = {
    {"Host", "host", as_host_with_fixed_settings},
    {"Port", "port", as_number},
};

class vn_gst_udpsink_config final : public vn_graph_config {
 public:
  std::string get_default_config(GstElement*) override {
    return serialise(with_multiplexer(make_entry(kEntry, {host_param(), port_param()})));
  }

  bool config(GstElement*, GstElement* element, const std::string& text) override {
    return apply_document(element, text, kEntry, kBindings);
  }

  std::string get_name_from_config(const std::string&) override { return kEntry; }
  statistics_items get_statistics(GstElement*) override { return {}; }
};

}  // namespace

vn_graph_config* new_gst_udpsink_config() { return new vn_gst_udpsink_config; }

}  // namespace vn_config
