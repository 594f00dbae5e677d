// Owners of pipelines and harnesses, and the plug-ins of this build.
#pragma once

#include <gst/check/gstharness.h>
#include <gst/gst.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "gst_support/owned.h"
#include "support/wait.h"

namespace test {

using Bytes = std::vector<uint8_t>;

// Loads lib<name>.so of this build. Throws when it cannot.
void load_plugin(const std::string& name);

struct HarnessTeardown {
  void operator()(GstHarness* harness) const { gst_harness_teardown(harness); }
};
using HarnessPtr = std::unique_ptr<GstHarness, HarnessTeardown>;

vn_gst::BufferPtr make_buffer(std::span<const uint8_t> bytes, GstClockTime pts = GST_CLOCK_TIME_NONE);
Bytes bytes_of(GstBuffer* buffer);

template <class T>
T property_of(gpointer object, const char* name) {
  T value{};
  g_object_get(object, name, &value, nullptr);
  return value;
}

// The value of one item of an element's "statistics". Throws when there is none of that name.
std::string statistic_of(GstElement* element, const std::string& name);

// A pipeline in gst-launch syntax, which goes back to NULL when it is destroyed.
class Pipeline {
 public:
  explicit Pipeline(const std::string& description);  // Throws when it cannot be built.
  ~Pipeline();

  GstElement* get() const { return pipeline_.get(); }
  GstElement* operator[](const char* name) const;  // Borrowed from the pipeline.
  GstStateChangeReturn set_state(GstState state) const { return gst_element_set_state(get(), state); }

  // Plays until EOS. Returns an empty text then, else what went wrong, with the error's details.
  [[nodiscard]] std::string play_to_end(std::chrono::seconds limit = 4 * kDeadline) const;

 private:
  vn_gst::Owned<GstElement> pipeline_;
};

}  // namespace test
