#include "vn_mc_codecs/vn_mc_mpa_decoder.h"

#include <gst/audio/audio.h>

#include <string>
#include <utility>

#include "gst_support/pads.h"

using namespace vn_gst;

GstDebugCategory* gst_vnmcmpadecoder_debug_category = nullptr;

GType gst_vnmcmpadecoder_get_type() { return _GstVnmcmpadecoder::get_type(); }

namespace {

GstStaticPadTemplate gst_vnmcmpadecoder_src_template = GST_STATIC_PAD_TEMPLATE(
    "src", GST_PAD_SRC, GST_PAD_ALWAYS,
    GST_STATIC_CAPS("audio/x-raw, format = (string) S16LE, layout = (string) interleaved, "
                    "rate = (int) { 16000, 22050, 24000, 32000, 44100, 48000 }, channels = (int) { 1, 2 }"));

GstStaticPadTemplate gst_vnmcmpadecoder_sink_template =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS("audio/mpeg, mpegversion = (int) 1"));

using StreamFormat = vn_mc_mpa_decoder::StreamFormat;

// The bytes of one decoded frame, or of the largest that it could be.
constexpr guint frame_size_of(const StreamFormat& format) {
  const bool known = format.version != 0 && format.layer != 0;
  const guint samples = !known ? 1152 : format.layer == 1 ? 384 : format.version == 1 || format.layer == 2 ? 1152 : 576;
  return (format.channels > 0 ? format.channels : 2) * samples * sizeof(gint16);
}

constexpr guint kLargestFrameSize = frame_size_of({});

// The coded bytes of a frame, header included; 0 when its header does not give them.
uint64_t coded_size_of(const aud_frame_hdr& header) {
  const uint32_t word = header.header_word;
  const uint64_t bit_rate = 1000 * mpa_bit_rate_of(word);
  if (header.sampling_rate == 0) return 0;
  const uint64_t slot_size = mpa_layer_code_of(word) == kMpaLayerCode1 ? 4 : 1;
  const uint64_t slots = header.samples_per_channel / 8 / slot_size * bit_rate / header.sampling_rate + (word >> 9 & 1);
  return bit_rate == 0 ? 0 : slots * slot_size;
}

// Version and layer both count down from their codes.
int number_of(uint32_t code) { return 4 - static_cast<int>(code); }

StreamFormat format_of(const aud_frame_hdr& header) {
  const bool known_version = header.version_code == kMpaVersionCodeMpeg1 || header.version_code == kMpaVersionCodeMpeg2;
  const bool known_layer = header.layer_code >= kMpaLayerCode3 && header.layer_code <= kMpaLayerCode1;
  return {known_version ? number_of(header.version_code) : 0, known_layer ? number_of(header.layer_code) : 0,
          static_cast<int>(header.sampling_rate), static_cast<int>(header.channels)};
}

std::optional<StreamFormat> format_of(const CapsPtr& caps) {
  GstAudioInfo info;
  if (!caps || !gst_caps_is_fixed(caps.get()) || !gst_audio_info_from_caps(&info, caps.get())) return std::nullopt;
  StreamFormat format{.rate = info.rate, .channels = info.channels};
  const GstStructure* fields = gst_caps_get_structure(caps.get(), 0);
  gst_structure_get_int(fields, "mpegaudioversion", &format.version);
  gst_structure_get_int(fields, "layer", &format.layer);
  return format;
}

StreamFormat format_of(const aud_frame_hdr* header, const CapsPtr& sink_caps) {
  return header ? format_of(*header) : format_of(sink_caps).value_or(StreamFormat{});
}

}  // namespace

const vn_mc_element_description vn_mc_mpa_decoder::kDescription{
    "GstVnmcmpadecoder",
    "vnmcmpadecoder",
    "Varnolt MPEG Audio decoder",
    &gst_vnmcmpadecoder_src_template,
    &gst_vnmcmpadecoder_sink_template,
    &gst_vnmcmpadecoder_debug_category,
};

vn_mc_mpa_decoder::vn_mc_mpa_decoder(GstElement* owner)
    : vn_mc_decoder{owner, gst_vnmcmpadecoder_debug_category,
                    _GstVnmcmpadecoder::add_sink_pad(owner, &gst_vnmcmpadecoder_sink_template),
                    add_src_pad(owner, &gst_vnmcmpadecoder_src_template)} {}

GstStateChangeReturn vn_mc_mpa_decoder::change_state(GstStateChange transition) {
  if (transition == GST_STATE_CHANGE_NULL_TO_READY && !init()) return GST_STATE_CHANGE_FAILURE;
  return after_transition(transition, _GstVnmcmpadecoder::parent_change_state(element, transition));
}

bool vn_mc_mpa_decoder::start_decoder() {
  forget_times();
  decoder.reset(createDecoderMpegAudio(callbacks.callbacks(), 0, 0));
  close_out_buffer();  // An instance learns of the output area only with a new buffer.
  if (!decoder) return false;

  mpa_decoder_config defaults{};
  request(kMpaRequestConfigure, &defaults, sizeof defaults);
  request(kMpaRequestStart);
  return true;
}

