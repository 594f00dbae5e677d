#include "vn_net_source/vn_net_source.h"

#include <future>
#include <system_error>
#include <utility>

#include "vn_net_source/vn_t2mi_provider.h"
#include "vnsdk/VNText.h"

namespace {

using namespace std::chrono_literals;

enum Property : guint { kAddress = 1, kPort, kInterface, kInputType, kPlp, kStatistics };

constexpr vn_gst::PoolRule kPoolRule{
    .size = 829440, .raises_peer_size = false, .default_min_buffers = 30, .default_max_buffers = 40};

// How long a state change waits for the streaming thread. They run out only while downstream holds that thread.
constexpr auto kStartPatience = 500ms;
constexpr auto kStopPatience = 50ms;
constexpr auto kClosePatience = 1s;

// A buffer carries the running time of its first datagram and leaves with the one that completes 1316 bytes: at once
// for datagrams of seven packets, the usual way of carrying TS over IP; smaller ones take a time that depends on a rate
// not known beforehand. The receiver stamps datagrams as it reads them, between pushes, so it cannot keep data back:
// any latency that a sink waited for would delay the reading and the stamps behind it, and throttle the stream to one
// buffer per latency period. So it adds nothing, and allows nothing to be added without a queue, as udpsrc.
constexpr GstClockTime kMinLatency = 0;
constexpr GstClockTime kMaxLatency = 0;

const char* text_of(const GValue* value) {
  const char* text = g_value_get_string(value);
  return text ? text : "";
}

gboolean gst_pad_net_query(GstPad* pad, GstObject* parent, GstQuery* query) {
  if (!parent) return FALSE;
  switch (GST_QUERY_TYPE(query)) {
    case GST_QUERY_CAPS:
      gst_query_set_caps_result(query, vn_net_source::net_pad_query_caps().get());
      return TRUE;
    case GST_QUERY_LATENCY:
      gst_query_set_latency(query, TRUE, kMinLatency, kMaxLatency);
      return TRUE;
    default:
      return gst_pad_query_default(pad, parent, query);
  }
}

gboolean gst_pad_net_sink_event(GstPad* pad, GstObject* parent, GstEvent* event) {
  vn_gst::EventPtr owned{event};
  return parent && gst_pad_event_default(pad, parent, owned.release());
}

}  // namespace

GstStaticPadTemplate vn_net_source::src_net_pad =
    GST_STATIC_PAD_TEMPLATE("src_net", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS("video/mpegts"));

void vn_net_source::install_properties(GObjectClass* object_class) {
  constexpr auto kStatic = GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
  const Settings defaults;
  const std::pair<Property, GParamSpec*> properties[] = {
      {kAddress, g_param_spec_string("address", "Address", "Address", "", kStatic)},
      {kPort, g_param_spec_uint("port", "Port", "Port", 0, 65535, defaults.port, kStatic)},
      {kInterface,
       g_param_spec_string("interface", "Interface",
                           "IPv4 address of the interface to receive on, such as 192.168.1.10; empty for any", "",
                           kStatic)},
      {kInputType, g_param_spec_int("input_type", "Input type", "Input stream type 0 - TS, 1 - T2MI", kInputTs,
                                    kInputT2mi, defaults.input_type, G_PARAM_READWRITE)},
      {kPlp, g_param_spec_int("plp", "plp", "Index PLP", 0, 255, defaults.plp, G_PARAM_READWRITE)},
      {kStatistics, g_param_spec_pointer("statistics", "statistics", "Network source statistics", G_PARAM_READABLE)},
  };
  for (const auto& [id, pspec] : properties) g_object_class_install_property(object_class, id, pspec);
}

vn_net_source::vn_net_source(GstElement* instance, GstElementClass* instance_parent_class)
    : element(instance), parent_class(instance_parent_class) {
  // So that a bin sends it the EOS that ends a pipeline.
  GST_OBJECT_FLAG_SET(element, GST_ELEMENT_FLAG_SOURCE);
  create_net_pad();
}

