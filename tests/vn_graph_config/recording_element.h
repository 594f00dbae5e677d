// An element with the properties that a configurator sets on the element of that name, which notes what it is given.
// It stands for the board maker's four elements, and for the others where only the calls and their order matter.
#pragma once

#include <gst/gst.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "gst_support/owned.h"
#include "gst_support/vn_base_statistics.h"

namespace test {

class RecordingElement {
 public:
  explicit RecordingElement(const std::string& factory_name);
  RecordingElement(const RecordingElement&) = delete;
  RecordingElement& operator=(const RecordingElement&) = delete;

  GstElement* get() const { return element_.get(); }

  // "property=value" for each property set since the last call; only the name for one that carries a record.
  std::vector<std::string> take_calls() { return std::exchange(calls_, {}); }

  std::vector<uint8_t> record;  // Of "vbi_lines", "params" or "codec-settings", which reads as null while it is empty.
  vn_base_statistics* statistics = nullptr;

 private:
  static void init_class(gpointer element_class, gpointer properties);

  std::vector<std::string> calls_;
  vn_gst::Owned<GstElement> element_;
};

// The element that a node key configures.
std::string element_name_of(const std::string& key);

inline constexpr const char* kNodeKeys[] = {
    "vnkscapture",   "vnksrenderer",      "vnasicapture",      "udpsink",
    "udpsrc",        "vnnetsource",       "vnnetsource_raw",   "vn_intel_avc_encoder",
    "vnnetrenderer", "vnnetrenderer_raw", "vn_mc_avc_encoder", "vn_mc_mpa_encoder",
};

inline constexpr size_t kAvcSettingsSize = 8624;

}  // namespace test