void vn_mc_mpa_decoder::stop_decoder() {
  close_out_buffer();
  forget_times();
  vn_mc_decoder::stop_decoder();
}

void vn_mc_mpa_decoder::forget_times() {
  frame_times.forget();
  input_times.clear();
  position = last_frame_end = 0;
  decoded_any = false;
  passed_over = GST_CLOCK_TIME_NONE;
  refused_rate = 0;
}

void vn_mc_mpa_decoder::offer_caps() {
  if (!output_caps) {
    output_caps = negotiate_caps(nullptr);
    set_output_caps(output_caps);
  }
}

void vn_mc_mpa_decoder::prepare_output(GstClockTime) {
  offer_caps();
  if (!pool) pool = negotiate_memory(nullptr);
}

GstFlowReturn vn_mc_mpa_decoder::decode(Bytes data, GstClockTime pts, GstClockTime original_pts) {
  if (!decoder || !pool) return GST_FLOW_ERROR;
  // Only noise could leave this many inputs without the start of a frame.
  if (input_times.size() == kMaxInputs) input_times.pop_front();
  input_times.push_back({position, pts, input_dts});
  input_original_pts = original_pts;
  return feed(data);
}

vn_mc_decoder::Step vn_mc_mpa_decoder::step(Bytes data) {
  if (!out_buffer && !open_out_buffer()) return {.flow = GST_FLOW_ERROR};
  const size_t capacity = out_map->capacity();
  out_desc = {out_map->data(), capacity};
  const uint32_t taken = copybytes(data);
  position += taken;
  if (!(request(kMpaRequestStatus) & kMpaStatusFrame)) return {taken};

  const uint64_t size = out_desc.size;
  BufferPtr frame = close_out_buffer();
  const auto* header = request_record<aud_frame_hdr>(kMpaRequestFrameHeader);
  GstFlowReturn flow = GST_FLOW_OK;
  if (header && header->sampling_rate != 0 && size <= capacity) {
    gst_buffer_set_size(frame.get(), size);
    flow = push_frame(std::move(frame), *header);
  }
  return {taken, true, is_refusal(flow) ? flow : GST_FLOW_OK};
}

bool vn_mc_mpa_decoder::open_out_buffer() {
  out_buffer = get_free_buffer(pool);
  if (!out_buffer) return false;
  // The size of a frame is known only once it is written. A peer's pool may have ignored the room that we asked for.
  gsize offset = 0, room = 0;
  gst_buffer_get_sizes(out_buffer.get(), &offset, &room);
  if (room - offset < kLargestFrameSize) out_buffer.reset(gst_buffer_new_allocate(nullptr, kLargestFrameSize, nullptr));

  if (!out_map.emplace(out_buffer.get(), GST_MAP_WRITE)) {
    close_out_buffer();
    return false;
  }
  request(kMpaRequestSetOutput, &out_desc, sizeof out_desc);
  return true;
}

BufferPtr vn_mc_mpa_decoder::close_out_buffer() {
  out_desc = {};
  out_map.reset();
  return std::move(out_buffer);
}

GstFlowReturn vn_mc_mpa_decoder::push_frame(BufferPtr frame, const aud_frame_hdr& header) {
  const InputTimes input = input_of_frame(header);
  const GstClockTime duration = header.samples_per_channel * GST_SECOND / header.sampling_rate;
  // Under the caps of the stream around it the samples would be noise, and new caps would stop a live channel.
  if (!gives_rate(header.sampling_rate)) return pass_over(header.sampling_rate, duration);
  decoded_any = true;
  passed_over = GST_CLOCK_TIME_NONE;

  if (!is_fixed(output_caps) || !check_decoded_header(&header)) {
    output_caps = negotiate_caps(&header);
    set_output_caps(output_caps);
    // Sink caps that misstate these two, as an encoder's do at the halved rates, must not renegotiate every frame.
    const StreamFormat found = format_of(header);
    if (expected.version != 0) expected.version = found.version;
    if (expected.layer != 0) expected.layer = found.layer;
    pool.reset();
    pool = negotiate_memory(&header);
  }

  GST_BUFFER_PTS(frame.get()) =
      frame_times.next(input.pts, GST_CLOCK_TIME_IS_VALID(input.dts) ? input.dts : segment_start(), duration);
  GST_BUFFER_DTS(frame.get()) = input_original_pts;
  GST_BUFFER_DURATION(frame.get()) = duration;
  if (!is_fixed(output_caps)) {
    GST_CAT_WARNING_OBJECT(category, element, "downstream takes no caps for %u Hz in %u channels", header.sampling_rate,
                           header.channels);
    return GST_FLOW_NOT_NEGOTIATED;
  }

  // A frame is made of the input in hand and of what came before it.
  events.push(event_order.release_up_to(GST_CLOCK_TIME_NONE));
  if (is_clipped(GST_BUFFER_PTS(frame.get()), duration)) return GST_FLOW_OK;
  GST_CAT_DEBUG_OBJECT(category, element, "Sending buffer: %p", frame.get());
  return gst_pad_push(src_pad.get(), frame.release());
}

