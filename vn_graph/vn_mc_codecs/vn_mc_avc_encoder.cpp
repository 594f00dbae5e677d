#include "vn_mc_codecs/vn_mc_avc_encoder.h"

#include <algorithm>
#include <bit>
#include <utility>

#include "gst_support/mapped_buffer.h"
#include "gst_support/video_caps.h"
#include "vnsdk/VNH264Units.h"
#include "vnsdk/VNText.h"

GstDebugCategory* gst_vnmcavcencoder_debug_category = nullptr;
#define GST_CAT_DEFAULT gst_vnmcavcencoder_debug_category

namespace {

using Shell = vn_mc_shell<vn_mc_avc_encoder>;

GstStaticPadTemplate gst_vnmcavcencoder_sink_template =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS,
                            GST_STATIC_CAPS("video/x-raw, framerate = (fraction) [0/1, MAX], width = (int) [ 1, MAX ], "
                                            "height = (int) [ 1, MAX ], format = (string){ UYVY, YUY2 }"));

GstStaticPadTemplate gst_vnmcavcencoder_src_template = GST_STATIC_PAD_TEMPLATE(
    "src", GST_PAD_SRC, GST_PAD_ALWAYS,
    GST_STATIC_CAPS("video/x-h264, framerate = (fraction) [0/1, MAX], width = (int) [ 1, MAX ], "
                    "height = (int) [ 1, MAX ], stream-format = (string) byte-stream, alignment = (string) au"));

// Frames that the library may hold beside those that it reorders and buffers.
constexpr int kSpareMetaRecords = 9;

enc_user_data describe_user_data(enc_user_data_type type, void* data, uint32_t size) {
  enc_user_data record{};
  record.type = type;
  record.size = size;
  record.data = data;
  record.placement = kUserDataWithFrame;
  return record;
}

bool is_aspect_set(int32_t x, int32_t y) { return x != kH264AutomaticAspect && y != kH264AutomaticAspect; }

// How many frames behind its presentation time a unit is decoded: a pyramid of B-frames nests.
unsigned reordering_depth(const h264_v_settings& settings) {
  const auto b_frames = static_cast<unsigned>(std::max(settings.reordering_delay - 1, 0));
  if (b_frames == 0) return 0;
  return settings.b_slice_pyramid ? std::bit_width(b_frames) : 1;
}

// As the Intel element and the stock encoders flag them: muxers and segmenters find their random access points by it.
void flag_delta_unit(GstBuffer* buffer) {
  bool key = false;
  if (const vn_gst::MappedBuffer unit{buffer, GST_MAP_READ}) key = VNSDK::is_h264_key_unit(unit.bytes());
  if (key) {
    GST_BUFFER_FLAG_UNSET(buffer, GST_BUFFER_FLAG_DELTA_UNIT);
  } else {
    GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT);
  }
}

guint coded_picture_buffer_bytes(const h264_v_settings& settings) {
  const uint64_t size = static_cast<uint32_t>(settings.bit_rate_buffer_size);
  return settings.vbv_buffer_units != 0 ? (size + 7) / 8 : size;
}

}  // namespace

const vn_mc_element_description vn_mc_avc_encoder::kDescription = {
    .type_name = "GstVnmcavcencoder",
    .factory_name = "vnmcavcencoder",
    .long_name = "Varnolt AVC encoder",
    .src_template = &gst_vnmcavcencoder_src_template,
    .sink_template = &gst_vnmcavcencoder_sink_template,
    .debug_category = &gst_vnmcavcencoder_debug_category,
};

GType gst_vnmcavcencoder_get_type() { return Shell::get_type(); }

