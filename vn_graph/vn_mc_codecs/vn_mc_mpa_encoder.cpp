#include "vn_mc_codecs/vn_mc_mpa_encoder.h"

#include <algorithm>
#include <array>
#include <span>

#include "gst_support/mapped_buffer.h"
#include "vn_mc_codecs/vn_mc_properties.h"
#include "vnsdk/VNText.h"

// The shell fills this in when it registers the type, which comes before the first instance; the
// constructor hands its value on to the sender and the callbacks.
GstDebugCategory* gst_vnmcmpaencoder_debug_category = nullptr;
#define GST_CAT_DEFAULT gst_vnmcmpaencoder_debug_category

namespace {

using Shell = vn_mc_shell<vn_mc_mpa_encoder>;

#define RATES "rate = (int) { 16000, 22050, 24000, 32000, 44100, 48000 }"
#define PCM "audio/x-raw, format = (string) S16LE, layout = (string) interleaved, " RATES

GstStaticPadTemplate gst_vnmcmpaencoder_sink_template = GST_STATIC_PAD_TEMPLATE(
    "sink", GST_PAD_SINK, GST_PAD_ALWAYS,
    GST_STATIC_CAPS(PCM ", channels = (int) { 1, 2 }; " PCM ", channels = (int) 2, channel-mask = (bitmask) 0x3"));

GstStaticPadTemplate gst_vnmcmpaencoder_src_template = GST_STATIC_PAD_TEMPLATE(
    "src", GST_PAD_SRC, GST_PAD_ALWAYS,
    GST_STATIC_CAPS("audio/mpeg, mpegversion = (int) 1, mpegaudioversion = (int) 1,layer = (int) { 1, 2 }, " RATES
                    ", channels = (int) [ 1, 2 ]"));

// GLib keeps a pointer to this array, so it needs static storage, and the empty entry ends it. The
// numbers go into the settings field unchanged.
constexpr GEnumValue vn_mc_mpa_encoder_emphasis_types[] = {
    {0, "No emphasis", "disabled"},
    {1, "50/15 microsec emphasis ", "50-15-msec"},
    {3, "CCITT J.17", "ccitt"},
    {},
};

GType gst_vn_mc_mpa_encoder_emphasis_get_type() {
  static const GType type = g_enum_register_static("GstVNMCMPAEncoderEmphasis", vn_mc_mpa_encoder_emphasis_types);
  return type;
}

enum PropertyId : guint {
  kLayer = 1,
  kAudioMode,
  kBitrate,
  kCopyright,
  kOriginal,
  kErrorProtection,
  kPsychModel,
  kEmphasis
};

constexpr int kDefaultBitrate = 192'000;

// The bitrate row has no field because the settings hold an index instead; set_property and
// get_property convert it. The defaults here are only announced: without a construct flag GObject
// does not apply them, and an element starts with the values that its constructor sets.
constexpr vn_mc_property<mpeg_a_settings> kProperties[] = {
    {kLayer, "layer", "MPEG audio layer", nullptr, {G_TYPE_INT, 1, 2, 2}, &mpeg_a_settings::layer},
    {kAudioMode, "audio-mode", "Type of audio encodeing", nullptr, {G_TYPE_INT, 0, 3}, &mpeg_a_settings::audio_mode},
    {kBitrate,
     "bitrate",
     "Audio bitrate",
     "Audio bitrate, valid values",
     {G_TYPE_INT, 32'000, 384'000, kDefaultBitrate}},
    {kCopyright,
     "copyright",
     "Copyright",
     "State of the copyright bit in the audio sync headers",
     {G_TYPE_BOOLEAN},
     &mpeg_a_settings::copyright},
    {kOriginal,
     "original",
     "Original",
     "State of the original bit in the audio sync headers",
     {G_TYPE_BOOLEAN},
     &mpeg_a_settings::original},
    {kErrorProtection,
     "error-protection",
     "Error protection",
     "Turns the embedded CRC error protection information on/off",
     {G_TYPE_BOOLEAN},
     &mpeg_a_settings::error_protection},
    {kPsychModel,
     "psych-model",
     "MPEG psychoacoustic model",
     nullptr,
     {G_TYPE_INT, 1, 2, 2},
     &mpeg_a_settings::psych_model},
    {kEmphasis, "emphasis", "Type of de-emphasis", nullptr, enum_values(gst_vn_mc_mpa_encoder_emphasis_get_type, 0),
     &mpeg_a_settings::emphasis},
};

// ISO/IEC 11172-3, for the indices 1 to 14.
constexpr int32_t kLayer1BitrateStep = 32'000;
constexpr std::array<int32_t, 14> l2_bitrates = {32'000,  48'000,  56'000,  64'000,  80'000,  96'000,  112'000,
                                                 128'000, 160'000, 192'000, 224'000, 256'000, 320'000, 384'000};

int32_t bitrate_index_of(int32_t bitrate, int32_t layer) {
  if (layer == 1) return bitrate / kLayer1BitrateStep;
  return 1 + (std::lower_bound(l2_bitrates.begin(), l2_bitrates.end(), bitrate) - l2_bitrates.begin());
}

int32_t bitrate_of(const mpeg_a_settings& settings) {
  const int32_t index = settings.bitrate_index;
  if (settings.layer == 1) return index * kLayer1BitrateStep;
  return index >= 1 && index <= std::ssize(l2_bitrates) ? l2_bitrates[index - 1] : 0;
}

constexpr guint kOutputBufferSize = 5120;

// Interleaved pairs of 16-bit samples to their means, truncated toward zero: a signal that swings both ways gets no
// offset.
void mix_to_mono(std::span<const uint8_t> pairs, std::span<uint8_t> mono) {
  // The output's length sets the count, so the input must be twice as long. The cast to int16_t
  // restores the sign before widening, and the sum of two samples cannot overflow an int. Samples
  // -3 and 0 give -1, as 3 and 0 give 1.
  for (size_t i = 0; i < mono.size() / 2; ++i) {
    const int left = static_cast<int16_t>(GST_READ_UINT16_LE(&pairs[4 * i]));
    const int right = static_cast<int16_t>(GST_READ_UINT16_LE(&pairs[4 * i + 2]));
    GST_WRITE_UINT16_LE(&mono[2 * i], static_cast<uint16_t>((left + right) / 2));
  }
}

}  // namespace

const vn_mc_element_description vn_mc_mpa_encoder::kDescription = {
    .type_name = "GstVnmcmpaencoder",
    .factory_name = "vnmcmpaencoder",
    .long_name = "Varnolt MPEG Audio encoder",
    .src_template = &gst_vnmcmpaencoder_src_template,
    .sink_template = &gst_vnmcmpaencoder_sink_template,
    .debug_category = &gst_vnmcmpaencoder_debug_category,
};

GType gst_vnmcmpaencoder_get_type() { return Shell::get_type(); }

void vn_mc_mpa_encoder::install_properties(GObjectClass* object_class) {
  install_property_table(object_class, kProperties);
}

// Members are initialized in the order the header declares them; the pads must stay ahead of the
// sender and the latency, which are built from them.
vn_mc_mpa_encoder::vn_mc_mpa_encoder(GstElement* element)
    : element_(element),
      sink_pad_(Shell::add_sink_pad(element, &gst_vnmcmpaencoder_sink_template)),
      src_pad_(vn_gst::add_src_pad(element, &gst_vnmcmpaencoder_src_template)),
      sender_(element, src_pad_.get(), GST_CAT_DEFAULT),
      callbacks_(GST_OBJECT(element), GST_CAT_DEFAULT),
      latency_(element, sink_pad_.get(), src_pad_.get()) {
  mpegOutAudioDefaults(&settings_, 0);
  // Set after the library's defaults so that the element's own bitrate stands: 192000 in Layer II
  // is index 10.
  settings_.bitrate_index = bitrate_index_of(kDefaultBitrate, 2);
  gst_segment_init(&segment_, GST_FORMAT_UNDEFINED);
}

// Nothing of a run is left for the next one.
void vn_mc_mpa_encoder::finish() {
  drop_samples();
  event_order_.clear();
  gst_segment_init(&segment_, GST_FORMAT_UNDEFINED);
}

void vn_mc_mpa_encoder::set_property(guint id, const GValue* value, GParamSpec* pspec) {
  const std::lock_guard lock{settings_mutex_};
  // Handled ahead of the table, where find_field returns null for a row without a field. The value
  // is rounded on the way in, so 100000 in Layer II reads back as 112000.
  if (id == kBitrate) {
    settings_.bitrate_index = bitrate_index_of(g_value_get_int(value), settings_.layer);
  } else if (int32_t* field = find_field(settings_, kProperties, id)) {
    *field = field_from_value(value);
  } else {
    G_OBJECT_WARN_INVALID_PROPERTY_ID(element_, id, pspec);
  }
}

void vn_mc_mpa_encoder::get_property(guint id, GValue* value, GParamSpec* pspec) {
  const std::lock_guard lock{settings_mutex_};
  if (id == kBitrate) return g_value_set_int(value, bitrate_of(settings_));
  if (const int32_t* field = find_field(settings_, kProperties, id)) return field_to_value(*field, value);
  G_OBJECT_WARN_INVALID_PROPERTY_ID(element_, id, pspec);
}

GstStateChangeReturn vn_mc_mpa_encoder::change_state(GstStateChange transition) {
  GST_DEBUG_OBJECT(element_, "change_state");
  if (transition == GST_STATE_CHANGE_READY_TO_PAUSED) {
    VNSDK::print_text("vn_mc_mpa_encoder: READY_TO_PAUSED\n");
    init();
  }
  const GstStateChangeReturn result = Shell::parent_change_state(element_, transition);
  // The parent's transition deactivates the pads, which waits for the streaming thread to leave
  // them. Clearing the run's state before that would race with chain().
  if (transition == GST_STATE_CHANGE_PAUSED_TO_READY && result != GST_STATE_CHANGE_FAILURE) {
    VNSDK::print_text("vn_mc_mpa_encoder: PAUSED_TO_READY\n");
    finish();
  }
  return result;
}

bool vn_mc_mpa_encoder::sink_query(GstPad* pad, GstQuery* query) {
  GST_DEBUG_OBJECT(element_, "%p", query);
  return vn_gst::answer_sink_query(pad, element_, query);
}

bool vn_mc_mpa_encoder::sink_event(GstPad*, vn_gst::EventPtr event) {
  GST_DEBUG_OBJECT(element_, "%p", event.get());
  switch (GST_EVENT_TYPE(event.get())) {
    case GST_EVENT_CAPS: {
      GstCaps* caps = nullptr;
      gst_event_parse_caps(event.get(), &caps);
      // The parsed caps belong to the event, hence the extra reference. The event itself ends
      // here: downstream gets the encoder's own caps from start_encoder.
      sink_caps_.reset(gst_caps_ref(caps));
      return start_encoder();
    }
    case GST_EVENT_EOS:
      // An empty stream too has its segment ahead of its end.
      sender_.push(event_order_.release_all());
      // Must come after the release above, since stopping clears event_order_ and would lose what
      // it holds.
      stop_encoder();
      break;
    case GST_EVENT_FLUSH_STOP:
      return flush_stop(std::move(event));
    case GST_EVENT_SEGMENT:
      follow_segment(event.get());
      break;
    default:
      break;
  }
  // A held event counts as handled, so upstream is told true before downstream has seen it.
  if (!vn_gst::waits_for_output(event.get())) return sender_.push(std::move(event));
  event_order_.hold(std::move(event));
  return true;
}

// Samples short of a frame would leave inside the new segment with times of their own, so they are dropped, as at
// the end of the stream. The same segment again, as upstream may send it with new caps, changes nothing.
void vn_mc_mpa_encoder::follow_segment(GstEvent* event) {
  GstSegment segment;
  gst_event_copy_segment(event, &segment);
  if (gst_segment_is_equal(&segment, &segment_)) return;
  segment_ = segment;
  drop_samples();
}

// There is no adapter before the first caps or after EOS. bytes_in_ stays as it is, because
// handle_frame subtracts what the adapter holds: if 1000 bytes have come and the last 300 are
// dropped, the next chunk starts at 1000, not 700.
void vn_mc_mpa_encoder::drop_samples() {
  if (adapter_) gst_adapter_clear(adapter_.get());
}

// Samples from before the flush would give the next frame their time. Caps are sticky and do not come again, so an
// encoder that EOS stopped starts again with those that it has, once downstream takes them.
bool vn_mc_mpa_encoder::flush_stop(vn_gst::EventPtr event) {
  drop_samples();
  event_order_.forget_flushed();
  refusal_.forget();
  const bool sent = sender_.push(std::move(event));
  if (!encoder_ && sink_caps_) start_encoder();
  // The result is that of the flush alone. If the restart fails, the next buffer reports it, since
  // handle_frame refuses input without an encoder.
  return sent;
}

bool vn_mc_mpa_encoder::start_encoder() {
  // The encoder goes before the stream it writes to. Until a new one is made, encoder_ is null, so
  // a failure on the way leaves the element refusing buffers.
  encoder_.reset();
  stream_.reset();
  pool_.reset();
  if (!gst_audio_info_from_caps(&audio_info_, sink_caps_.get())) return false;

  // One snapshot serves the whole start, whatever other threads set meanwhile. The library's check
  // works on a second copy, while the caps, the frame size and the mixing go by this one.
  const mpeg_a_settings asked = settings_for_input();
  mpeg_a_settings checked = asked;
  mpegOutAudioChkSettings(callbacks_.callbacks(), &checked, 0, audio_info_.rate, kMpegAudioCheckCorrects, 0);
  encoder_.reset(mpegOutAudioNew(callbacks_.callbacks(), &checked, 0, 0, audio_info_.rate));
  if (!encoder_) {
    GST_ERROR_OBJECT(element_, "cannot create codec");
    return false;
  }
  GST_DEBUG_OBJECT(element_, "codec created");

  output_caps_ = create_output_caps(asked);
  set_output_caps(output_caps_.get());
  const int frame_samples = asked.layer == 1 ? 384 : 1152;
  // For 16-bit stereo in Layer II this is 4 * 1152 = 4608 bytes. When mono is asked for, mixed_
  // gets 2304, and its being non-empty is what tells put_chunk to mix; one-channel input leaves it
  // empty.
  chunk_bytes_ = audio_info_.bpf * frame_samples;
  mixed_.resize(audio_info_.channels == 2 && asked.audio_mode == kMpegAudioMono ? chunk_bytes_ / 2 : 0);
  // A frame leaves when the last of its samples has come.
  latency_.set(gst_util_uint64_scale_int(frame_samples, GST_SECOND, audio_info_.rate));
  // The negotiation uses output_caps_, so the caps have to be made and set first, and the stream
  // below needs the pool.
  pool_ = negotiate_memory();
  stream_ = std::make_unique<vn_mc_encoder_bufstream<vn_mc_mpa_encoder>>(this, pool_);
  if (mpegOutAudioInit(encoder_.get(), stream_->record()) != 0) {
    encoder_.reset();
    GST_ERROR_OBJECT(element_, "cannot init codec");
    return false;
  }
  // A fresh adapter also drops samples left from earlier caps, whose rate or channel count may
  // differ.
  adapter_.reset(gst_adapter_new());
  GST_DEBUG_OBJECT(element_, "codec initialized");
  return true;
}

// The mode is all that tells the library how many channels the input has: one in mono, which two are mixed to.
mpeg_a_settings vn_mc_mpa_encoder::settings_for_input() {
  const std::lock_guard lock{settings_mutex_};
  mpeg_a_settings settings = settings_;
  if (audio_info_.channels == 1) settings.audio_mode = kMpegAudioMono;
  return settings;
}

vn_gst::CapsPtr vn_mc_mpa_encoder::create_output_caps(const mpeg_a_settings& settings) const {
  const int channels = settings.audio_mode == kMpegAudioMono ? 1 : audio_info_.channels;
  return vn_gst::CapsPtr{gst_caps_new_simple("audio/mpeg",                          //
                                             "mpegversion", G_TYPE_INT, 1,          //
                                             "mpegaudioversion", G_TYPE_INT, 1,     //
                                             "layer", G_TYPE_INT, settings.layer,   //
                                             "rate", G_TYPE_INT, audio_info_.rate,  //
                                             "channels", G_TYPE_INT, channels,      //
                                             "nominal-bitrate", G_TYPE_UINT, bitrate_of(settings), nullptr)};
}

bool vn_mc_mpa_encoder::set_output_caps(GstCaps* caps) {
  if (!caps || !gst_caps_is_fixed(caps)) return false;
  GST_DEBUG_OBJECT(element_, "%p", caps);
  // This sends the caps at once, past event_order_, so they precede whatever is still held there.
  gst_pad_set_caps(src_pad_.get(), caps);
  return true;
}

vn_gst::PoolPtr vn_mc_mpa_encoder::negotiate_memory() {
  return vn_gst::negotiate_pool(src_pad_.get(), output_caps_.get(), {.size = kOutputBufferSize});
}

// The sink caps stay for a flush to start the encoder again with.
void vn_mc_mpa_encoder::stop_encoder() {
  encoder_.reset();
  stream_.reset();
  event_order_.clear();
  output_caps_.reset();
  adapter_.reset();
  pool_.reset();
}

GstFlowReturn vn_mc_mpa_encoder::chain(GstPad*, vn_gst::BufferPtr buffer) {
  GST_DEBUG_OBJECT(element_, "%p", buffer.get());
  return handle_frame(std::move(buffer));
}

GstFlowReturn vn_mc_mpa_encoder::handle_frame(vn_gst::BufferPtr buffer) {
  if (!encoder_) return vn_gst::fail_stream(element_, "the encoder is not running", GST_FLOW_NOT_NEGOTIATED);
  // The adapter would leave a hole in its chunk for such a buffer.
  if (!vn_gst::MappedBuffer{buffer.get(), GST_MAP_READ})
    return vn_gst::fail_stream(element_, "input buffer cannot be read");

  // As the stock encoders do, samples outside their segment are not encoded. The events wait for the next input.
  if (segment_.format == GST_FORMAT_TIME && GST_BUFFER_PTS_IS_VALID(buffer.get())) {
    // The clip takes over the buffer and returns null when all of it lies outside the segment,
    // which is not an error. A partly clipped buffer comes back with its timestamp adjusted.
    buffer.reset(gst_audio_buffer_clip(buffer.release(), &segment_, audio_info_.rate, audio_info_.bpf));
    if (!buffer) return GST_FLOW_OK;
  }

  // The bytes in the adapter are the last of the input.
  const uint64_t bytes_out = bytes_in_ - gst_adapter_available(adapter_.get());
  event_order_.enter(bytes_in_);
  bytes_in_ += gst_buffer_get_size(buffer.get());
  gst_adapter_push(adapter_.get(), buffer.release());
  // chunk_start_ and timestamp_ must be set before put_chunk, because frame_encoded reads them
  // during that call. The time is asked for before the flush moves the adapter on. What falls
  // short of a chunk stays for the next buffer.
  for (chunk_start_ = bytes_out; gst_adapter_available(adapter_.get()) >= chunk_bytes_; chunk_start_ += chunk_bytes_) {
    timestamp_ = time_of_next_chunk();
    const void* chunk = gst_adapter_map(adapter_.get(), chunk_bytes_);
    if (!chunk) return vn_gst::fail_stream(element_, "input buffer cannot be read");
    put_chunk(static_cast<const uint8_t*>(chunk));
    gst_adapter_unmap(adapter_.get());
    gst_adapter_flush(adapter_.get(), chunk_bytes_);
  }
  // Frames are pushed inside the library's callbacks, so a refusal downstream is noted there and
  // reaches upstream here, after the loop has used up its chunks.
  return refusal_.take();
}

void vn_mc_mpa_encoder::put_chunk(const uint8_t* chunk) {
  if (mixed_.empty()) {
    mpegOutAudioPutBytes(encoder_.get(), chunk, chunk_bytes_);
    return;
  }
  mix_to_mono({chunk, chunk_bytes_}, mixed_);
  mpegOutAudioPutBytes(encoder_.get(), mixed_.data(), mixed_.size());
}

// Adds to the last timestamp at or before the read position the playing time of the bytes since:
// 4608 bytes of 48000 Hz stereo, at 192000 bytes a second, are 24 ms. Without any timestamp the
// frame goes out untimed.
GstClockTime vn_mc_mpa_encoder::time_of_next_chunk() const {
  guint64 distance = 0;
  const GstClockTime pts = gst_adapter_prev_pts(adapter_.get(), &distance);
  if (!GST_CLOCK_TIME_IS_VALID(pts)) return GST_CLOCK_TIME_NONE;
  return pts + gst_util_uint64_scale(distance, GST_SECOND, audio_info_.bpf * audio_info_.rate);
}

void vn_mc_mpa_encoder::frame_encoded(vn_gst::BufferPtr buffer) {
  // An event goes ahead of the first frame that holds a sample from after it.
  sender_.push(event_order_.release_up_to(chunk_start_ + chunk_bytes_ - 1));
  GST_BUFFER_PTS(buffer.get()) = GST_BUFFER_DTS(buffer.get()) = timestamp_;
  GST_DEBUG_OBJECT(element_, "pushing %p", buffer.get());
  refusal_.note(gst_pad_push(src_pad_.get(), buffer.release()));
}
