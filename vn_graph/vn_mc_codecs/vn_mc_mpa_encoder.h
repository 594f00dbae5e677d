// The element "vnmcmpaencoder": 16-bit PCM in, MPEG audio frames of Layer I or II out.
#pragma once

#include <gst/audio/audio.h>
#include <gst/base/gstadapter.h>

#include <memory>
#include <mutex>
#include <vector>

#include "gst_support/event_queue.h"
#include "gst_support/pads.h"
#include "gst_support/stream_time.h"
#include "mc/mpa_encoder.h"
#include "vn_mc_codecs/vn_mc_callbacks.h"
#include "vn_mc_codecs/vn_mc_encoder_bufstream.h"
#include "vn_mc_codecs/vn_mc_shell.h"

extern "C" {
extern GstDebugCategory* gst_vnmcmpaencoder_debug_category;
GType gst_vnmcmpaencoder_get_type();
}

class vn_mc_mpa_encoder {
 public:
  static const vn_mc_element_description kDescription;
  static void install_properties(GObjectClass* object_class);

  explicit vn_mc_mpa_encoder(GstElement* element);

  // From any thread. Changed settings take effect with the next CAPS event.
  void set_property(guint id, const GValue* value, GParamSpec* pspec);
  void get_property(guint id, GValue* value, GParamSpec* pspec);
  GstStateChangeReturn change_state(GstStateChange transition);

  GstFlowReturn chain(GstPad* pad, vn_gst::BufferPtr buffer);
  bool sink_event(GstPad* pad, vn_gst::EventPtr event);
  bool sink_query(GstPad* pad, GstQuery* query);

  // From the output stream, while the library is given a chunk.
  void frame_encoded(vn_gst::BufferPtr buffer);

 private:
  bool init() { return true; }
  void finish();

  bool flush_stop(vn_gst::EventPtr event);
  void follow_segment(GstEvent* event);
  void drop_samples();
  bool start_encoder();
  void stop_encoder();
  mpeg_a_settings settings_for_input();
  vn_gst::CapsPtr create_output_caps(const mpeg_a_settings& settings) const;
  bool set_output_caps(GstCaps* caps);
  vn_gst::PoolPtr negotiate_memory();

  GstFlowReturn handle_frame(vn_gst::BufferPtr buffer);
  void put_chunk(const uint8_t* chunk);
  GstClockTime time_of_next_chunk() const;

  GstElement* element_;
  vn_gst::PadPtr sink_pad_;
  vn_gst::PadPtr src_pad_;
  vn_gst::EventSender sender_;
  vn_gst::RefusalRecord refusal_;  // Of the pushes that the library's callbacks make.
  vn_mc_callbacks callbacks_;
  vn_gst::OwnLatency latency_;

  std::mutex settings_mutex_;
  mpeg_a_settings settings_{};

  vn_gst::CapsPtr sink_caps_;
  vn_gst::CapsPtr output_caps_;
  GstAudioInfo audio_info_{};
  vn_gst::Owned<GstAdapter> adapter_;
  size_t chunk_bytes_ = 0;                        // The input of one frame.
  std::vector<uint8_t> mixed_;                    // One channel of a chunk of two, when mono is asked for them.
  GstClockTime timestamp_ = GST_CLOCK_TIME_NONE;  // Of the chunk that the library was given last.
  GstSegment segment_{};                          // The last from upstream.
  // Its keys count the bytes of input: an input's is where it begins.
  vn_gst::EventOrder event_order_;
  uint64_t bytes_in_ = 0;
  uint64_t chunk_start_ = 0;  // Of the chunk that the library was given last.
  vn_gst::PoolPtr pool_;
  std::unique_ptr<vn_mc_encoder_bufstream<vn_mc_mpa_encoder>> stream_;
  // Last, so that it is freed before its stream.
  std::unique_ptr<mpeg_a_encoder, decltype(&mpegOutAudioFree)> encoder_{nullptr, mpegOutAudioFree};
};