vn_mc_avc_encoder::vn_mc_avc_encoder(GstElement* element)
    : element_(element),
      sink_pad_(Shell::add_sink_pad(element, &gst_vnmcavcencoder_sink_template)),
      src_pad_(vn_gst::add_src_pad(element, &gst_vnmcavcencoder_src_template)),
      sender_(element, src_pad_.get(), GST_CAT_DEFAULT),
      callbacks_(GST_OBJECT(element), GST_CAT_DEFAULT),
      latency_(element, sink_pad_.get(), src_pad_.get()) {
  const char* preset_name = nullptr;
  h264OutVideoDefaultSettings(kH264PresetDvbSd, 720, 576, kH264Pal, callbacks_.callbacks(), &settings_, 25.0,
                              &preset_name);
  init_afd();
}

vn_mc_avc_encoder::~vn_mc_avc_encoder() { close_codec(); }

void vn_mc_avc_encoder::init_afd() {
  // ETSI TS 101 154, annex B: country and provider code, "DTG1", and active_format 1010, a centred 16:9 picture.
  afd_ = {0xB5, 0x00, 0x31, 'D', 'T', 'G', '1', 0x41, 0xFA};
  afd_user_data_ = describe_user_data(kUserDataRegistered, afd_.data(), afd_.size());
}

GstStateChangeReturn vn_mc_avc_encoder::change_state(GstStateChange transition) {
  GST_DEBUG_OBJECT(element_, "change_state");
  if (transition == GST_STATE_CHANGE_READY_TO_PAUSED) {
    VNSDK::print_text("vn_mc_avc_encoder: GST_STATE_CHANGE_READY_TO_PAUSED\n");
    init();
  }
  const GstStateChangeReturn result = Shell::parent_change_state(element_, transition);
  if (transition == GST_STATE_CHANGE_PAUSED_TO_READY && result != GST_STATE_CHANGE_FAILURE) {
    VNSDK::print_text("vn_mc_avc_encoder: PAUSED_TO_READY\n");
    finish();
  }
  return result;
}

bool vn_mc_avc_encoder::sink_query(GstPad* pad, GstQuery* query) {
  GST_DEBUG_OBJECT(element_, "sink_query");
  GST_DEBUG_OBJECT(element_, "sink_query(): %p", query);
  return vn_gst::answer_sink_query(pad, element_, query);
}

bool vn_mc_avc_encoder::sink_event(GstPad*, vn_gst::EventPtr event) {
  GST_DEBUG_OBJECT(element_, "sink_event");
  GST_DEBUG_OBJECT(element_, "%p", event.get());
  switch (GST_EVENT_TYPE(event.get())) {
    case GST_EVENT_CAPS: {
      GstCaps* caps = nullptr;
      gst_event_parse_caps(event.get(), &caps);
      gst_video_info_from_caps(&video_info_, caps);
      ended_ = false;
      // The caps may be provisional, so a failed start is only reported when a frame meets it.
      start_encoder();
      return true;
    }
    case GST_EVENT_EOS:
      close_codec();
      // An empty stream too has its segment ahead of its end.
      send_events(event_order_.release_all());
      stop_encoder();
      refusal_.post_at_end(element_);
      ended_ = true;
      break;
    case GST_EVENT_STREAM_START:
      drain_codec();
      send_events(event_order_.release_all());
      break;
    case GST_EVENT_SEGMENT:
      follow_segment(event.get());
      break;
    case GST_EVENT_FLUSH_STOP:
      forget_time_shift();
      return flush_stop(std::move(event));
    default:
      break;
  }
  if (!vn_gst::waits_for_output(event.get())) return sender_.push(std::move(event));
  event_order_.hold(std::move(event));
  return true;
}

// The source pad still flushes while the codec closes, so the frames inside are discarded and cannot overtake the next
// segment. Caps are sticky and do not come again, so an encoder that EOS stopped starts again with those that it has.
bool vn_mc_avc_encoder::flush_stop(vn_gst::EventPtr event) {
  // The frames that the codec gives up find no events: those that outlive the flush wait for the next input.
  event_order_.forget_flushed();
  if (codec_) {
    close_codec();
    open_codec();
  }
  refusal_.forget();
  const bool sent = sender_.push(std::move(event));
  if (std::exchange(ended_, false)) start_encoder();
  return sent;
}

