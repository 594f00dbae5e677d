// The element "vnnetsource": a live source of transport streams that arrive over UDP, plain or inside T2-MI.
#pragma once

#include <gst/gst.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "gst_support/element_shell.h"
#include "gst_support/output_pool.h"
#include "vn_net_source/vn_data_provider.h"
#include "vn_net_source/vn_net_statistics.h"
#include "vn_net_source/vn_streaming_thread.h"
#include "vn_net_source/vn_udp_source.h"

class vn_net_source {
 public:
  static GstStaticPadTemplate src_net_pad;
  static void install_properties(GObjectClass* object_class);

  vn_net_source(GstElement* instance, GstElementClass* instance_parent_class);
  ~vn_net_source();

  void set_property(guint id, const GValue* value, GParamSpec* pspec);
  void get_property(guint id, GValue* value, GParamSpec* pspec);
  GstStateChangeReturn change_state(GstStateChange transition);
  // An EOS ends the stream of the current run; other events are GStreamer's business.
  gboolean send_event(vn_gst::EventPtr event);

  static vn_gst::CapsPtr net_pad_query_caps();
  // Whole milliseconds.
  static std::string pts_to_string(uint64_t nanoseconds);

 private:
  enum InputType : int32_t { kInputTs = 0, kInputT2mi = 1 };

  // The properties. A run, from PLAYING to the next PAUSED, works with a copy.
  struct Settings {
    std::string address;
    uint16_t port = 20000;
    std::string interface;
    int32_t input_type = kInputTs;
    uint8_t plp = 0;
    bool operator==(const Settings&) const = default;
  };

  bool create_net_pad();
  void get_statistics(GValue* value);

  // In the thread that changes the state. A stream lasts from the first PLAYING to READY or its EOS: a pause holds
  // the socket, and the resume goes on with the same stream, as long as the properties are unchanged.
  bool start();
  void pause();
  void stop();
  void close();
  bool end_stream();
  void follow_clock();
  void warn_of_failed_open(const Settings& run_settings);

  // In the receiver's thread: the element's running time, on which the stamps count.
  uint64_t running_time_now();

  // In the streaming thread.
  void begin_run(const Settings& run_settings, const std::stop_token& stop_token);
  void end_run();
  bool neogation();
  bool net_neogation();
  void send_stream_start(GstPad* pad, const char* stream_name);
  static bool set_pad_caps(GstPad* pad);
  bool push_data(uint64_t pts, const uint8_t* data, uint64_t size);
  void send_segment(uint64_t start);
  bool wait_for_end_of_stream(const std::stop_token& stop_token);
  void push_end_of_stream();

  GstElement* element;
  GstElementClass* parent_class;
  vn_net_statistics statistics;
  std::mutex settings_mutex;
  Settings settings;
  std::mutex run_mutex;  // Between the state changes and the thread that sends an EOS.
  std::condition_variable_any end_of_stream;
  bool eos_requested = false;               // For the current stream.
  std::shared_ptr<vn_udp_source> receiver;  // Shared with its run; empty while stopped.
  Settings stream_settings;                 // Those that the receiver was opened with.

  std::mutex clock_mutex;  // The clock and base time change at a resume, while the receiver may read them.
  vn_gst::Owned<GstClock> clock;
  GstClockTime base_time = 0;

  // Only the streaming thread touches these, but for `net_pad.pad`.
  _vn_net_pad net_pad;
  vn_gst::PoolPtr pool;
  std::unique_ptr<vn_data_provider> provider;
  std::chrono::steady_clock::time_point start_time;
  const vn_udp_source* stream_receiver = nullptr;  // That of the run, while it receives.

  vn_streaming_thread thread;  // Last, so that it ends before what it uses.
};

using _Gstvnnetsource = vn_gst::ElementShell<vn_net_source>;
