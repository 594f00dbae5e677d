#include "vn_codecs/vn_intel_codecs/vn_intel_avc_encoder.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "gst_support/mapped_buffer.h"
#include "gst_support/video_caps.h"
#include "vnsdk/VNText.h"

using vn_gst::BufferPtr;
using vn_gst::EventPtr;

namespace {

static_assert(static_cast<GstClockTime>(IVNVideoEncoderMFX::kNoTime) == GST_CLOCK_TIME_NONE);

constexpr guint kPoolBytesPerPixel = 3;

VNSDK::VNFieldOrder field_order_of(uint32_t pic_struct) {
  if (pic_struct == MFX_PICSTRUCT_FIELD_TFF) return VNSDK::FIELD_UPPER_FIRST;
  if (pic_struct == MFX_PICSTRUCT_FIELD_BFF) return VNSDK::FIELD_LOWER_FIRST;
  return VNSDK::FIELD_PROGRESSIVE;
}

// For output after a flush, which ends the segment downstream, the last one from upstream; else one from 0.
EventPtr segment_for(const GstSegment& upstream) {
  GstSegment segment = upstream;
  if (segment.format != GST_FORMAT_TIME) gst_segment_init(&segment, GST_FORMAT_TIME);
  return EventPtr{gst_event_new_segment(&segment)};
}

bool is_segment(const EventPtr& event) { return GST_EVENT_TYPE(event.get()) == GST_EVENT_SEGMENT; }

}  // namespace

vn_intel_avc_encoder::vn_intel_avc_encoder(_gst_vn_intel_codec<vn_intel_avc_encoder>* instance, GstElementClass* parent)
    : vn_intel_element(instance, parent) {
  if (src_pad) latency.emplace(element, sink_pad.get(), src_pad.get());
  gst_video_info_init(&video_info);
  gst_segment_init(&upstream_segment, GST_FORMAT_UNDEFINED);
  set_def_encoder_param();
}

void vn_intel_avc_encoder::set_def_encoder_param() {
  params = {};
  params.acceleration = MFX_IMPL_HARDWARE_ANY;
  params.reserved1 = 25;
  params.reserved2 = 1;
  params.pic_struct = MFX_PICSTRUCT_PROGRESSIVE;
  params.chroma_format = MFX_CHROMAFORMAT_YUV420;
  params.bitrate_mode = MFX_RATECONTROL_CBR;
  params.hss_rate = params.average_bitrate = 2200;
  params.gop_length = 24;
  params.b_frames = 3;
  params.idr_interval = 1;
  params.performance = MFX_TARGETUSAGE_BALANCED;
  params.ref_frames = 3;
  params.slice_count = 1;
}

void vn_intel_avc_encoder::set_property(guint id, const GValue* value, GParamSpec* pspec) {
  if (id == PROP_PARAMS) {
    set_param(value);
  } else if (id != PROP_STATISTICS) {
    G_OBJECT_WARN_INVALID_PROPERTY_ID(element, id, pspec);
  }
}

void vn_intel_avc_encoder::get_property(guint id, GValue* value, GParamSpec* pspec) const {
  if (id == PROP_PARAMS) {
    get_param(value);
  } else if (id == PROP_STATISTICS) {
    get_statistics(value);
  } else {
    G_OBJECT_WARN_INVALID_PROPERTY_ID(element, id, pspec);
  }
}

void vn_intel_avc_encoder::set_param(const GValue* value) {
  const void* record = value ? g_value_get_pointer(value) : nullptr;
  if (!record) return;
  VNSDK::print_text("MFX Video: vn_intel_avc_encoder::set_param()\n");
  const std::lock_guard lock{params_mutex};
  std::memmove(&params, record, sizeof params);  // A caller may hand back the pointer that it got.
}

void vn_intel_avc_encoder::get_param(GValue* value) const {
  g_value_set_pointer(value, const_cast<vn_intel_avc_encoder_params*>(&params));
}

void vn_intel_avc_encoder::get_statistics(GValue* value) const {
  if (value && encoder) g_value_set_pointer(value, static_cast<vn_base_statistics*>(encoder->getStatistics()));
}