bool vn_mc_avc_encoder::start_encoder() {
  close_codec();
  forget_refusal();

  const bool interleaved = video_info_.interlace_mode == GST_VIDEO_INTERLACE_MODE_INTERLEAVED;
  if (!interleaved && video_info_.interlace_mode != GST_VIDEO_INTERLACE_MODE_PROGRESSIVE) {
    GST_ERROR_OBJECT(element_, "only interleaved interlace mode supported");
    return refuse("only interleaved interlace mode supported");
  }

  running_settings_ = settings_for_input();
  const vn_gst::TextPtr format{g_strdup_printf("%dx%d%c%.2f", video_info_.width, video_info_.height,
                                               interleaved ? 'i' : 'p',
                                               running_settings_.frame_rate * (interleaved ? 2 : 1))};
  const int32_t verdict =
      h264OutVideoChkSettings(callbacks_.callbacks(), &running_settings_, kH264CheckReports | kH264CheckCorrects, 0);
  if (verdict == kH264SettingsUnusable) {
    GST_ERROR_OBJECT(element_, "cannot init codec settings for format (%s): %d", format.get(), verdict);
    return refuse(VNSDK::string_format("cannot init codec settings for format (%s)", format.get()));
  }
  GST_DEBUG_OBJECT(element_, "codec settings for format (%s) filled", format.get());
  // The library holds the frames that it reorders and those that it buffers, as its checked settings say.
  latency_.set(vn_gst::frames_duration(
      std::max(running_settings_.reordering_delay, 1) + std::max(running_settings_.encoding_buffering, 0),
      video_info_));

  negotiate();
  return open_codec();
}

h264_v_settings vn_mc_avc_encoder::settings_for_input() {
  const std::lock_guard lock{property_mutex_};
  settings_.def_horizontal_size = video_info_.width;
  settings_.def_vertical_size = video_info_.height;
  settings_.frame_rate = static_cast<double>(video_info_.fps_n) / video_info_.fps_d;

  // Only the copy takes the input's aspect, so that it stays automatic for later caps.
  h264_v_settings settings = settings_;
  if (!is_aspect_set(settings.pic_ar_x, settings.pic_ar_y) && !is_aspect_set(settings.sar_width, settings.sar_height)) {
    settings.sar_width = video_info_.par_n;
    settings.sar_height = video_info_.par_d;
  }
  return settings;
}

bool vn_mc_avc_encoder::negotiate() {
  const vn_gst::CapsPtr caps = create_ouptupt_caps();
  GST_DEBUG_OBJECT(element_, "Output caps: %p", caps.get());
  gst_pad_set_caps(src_pad_.get(), caps.get());

  pool_.reset();
  pool_ = vn_gst::negotiate_pool(src_pad_.get(), caps.get(), {.size = coded_picture_buffer_bytes(running_settings_)});
  return true;
}

vn_gst::CapsPtr vn_mc_avc_encoder::create_ouptupt_caps() const {
  return vn_gst::create_h264_caps(video_info_, static_cast<guint>(running_settings_.bit_rate),
                                  static_cast<guint>(running_settings_.max_bit_rate));
}

bool vn_mc_avc_encoder::open_codec() {
  forget_refusal();
  Codec codec{h264OutVideoNew(callbacks_.callbacks(), &running_settings_, 0, 0, 0, 0), h264OutVideoFree};
  if (!codec) {
    GST_ERROR_OBJECT(element_, "cannot create codec");
    return refuse("cannot create codec");
  }
  GST_DEBUG_OBJECT(element_, "codec created");

  stream_ = std::make_unique<vn_mc_encoder_bufstream<vn_mc_avc_encoder>>(this, pool_);
  create_meta_data(int64_t{running_settings_.reordering_delay} + running_settings_.encoding_buffering +
                   kSpareMetaRecords);
  {
    const std::lock_guard lock{property_mutex_};
    chapter_list_ = {kH264NoChapter, kH264NoChapter};
  }
  const h264_option options[] = {{kH264OptionChapters, &chapter_list_}, {kH264OptionEnd, nullptr}};
  if (h264OutVideoInit(codec.get(), stream_->record(), options) != 0) {
    GST_ERROR_OBJECT(element_, "cannot init codec");
    return refuse("cannot init codec");
  }
  GST_DEBUG_OBJECT(element_, "codec initialized");
  codec_ = std::move(codec);
  frames_in_codec_ = 0;
  return true;
}

