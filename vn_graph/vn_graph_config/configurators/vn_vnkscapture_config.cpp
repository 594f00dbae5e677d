// The configurator of the SDI capture element "vnkscapture".
#include "vn_graph_config/configurators/configurators.h"
#include "vn_graph_config/default_document.h"
#include "vn_graph_config/element_properties.h"
#include "vn_graph_config/property_bindings.h"

namespace vn_config {
namespace {

constexpr const char* kEntry = "KS Capture";

// "capture" holds a channel's display name, which is looked up when the document is applied and
// sets both "v4l2" and "alsa". If that channel has no known devices, config() returns false:
// parameters before it stay set, those after it are not applied.
constexpr Binding kBindings[] = {
    {"capture", "v4l2", as_channel_with_sound},
    {"mode", "mode", as_number},
    {"number of audio lines", "number_of_audio_lines", as_number},
    {"generate frames", "generate_frames", as_number},
};

class vn_vnkscapture_config final : public vn_graph_config {
 public:
  std::string get_default_config(GstElement*) override {
    // The boards are enumerated on each call, and the first capture channel becomes the default.
    // Without boards the value is "" and there are no choices. 1920x1080_60p is mode 5 here but 6
    // for the renderer, so the two elements' documents are not interchangeable.
    const std::vector<Json> params = {
        channel_param("capture", "SDI capture", get_captures()),
        sdi_mode_param("5"),
        audio_lines_param("3"),
        with_no_or_yes(create_int_param("generate frames", "0", "Generate frames with no input signal")),
    };
    return serialise({make_entry(kEntry, params)});
  }

  bool config(GstElement*, GstElement* element, const std::string& text) override {
    return apply_document(element, text, kEntry, kBindings);
  }

  std::string get_name_from_config(const std::string&) override { return ""; }
  statistics_items get_statistics(GstElement* element) override { return read_statistics(element); }
};

}  // namespace

vn_graph_config* new_vnkscapture_config() { return new vn_vnkscapture_config; }

}  // namespace vn_config
