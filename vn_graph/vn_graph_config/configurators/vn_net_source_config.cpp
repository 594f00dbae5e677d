// The configurator of the network source "vnnetsource".
#include "vn_graph_config/configurators/configurators.h"
#include "vn_graph_config/default_document.h"
#include "vn_graph_config/element_properties.h"
#include "vn_graph_config/property_bindings.h"

namespace vn_config {
namespace {

// The same as udpsrc's, so that a stored document of either fits the other.
constexpr const char* kEntry = "Gst UDP Source";

// The document's names differ from the element's: "Host" sets the property "address". Renaming
// anything in the first column would make stored documents lose that setting without an error.
constexpr Binding kBindings[] = {
    {"Host", "address", as_text},        {"Port", "port", as_number},
    {"Interface", "interface", as_text}, {"Input type", "input_type", as_number},
    {"PLP", "plp", as_number},
};

class vn_net_source_config final : public vn_graph_config {
 public:
  explicit vn_net_source_config(bool demultiplexed) : with_demultiplexer(demultiplexed) {}

  std::string get_default_config(GstElement*) override {
    // interface_param brings no choices, so the local addresses are added here, read anew on each
    // call. The first of them is empty and leaves the choice to the system.
    const Json interface = with_values(interface_param(), get_local_interfaces());
    const Json entry = make_entry(kEntry, {host_param(), port_param(), interface, input_type_param(), plp_param()});
    // The demultiplexer's entry is there for the host. config() does not apply it.
    return with_demultiplexer ? serialise({entry, get_demultiplexer_default()}) : serialise({entry});
  }

  bool config(GstElement*, GstElement* element, const std::string& text) override {
    // A null element gives false and an empty text gives true with nothing set, while text that is
    // not JSON throws.
    return apply_document(element, text, kEntry, kBindings);
  }

  std::string get_name_from_config(const std::string&) override { return kEntry; }
  statistics_items get_statistics(GstElement* element) override { return read_statistics(element); }

 private:
  const bool with_demultiplexer;
};

}  // namespace

vn_graph_config* new_net_source_config(bool with_demultiplexer) { return new vn_net_source_config{with_demultiplexer}; }

}  // namespace vn_config