// With what the library said before this start.
void vn_mc_avc_encoder::forget_refusal() {
  refusal_reason_.clear();
  callbacks_.take_error();
}

// Keeps the reason for the ERROR of the next frame, which meets the refusal, with the library's reason when it gave
// one.
bool vn_mc_avc_encoder::refuse(const std::string& what) {
  const std::string library_reason = callbacks_.take_error();
  refusal_reason_ = library_reason.empty() ? what : what + ": " + library_reason;
  return false;
}

// A new stream or segment must not overtake the frames of the last one, which the library may reorder past it.
void vn_mc_avc_encoder::drain_codec() {
  if (!codec_ || frames_in_codec_ == 0) return;
  close_codec();
  open_codec();
}

// The same segment again, as upstream may send it with new caps or a new link, changes nothing.
void vn_mc_avc_encoder::follow_segment(GstEvent* event) {
  GstSegment segment;
  gst_event_copy_segment(event, &segment);
  if (gst_segment_is_equal(&segment, &upstream_segment_)) return;
  drain_codec();
  forget_time_shift();
  upstream_segment_ = segment;
}

// Each run of the codec has decode times of its own. The shift that they may need holds for the whole segment.
void vn_mc_avc_encoder::start_output_times(GstClockTime first_pts) {
  decode_clock_.configure(reordering_depth(running_settings_), vn_gst::frames_duration(1, video_info_));
  if (!time_shift_.chosen()) time_shift_.choose(first_pts, decode_clock_.lead());
}

void vn_mc_avc_encoder::forget_time_shift() {
  gst_segment_init(&upstream_segment_, GST_FORMAT_UNDEFINED);
  const std::lock_guard lock{mutex_};
  time_shift_.forget();
}

// Pushes the frames that are still inside the library.
void vn_mc_avc_encoder::close_codec() {
  if (codec_) h264OutVideoDone(codec_.get(), 0);
  codec_.reset();
  stream_.reset();
}

void vn_mc_avc_encoder::stop_encoder() {
  close_codec();
  pool_.reset();
  event_order_.clear();
  const std::lock_guard lock{mutex_};
  time_shift_.forget();
}

void vn_mc_avc_encoder::finish() {
  stop_encoder();
  refusal_.forget();
  ended_ = false;
  meta_pool_.clear();
}

GstFlowReturn vn_mc_avc_encoder::chain(GstPad*, vn_gst::BufferPtr buffer) {
  GST_DEBUG_OBJECT(element_, "chain");
  return push_frame(std::move(buffer));
}

