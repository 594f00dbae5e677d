// The element "vnmcavcencoder": packed 4:2:2 video in, H.264 access units out.
#pragma once

#include <gst/video/video.h>

#include <array>
#include <list>
#include <memory>
#include <mutex>
#include <string>

#include "gst_support/event_queue.h"
#include "gst_support/pads.h"
#include "gst_support/stream_time.h"
#include "mc/avc_encoder.h"
#include "vn_mc_codecs/vn_mc_callbacks.h"
#include "vn_mc_codecs/vn_mc_encoder_bufstream.h"
#include "vn_mc_codecs/vn_mc_shell.h"

extern "C" {
extern GstDebugCategory* gst_vnmcavcencoder_debug_category;
GType gst_vnmcavcencoder_get_type();
}

class vn_mc_avc_encoder {
 public:
  static const vn_mc_element_description kDescription;
  static void install_properties(GObjectClass* object_class);
  static void print_settings(const h264_v_settings& settings);

  explicit vn_mc_avc_encoder(GstElement* element);
  ~vn_mc_avc_encoder();

  // From any thread. Changed settings take effect with the next CAPS event.
  void set_property(guint id, const GValue* value, GParamSpec* pspec);
  void get_property(guint id, GValue* value, GParamSpec* pspec);
  GstStateChangeReturn change_state(GstStateChange transition);

  GstFlowReturn chain(GstPad* pad, vn_gst::BufferPtr buffer);
  bool sink_event(GstPad* pad, vn_gst::EventPtr event);
  bool sink_query(GstPad* pad, GstQuery* query);

  // From the output stream, on whichever thread the library calls it.
  void push_event(const frame_meta& meta);
  void frame_encoded(vn_gst::BufferPtr buffer);
  void statitstic(const encode_stat_struct& statistics);

 private:
  using Codec = std::unique_ptr<h264_v_encoder, decltype(&h264OutVideoFree)>;

  bool init() { return true; }
  void finish();
  void init_afd();
  enc_user_data* get_afd() { return &afd_user_data_; }
  void set_chapter_list_to_encoder(const h264_chapter_list* chapters);

  bool flush_stop(vn_gst::EventPtr event);
  bool start_encoder();
  void stop_encoder();
  void drain_codec();
  void follow_segment(GstEvent* event);
  void start_output_times(GstClockTime first_pts);
  void forget_time_shift();
  void send_events(vn_gst::EventList events);
  h264_v_settings settings_for_input();
  bool open_codec();
  void forget_refusal();
  bool refuse(const std::string& what);
  void close_codec();
  bool negotiate();
  vn_gst::CapsPtr create_ouptupt_caps() const;

  GstFlowReturn push_frame(vn_gst::BufferPtr buffer);
  frame_meta* describe_frame(const GstBuffer* buffer);
  void create_meta_data(int64_t count);
  frame_meta* get_free_meta_data();

  GstElement* element_;
  vn_gst::PadPtr sink_pad_;
  vn_gst::PadPtr src_pad_;
  vn_gst::EventSender sender_;
  vn_gst::RefusalRecord refusal_;  // Of the pushes that the library's callbacks make.
  vn_mc_callbacks callbacks_;
  std::array<uint8_t, 9> afd_{};
  enc_user_data afd_user_data_{};

  std::mutex property_mutex_;  // For the next three.
  h264_v_settings settings_{};
  encode_stat_struct statistics_{};
  h264_chapter_list chapter_list_{};

  vn_gst::OwnLatency latency_;

  vn_gst::EventOrder event_order_;  // Its keys are the frames' `input` numbers.
  uint64_t inputs_ = 0;

  std::mutex mutex_;  // For the next three. Never held while the library runs.
  std::list<frame_meta> meta_pool_;
  vn_gst::TimeShift time_shift_;  // Chosen at the first frame of a segment.
  vn_gst::DecodeClock decode_clock_;

  GstVideoInfo video_info_{};
  bool ended_ = false;                  // Stopped by EOS, with caps that a flush starts it again with.
  std::string refusal_reason_;          // Why the last start failed; empty after one that did not.
  h264_v_settings running_settings_{};  // settings_ as they were at the start, completed and checked.
  vn_gst::PoolPtr pool_;
  std::unique_ptr<vn_mc_encoder_bufstream<vn_mc_avc_encoder>> stream_;
  Codec codec_{nullptr, h264OutVideoFree};
  uint64_t frames_in_codec_ = 0;   // Since it was opened.
  GstSegment upstream_segment_{};  // The last one, while the time shift that it chose holds; else undefined.
};
