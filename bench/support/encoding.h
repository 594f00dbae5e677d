// The speed and memory of a chain of elements that is fed from memory. A benchmark that uses it links test_video.
#pragma once

#include <gst/app/gstappsrc.h>
#include <malloc.h>

#include <functional>
#include <future>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/support/measure.h"
#include "support/process_usage.h"
#include "support/test_pictures.h"

namespace bench {

// Buffers of equal duration, which are played in a loop.
struct Clip {
  std::string caps;
  GstClockTime buffer_duration;
  std::vector<vn_gst::BufferPtr> buffers;
};

inline Clip moving_clip(const test::VideoFormat& format, int frames = 25) {
  Clip clip{format.caps(), test::kFrameDuration, {}};
  for (int i = 0; i < frames; ++i) clip.buffers.push_back(test::make_buffer(test::moving_pattern(format, i)));
  return clip;
}

struct Chain {
  std::string elements;                                       // In gst-launch syntax.
  std::function<void(const test::Pipeline&)> configure = {};  // For what that syntax cannot set.
};

// Plays `count` buffers through the chain to EOS, and calls `before_buffer` with the number of each.
inline void play(const Chain& chain, const Clip& clip, int count, const std::function<void(int)>& before_buffer = {}) {
  const test::Pipeline pipeline{"appsrc name=clip format=time block=true max-bytes=0 max-buffers=16 caps=\"" +
                                clip.caps + "\" ! " + chain.elements + " ! fakesink"};
  if (chain.configure) chain.configure(pipeline);
  GstAppSrc* source = GST_APP_SRC(pipeline["clip"]);
  pipeline.set_state(GST_STATE_PAUSED);

  const auto feeder = std::async(std::launch::async, [&] {
    for (int i = 0; i < count; ++i) {
      if (before_buffer) before_buffer(i);
      GstBuffer* buffer = gst_buffer_copy(clip.buffers[i % clip.buffers.size()].get());
      GST_BUFFER_PTS(buffer) = i * clip.buffer_duration;
      GST_BUFFER_DURATION(buffer) = clip.buffer_duration;
      if (gst_app_src_push_buffer(source, buffer) != GST_FLOW_OK) return;
    }
    gst_app_src_end_of_stream(source);
  });
  const std::string error = pipeline.play_to_end(std::chrono::minutes{10});
  pipeline.set_state(GST_STATE_NULL);  // Frees the feeder after an error.
  if (!error.empty()) throw std::runtime_error(error);
}

// How many times as fast `ours` is as `reference`.
inline double speed_ratio(const Chain& ours, const Chain& reference, const Clip& clip, int count, int rounds = 5) {
  return time_ratio(
      rounds, [&] { play(reference, clip, count); }, [&] { play(ours, clip, count); });
}

// The stock H.264 encoder behind the conversion to 4:2:0 that it needs.
inline Chain stock_h264_encoder(const std::string& properties) {
  return {"videoconvert ! video/x-raw,format=I420 ! x264enc " + properties +
          " ! video/x-h264,stream-format=byte-stream"};
}

// The growth of resident memory in MB over `count` buffers that follow a warm-up.
inline double memory_growth(const Chain& chain, const Clip& clip, int count = 10'000) {
  constexpr int kWarmUp = 1000;
  double before = 0, after = 0;
  play(chain, clip, kWarmUp + count + 1, [&](int i) {
    if (i != kWarmUp && i != kWarmUp + count) return;
    malloc_trim(0);  // Free pages that an earlier measurement left behind would hide growth.
    (i == kWarmUp ? before : after) = test::resident_megabytes();
  });
  return after - before;
}

}  // namespace bench
