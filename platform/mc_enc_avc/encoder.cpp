/*
 * Encodes packed 4:2:2 pictures with libx264 and writes the access units to a bufstream.
 * put_frame() files each picture's time and user data under a running number, which passes through
 * the encoder as the PTS. Coded pictures come out later and in another order, so encode() uses
 * that number to find the record again before deliver() stamps and sends the unit. open() must
 * come first and works once per object; drain() ends the stream, and later frames are refused.
 */
#include "mc_enc_avc/encoder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "mc_enc_avc/settings.h"

namespace {

constexpr int kSeiRegisteredUserData = 4;
constexpr int kProfileIdcOffset = 5;  // In a sequence parameter set, behind the start code and the NAL header.
constexpr int64_t kTransportStreamTick = kCodecTicksPerSecond / 90'000;

void forward_log(void* data, int level, const char* format, va_list arguments) {
  const auto& callbacks = *static_cast<const codec_callbacks*>(data);
  char text[256];
  std::vsnprintf(text, sizeof text, format, arguments);
  text[std::strcspn(text, "\n")] = '\0';
  (level == X264_LOG_ERROR ? callbacks.error : callbacks.warning)(callbacks.context, "%s", text);
}

}  // namespace

h264_v_encoder::h264_v_encoder(const codec_callbacks& callbacks, const h264_v_settings& settings)
    : callbacks_(callbacks),
      settings_(mc_enc_avc::to_x264(settings)),
      profile_idc_(mc_enc_avc::profile_idc_of(settings)),
      frame_rate_(settings.frame_rate),
      input_(settings_) {
  settings_.pf_log = forward_log;
  // libx264 logs through this address, so the object must stay in place while the encoder is open.
  settings_.p_log_private = &callbacks_;
  settings_.i_log_level = X264_LOG_WARNING;
}

bool h264_v_encoder::open(bufstream* stream) {
  if (!stream || stream_) return false;
  stream_ = stream;
  x264_.reset(x264_encoder_open(&settings_));
  // Reads back the settings as libx264 adjusted them; put_frame() derives the reordering depth
  // from the B-frame values in effect.
  if (x264_) x264_encoder_parameters(x264_.get(), &settings_);
  return x264_ != nullptr;
}

bool h264_v_encoder::put_frame(const uint8_t* pixels, int pitch, int width, int height, uint32_t fourcc,
                               const h264_option* options) {
  if (!x264_) return false;
  if (!pixels || width != settings_.i_width || height != settings_.i_height || pitch < 2 * width ||
      (fourcc != kH264FourccUyvy && fourcc != kH264FourccYuy2)) {
    callbacks_.error(callbacks_.context, "the frame does not match the settings");
    return false;
  }

  Frame frame{next_pts_, nullptr};
  std::vector<x264_support::SeiMessage> messages;
  for (; options && options->id != kH264OptionEnd; ++options) {
    // A stated time also moves next_pts_, so later frames without one count on from here.
    if (options->id == kH264OptionFrameTime) frame.pts = static_cast<const h264_frame_time*>(options->value)->start;
    if (options->id != kH264OptionUserData) continue;
    auto* user_data = static_cast<enc_user_data*>(options->value);
    if (user_data->type == kUserDataHandedBack) frame.handed_back = user_data;
    if (user_data->type == kUserDataRegistered) {
      messages.push_back({kSeiRegisteredUserData, {static_cast<const uint8_t*>(user_data->data), user_data->size}});
    }
  }

  const int64_t frame_ticks = std::llround(kCodecTicksPerSecond / frame_rate_);
  if (frames_in_ == 0) {
    first_frame_time_ = std::chrono::steady_clock::now();
    // Decoding times are the input times, delayed by the reordering depth. With a pyramid and
    // frame length T, the queue starts -2T, -T, 0, T, 2T; pictures coded in the order 0, 4T, 2T,
    // T, 3T then each have a decoding time no later than their own.
    const int reordered = settings_.i_bframe == 0 ? 0 : settings_.i_bframe_pyramid ? 2 : 1;
    for (int i = reordered; i > 0; --i) decoding_times_.push_back(frame.pts - i * frame_ticks);
  }
  decoding_times_.push_back(frame.pts);
  next_pts_ = frame.pts + frame_ticks;
  frames_inside_.emplace(frames_in_, frame);
  // Set before encoding, since a picture that comes out within the same call has it cleared in
  // encode().
  if (frame.handed_back) frame.handed_back->busy = 1;

  x264_picture_t picture;
  x264_picture_init(&picture);
  picture.img = input_.unpack(pixels, pitch, fourcc == kH264FourccYuy2);
  picture.i_pts = frames_in_++;
  x264_support::attach_sei(picture, messages);
  return encode(&picture);
}

