// Making and reading one parameter of a document.
#include "vn_graph_config/vn_config_tools.h"

using Json = nlohmann::json;

// All four members become JSON strings, whatever the type says. There is no "enum" member until
// add_enum makes one.
Json create_param(const std::string& name, const std::string& value, const std::string& type,
                  const std::string& description) {
  return Json::object({{"name", name}, {"value", value}, {"type", type}, {"desc", description}});
}

Json create_string_param(const std::string& name, const std::string& value, const std::string& description) {
  return create_param(name, value, "string", description);
}

Json create_int_param(const std::string& name, const std::string& value, const std::string& description) {
  return create_param(name, value, "int", description);
}

// The first call creates the array, because push_back turns the new null member into one. The
// label is the key: {"DVB": "8"}.
void add_enum(Json& param, const std::string& label, const std::string& value) {
  param["enum"].push_back(Json::object({{label, value}}));
}

// A missing or non-string member gives false. The name may already be overwritten when the value
// fails.
bool get_param_from_json(const Json& param, std::string& name, std::string& value) {
  try {
    param.at("name").get_to(name);
    param.at("value").get_to(value);
    return true;
  } catch (const Json::exception&) {
    return false;
  }
}
