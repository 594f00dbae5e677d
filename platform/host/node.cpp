/*
 * Loads the configurator library on first use and applies a configuration to one element: the
 * default JSON document is fetched, edited by parameter name and handed back to the configurator.
 * A failure in any of these steps is thrown.
 */
#include "node.h"

#include <dlfcn.h>

#include <nlohmann/json.hpp>
#include <stdexcept>

namespace host {
namespace {

vn_graph_config* create_configurator(const char* key) {
  // Never unloaded: configurators and their exceptions point into it.
  static const auto factory = [] {
    void* library = dlopen("libvn_graph_config.so", RTLD_NOW);
    void* entry = library ? dlsym(library, "create_factory") : nullptr;
    // dlerror describes whichever of the two calls failed.
    if (!entry) throw std::runtime_error(dlerror());
    return reinterpret_cast<decltype(&create_factory)>(entry);
  }();
  return factory(key);
}

// The node's own entry is the first of its document.
std::string edit(const std::string& text, Edits edits) {
  nlohmann::json document = nlohmann::json::parse(text);
  for (nlohmann::json& param : document.at(0).at("params")) {
    // Each edit that finds its parameter is taken out of the map, so what is left after the loop
    // names parameters that the document does not have. A misspelt "Bitrat" is therefore an error,
    // not silently ignored.
    if (const auto change = edits.extract(param.at("name").get<std::string>())) param["value"] = change.mapped();
  }
  if (!edits.empty()) throw std::runtime_error("there is no parameter \"" + edits.begin()->first + '"');
  return document.dump();
}

}  // namespace

Node::Node(const char* key, GstElement* element, const Edits& edits)
    : configurator_(create_configurator(key)), element_(element) {
  try {
    if (!configurator_) throw std::runtime_error("unknown key");
    const std::string document = edit(configurator_->get_default_config(element), edits);
    if (!configurator_->config(nullptr, element, document)) throw std::runtime_error("the document was refused");
  } catch (const std::exception& failure) {
    throw std::runtime_error(std::string{"cannot configure "} + key + ": " + failure.what());
  }
}

}  // namespace host
