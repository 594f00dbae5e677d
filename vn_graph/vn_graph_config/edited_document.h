// Reading the document that comes back from the host.
// It may be nested to any depth, and copying, comparing or dumping a Json recurses: only ever refer to its values.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace vn_config {

using Json = nlohmann::json;

struct Parameter {
  std::string name;
  std::string value;
};

Json parse_document(const std::string& text);  // Throws Json::parse_error.

// Throws Json::type_error for an entry that is no object.
bool is_named(const Json& entry, std::string_view name);

// What to iterate over for the entry's parameters: nothing when the entry has another name.
const Json& params_of(const Json& entry, std::string_view name);

// Throws Json::type_error unless `param` is an object whose "name" and "value" are strings.
Parameter read_parameter(const Json& param);

// The encoders' way, since their XML files can yield nulls: malformed parameters are left out.
std::vector<Parameter> readable_parameters(const Json& entry, std::string_view name);

// The low 32 bits of what strtol makes of the text, unchecked: stored documents rely on "" and "abc" being 0.
int32_t to_number(const std::string& text);

// The row of a table whose `parameter` is the name, or null.
template <class Table>
auto find_row(const Table& table, std::string_view name) {
  const auto row = std::find_if(std::begin(table), std::end(table), [&](const auto& r) { return r.parameter == name; });
  return row == std::end(table) ? nullptr : &*row;
}

}  // namespace vn_config
