/*
 * Decodes an H.264 byte stream into UYVY or YUY2 buffers for a GStreamer pipeline. Input reaches
 * the library through decode, which stamps it first; step then looks for a finished picture,
 * settles the output caps and the pool when they no longer fit it, and lets fill_frame time, copy
 * and push it. The picture layout and duration are derived from the output caps in
 * set_output_caps, so caps must be set before a picture is copied. Caps may be offered from the
 * input's caps alone before the first picture, and are checked against the decoded headers later.
 */
#include "vn_mc_codecs/vn_mc_avc_decoder.h"

#include <gst/video/video.h>

#include <algorithm>
#include <iterator>
#include <numeric>
#include <optional>
#include <utility>

#include "gst_support/mapped_buffer.h"
#include "gst_support/video_caps.h"

using namespace vn_gst;

GstDebugCategory* gst_vnmcavcdecoder_debug_category = nullptr;

GType gst_vnmcavcdecoder_get_type() { return _GstVnmcavcdecoder::get_type(); }

namespace {

GstStaticPadTemplate gst_vnmcavcdecoder_sink_template = GST_STATIC_PAD_TEMPLATE(
    "sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS("video/x-h264, stream-format = (string) byte-stream"));

GstStaticPadTemplate gst_vnmcavcdecoder_src_template =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS,
                            GST_STATIC_CAPS("video/x-raw, framerate = (fraction) [0/1, MAX], width = (int) [ 1, MAX ], "
                                            "height = (int) [ 1, MAX ], format = (string){ UYVY, YUY2 }"));

struct SetupRequest {
  uint32_t flags;
  avc_decoder_request id;
};
// Sent in this order at each start of the decoder: the reset comes first and the start last, with
// the options between them.
constexpr SetupRequest kSetupRequests[] = {
    {0, kAvcRequestReset},    {2, kAvcRequestOptionB5}, {1, kAvcRequestOptionB7}, {0x400010, kAvcRequestParseOptions},
    {0, kAvcRequestOptionB3}, {0, kAvcRequestStart},
};

struct Fraction {
  int numerator;
  int denominator;

  bool operator==(const Fraction&) const = default;
};

// In lowest terms, as caps hold it. None when a term is 0 or too large for them.
std::optional<Fraction> reduce(uint64_t numerator, uint64_t denominator) {
  if (numerator == 0 || denominator == 0) return std::nullopt;
  const uint64_t divisor = std::gcd(numerator, denominator);
  // The limit applies after the division, so large terms that share a divisor still pass:
  // 50000000/2000000 becomes 25/1.
  if (std::max(numerator, denominator) / divisor > G_MAXINT) return std::nullopt;
  return Fraction{static_cast<int>(numerator / divisor), static_cast<int>(denominator / divisor)};
}

// The first factor of each product is widened so that the multiplication is done in 64 bits. A
// 1920x1080 picture with aspect_a 16 and aspect_b 9 gives 17280/17280, which is 1/1. A zero term
// also ends as 1/1, square pixels.
Fraction pixel_aspect_of(const SEQ_ParamsEx& sequence) {
  return reduce(uint64_t{sequence.width} * sequence.aspect_b, uint64_t{sequence.height} * sequence.aspect_a)
      .value_or(Fraction{1, 1});
}

Fraction frame_rate_of(const SEQ_ParamsEx& sequence) {
  // 0/1 is how caps express a rate that is unknown or variable, and it is the lower end of the
  // source template's range.
  return reduce(sequence.frame_rate_numerator, sequence.frame_rate_denominator).value_or(Fraction{0, 1});
}

std::optional<GstVideoInfo> video_info_of(const CapsPtr& caps) {
  GstVideoInfo info;
  // GStreamer accepts only fixed caps for parsing, so ranges and absent caps are turned away
  // first. Callers read an empty result as "nothing known yet".
  if (!caps || !gst_caps_is_fixed(caps.get()) || !gst_video_info_from_caps(&info, caps.get())) return std::nullopt;
  return info;
}

// A demultiplexer's caps have no size or rate, which reads as 0. Those fields keep the ranges that they have.
void set_given_fields(GstCaps* caps, const GstVideoInfo& info) {
  // Taken before the fields are overwritten, since the ranges could not be recovered afterwards.
  // With input caps of 1920x1080 and no rate, width and height become fixed while framerate gets
  // its range back.
  const CapsPtr before{gst_caps_copy(caps)};
  const auto restore = [&](const char* field) {
    gst_caps_set_value(caps, field, gst_structure_get_value(gst_caps_get_structure(before.get(), 0), field));
  };
  set_video_fields(caps, info, InterlaceMode::kAlways);
  if (info.width == 0) restore("width");
  if (info.height == 0) restore("height");
  if (info.fps_n == 0) restore("framerate");
}

bool has_size(const CapsPtr& caps) {
  const auto info = video_info_of(caps);
  return info && info->width > 0 && info->height > 0;
}

void set_field_flags(GstBuffer* buffer, const PIC_ParamsEx& picture) {
  // Cleared first, so that flags already on the buffer cannot describe the new picture. Interlaced
  // without TFF means that the bottom field comes first.
  GST_BUFFER_FLAG_UNSET(buffer, GST_VIDEO_BUFFER_FLAG_INTERLACED | GST_VIDEO_BUFFER_FLAG_TFF);
  if (picture.progressive) return;
  GST_BUFFER_FLAG_SET(buffer, GST_VIDEO_BUFFER_FLAG_INTERLACED);
  if (picture.top_field_first) GST_BUFFER_FLAG_SET(buffer, GST_VIDEO_BUFFER_FLAG_TFF);
}

}  // namespace