bool h264_v_encoder::drain() {
  // Null pictures push out what the encoder still holds; the first failure stops the loop.
  bool sound = x264_ != nullptr;
  while (sound && x264_encoder_delayed_frames(x264_.get()) > 0) sound = encode(nullptr);
  x264_.reset();
  // Pictures left after a failure will not come out, yet the caller must get its user data back.
  for (const auto& [number, lost] : frames_inside_) {
    if (lost.handed_back) lost.handed_back->busy = 0;
  }
  frames_inside_.clear();
  return sound;
}

bool h264_v_encoder::encode(x264_picture_t* picture) {
  x264_nal_t* units = nullptr;
  int unit_count = 0;
  x264_picture_t coded;
  const int size = x264_encoder_encode(x264_.get(), &units, &unit_count, picture, &coded);
  if (size > 0) {
    ++frames_out_;
    bytes_out_ += size;
  }
  report_statistics();
  if (size > 0) {
    const Frame frame = frames_inside_.extract(coded.i_pts).mapped();
    deliver({units, units + unit_count}, size, frame);
    if (frame.handed_back) frame.handed_back->busy = 0;
  }
  // A size of 0 means that the encoder is holding pictures back, which is no failure.
  return size >= 0;
}

void h264_v_encoder::deliver(std::span<const x264_nal_t> units, uint32_t size, const Frame& frame) {
  // Takes the decoding time even if the stream then has no memory, so that the queue loses one
  // entry for each coded picture.
  video_au_info info{{}, static_cast<uint64_t>(next_dts(frame.pts)), static_cast<uint64_t>(frame.pts)};
  uint8_t* out = stream_->request(stream_, size);
  if (!out) {
    callbacks_.error(callbacks_.context, "the stream has no memory for an access unit of %u bytes", size);
    return;
  }
  for (const x264_nal_t& unit : units) {
    std::memcpy(out, unit.p_payload, unit.i_payload);
    // libx264 names the lowest profile that has the tools in use. The one asked for includes it.
    if (unit.i_type == NAL_SPS) out[kProfileIdcOffset] = profile_idc_;
    out += unit.i_payload;
  }
  stream_->confirm(stream_, size);
  stream_->auxinfo(stream_, 0, VIDEO_AU_CODE, &info, sizeof info);
  if (frame.handed_back) stream_->auxinfo(stream_, 0, AUXINFO_USER_DATA, frame.handed_back, sizeof(enc_user_data));
}

// Ticks have no sign, so the first pictures of a stream that starts at 0 are decoded in quick succession from 0 on.
int64_t h264_v_encoder::next_dts(int64_t pts) {
  const int64_t earliest = last_dts_ ? *last_dts_ + kTransportStreamTick : 0;
  // The limit by pts is applied last and wins over the spacing. For the queue -2T, -T, 0, T from
  // time 0, the results are 0, one tick, two ticks, then T, if T is at least three ticks.
  last_dts_ = std::min(std::max(decoding_times_.front(), earliest), pts);
  decoding_times_.pop_front();
  return *last_dts_;
}

void h264_v_encoder::report_statistics() {
  encode_stat_struct statistics{};
  statistics.frames_incoming = frames_in_;
  statistics.frames_encoded = frames_out_;
  if (frames_out_ > 0) {
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - first_frame_time_;
    // Bits per coded frame times the frame rate: 50 frames in 500,000 bytes at 25 per second make
    // 2,000,000 bits per second.
    statistics.average_bitrate = 8.0 * bytes_out_ * frame_rate_ / frames_out_;
    statistics.average_speed = frames_out_ / elapsed.count();
  }
  stream_->auxinfo(stream_, 0, STATISTIC_INFO, &statistics, sizeof statistics);
}
