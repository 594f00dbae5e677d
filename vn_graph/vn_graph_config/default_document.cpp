/*
 * Builds a document from the inside out: a parameter is created, the with_ functions add its
 * choices, make_entry puts a list of parameters under a name, and serialise turns the entries into
 * text. The with_ functions take the parameter by value and return it, so calls can be nested
 * around the create_ functions. All values, numbers too, are strings, as the reading side expects.
 * Nothing is kept between calls.
 */
#include "vn_graph_config/default_document.h"

#include <stdexcept>

namespace vn_config {

Json with_choices(Json param, std::initializer_list<Choice> choices) {
  for (const Choice& choice : choices) add_enum(param, choice.label, choice.value);
  return param;
}

Json with_no_or_yes(Json param) { return with_choices(std::move(param), {{"No", "0"}, {"Yes", "1"}}); }

Json with_values(Json param, const std::vector<std::string>& values) {
  for (const std::string& value : values) add_enum(param, value, value);
  return param;
}

Json make_entry(const char* name, const std::vector<Json>& params) {
  return Json::object({{"name", name}, {"params", params}});
}

// The vector becomes a JSON array even for a single entry, and config() of the configurators
// refuses a document that is no array. An indent of 0 gives line breaks without leading spaces.
std::string serialise(const std::vector<Json>& entries) { return Json(entries).dump(0); }

std::string document_from_xml(const std::string& entry_name, const std::string& file_name) {
  Json entry = load_xml_to_json("./" + file_name);
  // load_xml_to_json reports a file it cannot parse by returning a string. A root without Param
  // children gives null instead, which passes this test, and the assignment below turns it into an
  // object that has only a name.
  if (entry.is_string()) throw std::runtime_error("Cannot read " + file_name + " in the working directory");
  entry["name"] = entry_name;
  return serialise({entry});
}

Json host_param() { return create_string_param("Host", kDefaultHost, "Host"); }

Json port_param() { return create_int_param("Port", kDefaultPort, "Port"); }

Json interface_param() {
  return create_string_param("Interface", "",
                             "IP address of the streaming computer (netcard via which the streaming is performed).");
}

std::vector<Json> with_multiplexer(const Json& entry) {
  return {entry, get_multiplexer_default(), get_nit_table_default(), get_tot_table_default(),
          get_sdt_other_table_default()};
}

Json input_type_param() {
  return with_choices(create_int_param("Input type", "0", "Input type TS(default) or T2MI"),
                      {{"TS", "0"}, {"T2MI", "1"}});
}

Json plp_param() { return create_int_param("PLP", "0", "Index PLP"); }

Json channel_param(const char* name, const char* description, const std::vector<std::string>& channels) {
  // The first channel is the preset value. front() must not be called on an empty list, so without
  // channels the value is "".
  return with_values(create_int_param(name, channels.empty() ? "" : channels.front(), description), channels);
}

// Only the number of 1920x1080_60p is the caller's, and the preset stays "0", which is
// 720x576_25i. The caller's string must outlive the call only, since add_enum takes std::string.
Json sdi_mode_param(const char* value_of_1080p60) {
  const std::initializer_list<Choice> modes = {
      {"720x576_25i", "0"},   {"720x576_30i", "1"},   {"1920x1080_25i", "2"},
      {"1920x1080_30i", "3"}, {"1920x1080_50p", "4"}, {"1920x1080_60p", value_of_1080p60},
  };
  return with_choices(create_int_param("mode", "0", "SDI video mode"), modes);
}

Json audio_lines_param(const char* value) {
  return with_values(create_int_param("number of audio lines", value, "Number of audio lines"),
                     {"1", "2", "3", "4", "5", "6", "7", "8"});
}

}  // namespace vn_config