const vn_mc_element_description vn_mc_avc_decoder::kDescription{
    "GstVnmcavcdecoder",
    "vnmcavcdecoder",
    "Varnolt AVC decoder",
    &gst_vnmcavcdecoder_src_template,
    &gst_vnmcavcdecoder_sink_template,
    &gst_vnmcavcdecoder_debug_category,
};

vn_mc_avc_decoder::vn_mc_avc_decoder(GstElement* owner)
    : vn_mc_decoder{owner, gst_vnmcavcdecoder_debug_category,
                    _GstVnmcavcdecoder::add_sink_pad(owner, &gst_vnmcavcdecoder_sink_template),
                    add_src_pad(owner, &gst_vnmcavcdecoder_src_template)} {}

GstStateChangeReturn vn_mc_avc_decoder::change_state(GstStateChange transition) {
  // The parent's change runs first, as an argument, so after_transition sees its result. On the
  // way down to READY the pads are already deactivated by then.
  return after_transition(transition, _GstVnmcavcdecoder::parent_change_state(element, transition));
}

bool vn_mc_avc_decoder::start_decoder() {
  bufstream* instance = createDecoderAVC(callbacks.callbacks(), 0, 0);
  if (!instance) return false;
  decoder.reset(instance);
  // Stamps of an earlier run must not serve as a base for the pictures of this one.
  forget_times();
  for (const SetupRequest& setup : kSetupRequests) request(setup.id, nullptr, 0, setup.flags);
  return true;
}

void vn_mc_avc_decoder::forget_times() {
  picture_times.forget();
  first_input_dts = GST_CLOCK_TIME_NONE;
}

void vn_mc_avc_decoder::offer_caps() {
  // Without a size from upstream, as behind a demultiplexer, only the first picture can tell what the caps are.
  if (!output_caps && has_size(sink_caps)) {
    // These caps are provisional. The next picture may fit them, but then not a pool for pictures of another size.
    const uint32_t pool_frame_size = layout.frame_size;
    // There are no decoded records yet, so the offer rests on the input caps and the template
    // alone.
    output_caps = negotiate_caps(nullptr, nullptr);
    // The size was saved above because set_output_caps replaces the layout. A pool that is dropped
    // here makes step negotiate caps and pool again, from the real headers, at the first picture.
    if (!set_output_caps(output_caps) || layout.frame_size != pool_frame_size) pool.reset();
  }
}

void vn_mc_avc_decoder::prepare_output(GstClockTime) { offer_caps(); }

GstFlowReturn vn_mc_avc_decoder::decode(Bytes data, GstClockTime pts, GstClockTime original_pts) {
  if (!decoder) return GST_FLOW_ERROR;
  // Only the first valid DTS is kept. An input without one leaves the field unset, so a later
  // input can still supply it for fill_frame.
  if (!GST_CLOCK_TIME_IS_VALID(first_input_dts)) first_input_dts = input_dts;
  // The stamp is handed over before the data that it belongs to. Unstamped input skips the
  // request, and fill_frame then has to find a time by itself.
  if (GST_CLOCK_TIME_IS_VALID(pts)) {
    timestamp_pair timestamps{pts, original_pts};
    request(kAvcRequestSetTimestamps, &timestamps, sizeof timestamps);
  }
  return feed(data);
}