vn_net_source::~vn_net_source() { stop(); }

bool vn_net_source::create_net_pad() {
  net_pad.pad = vn_gst::create_pad(&src_net_pad);
  GstPad* pad = net_pad.pad.get();
  gst_pad_set_event_function(pad, gst_pad_net_sink_event);
  gst_pad_set_query_function(pad, gst_pad_net_query);
  gst_pad_use_fixed_caps(pad);
  GST_PAD_SET_PROXY_CAPS(pad);
  return gst_element_add_pad(element, pad);
}

vn_gst::CapsPtr vn_net_source::net_pad_query_caps() {
  return vn_gst::CapsPtr{gst_caps_new_empty_simple("video/mpegts")};
}

std::string vn_net_source::pts_to_string(uint64_t nanoseconds) { return std::to_string(nanoseconds / GST_MSECOND); }

void vn_net_source::set_property(guint id, const GValue* value, GParamSpec* pspec) {
  const std::lock_guard lock{settings_mutex};
  switch (id) {
    case kAddress:
      settings.address = text_of(value);
      break;
    case kPort:
      settings.port = static_cast<uint16_t>(g_value_get_uint(value));
      break;
    case kInterface:
      settings.interface = text_of(value);
      break;
    case kInputType:
      settings.input_type = g_value_get_int(value);
      break;
    case kPlp:
      settings.plp = static_cast<uint8_t>(g_value_get_int(value));
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID(element, id, pspec);
  }
}

void vn_net_source::get_property(guint id, GValue* value, GParamSpec* pspec) {
  const std::lock_guard lock{settings_mutex};
  switch (id) {
    case kAddress:
      g_value_set_string(value, settings.address.c_str());
      break;
    case kPort:
      g_value_set_uint(value, settings.port);
      break;
    case kInterface:
      g_value_set_string(value, settings.interface.c_str());
      break;
    case kInputType:
      g_value_set_int(value, settings.input_type);
      break;
    case kPlp:
      g_value_set_int(value, settings.plp);
      break;
    case kStatistics:
      get_statistics(value);
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID(element, id, pspec);
  }
}

void vn_net_source::get_statistics(GValue* value) {
  if (value) g_value_set_pointer(value, static_cast<vn_base_statistics*>(&statistics));
}

GstStateChangeReturn vn_net_source::change_state(GstStateChange transition) {
  if (transition == GST_STATE_CHANGE_NULL_TO_READY) VNSDK::print_text("vn_net_source: NULL_TO_READY\n");
  if (transition == GST_STATE_CHANGE_PAUSED_TO_PLAYING) {
    VNSDK::print_text("vn_net_source: PAUSED_TO_PLAYING\n");
    start();
  }

  const GstStateChangeReturn result = parent_class->change_state(element, transition);
  if (result == GST_STATE_CHANGE_FAILURE) return result;

  switch (transition) {
    case GST_STATE_CHANGE_PLAYING_TO_PAUSED:
      VNSDK::print_text("vn_net_source: PLAYING_TO_PAUSED\n");
      pause();
      return GST_STATE_CHANGE_NO_PREROLL;
    case GST_STATE_CHANGE_READY_TO_PAUSED:
    case GST_STATE_CHANGE_PAUSED_TO_PAUSED:
      return GST_STATE_CHANGE_NO_PREROLL;
    case GST_STATE_CHANGE_PAUSED_TO_READY:
      stop();
      return result;
    case GST_STATE_CHANGE_READY_TO_NULL:
      VNSDK::print_text("vn_net_source: READY_TO_NULL\n");
      close();
      return result;
    default:
      return result;
  }
}

gboolean vn_net_source::send_event(vn_gst::EventPtr event) {
  if (GST_EVENT_TYPE(event.get()) == GST_EVENT_EOS) return end_stream();
  return parent_class->send_event(element, event.release());
}

