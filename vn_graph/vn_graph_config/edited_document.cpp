/*
 * Gives access to a parsed document by reference and turns its parameters into name and value
 * pairs. params_of checks the entry's name through is_named and gives either its "params" or a
 * shared null, so callers can loop without testing first. The items then go through
 * read_parameter, which throws on a malformed one, or readable_parameters, which drops it.
 */
#include "vn_graph_config/edited_document.h"

#include <cstdlib>

#include "vn_graph_config/vn_config_tools.h"

namespace vn_config {
namespace {

// Looping over a null value runs zero times. It has static storage, so references to it stay valid
// after member() and params_of() return.
const Json kNothing;

// A missing member is null. For anything but an object, operator[] throws the type error that hosts expect.
const Json& member(const Json& object, const char* key) {
  return object.is_object() && !object.contains(key) ? kNothing : object[key];
}

}  // namespace

Json parse_document(const std::string& text) { return Json::parse(text); }

bool is_named(const Json& entry, std::string_view name) {
  // A name that is missing or not a string gives a null pointer, so such an entry simply does not
  // match.
  const auto* text = member(entry, "name").get_ptr<const std::string*>();
  return text && *text == name;
}

const Json& params_of(const Json& entry, std::string_view name) {
  return is_named(entry, name) ? member(entry, "params") : kNothing;
}

Parameter read_parameter(const Json& param) {
  Parameter parameter;
  member(param, "name").get_to(parameter.name);
  member(param, "value").get_to(parameter.value);
  return parameter;
}

std::vector<Parameter> readable_parameters(const Json& entry, std::string_view name) {
  std::vector<Parameter> parameters;
  for (const Json& param : params_of(entry, name)) {
    Parameter parameter;
    if (get_param_from_json(param, parameter.name, parameter.value)) parameters.push_back(std::move(parameter));
  }
  return parameters;
}

// Parsing stops at the first character that does not fit: "42x" gives 42. "4294967297" is 2^32 + 1
// and gives 1.
int32_t to_number(const std::string& text) { return static_cast<int32_t>(std::strtoll(text.c_str(), nullptr, 10)); }

}  // namespace vn_config