GstFlowReturn vn_mc_avc_encoder::push_frame(vn_gst::BufferPtr buffer) {
  if (!codec_) {
    const char* reason = refusal_reason_.empty() ? "the encoder is not running" : refusal_reason_.c_str();
    return vn_gst::fail_stream(element_, reason, GST_FLOW_NOT_NEGOTIATED);
  }

  const GstVideoFormat format = GST_VIDEO_INFO_FORMAT(&video_info_);
  if (format != GST_VIDEO_FORMAT_UYVY && format != GST_VIDEO_FORMAT_YUY2) {
    GST_ERROR_OBJECT(element_, "invalid frame format");
    return GST_FLOW_ERROR;
  }
  const vn_gst::MappedBuffer frame{buffer.get(), GST_MAP_READ};
  if (!frame) return vn_gst::fail_stream(element_, "input buffer cannot be read");
  if (frame.size() < video_info_.size) return vn_gst::fail_stream(element_, "input buffer is shorter than one frame");
  // As the stock encoders do, a frame wholly outside its segment is not encoded. Its events go with the next one.
  if (vn_gst::is_outside(upstream_segment_, GST_BUFFER_PTS(buffer.get()),
                         vn_gst::frame_end(buffer.get(), video_info_))) {
    return GST_FLOW_OK;
  }

  frame_meta* meta = describe_frame(buffer.get());
  ++frames_in_codec_;
  h264_option options[4] = {{kH264OptionUserData, &meta->user_data}, {kH264OptionUserData, get_afd()}};
  h264_frame_time time{};
  if (GST_CLOCK_TIME_IS_VALID(meta->pts)) {
    time.start = to_codec_ticks(meta->pts);
    time.stop = time.start + (GST_CLOCK_TIME_IS_VALID(meta->duration) ? to_codec_ticks(meta->duration) : 0);
    time.valid = 1;
    options[2] = {kH264OptionFrameTime, &time};
  }

  GST_DEBUG_OBJECT(element_, "pushed frame with PTS: %lu DTS: %lu", meta->pts, meta->dts);
  h264OutVideoPutFrame(codec_.get(), frame.data(), video_info_.size / video_info_.height, video_info_.width,
                       video_info_.height, format == GST_VIDEO_FORMAT_UYVY ? kH264FourccUyvy : kH264FourccYuy2,
                       options);
  return refusal_.take();
}

// The record carries the frame's number, which its output hands back before the library may report it.
frame_meta* vn_mc_avc_encoder::describe_frame(const GstBuffer* buffer) {
  frame_meta* meta = get_free_meta_data();
  {
    const std::lock_guard lock{mutex_};
    if (frames_in_codec_ == 0) start_output_times(GST_BUFFER_PTS(buffer));
  }
  meta->input = ++inputs_;
  event_order_.enter(meta->input);
  meta->pts = GST_BUFFER_PTS(buffer);
  meta->dts = GST_BUFFER_DTS(buffer);
  meta->duration = GST_BUFFER_DURATION(buffer);
  meta->user_data = describe_user_data(kUserDataHandedBack, meta, sizeof *meta);
  meta->interlaced = running_settings_.interlace_mode != kH264Progressive;
  meta->pending_fields = meta->interlaced ? 2 : 1;
  return meta;
}

// Tops the pool up to `count` records.
void vn_mc_avc_encoder::create_meta_data(int64_t count) {
  const std::lock_guard lock{mutex_};
  if (count > std::ssize(meta_pool_)) meta_pool_.resize(count);
}

frame_meta* vn_mc_avc_encoder::get_free_meta_data() {
  const std::lock_guard lock{mutex_};
  for (frame_meta& meta : meta_pool_) {
    if (meta.user_data.busy == 0) return &meta;
  }
  VNSDK::print_text("vnmcavcencoder: Add new meta! may be error!\n");
  return &meta_pool_.emplace_back();
}

// The events of every frame up to this one: with B-frames, also of those that the library puts out after it.
void vn_mc_avc_encoder::push_event(const frame_meta& meta) { send_events(event_order_.release_through(meta.input)); }

void vn_mc_avc_encoder::send_events(vn_gst::EventList events) {
  {
    const std::lock_guard lock{mutex_};
    for (vn_gst::EventPtr& event : events) event = time_shift_.apply(std::move(event));
  }
  sender_.push(events);
}

void vn_mc_avc_encoder::frame_encoded(vn_gst::BufferPtr buffer) {
  {
    const std::lock_guard lock{mutex_};
    GstClockTime& pts = GST_BUFFER_PTS(buffer.get());
    pts = time_shift_.apply(pts);
    GST_BUFFER_DTS(buffer.get()) = decode_clock_.next(pts);
  }
  flag_delta_unit(buffer.get());
  const GstFlowReturn flow = gst_pad_push(src_pad_.get(), buffer.release());
  if (flow == GST_FLOW_OK || flow == GST_FLOW_FLUSHING) return;
  refusal_.note(flow);
  VNSDK::print_text("vnmcavcencoder: Cannot push output: ret = %d\n", flow);
  GST_ERROR_OBJECT(element_, "Cannot push output: %d", flow);
}
