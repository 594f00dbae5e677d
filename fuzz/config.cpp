// Applies any text to every configurator, alone and as the parameters of the configurator's own entry.
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "vn_graph_config/recording_element.h"
#include "vn_graph_config/vn_graph_config.h"

namespace {

constexpr const char* kEntryNames[] = {
    "KS Capture",           "KS ASI Capture",          "KS Renderer",         "VBI lines",
    "Gst UDP Source",       "Gst UDP Renderer",        "VN Network Renderer", "MC AVC Video Encoder",
    "MC MPA Audio Encoder", "Intel AVC Video Encoder",
};

// Lines that alternate between name and value: a short way to well-formed parameters.
std::string params_from_lines(const std::string& text) {
  std::istringstream lines{text};
  nlohmann::json params = nlohmann::json::array();
  // A name without a following value line is dropped: "a", "1", "b" gives the one pair a = 1.
  for (std::string name, value; std::getline(lines, name) && std::getline(lines, value);) {
    params.push_back({{"name", name}, {"value", value}});
  }
  // Bytes that are not valid UTF-8 are left out. By default dump would throw on them, and this
  // call is outside the try block that catches JSON errors.
  return params.dump(-1, ' ', false, nlohmann::json::error_handler_t::ignore);
}

std::string document_around(const char* entry_name, const std::string& params) {
  // The parameters are pasted in as raw text, so malformed JSON reaches the configurators as well.
  return R"([{"name": ")" + std::string{entry_name} + R"(", "params": )" + params + "}]";
}

void apply_to_every_node(const std::string& document) {
  for (const char* key : test::kNodeKeys) {
    // Each key gets a new configurator and element, so one document's settings cannot affect the
    // next.
    const std::unique_ptr<vn_graph_config> configurator{create_factory(key)};
    test::RecordingElement element{test::element_name_of(key)};
    try {
      // If this call throws, the name lookup below is skipped for that key. An exception of
      // another kind escapes and ends the run as a finding.
      configurator->config(nullptr, element.get(), document);
      configurator->get_name_from_config(document);
    } catch (const nlohmann::json::exception&) {
      // The only kind that a document may cause.
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Must be set before gst_init, which reads it.
  g_setenv("GST_REGISTRY_DISABLE", "yes", true);
  gst_init(nullptr, nullptr);
  // Makes GLib's criticals and warnings abort, so the fuzzer reports them as crashes.
  g_log_set_always_fatal(GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string text(data + 1, data + size);
  // The first byte picks both the entry and the form of the document. For 7, 7 / 3 % 10 = 2
  // selects "KS Renderer", and 7 % 3 = 1 uses the text as its parameters.
  const char* entry_name = kEntryNames[data[0] / 3 % std::size(kEntryNames)];
  switch (data[0] % 3) {
    case 0:
      apply_to_every_node(text);
      break;
    case 1:
      apply_to_every_node(document_around(entry_name, text));
      break;
    default:
      apply_to_every_node(document_around(entry_name, params_from_lines(text)));
  }
  return 0;
}