GstStateChangeReturn vn_intel_avc_encoder::change_state(GstStateChange transition) {
  const bool stopping = transition == GST_STATE_CHANGE_PAUSED_TO_READY;
  if (transition == GST_STATE_CHANGE_READY_TO_PAUSED) {
    VNSDK::print_text("vn_intel_avc_encoder: GST_STATE_CHANGE_READY_TO_PAUSED\n");
    encoder->setFlushing(false);  // A FLUSH_START may have raced with the last stop.
  }
  // The parent waits for the streaming thread, which may be waiting for the core.
  if (stopping) set_flushing();

  const GstStateChangeReturn result = parent_class->change_state(element, transition);
  if (stopping && result != GST_STATE_CHANGE_FAILURE) {
    VNSDK::print_text("vn_intel_avc_encoder: PAUSED_TO_READY\n");
    discard_stream();
    event_order.clear();
    gst_video_info_init(&video_info);
    gst_segment_init(&upstream_segment, GST_FORMAT_UNDEFINED);
    state = core_state::kStopped;
  }
  return result;
}

GstFlowReturn vn_intel_avc_encoder::chain(GstPad*, BufferPtr buffer) {
  if (!encoder) return GST_FLOW_ERROR;
  const GstVideoFormat format = GST_VIDEO_INFO_FORMAT(&video_info);
  if (format != GST_VIDEO_FORMAT_UYVY && format != GST_VIDEO_FORMAT_YUY2) {
    return vn_gst::fail_stream(element, "input buffer has no caps for UYVY or YUY2");
  }
  if (state == core_state::kStopped) start();
  if (state == core_state::kRefused) return vn_gst::fail_stream(element, refusal_reason, GST_FLOW_NOT_NEGOTIATED);
  // The work thread has printed what it met; upstream learns of it here.
  if (const GstFlowReturn refused = refusal.take(); refused != GST_FLOW_OK) return refused;

  const vn_gst::MappedBuffer frame{buffer.get(), GST_MAP_READ};
  if (!frame) return vn_gst::fail_stream(element, "input buffer cannot be mapped");
  if (frame.size() < video_info.size) return vn_gst::fail_stream(element, "input buffer is shorter than one frame");

  input_image.InitImage(frame.data(), video_info.width, video_info.height, video_info.size / video_info.height,
                        field_order_of(stream_params.pic_struct),
                        format == GST_VIDEO_FORMAT_UYVY ? VNSDK::FMT_UYVY : VNSDK::FMT_YUY2);
  const int64_t pts = GST_BUFFER_PTS(buffer.get());
  // As the stock encoders do, a frame wholly outside its segment is not encoded. Its events go with the next one.
  if (vn_gst::is_outside(upstream_segment, pts, vn_gst::frame_end(buffer.get(), video_info))) return GST_FLOW_OK;
  event_order.enter(IVNVideoEncoderMFX::handedBack(pts));  // The key that its output names.
  encoder->addImageToEncodeAsync(false, pts, pts, input_image);
  ++frames_in_run;
  return encoder->isFlushing() ? GST_FLOW_FLUSHING : GST_FLOW_OK;
}

bool vn_intel_avc_encoder::sink_event(GstPad*, EventPtr event) {
  switch (GST_EVENT_TYPE(event.get())) {
    case GST_EVENT_CAPS:
      change_caps(event.get());
      return true;
    case GST_EVENT_SEGMENT:
      follow_segment(std::move(event));
      return true;
    case GST_EVENT_STREAM_START:
      // The frames of the last stream go first, with the events that came after them.
      end_run();
      break;
    case GST_EVENT_EOS:
      finish_stream();
      break;
    case GST_EVENT_FLUSH_START:
      set_flushing();
      break;
    case GST_EVENT_FLUSH_STOP:
      discard_stream();
      break;
    default:
      if (!vn_gst::waits_for_output(event.get())) break;
      event_order.hold(std::move(event));
      return true;
  }
  GST_DEBUG_OBJECT(element, "Sending event %p", event.get());
  return gst_pad_push_event(src_pad.get(), event.release());
}

