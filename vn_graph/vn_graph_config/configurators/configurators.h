// The makers of the ten configurator classes, each of which is private to its source file.
#pragma once

#include "vn_graph_config/vn_graph_config.h"

namespace vn_config {

vn_graph_config* new_vnkscapture_config();
vn_graph_config* new_vnksrenderer_config();
vn_graph_config* new_asi_capture_config();

vn_graph_config* new_gst_udpsink_config();
vn_graph_config* new_gst_udpsrc_config();
vn_graph_config* new_net_renderer_config(bool raw);
vn_graph_config* new_net_source_config(bool with_demultiplexer);

vn_graph_config* new_mc_avc_encoder_config();
vn_graph_config* new_intel_avc_encoder_config();
vn_graph_config* new_mc_mpa_encoder_config();

}  // namespace vn_config
