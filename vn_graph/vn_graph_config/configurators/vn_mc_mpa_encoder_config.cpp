// The configurator of the MPEG audio encoder "vnmcmpaencoder".
#include "vn_graph_config/configurators/configurators.h"
#include "vn_graph_config/default_document.h"
#include "vn_graph_config/element_properties.h"
#include "vn_graph_config/property_bindings.h"

namespace vn_config {
namespace {

constexpr const char* kEntry = "MC MPA Audio Encoder";

// The product is formed in 64 bits because a large rate times 1000 can exceed int32_t, and the
// cast then keeps the low 32 bits. "192" is set as 192000, "" as 0. No value is refused.
bool as_kilobits(GstElement* element, const char* property, const std::string& value) {
  set_number(element, property, static_cast<int32_t>(int64_t{to_number(value)} * 1000));
  return true;
}

constexpr Binding kBindings[] = {
    {"Audio mode", "audio-mode", as_number},
    {"Bitrate", "bitrate", as_kilobits},
    {"Copyright", "copyright", as_number},
    {"Original flag", "original", as_number},
    {"CRC protection", "error-protection", as_number},
    {"Audio layer", "layer", as_number},
};

class vn_mc_mpa_encoder_config final : public vn_graph_config {
 public:
  std::string get_default_config(GstElement*) override {
    // The entry gets kEntry as its name, which is the name config() looks for. An unreadable XML
    // file ends in the exception of document_from_xml.
    return document_from_xml(get_name_from_config(""), "vn_mc_mpeg1_encoder_config.xml");
  }

  bool config(GstElement*, GstElement* element, const std::string& text) override {
    if (!element) return false;
    const Json document = parse_document(text);
    if (!document.is_array()) return false;

    for (const Json& entry : document) {
      // Malformed parameters are skipped here, where apply_document would throw on them. The
      // result of apply_parameter can be dropped because no function in kBindings returns false.
      for (const Parameter& parameter : readable_parameters(entry, kEntry)) {
        apply_parameter(element, parameter, kBindings);
      }
    }
    return true;
  }

  std::string get_name_from_config(const std::string&) override { return kEntry; }
  statistics_items get_statistics(GstElement*) override { return {}; }
};

}  // namespace

vn_graph_config* new_mc_mpa_encoder_config() { return new vn_mc_mpa_encoder_config; }

}  // namespace vn_config