// The segment stays, so that the running time goes on.
void vn_intel_avc_encoder::change_caps(GstEvent* event) {
  encoder->drain();
  end_core();
  {
    const std::lock_guard lock{params_mutex};
    stream_params = params;
  }
  GstCaps* caps = nullptr;
  gst_event_parse_caps(event, &caps);
  if (gst_video_info_from_caps(&video_info, caps)) {
    start();
  } else {
    gst_video_info_init(&video_info);
  }
}

// Pushes all output of the frames that went in and the events that followed them. Afterwards no work thread runs, and
// the next frame starts the core again.
void vn_intel_avc_encoder::end_run() {
  if (frames_in_run == 0) return;
  encoder->drain();
  end_core();
  frames_in_run = 0;
  send_events(event_order.release_all(), false);
}

// A new segment's times may go back, and the core's reordering must not mix them with the last segment's.
// The same segment again, as upstream may send it with new caps, changes nothing.
void vn_intel_avc_encoder::follow_segment(EventPtr event) {
  GstSegment segment;
  gst_event_copy_segment(event.get(), &segment);
  if (gst_segment_is_equal(&segment, &upstream_segment)) return;
  end_run();
  // No frame is inside, so the work thread reads neither.
  time_shift.forget();
  upstream_segment = segment;
  event_order.hold(std::move(event));
}

void vn_intel_avc_encoder::finish_stream() {
  encoder->drain();
  end_core();
  refusal.post_at_end(element);
  // An empty stream too has its segment ahead of its end.
  send_events(event_order.release_all(), false);
  stop();
}

// Sticky events outlive a flush, as they do on a pad.
void vn_intel_avc_encoder::discard_stream() {
  set_flushing();
  stop();
  event_order.forget_flushed();
  encoder->setFlushing(false);
}

// Ends the waits of the streaming thread and the work thread.
void vn_intel_avc_encoder::set_flushing() {
  encoder->setFlushing(true);
  const std::lock_guard lock{pool_mutex};
  if (pool) gst_buffer_pool_set_flushing(pool.get(), TRUE);
}

// Caps go out only for what the runtime encodes. Output comes only with the frames that follow.
bool vn_intel_avc_encoder::start() {
  if (!encoder) return false;
  set_encoder_param();
  frames_in_run = 0;
  run_has_output = false;
  const bool started = encoder->start(stream_params.acceleration, [this] { deliver_output(); });
  refusal_reason = started ? size_fault() : "the encoder did not start with these caps and parameters";
  if (started && refusal_reason) end_core();
  state = refusal_reason ? core_state::kRefused : core_state::kRunning;
  if (state != core_state::kRunning) return false;
  negotiate();
  configure_times();
  return true;
}

// The runtime crops a picture to whole chroma samples, which would leave the caps stating a size that is not encoded.
const char* vn_intel_avc_encoder::size_fault() const {
  mfxVideoParam used{};
  encoder->getParam(used);
  const mfxFrameInfo& frame = used.mfx.FrameInfo;
  const bool whole = std::cmp_equal(frame.CropW, video_info.width) && std::cmp_equal(frame.CropH, video_info.height);
  return whole ? nullptr : "the picture is no whole number of chroma samples";
}

// From the parameter set as the runtime took it. The work thread reads the clock only for output, which only frames
// that come after this bring.
void vn_intel_avc_encoder::configure_times() {
  mfxVideoParam used{};
  encoder->getParam(used);
  decode_times.configure(encoder->reorderingDepth(), vn_gst::frames_duration(1, video_info));
  // A device works on up to AsyncDepth frames at once, beside those that wait for the reference after them.
  const unsigned frames = std::max<unsigned>(used.AsyncDepth, 1) + std::max<unsigned>(used.mfx.GopRefDist, 1) - 1;
  if (latency) latency->set(vn_gst::frames_duration(frames, video_info));
}

// Afterwards there is no work thread.
void vn_intel_avc_encoder::end_core() {
  if (encoder) encoder->end();
  if (state == core_state::kRunning) state = core_state::kStopped;
  replace_pool(nullptr);
}

