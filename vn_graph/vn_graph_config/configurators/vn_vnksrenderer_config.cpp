// The configurator of the SDI playout element "vnksrenderer".
#include <array>

#include "vn_graph_config/configurators/configurators.h"
#include "vn_graph_config/default_document.h"
#include "vn_graph_config/element_properties.h"
#include "vn_graph_config/property_bindings.h"

namespace vn_config {
namespace {

constexpr const char* kEntry = "KS Renderer";
constexpr const char* kVbiEntry = "VBI lines";

constexpr Binding kBindings[] = {
    {"renderer", "v4l2", as_channel_with_sound},
    {"mode", "mode", as_number},
    {"latency", "latency", as_number},
    {"buffer capacity", "buffer_capacity", as_number},
    {"number of audio lines", "number_of_audio_lines", as_number},
};

// 0 none, 1 teletext, 2 SCTE-104.
using vbi_line_service = uint8_t;
// The services of the lines from 1 on, as the element takes them.
using vbi_line_table = std::array<vbi_line_service, 64>;

// Line n lives at index n - 1 of the table, so the 17 lines offered, 6 to 22, fill indices 5 to
// 21.
constexpr size_t kFirstVbiLine = 6;
constexpr size_t kLastVbiLine = 22;
constexpr size_t kFirstVbiLineOfField2 = 319;

// One parameter is made for each line, in rising order, and apply_vbi_lines relies on that order.
// The choice values are the vbi_line_service numbers.
Json get_vbi_lines_config() {
  std::vector<Json> params;
  for (size_t line = kFirstVbiLine; line <= kLastVbiLine; ++line) {
    const size_t partner = kFirstVbiLineOfField2 + 2 * (line - kFirstVbiLine);
    const std::string name = "Line #" + std::to_string(line) + "//" + std::to_string(partner);
    params.push_back(
        with_choices(create_int_param(name, "0", name), {{"None", "0"}, {"Teletext", "1"}, {"SCTE-104", "2"}}));
  }
  return make_entry(kVbiEntry, params);
}

// A parameter's position says which line it is for; its name does not.
void apply_vbi_lines(GstElement* element, const Json& params) {
  // Starts with all lines at 0, so a line that has no parameter is sent as "none". Each call hands
  // over a complete table and keeps nothing from an earlier one.
  vbi_line_table table{};
  size_t index = kFirstVbiLine - 1;
  for (const Json& param : params) {
    // Filling starts at index 5, so at most 59 parameters fit into the 64 places. Further ones are
    // ignored, which keeps the write below inside the array.
    if (index == table.size()) break;
    // A malformed parameter throws here, before set_pointer, so the element never gets a
    // half-filled table. The cast keeps the low 8 bits of the number.
    table[index++] = static_cast<vbi_line_service>(to_number(read_parameter(param).value));
  }
  // The table is a local variable. This works only because the element copies it before
  // set_pointer returns.
  set_pointer(element, "vbi_lines", table.data());
}

class vn_vnksrenderer_config final : public vn_graph_config {
 public:
  std::string get_default_config(GstElement*) override {
    const std::vector<Json> params = {
        channel_param("renderer", "SDI renderer", get_renderers()),
        sdi_mode_param("6"),
        create_int_param("buffer capacity", "5000", "buffer capacity"),
        create_int_param("latency", "2000", "buffer latency"),
        audio_lines_param("2"),
    };
    return serialise({make_entry(kEntry, params), get_vbi_lines_config()});
  }

  // Walks the document itself because apply_document handles a single entry name and this element
  // has two. Unlike there, an empty text is not accepted: parse_document throws on it.
  bool config(GstElement*, GstElement* element, const std::string& text) override {
    if (!element) return false;
    const Json document = parse_document(text);
    if (!document.is_array()) return false;

    for (const Json& entry : document) {
      // An entry of another name counts as success, so the VBI entry passes this line and is
      // picked up by the next one. False means that a binding failed, such as an unknown renderer
      // channel, and entries behind it, VBI lines included, are then not applied.
      if (!apply_entry(element, entry, kEntry, kBindings)) return false;
      if (is_named(entry, kVbiEntry)) apply_vbi_lines(element, params_of(entry, kVbiEntry));
    }
    return true;
  }

  std::string get_name_from_config(const std::string&) override { return ""; }
  statistics_items get_statistics(GstElement* element) override { return read_statistics(element); }
};

}  // namespace

vn_graph_config* new_vnksrenderer_config() { return new vn_vnksrenderer_config; }

}  // namespace vn_config