vn_mc_decoder::Step vn_mc_avc_decoder::step(Bytes data) {
  const uint32_t taken = copybytes(data);
  // The picture bit must be set and the unusable bit clear. With both set, the masked value
  // differs from kAvcStatusPicture, and only the count of bytes taken is returned.
  if ((request(kAvcRequestStatus) & (kAvcStatusPicture | kAvcStatusUnusable)) != kAvcStatusPicture) return {taken};

  const auto* sequence = request_record<SEQ_ParamsEx>(kAvcRequestSequenceRecord);
  const auto* picture = request_record<PIC_ParamsEx>(kAvcRequestPictureRecord);
  if (!pool || !output_caps || !check_decoded_header(sequence, picture)) {
    // The caps come first because negotiate_memory reads them, and the old pool is let go before a
    // new one is asked for. Caps that are not fixed yield no pool, so the next picture tries the
    // negotiation again.
    output_caps = negotiate_caps(sequence, picture);
    set_output_caps(output_caps);
    pool.reset();
    pool = negotiate_memory();
  }
  if (!is_fixed(output_caps)) {
    GST_CAT_WARNING_OBJECT(category, element, "downstream takes no caps for this picture");
    return {taken, true, GST_FLOW_NOT_NEGOTIATED};
  }
  const GstFlowReturn flow = fill_frame(sequence, picture);
  // Flushing is normal during a seek and is not reported as a failure of the stream.
  return {taken, true, flow == GST_FLOW_FLUSHING ? GST_FLOW_OK : flow};
}

CapsPtr vn_mc_avc_decoder::negotiate_caps(const SEQ_ParamsEx* sequence, const PIC_ParamsEx* picture) const {
  const CapsPtr offer = writable_template_caps();
  // The input caps narrow the template first. The decoded records, when given, are applied after
  // them and so win where the two disagree.
  if (const auto info = video_info_of(sink_caps)) set_given_fields(offer.get(), *info);
  if (sequence && picture) {
    const Fraction rate = frame_rate_of(*sequence);
    const Fraction aspect = pixel_aspect_of(*sequence);
    gst_caps_set_simple(offer.get(),                                                                    //
                        "width", G_TYPE_INT, sequence->width, "height", G_TYPE_INT, sequence->height,   //
                        "framerate", GST_TYPE_FRACTION, rate.numerator, rate.denominator,               //
                        "pixel-aspect-ratio", GST_TYPE_FRACTION, aspect.numerator, aspect.denominator,  //
                        "interlace-mode", G_TYPE_STRING, picture->progressive ? "progressive" : "interleaved", nullptr);
  }

  const CapsPtr wanted{gst_pad_peer_query_caps(src_pad.get(), offer.get())};
  // The peer's answer is the first operand, so its order of preference decides what fixate finds
  // first.
  CapsPtr caps{gst_caps_intersect_full(wanted.get(), offer.get(), GST_CAPS_INTERSECT_FIRST)};
  fixate(caps);
  return caps;
}

bool vn_mc_avc_decoder::set_output_caps(const CapsPtr& caps) {
  GST_CAT_DEBUG_OBJECT(category, element, "%p", caps.get());
  // After a failed send, the layout and duration of the earlier caps stay in place.
  if (!send_caps(caps)) return false;
  const auto info = video_info_of(caps);
  layout = info ? compute_frame_layout(gst_video_format_to_fourcc(info->finfo->format), info->width, info->height)
                : frame_layout{};
  // At 25/1 this is 40 ms.
  picture_duration = info ? frames_duration(1, *info) : 0;
  return true;
}

bool vn_mc_avc_decoder::check_decoded_header(const SEQ_ParamsEx* sequence, const PIC_ParamsEx* picture) const {
  // Without both records there is nothing to compare, so the present caps are kept.
  if (!sequence || !picture) return true;
  std::optional<GstVideoInfo> info = video_info_of(output_caps);
  if (!info) info = video_info_of(sink_caps);
  // Rate and aspect go through the same helpers as in negotiate_caps, fallbacks included. A header
  // rate of 50/2 is thus compared as 25/1, the form that caps hold, and does not cause a new
  // negotiation at each picture.
  return info && std::cmp_equal(sequence->width, info->width) && std::cmp_equal(sequence->height, info->height) &&
         pixel_aspect_of(*sequence) == Fraction{info->par_n, info->par_d} &&
         frame_rate_of(*sequence) == Fraction{info->fps_n, info->fps_d} &&
         info->interlace_mode ==
             (picture->progressive ? GST_VIDEO_INTERLACE_MODE_PROGRESSIVE : GST_VIDEO_INTERLACE_MODE_INTERLEAVED);
}

