/*
 * Turns the key of a node kind into a new configurator: create_factory searches a constant table
 * for the key and calls the function beside it. Keys must match in full and in case.
 */
#include "vn_graph_config/vn_graph_config.h"

#include <string_view>

#include "vn_graph_config/configurators/configurators.h"

using namespace vn_config;

namespace {

struct Node {
  std::string_view key;
  vn_graph_config* (*create)();
};

// Captureless lambdas convert to plain function pointers, which lets two keys share one function
// with different flags.
constexpr Node kNodes[] = {
    {"vnkscapture", new_vnkscapture_config},
    {"vnksrenderer", new_vnksrenderer_config},
    {"vn_mc_avc_encoder", new_mc_avc_encoder_config},
    {"udpsink", new_gst_udpsink_config},
    {"udpsrc", new_gst_udpsrc_config},
    {"vn_mc_mpa_encoder", new_mc_mpa_encoder_config},
    {"vnnetrenderer", [] { return new_net_renderer_config(/*raw=*/false); }},
    {"vnnetrenderer_raw", [] { return new_net_renderer_config(/*raw=*/true); }},
    {"vn_intel_avc_encoder", new_intel_avc_encoder_config},
    {"vnasicapture", new_asi_capture_config},
    {"vnnetsource", [] { return new_net_source_config(/*with_demultiplexer=*/true); }},
    {"vnnetsource_raw", [] { return new_net_source_config(/*with_demultiplexer=*/false); }},
};

}  // namespace

vn_graph_config* create_factory(const char* key) {
  // Comparing a string_view with a null pointer would read through it, so null is refused first.
  if (!key) return nullptr;
  for (const Node& node : kNodes) {
    if (node.key == key) return node.create();
  }
  return nullptr;
}
