// The configurator of GStreamer's "udpsrc".
#include "vn_graph_config/configurators/configurators.h"
#include "vn_graph_config/default_document.h"
#include "vn_graph_config/edited_document.h"
#include "vn_graph_config/element_properties.h"

namespace vn_config {
namespace {

constexpr const char* kEntry = "Gst UDP Source";

class vn_gst_udpsrc_config final : public vn_graph_config {
 public:
  std::string get_default_config(GstElement*) override {
    Json interface = interface_param();
    for (const auto& [address, device] : get_local_interfaces_ex()) {
      add_enum(interface, address + ", [" + device + "]", device);
    }
    return serialise({make_entry(kEntry, {host_param(), port_param(), interface}), get_demultiplexer_default()});
  }

  bool config(GstElement*, GstElement* element, const std::string& text) override {
    if (!element) return false;
    if (text.empty()) return true;
    const Json document = parse_document(text);
    if (!document.is_array()) return false;

    std::string host = kDefaultHost;
    std::string port = kDefaultPort;
    std::string interface;
    for (const Json& entry : document) {
      for (const Json& param : params_of(entry, kEntry)) {
        const auto [name, value] = read_parameter(param);
        if (name == "Host") host = value;
        if (name == "Port") port = value;
        if (name == "Interface") interface = value;
      }
    }
    set_text(element, "uri", "udp://" + host + ":" + port);
    set_number(element, "blocksize", kDatagramSize);
    if (interface.empty()) {
      // udpsrc would take an empty text for a list of no interfaces, and join its group nowhere.
      clear_text(element, "multicast-iface");
    } else {
      set_text(element, "multicast-iface", interface);
    }
    return true;
  }

  std::string get_name_from_config(const std::string&) override { return kEntry; }
  statistics_items get_statistics(GstElement*) override { return {}; }
};

}  // namespace

vn_graph_config* new_gst_udpsrc_config() { return new vn_gst_udpsrc_config; }

}  // namespace vn_config