PoolPtr vn_mc_avc_decoder::negotiate_memory() const {
  const auto info = video_info_of(output_caps);
  if (!info) return nullptr;
  // The size is GStreamer's own for these caps. fill_frame still compares each buffer with the
  // layout's size, as the pool may hand out smaller ones.
  return negotiate_pool(src_pad.get(), output_caps.get(), {.size = static_cast<guint>(info->size)});
}

// Timing, events and the output count are handled before the clipping test, so a picture that is
// not shown still advances the clock and releases the events due before it.
GstFlowReturn vn_mc_avc_decoder::fill_frame(const SEQ_ParamsEx*, const PIC_ParamsEx* picture) {
  // The library has times only for the pictures of stamped input. The first unit is a key picture, shown first, so
  // its DTS can stand for its PTS.
  timestamp_pair* library_timestamps = nullptr;
  timestamp_pair timestamps{GST_CLOCK_TIME_NONE, GST_CLOCK_TIME_NONE};
  if (request(kAvcRequestGetTimestamps, &library_timestamps) == 0 && library_timestamps) {
    timestamps = *library_timestamps;
  }
  const GstClockTime stand_in = GST_CLOCK_TIME_IS_VALID(first_input_dts) ? first_input_dts : segment_start();
  timestamps.pts = picture_times.next(timestamps.pts, stand_in, picture_duration);
  push_events_due_at(timestamps.pts);
  count_output(picture_duration);
  // A picture before an accurate seek's start is still a reference for those after it.
  if (is_clipped(timestamps.pts, picture_duration)) return GST_FLOW_OK;

  BufferPtr buffer = get_free_buffer(pool);
  // A peer's pool refuses a new size while it has buffers out.
  if (buffer && gst_buffer_get_size(buffer.get()) < layout.frame_size) {
    buffer.reset(gst_buffer_new_allocate(nullptr, layout.frame_size, nullptr));
  }
  if (!buffer || !copy_picture(buffer.get())) return GST_FLOW_ERROR;
  GST_BUFFER_PTS(buffer.get()) = timestamps.pts;
  GST_BUFFER_DTS(buffer.get()) = timestamps.original_pts;
  if (picture) set_field_flags(buffer.get(), *picture);

  GST_CAT_DEBUG_OBJECT(category, element, "pushing %p", buffer.get());
  // The push takes ownership of the buffer whatever it returns, hence the release.
  const GstFlowReturn flow = gst_pad_push(src_pad.get(), buffer.release());
  if (flow != GST_FLOW_OK && flow != GST_FLOW_FLUSHING) {
    GST_CAT_ERROR_OBJECT(category, element, "Cannot push output: %d", flow);
  }
  return flow;
}

bool vn_mc_avc_decoder::copy_picture(GstBuffer* buffer) const {
  const MappedBuffer pixels{buffer, GST_MAP_WRITE};
  if (!pixels) return false;

  // Zeroed, so that plane entries beyond those of the layout stay null.
  frame_desc area{};
  area.width = layout.width;
  area.height = layout.height;
  area.fourcc = layout.fourcc;
  for (uint32_t plane = 0; plane < layout.planes; ++plane) {
    // Offsets and strides come from the layout computed for the caps, not from any video meta on
    // the buffer. The buffer must therefore hold at least layout.frame_size bytes, which
    // fill_frame sees to.
    area.plane[plane] = pixels.data() + layout.plane_offset[plane];
    area.stride[plane] = layout.stride[plane];
  }
  return request(kAvcRequestCopyPicture, &area, sizeof area) == 0;
}

void vn_mc_avc_decoder::push_events_due_at(GstClockTime pts) {
  push_events_before(pts);
  // Nothing may flow before a segment, and a stream's first picture can be earlier than its first buffer.
  while (event_order.holds_input() && !EventPtr{gst_pad_get_sticky_event(src_pad.get(), GST_EVENT_SEGMENT, 0)}) {
    // Oldest first keeps the events in their order. The segment becomes sticky on the source pad
    // once it is pushed, which ends the loop; so does running out of held input.
    events.push(event_order.release_oldest());
  }
}
