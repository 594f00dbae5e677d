#include <gtest/gtest.h>

#include <future>

#include "vn_graph_config/vn_config_tools.h"
#include "vn_graph_config/vn_device_enumerator.h"

namespace {

// The first calls of a process make the udev context and set libxml2 up.
TEST(ConfigThreads, TwoMayMakeTheFirstCallsAtOnce) {
  const auto first_calls = [] {
    EXPECT_FALSE(vn_device_info_from_child("/dev/null").device);
    return load_xml_to_json(VN_SOURCE_DIR "/platform/host/vn_mc_mpeg1_encoder_config.xml").at("params").size();
  };
  auto other = std::async(std::launch::async, first_calls);
  EXPECT_EQ(first_calls(), 6u);
  EXPECT_EQ(other.get(), 6u);
}

}  // namespace
