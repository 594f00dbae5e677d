// The element "vn_intel_avc_encoder": packed 4:2:2 frames in on the streaming thread, H.264 access units out on the
// encoder core's work thread.
#pragma once

#include <gst/video/video.h>

#include <mutex>
#include <optional>

#include "gst_support/event_queue.h"
#include "gst_support/output_pool.h"
#include "gst_support/stream_time.h"
#include "vn_codecs/vn_intel_codecs/avc_video_param.h"
#include "vn_codecs/vn_intel_codecs/vn_intel_avc_encoder_params.h"
#include "vn_codecs/vn_intel_codecs/vn_intel_element.h"

class vn_intel_avc_encoder : public vn_intel_element, public avc_param_extensions {
 public:
  static constexpr const char* str_long_name = "Varnolt Intel AVC Video Encoder";
  static constexpr const char* str_description = str_long_name;

  vn_intel_avc_encoder(_gst_vn_intel_codec<vn_intel_avc_encoder>* instance, GstElementClass* parent);
  ~vn_intel_avc_encoder() { stop(); }

  void set_property(guint id, const GValue* value, GParamSpec* pspec);
  void get_property(guint id, GValue* value, GParamSpec* pspec) const;
  GstStateChangeReturn change_state(GstStateChange transition);

  GstFlowReturn chain(GstPad* pad, vn_gst::BufferPtr buffer);
  bool sink_event(GstPad* pad, vn_gst::EventPtr event);
  bool sink_query(GstPad* pad, GstQuery* query) { return vn_gst::answer_sink_query(pad, element, query); }

 private:
  enum class core_state {
    kStopped,  // The next buffer starts it again: no CAPS event need follow a flush.
    kRunning,  // Also while it restarts itself after a device error.
    kRefused,  // It did not start with these caps.
  };

  void set_def_encoder_param();
  void set_param(const GValue* value);
  void get_param(GValue* value) const;
  void get_statistics(GValue* value) const;

  void change_caps(GstEvent* event);
  void end_run();
  void follow_segment(vn_gst::EventPtr event);
  void finish_stream();
  void discard_stream();
  void set_flushing();
  bool start();
  const char* size_fault() const;  // Null when the runtime encodes the size of the caps.
  void end_core();
  void stop();
  void set_encoder_param();
  bool negotiate();
  vn_gst::CapsPtr create_ouptupt_caps() const;
  void replace_pool(vn_gst::PoolPtr replacement);

  void configure_times();
  void deliver_output();
  void send_events(vn_gst::EventList events, bool before_output);
  vn_gst::BufferPtr copy_to_buffer(const unsigned char* data, size_t size) const;

  mutable std::mutex params_mutex;
  vn_intel_avc_encoder_params params{};

  // The streaming thread's.
  vn_intel_avc_encoder_params stream_params{};  // `params` as it was at the last CAPS event.
  GstVideoInfo video_info;
  core_state state = core_state::kStopped;
  const char* refusal_reason = nullptr;  // While `state` is kRefused.
  uint64_t frames_in_run = 0;            // Since the core started.
  GstSegment upstream_segment;           // The last one that came.
  std::optional<vn_gst::OwnLatency> latency;
  VNSDK::VNImage input_image;  // Kept for its conversion engine.

  vn_gst::EventOrder event_order;  // Its keys are the inputs' PTS, which the core hands back.

  // The work thread's for as long as the core runs.
  std::mutex pool_mutex;  // Between a change of `pool` and a flush, which comes from any thread.
  vn_gst::PoolPtr pool;
  bool need_segment = true;       // Until a segment has gone downstream.
  vn_gst::RefusalRecord refusal;  // Of the work thread's pushes, for the chain function to return.
  // Chosen at the first output after a stop or a new segment, when no work thread runs or it has not been reached.
  vn_gst::TimeShift time_shift;
  vn_gst::DecodeClock decode_times;  // Anew for each run of the core.
  bool run_has_output = false;
};