bool vn_net_source::start() {
  const Settings run_settings = [this] {
    const std::lock_guard lock{settings_mutex};
    return settings;
  }();
  statistics.reset();
  follow_clock();
  bool other_stream = false;
  {
    const std::lock_guard lock{run_mutex};
    // A stream that has been sent its EOS stays ended until READY.
    if (receiver && (eos_requested || run_settings == stream_settings)) {
      receiver->resume();
      return true;
    }
    other_stream = receiver != nullptr;
  }
  if (other_stream) stop();
  bool opened = false;
  {
    const std::lock_guard lock{run_mutex};
    eos_requested = false;
    stream_settings = run_settings;
    receiver = std::make_shared<vn_udp_source>(
        [this](uint64_t pts, const uint8_t* data, uint64_t size) { push_data(pts, data, size); }, statistics,
        [this] { return running_time_now(); });
    opened = receiver->open(run_settings.address, run_settings.port, run_settings.interface);
  }
  // A receiver that did not open has printed its line, and the element runs on without data. The bus handlers that
  // the warning meets may call the element, so no lock is held.
  if (!opened) warn_of_failed_open(run_settings);

  // Events and the ALLOCATION query can block just as buffers do, so they too are the streaming thread's.
  const auto begun = std::make_shared<std::promise<void>>();
  const std::future<void> beginning = begun->get_future();
  const auto run = [this, run_settings, begun, run_receiver = receiver](const std::stop_token& stop_token) {
    begin_run(run_settings, stop_token);
    begun->set_value();
    stream_receiver = run_receiver.get();
    run_receiver->work_thread();
    if (wait_for_end_of_stream(stop_token)) push_end_of_stream();
    end_run();
    stream_receiver = nullptr;
  };
  try {
    thread.start(run);
    beginning.wait_for(kStartPatience);
  } catch (const std::system_error& error) {
    statistics.set_last_error(std::string{"Can't start the streaming thread: "} + error.what());
    stop();
  }
  return true;
}

void vn_net_source::pause() {
  const std::lock_guard lock{run_mutex};
  if (receiver) receiver->pause();
}

void vn_net_source::stop() {
  thread.request_stop();
  {
    const std::lock_guard lock{run_mutex};
    if (receiver) std::exchange(receiver, nullptr)->close();
  }
  thread.wait_for(kStopPatience);
}

// Closing the socket ends the receiver's loop at once, and nothing more is read until the next run.
bool vn_net_source::end_stream() {
  const std::lock_guard lock{run_mutex};
  if (!receiver) return false;
  eos_requested = true;
  receiver->close();
  end_of_stream.notify_all();
  return true;
}

// The pipeline hands out its clock and base time before it sets its elements to PLAYING.
void vn_net_source::follow_clock() {
  vn_gst::Owned<GstClock> element_clock{gst_element_get_clock(element)};
  const GstClockTime element_base_time = gst_element_get_base_time(element);
  const std::lock_guard lock{clock_mutex};
  clock = std::move(element_clock);
  base_time = element_base_time;
}

uint64_t vn_net_source::running_time_now() {
  const std::lock_guard lock{clock_mutex};
  if (!clock) return std::chrono::steady_clock::now().time_since_epoch() / 1ns;
  const GstClockTime now = gst_clock_get_time(clock.get());
  return now > base_time ? now - base_time : 0;
}

void vn_net_source::warn_of_failed_open(const Settings& run_settings) {
  std::string call, reason;
  {
    const std::lock_guard lock{run_mutex};
    if (!receiver) return;
    call = receiver->failed_call();
    reason = receiver->failure_reason();
  }
  const std::string debug = call + "; address \"" + run_settings.address + "\", port " +
                            std::to_string(run_settings.port) + ", interface \"" + run_settings.interface +
                            "\" (an IPv4 address or empty)";
  GST_ELEMENT_WARNING(element, RESOURCE, OPEN_READ,
                      ("Receives nothing on port %u: %s", run_settings.port, reason.c_str()), ("%s", debug.c_str()));
}

