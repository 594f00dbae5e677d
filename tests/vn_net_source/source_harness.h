// The network source in a harness, fed over a real socket.
#pragma once

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "support/pipeline.h"
#include "support/udp_sender.h"

namespace test {

inline constexpr uint16_t kSourcePort = 20000;

inline Bytes random_bytes(size_t size, unsigned seed = 1) {
  std::mt19937 random{seed};
  Bytes bytes(size);
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
  return bytes;
}

class SourceHarness {
 public:
  // `properties` are in gst-launch syntax.
  explicit SourceHarness(const std::string& properties = "") {
    load_plugin("vnnetsource");
    element_.reset(GST_ELEMENT(gst_object_ref_sink(gst_parse_launch(("vnnetsource " + properties).c_str(), nullptr))));
    harness_.reset(gst_harness_new_with_element(element(), nullptr, "src_net"));
    // The source stamps on its element's clock, and the harness's own clock stands still.
    gst_harness_use_systemclock(get());
    // Whatever the harness has done, the tests choose the moment to start.
    gst_element_set_state(element(), GST_STATE_READY);
    while (vn_gst::EventPtr{gst_harness_try_pull_event(get())}) continue;
  }

  GstHarness* get() const { return harness_.get(); }
  GstElement* element() const { return element_.get(); }
  GstPad* pad() const { return GST_PAD_PEER(harness_->sinkpad); }
  std::string statistic(const std::string& name) const { return statistic_of(element(), name); }

  void play() const { ASSERT_EQ(gst_element_set_state(element(), GST_STATE_PLAYING), GST_STATE_CHANGE_SUCCESS); }
  void pause() const { ASSERT_EQ(gst_element_set_state(element(), GST_STATE_PAUSED), GST_STATE_CHANGE_NO_PREROLL); }
  void stop() const { ASSERT_EQ(gst_element_set_state(element(), GST_STATE_READY), GST_STATE_CHANGE_SUCCESS); }

  [[nodiscard]] bool has_counted(size_t bytes) const {
    return wait_until([&] { return statistic("Data counter [byte]") == std::to_string(bytes); });
  }

  // Null when none comes.
  vn_gst::BufferPtr pull() const { return vn_gst::BufferPtr{gst_harness_pull(get())}; }

  // Whole buffers until there are at least `size` bytes or no more come.
  Bytes pull_bytes(size_t size) const {
    Bytes all;
    while (all.size() < size) {
      const vn_gst::BufferPtr buffer = pull();
      if (!buffer) break;
      const Bytes bytes = bytes_of(buffer.get());
      all.insert(all.end(), bytes.begin(), bytes.end());
    }
    return all;
  }

 private:
  vn_gst::Owned<GstElement> element_;
  HarnessPtr harness_;
};

}  // namespace test
