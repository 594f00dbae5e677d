// The configurator of the ASI capture element "vnasicapture".
#include "vn_graph_config/configurators/configurators.h"
#include "vn_graph_config/default_document.h"
#include "vn_graph_config/element_properties.h"
#include "vn_graph_config/property_bindings.h"

namespace vn_config {
namespace {

constexpr const char* kEntry = "KS ASI Capture";

constexpr Binding kBindings[] = {
    {"capture", "v4l2", as_channel},
    {"Input type", "input_type", as_number},
    {"PLP", "plp", as_number},
};

class vn_asi_capture_config final : public vn_graph_config {
 public:
  std::string get_default_config(GstElement*) override {
    const Json capture = channel_param("capture", "ASI capture", get_captures());
    return serialise({make_entry(kEntry, {capture, input_type_param(), plp_param()})});
  }

  bool config(GstElement*, GstElement* element, const std::string& text) override {
    return apply_document(element, text, kEntry, kBindings);
  }

  std::string get_name_from_config(const std::string&) override { return ""; }
  statistics_items get_statistics(GstElement* element) override { return read_statistics(element); }
};

}  // namespace

vn_graph_config* new_asi_capture_config() { return new vn_asi_capture_config; }

}  // namespace vn_config
