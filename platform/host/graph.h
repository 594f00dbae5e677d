// A pipeline, as the sending and the receiving side of a channel both use it.
// The host stands on the installed headers alone, so it shares no code with the plug-ins.
#pragma once

#include <gst/gst.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace host {

template <class T>
using ObjectPtr = std::unique_ptr<T, std::integral_constant<decltype(&gst_object_unref), gst_object_unref>>;

// Calls `watcher` in the streaming thread for every buffer that passes the pad, those in lists too.
void watch_buffers(GstPad* pad, std::function<void(GstBuffer*)> watcher);

// Counts the pictures or audio frames that pass a pad, which all last equally long.
class FrameCounter {
 public:
  // The counter must outlive the pad's streaming.
  void watch(GstPad* pad, GstClockTime frame_duration);

  uint64_t frames() const { return frames_; }
  // The time stamp of frame 0 as the latest frame implies it. It moves when frames are lost or time stamps drift.
  GstClockTimeDiff origin() const { return origin_; }

 private:
  std::atomic<uint64_t> frames_ = 0;
  std::atomic<GstClockTimeDiff> origin_ = 0;
};

// Failures are thrown as std::runtime_error.
class Graph {
 public:
  explicit Graph(const std::string& description);
  ~Graph();

  // Both are borrowed from the pipeline.
  GstElement* element(const char* name) const;
  GstPad* pad(const char* element_name, const char* pad_name) const;

  GstElement* pipeline() const { return pipeline_.get(); }
  void set_state(GstState state);

  // Empties the bus, which would otherwise grow for as long as the channel runs, and throws an error found on it.
  void check();
  void wait_for_end();

 private:
  ObjectPtr<GstElement> pipeline_;
  ObjectPtr<GstBus> bus_;
  bool ended_ = false;
};

// Asks `done` every few milliseconds, and throws "timed out waiting for <what>" after half a minute.
void wait_for(const std::string& what, const std::function<bool()>& done);

}  // namespace host