void vn_intel_avc_encoder::stop() {
  end_core();
  refusal.forget();
  need_segment = true;
  time_shift.forget();
}

void vn_intel_avc_encoder::set_encoder_param() {
  mfxVideoParam unused{};
  encoder->setParam(make_avc_video_param(stream_params, video_info), unused);
}

bool vn_intel_avc_encoder::negotiate() {
  const vn_gst::CapsPtr caps = create_ouptupt_caps();
  gst_pad_set_caps(src_pad.get(), caps.get());
  const guint size = kPoolBytesPerPixel * video_info.width * video_info.height;
  replace_pool(vn_gst::negotiate_pool(src_pad.get(), caps.get(), {.size = size}));
  return true;
}

vn_gst::CapsPtr vn_intel_avc_encoder::create_ouptupt_caps() const {
  const guint average = stream_params.average_bitrate;
  const guint maximum = stream_params.hss_rate != 0 ? stream_params.hss_rate : average;
  return vn_gst::create_h264_caps(video_info, 1000 * average, 1000 * maximum);
}

void vn_intel_avc_encoder::replace_pool(vn_gst::PoolPtr replacement) {
  const std::lock_guard lock{pool_mutex};
  pool = std::move(replacement);
}

void vn_intel_avc_encoder::deliver_output() {
  int64_t start = 0, end = 0, decode_start = 0, decode_end = 0;
  bool keyframe = false;
  unsigned char* data = nullptr;
  uint64_t size = 0;
  while (encoder->getEncodedData(start, end, decode_start, decode_end, keyframe, &data, size)) {
    if (size == 0) continue;
    if (!vn_gst::isConnect(src_pad.get())) return;
    // The first unit of a run is its first picture, which its decode times count back from. The shift holds until
    // the next segment, so that a new run in the same segment keeps its running times.
    if (!std::exchange(run_has_output, true) && !time_shift.chosen()) time_shift.choose(start, decode_times.lead());
    send_events(event_order.release_through(start), true);

    BufferPtr buffer = copy_to_buffer(data, size);
    if (!buffer) {
      VNSDK::print_text("MFX Video: No free buffers in the buffer pool\n");
      return;
    }
    GST_BUFFER_PTS(buffer.get()) = time_shift.apply(start);
    // The core's decode times mean nothing for times in nanoseconds.
    GST_BUFFER_DTS(buffer.get()) = decode_times.next(GST_BUFFER_PTS(buffer.get()));
    GST_BUFFER_DURATION(buffer.get()) = end - start;
    GST_BUFFER_FLAG_SET(buffer.get(), GST_BUFFER_FLAG_LIVE | (keyframe ? 0 : GST_BUFFER_FLAG_DELTA_UNIT));
    if (const GstFlowReturn flow = gst_pad_push(src_pad.get(), buffer.release()); flow != GST_FLOW_OK) {
      VNSDK::print_text("MFX Video: Can't push buffer\n");
      refusal.note(flow);
      return;
    }
  }
}

// On the work thread, or on the streaming thread while none runs. Output must follow a segment, and so must the
// sticky events that wait, such as tags.
void vn_intel_avc_encoder::send_events(vn_gst::EventList events, bool before_output) {
  const vn_gst::EventSender sender{element, src_pad.get(), GST_CAT_DEFAULT};
  if (std::ranges::any_of(events, is_segment)) need_segment = false;
  if (before_output && std::exchange(need_segment, false)) sender.push(time_shift.apply(segment_for(upstream_segment)));
  for (EventPtr& event : events) sender.push(time_shift.apply(std::move(event)));
}

// Null when the pool gives no buffer. An access unit that does not fit the pool's gets memory of its own.
BufferPtr vn_intel_avc_encoder::copy_to_buffer(const unsigned char* data, size_t size) const {
  BufferPtr buffer = vn_gst::get_free_buffer(pool);
  if (!buffer) return nullptr;
  if (gst_buffer_fill(buffer.get(), 0, data, size) < size) return BufferPtr{gst_buffer_new_memdup(data, size)};
  gst_buffer_set_size(buffer.get(), size);
  return buffer;
}
