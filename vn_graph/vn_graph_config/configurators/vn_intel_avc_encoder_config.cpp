// The configurator of "vn_intel_avc_encoder", which takes all of its parameters in one record.
#include <cstring>
#include <type_traits>

#include "vn_codecs/vn_intel_codecs/vn_intel_avc_encoder_params.h"
#include "vn_graph_config/configurators/configurators.h"
#include "vn_graph_config/default_document.h"
#include "vn_graph_config/edited_document.h"
#include "vn_graph_config/element_properties.h"

namespace vn_config {
namespace {

constexpr const char* kEntry = "Intel AVC Video Encoder";
constexpr uint32_t kChroma420 = 1;

using Params = vn_intel_avc_encoder_params;

// Keeps as many of the value's low bits as Width has, by default as many as the field.
template <auto Field, class Width = std::remove_reference_t<decltype(Params{}.*Field)>>
void store(Params& params, int32_t value) {
  params.*Field = static_cast<Width>(value);
}

// Sees the average bit rate only if that stands earlier in the document.
void store_cpb_size(Params& params, int32_t value) {
  store<&Params::cpb_size>(params, value);
  params.initial_delay = params.average_bitrate / 8;
}

struct Setting {
  std::string_view parameter;
  void (*apply)(Params& params, int32_t value);
};

constexpr Setting kSettings[] = {
    {"Acceleration", store<&Params::acceleration>},
    {"Profile", store<&Params::profile>},
    {"Level", store<&Params::level>},
    {"Bitrate mode", store<&Params::bitrate_mode>},
    {"Performance", store<&Params::performance>},
    {"[Picture] Field order", store<&Params::pic_struct>},
    {"Average bit rate", store<&Params::average_bitrate>},
    {"HSS rate", store<&Params::hss_rate>},
    {"GOP length", store<&Params::gop_length>},
    {"B-frames", store<&Params::b_frames>},
    {"PAR X", store<&Params::par_x, uint16_t>},
    {"PAR Y", store<&Params::par_y, uint16_t>},
    {"CPB size (bytes)", store_cpb_size},
    {"Slice count", store<&Params::slice_count>},
    {"[GOP] IDR frequency", store<&Params::idr_interval>},
    {"[GOP] GOP type", store<&Params::gop_type>},
    {"[ME] Number of reference frames", store<&Params::ref_frames>},
};

class vn_intel_avc_encoder_config final : public vn_graph_config {
 public:
  std::string get_default_config(GstElement*) override {
    return document_from_xml(get_name_from_config(""), "vn_intel_avc_encoder_config.xml");
  }

  bool config(GstElement*, GstElement* element, const std::string& text) override {
    if (!element) return false;
    const Json document = parse_document(text);
    if (!document.is_array()) return false;

    // What the document lacks arrives as 0, not as the element's default. The gap in the record is cleared too.
    Params params;
    std::memset(&params, 0, sizeof params);
    params.chroma_format = kChroma420;
    for (const Json& entry : document) {
      for (const auto& [name, value] : readable_parameters(entry, kEntry)) {
        if (const Setting* setting = find_row(kSettings, name)) setting->apply(params, to_number(value));
      }
    }
    set_pointer(element, "params", &params);
    return true;
  }

  std::string get_name_from_config(const std::string&) override { return kEntry; }
  statistics_items get_statistics(GstElement*) override { return {}; }
};

}  // namespace

vn_graph_config* new_intel_avc_encoder_config() { return new vn_intel_avc_encoder_config; }

}  // namespace vn_config