// Like a damaged frame, one at such a rate takes no time of the output. Only a stream that has nothing else is refused.
GstFlowReturn vn_mc_mpa_decoder::pass_over(uint32_t rate, GstClockTime duration) {
  if (!GST_CLOCK_TIME_IS_VALID(passed_over)) {
    GST_ELEMENT_WARNING(element, STREAM, DECODE,
                        ("%u Hz is not a rate that this decoder puts out: its frames are passed over", rate),
                        (nullptr));
    passed_over = 0;
  }
  passed_over += duration;
  refused_rate = rate;
  return !decoded_any && passed_over >= kLongestStray ? refuse_rate() : GST_FLOW_OK;
}

GstFlowReturn vn_mc_mpa_decoder::refuse_rate() {
  const std::string reason = std::to_string(refused_rate) + " Hz is not a rate that this decoder puts out";
  return fail_stream(element, reason.c_str(), GST_FLOW_NOT_NEGOTIATED);
}

void vn_mc_mpa_decoder::report_end() {
  if (decoded_any || position == 0) return;
  if (refused_rate != 0) {
    refuse_rate();
  } else {
    fail_stream(element, "the stream holds no MPEG audio frame that this decoder can decode");
  }
}

// As a PES packet's PTS, an input's PTS is that of the first frame that begins in it. The library takes bytes up to the
// end of each frame, so a frame begins its own size before the bytes taken so far.
vn_mc_mpa_decoder::InputTimes vn_mc_mpa_decoder::input_of_frame(const aud_frame_hdr& header) {
  const uint64_t size = coded_size_of(header);
  const uint64_t start = size != 0 && size <= position ? position - size : last_frame_end;
  last_frame_end = position;
  while (input_times.size() > 1 && input_times[1].begin <= start) input_times.pop_front();
  if (input_times.empty() || input_times.front().begin > start)
    return {start, GST_CLOCK_TIME_NONE, GST_CLOCK_TIME_NONE};
  InputTimes& input = input_times.front();
  return {input.begin, std::exchange(input.pts, GST_CLOCK_TIME_NONE), input.dts};
}

CapsPtr vn_mc_mpa_decoder::negotiate_caps(const aud_frame_hdr* header) const {
  const CapsPtr wanted{gst_pad_peer_query_caps(src_pad.get(), writable_template_caps().get())};
  const CapsPtr offer = writable_template_caps();
  const StreamFormat format = format_of(header, sink_caps);
  if (format.rate != 0) gst_caps_set_simple(offer.get(), "rate", G_TYPE_INT, format.rate, nullptr);
  if (format.channels != 0) gst_caps_set_simple(offer.get(), "channels", G_TYPE_INT, format.channels, nullptr);

  CapsPtr caps{gst_caps_intersect_full(wanted.get(), offer.get(), GST_CAPS_INTERSECT_FIRST)};
  // A header settles all that is ours to say. What may be left open is the peer's own, such as channel masks.
  if (header) fixate(caps);
  return caps;
}

bool vn_mc_mpa_decoder::gives_rate(uint32_t rate) const {
  const CapsPtr output{gst_pad_get_pad_template_caps(src_pad.get())};
  GValue value = G_VALUE_INIT;
  g_value_init(&value, G_TYPE_INT);
  g_value_set_int(&value, static_cast<int>(rate));
  const bool gives =
      gst_value_intersect(nullptr, gst_structure_get_value(gst_caps_get_structure(output.get(), 0), "rate"), &value);
  g_value_unset(&value);
  return gives;
}

bool vn_mc_mpa_decoder::set_output_caps(const CapsPtr& caps) {
  expected = format_of(nullptr, sink_caps);
  if (const auto output = format_of(caps)) {
    expected.rate = output->rate;
    expected.channels = output->channels;
  }
  return send_caps(caps);
}

bool vn_mc_mpa_decoder::check_decoded_header(const aud_frame_hdr* header) const {
  if (!header) return true;
  return (expected.layer == 0 || expected.layer == number_of(mpa_layer_code_of(header->header_word))) &&
         (expected.version == 0 || expected.version == number_of(mpa_version_code_of(header->header_word))) &&
         std::cmp_equal(header->channels, expected.channels) && std::cmp_equal(header->sampling_rate, expected.rate);
}

PoolPtr vn_mc_mpa_decoder::negotiate_memory(const aud_frame_hdr* header) const {
  const PoolRule rule{.size = frame_size_of(format_of(header, sink_caps)), .capacity = kLargestFrameSize};
  // Only fixed caps can be put to the peer or into its pool.
  return is_fixed(output_caps) ? negotiate_pool(src_pad.get(), output_caps.get(), rule) : create_own_pool({}, rule);
}
