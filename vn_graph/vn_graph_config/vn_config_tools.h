// What documents are made of: board channels, local interfaces, parameters, XML parameter files and the entries for the
// host's multiplexer and demultiplexer.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

struct _xmlNode;  // libxml2's xmlNode.

// Board channels, named like "KS320 Board 2 Renderer 1". Exceptions of vn_device_enumerate pass through.
std::vector<std::string> get_captures();
std::vector<std::string> get_renderers();
// Gives the channel's V4L2 node and ALSA device. Leaves `devices` alone when it returns false.
bool find_v4l2_alsa_by_name(const std::string& name, std::pair<std::string, std::string>& devices);

// Local IPv4 interfaces. Each list begins with an empty entry, which stands for the system's own choice.
std::vector<std::string> get_local_iface();                                  // Device names.
std::vector<std::string> get_local_interfaces();                             // Addresses.
std::vector<std::pair<std::string, std::string>> get_local_interfaces_ex();  // Each address with its device name.

// Parameters. The type only tells the host how to show the value.
nlohmann::json create_param(const std::string& name, const std::string& value, const std::string& type,
                            const std::string& description);
nlohmann::json create_string_param(const std::string& name, const std::string& value, const std::string& description);
nlohmann::json create_int_param(const std::string& name, const std::string& value, const std::string& description);
void add_enum(nlohmann::json& param, const std::string& label, const std::string& value);
// False unless `param` is an object whose "name" and "value" are strings.
bool get_param_from_json(const nlohmann::json& param, std::string& name, std::string& value);

// The parameter of <Param Name Info Value ParamID>, whose children with Name and Value are its choices.
// Null when an attribute is missing.
nlohmann::json get_xml_param(_xmlNode* node);
// {"params": [...]} for the root's Param children, null when it has none, and "" when the file cannot be parsed.
nlohmann::json load_xml_to_json(const std::string& file_name);

// Entries that the host applies itself; no configurator reads them back.
nlohmann::json get_multiplexer_default();
nlohmann::json get_nit_table_default();
nlohmann::json get_tot_table_default();
nlohmann::json get_sdt_other_table_default();
nlohmann::json get_demultiplexer_default();
