#include "vn_graph_config/test_host.h"

#include <dlfcn.h>

#include <filesystem>
#include <stdexcept>

namespace test {
namespace {

Json& param_named(Json& document, const std::string& name) {
  for (Json& entry : document) {
    for (Json& param : entry.at("params")) {
      if (param.value("name", "") == name) return param;
    }
  }
  throw std::runtime_error("no parameter " + name);
}

}  // namespace

std::unique_ptr<vn_graph_config> configurator(const char* key) {
  static void* const library = dlopen(VN_BINARY_DIR "/lib/libvn_graph_config.so", RTLD_NOW | RTLD_LOCAL);
  if (!library) throw std::runtime_error(dlerror());
  const auto create = reinterpret_cast<decltype(&create_factory)>(dlsym(library, "create_factory"));
  return std::unique_ptr<vn_graph_config>{create(key)};
}

std::string edited_default(const char* key, const Values& edits) {
  std::filesystem::current_path(VN_SOURCE_DIR "/platform/host");
  const std::string text = configurator(key)->get_default_config(nullptr);
  if (edits.empty()) return text;

  Json document = Json::parse(text);
  for (const auto& [name, value] : edits) param_named(document, name)["value"] = value;
  return document.dump();
}

std::string document_of(const std::string& entry_name, const Values& values) {
  Json params = Json::array();
  for (const auto& [name, value] : values) params.push_back({{"name", name}, {"value", value}});
  return Json::array({{{"name", entry_name}, {"params", params}}}).dump();
}

bool configure(const char* key, GstElement* element, const std::string& document) {
  return configurator(key)->config(nullptr, element, document);
}

}  // namespace test
