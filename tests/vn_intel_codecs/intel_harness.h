// The Intel elements between the pads of a test, and the encoder core with a callback that keeps its output.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <optional>

#include "support/h264_reader.h"
#include "support/printed_by.h"
#include "vn_codecs/vn_intel_codecs/VNVideoEncoderMFX.h"
#include "vn_codecs/vn_intel_codecs/avc_video_param.h"

namespace test {

using IntelParams = vn_intel_avc_encoder_params;
using Buffers = std::vector<vn_gst::BufferPtr>;

inline constexpr VideoFormat kSmall{.width = 176, .height = 144};

inline vn_gst::Owned<GstElement> make_intel_element(const char* factory = "vn_intel_avc_encoder") {
  load_plugin("vn_intel_codecs");
  return vn_gst::Owned<GstElement>{GST_ELEMENT(gst_object_ref_sink(gst_element_factory_make(factory, nullptr)))};
}

inline Bytes stream_of(const Buffers& units) {
  Bytes stream;
  for (const vn_gst::BufferPtr& unit : units) {
    const Bytes bytes = bytes_of(unit.get());
    stream.insert(stream.end(), bytes.begin(), bytes.end());
  }
  return stream;
}

// The running times of the units in ascending order, as frame numbers. They are the input's, wherever the element
// moved its output times.
inline std::vector<int> frame_numbers_of(const Buffers& units, const GstSegment& segment) {
  std::vector<int> numbers;
  for (const vn_gst::BufferPtr& unit : units) {
    numbers.push_back(gst_segment_to_running_time(&segment, GST_FORMAT_TIME, GST_BUFFER_PTS(unit.get())) /
                      kFrameDuration);
  }
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

inline std::vector<int> counting(int first, int count) {
  std::vector<int> numbers;
  for (int i = 0; i < count; ++i) numbers.push_back(first + i);
  return numbers;
}

class IntelHarness {
 public:
  explicit IntelHarness(const char* factory = "vn_intel_avc_encoder")
      : element_(make_intel_element(factory)), harness_(gst_harness_new_with_element(element(), "sink", "src")) {
    gst_element_set_bus(element(), bus_.get());
  }
  // The harness deactivates its own pads first, and would wait there for a thread that the element has to end.
  ~IntelHarness() {
    gst_element_set_state(element(), GST_STATE_READY);
    gst_element_set_bus(element(), nullptr);
  }

  GstHarness* get() const { return harness_.get(); }
  GstElement* element() const { return element_.get(); }
  GstPad* src_pad() const { return GST_PAD_PEER(get()->sinkpad); }
  IntelParams& params() const { return *property_of<IntelParams*>(element(), "params"); }

  // Sends caps and a segment.
  void set_format(const VideoFormat& format) {
    format_ = format;
    gst_harness_set_src_caps_str(get(), format.caps().c_str());
  }
  bool send(GstEvent* event) const { return gst_harness_push_event(get(), event); }
  GstFlowReturn push(vn_gst::BufferPtr buffer) const { return gst_harness_push(get(), buffer.release()); }

  // Stops at the first frame that is not taken.
  GstFlowReturn push_frames(int first, int count, Bytes (*picture)(const VideoFormat&, int) = moving_pattern) const {
    GstFlowReturn flow = GST_FLOW_OK;
    for (int i = first; i < first + count && flow == GST_FLOW_OK; ++i)
      flow = push(frame_buffer(picture(format_, i), i));
    return flow;
  }

  void stop_flushing() const {
    GstSegment segment;
    gst_segment_init(&segment, GST_FORMAT_TIME);
    send(gst_event_new_flush_stop(TRUE));
    send(gst_event_new_segment(&segment));
  }

  Buffers take_output() const {
    Buffers units;
    while (GstBuffer* unit = gst_harness_try_pull(get())) units.emplace_back(unit);
    return units;
  }
  Buffers finish() const {
    EXPECT_TRUE(send(gst_event_new_eos()));
    return take_output();
  }

  // The segment of the output, which all units taken so far have.
  GstSegment output_segment() const {
    GstSegment segment;
    gst_segment_init(&segment, GST_FORMAT_TIME);
    if (const vn_gst::EventPtr event{gst_pad_get_sticky_event(get()->sinkpad, GST_EVENT_SEGMENT, 0)}) {
      gst_event_copy_segment(event.get(), &segment);
    }
    return segment;
  }
  std::vector<int> frame_numbers_of(const Buffers& units) const {
    return test::frame_numbers_of(units, output_segment());
  }

  bool posted_error() const {
    return vn_gst::Owned<GstMessage>{gst_bus_pop_filtered(bus_.get(), GST_MESSAGE_ERROR)} != nullptr;
  }

 private:
  vn_gst::Owned<GstBus> bus_{gst_bus_new()};
  vn_gst::Owned<GstElement> element_;
  HarnessPtr harness_;
  VideoFormat format_;
};

class CoreHarness {
 public:
  struct Unit {
    int64_t start, end, decode_start, decode_end;
    bool keyframe;
    Bytes bytes;
  };

  CoreHarness() {
    GstVideoInfo info;
    gst_video_info_set_format(&info, GST_VIDEO_FORMAT_UYVY, kSmall.width, kSmall.height);
    info.fps_n = 25;
    IntelParams params{};
    params.chroma_format = MFX_CHROMAFORMAT_YUV420;
    params.b_frames = 2;
    param = make_avc_video_param(params, info);
  }

  bool start(int acceleration = MFX_IMPL_HARDWARE) {
    core.setParam(param, param);
    return core.start(acceleration, [this] {
      while (std::optional<Unit> unit = collects ? next_unit() : std::nullopt) {
        const std::lock_guard lock{mutex_};
        units_.push_back(*unit);
      }
    });
  }

  bool add(int64_t start, bool keyframe = false, VNSDK::VNFieldOrder order = VNSDK::FIELD_PROGRESSIVE) {
    Bytes pixels = moving_pattern(kSmall, start / kFrameDuration);
    VNSDK::VNImage image{pixels.data(), kSmall.width, kSmall.height, 2 * kSmall.width, order, VNSDK::FMT_UYVY};
    return core.addImageToEncodeAsync(keyframe, start, start + kFrameDuration - 1, image);
  }

  std::vector<Unit> drain() {
    core.drain();
    const std::lock_guard lock{mutex_};
    return units_;
  }

  std::string resets() { return core.getStatistics()->get_items().back().second; }

 private:
  std::optional<Unit> next_unit() {
    Unit unit;
    unsigned char* data = nullptr;
    uint64_t size = 0;
    if (!core.getEncodedData(unit.start, unit.end, unit.decode_start, unit.decode_end, unit.keyframe, &data, size)) {
      return std::nullopt;
    }
    unit.bytes.assign(data, data + size);
    return unit;
  }

  std::mutex mutex_;
  std::vector<Unit> units_;

 public:
  mfxVideoParam param;
  std::atomic<bool> collects = true;
  VNVideoEncoderMFX core;  // Last, so that its thread ends first.
};

}  // namespace test