void vn_net_source::close() {
  stop();
  if (thread.wait_for(kClosePatience)) return;
  // Downstream was not shut down with us and still holds the thread. This keeps the element alive until it lets go.
  const auto outlive_thread = [](GstElement* self, gpointer) { _Gstvnnetsource::object_of(self)->thread.wait(); };
  gst_element_call_async(element, outlive_thread, nullptr, nullptr);
}

void vn_net_source::begin_run(const Settings& run_settings, const std::stop_token& stop_token) {
  net_pad.stop = stop_token;
  net_pad.end_flow = GST_FLOW_OK;
  neogation();
  if (run_settings.input_type == kInputT2mi) {
    provider = std::make_unique<vn_t2mi_provider>(net_pad, pool, statistics, run_settings.plp);
  } else {
    provider = std::make_unique<vn_data_provider>(net_pad, pool, statistics);
  }
  start_time = std::chrono::steady_clock::now();
}

void vn_net_source::end_run() {
  provider.reset();
  pool.reset();
  net_pad.need_segment = true;
}

bool vn_net_source::neogation() { return !vn_gst::isConnect(net_pad.pad.get()) || net_neogation(); }

bool vn_net_source::net_neogation() {
  GstPad* pad = net_pad.pad.get();
  send_stream_start(pad, "asi");
  if (!set_pad_caps(pad)) {
    VNSDK::print_text("vnnetsource: Can't set asi caps.\n");
    return false;
  }
  pool = vn_gst::negotiate_pool(pad, net_pad_query_caps().get(), kPoolRule);
  return true;
}

void vn_net_source::send_stream_start(GstPad* pad, const char* stream_name) {
  const vn_gst::TextPtr stream_id{gst_pad_create_stream_id(pad, element, stream_name)};
  GstEvent* event = gst_event_new_stream_start(stream_id.get());
  gst_event_set_group_id(event, gst_util_group_id_next());
  gst_pad_push_event(pad, event);
}

bool vn_net_source::set_pad_caps(GstPad* pad) {
  const vn_gst::CapsPtr caps{gst_pad_query_caps(pad, nullptr)};
  return gst_pad_set_caps(pad, caps.get());
}

bool vn_net_source::push_data(uint64_t pts, const uint8_t* data, uint64_t size) {
  statistics.system_time.store((std::chrono::steady_clock::now() - start_time) / 1ns, std::memory_order_relaxed);
  if (!vn_gst::isConnect(net_pad.pad.get())) return false;

  // Counted also once the stream has ended, so that the statistics show that data still arrives.
  statistics.data_counter.fetch_add(size, std::memory_order_relaxed);
  if (net_pad.ended()) return true;
  if (net_pad.need_segment) send_segment(pts);
  if (provider) provider->push_data(pts, data, size, true);
  return true;
}

// The buffers keep the receiver's stamps, which count the element's running time from the receiver's start. So one
// segment for the whole stream makes each buffer's running time that of its first datagram's arrival, also after a
// pause, and under whatever clock the pipeline uses.
void vn_net_source::send_segment(uint64_t start) {
  GstSegment segment;
  gst_segment_init(&segment, GST_FORMAT_TIME);
  segment.start = start;
  segment.base = (stream_receiver ? stream_receiver->origin() : 0) + start;
  gst_pad_push_event(net_pad.pad.get(), gst_event_new_segment(&segment));
  net_pad.need_segment = false;
}

bool vn_net_source::wait_for_end_of_stream(const std::stop_token& stop_token) {
  std::unique_lock lock{run_mutex};
  return end_of_stream.wait(lock, stop_token, [this] { return eos_requested; }) && !stop_token.stop_requested();
}

void vn_net_source::push_end_of_stream() {
  if (!vn_gst::isConnect(net_pad.pad.get())) return;
  if (provider) provider->push_gathered();
  if (net_pad.need_segment) send_segment(0);
  gst_pad_push_event(net_pad.pad.get(), gst_event_new_eos());
}
