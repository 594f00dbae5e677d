// A host that knows the configuration library only through dlopen, create_factory and the configurator interface.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "vn_graph_config/vn_graph_config.h"

namespace test {

using Json = nlohmann::json;
using Texts = std::vector<std::string>;
using Values = std::vector<std::pair<std::string, std::string>>;

// Null for a key that the library does not know.
std::unique_ptr<vn_graph_config> configurator(const char* key);

// The node's default document, built from the shipped XML files, with new values for the named parameters.
// Throws for a name that it does not have.
std::string edited_default(const char* key, const Values& edits = {});

// A document of one entry with just these parameters.
std::string document_of(const std::string& entry_name, const Values& values);

bool configure(const char* key, GstElement* element, const std::string& document);

}  // namespace test
