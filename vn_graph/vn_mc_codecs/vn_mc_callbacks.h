// The callbacks record that an element hands to its codec library: the C heap, and messages on standard output.
#pragma once

#include <gst/gst.h>

#include <mutex>
#include <string>

#include "mc/codec_callbacks.h"

// The record points at this object, which must outlive every codec instance that was given it.
class vn_mc_callbacks {
 public:
  vn_mc_callbacks(GstObject* owner, GstDebugCategory* category);
  vn_mc_callbacks(const vn_mc_callbacks&) = delete;
  vn_mc_callbacks& operator=(const vn_mc_callbacks&) = delete;

  codec_callbacks* callbacks() { return &record_; }

  // The library's last error message since the last call, so that a refusal can say why. From any thread.
  std::string take_error();
  void keep_error(const char* text);

 private:
  [[maybe_unused]] GstObject* owner_;
  [[maybe_unused]] GstDebugCategory* category_;
  codec_callbacks record_{};
  std::mutex error_mutex_;
  std::string error_;
};
