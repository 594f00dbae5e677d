// Building the document that a configurator offers, and the parameters that several of them share.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "vn_graph_config/vn_config_tools.h"

namespace vn_config {

using Json = nlohmann::json;

struct Choice {
  const char* label;
  const char* value;
};

Json with_choices(Json param, std::initializer_list<Choice> choices);
Json with_no_or_yes(Json param);
// Offers each of the values under its own text.
Json with_values(Json param, const std::vector<std::string>& values);

Json make_entry(const char* name, const std::vector<Json>& params);
std::string serialise(const std::vector<Json>& entries);

// The document of one entry whose parameters come from a file in the working directory.
// Throws std::runtime_error, which names the file, when it cannot be read.
std::string document_from_xml(const std::string& entry_name, const std::string& file_name);

// Network endpoints.
inline constexpr const char* kDefaultHost = "234.5.5.5";
inline constexpr const char* kDefaultPort = "20000";
inline constexpr int kDatagramSize = 7 * 188;
Json host_param();
Json port_param();
Json interface_param();  // Without choices.
// The entry of a network output, and behind it those of the multiplexer that feeds it.
std::vector<Json> with_multiplexer(const Json& entry);

// Transport-stream inputs.
Json input_type_param();
Json plp_param();

// Boards.
Json channel_param(const char* name, const char* description, const std::vector<std::string>& channels);
Json sdi_mode_param(const char* value_of_1080p60);  // Capture and playout number that mode differently.
Json audio_lines_param(const char* value);

}  // namespace vn_config
