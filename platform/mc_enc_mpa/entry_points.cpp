// The MPEG audio encoder library's calls, and the instance that gathers samples into frames.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "mc/mpa_encoder.h"
#include "mc_enc_mpa/frame_coder.h"

using mc_enc_mpa::FrameFormat;

namespace {
constexpr int32_t kFailure = 1;
}

// Input bytes collect in samples until a frame is full; put_frame then codes it and hands it to
// the stream. The stream belongs to the caller and must be set before the first frame.
struct mpeg_a_encoder {
  explicit mpeg_a_encoder(const FrameFormat& frame_format)
      : format(frame_format),
        coder(format.settings.layer == 1 ? create_layer1_coder(format) : create_layer2_coder(format)),
        samples(format.samples_per_frame() * format.channels()) {}

  bool put_frame() {
    std::array<uint8_t, mc_enc_mpa::kMaxFrameBytes> frame;
    const size_t size = coder->encode(samples.data(), frame);
    // Calculated afresh from the frame count, so rounding errors do not add up. With 1152 samples
    // at 48 kHz, frame 3 starts at 0.072 s. The count rises even when delivery fails, which keeps
    // later frames on time.
    const double start_seconds = static_cast<double>(frames++) * format.samples_per_frame() / format.sample_rate;
    audio_au_info info{{}, static_cast<uint64_t>(std::llround(start_seconds * kCodecTicksPerSecond))};
    uint8_t* destination = size != 0 ? stream->request(stream, size) : nullptr;
    if (!destination) return false;
    std::memcpy(destination, frame.data(), size);
    stream->confirm(stream, size);
    // The time stamp follows the confirmed bytes of the frame it describes.
    stream->auxinfo(stream, 0, AUDIO_AU_CODE, &info, sizeof info);
    return true;
  }

  // Must stay ahead of coder and samples: members are initialised in order of declaration, and
  // both are built from it.
  FrameFormat format;
  std::unique_ptr<mc_enc_mpa::FrameCoder> coder;
  bufstream* stream = nullptr;
  std::vector<int16_t> samples;  // Of one frame.
  // Stays below the size of a frame between calls.
  size_t bytes_gathered = 0;
  uint64_t frames = 0;
};

int32_t mpegOutAudioDefaults(mpeg_a_settings* settings, int32_t) {
  *settings = {};
  settings->audio_mode = kMpegAudioStereo;
  settings->layer = 2;
  settings->psych_model = 2;
  settings->bitrate_index = 8;
  return 0;
}

int32_t mpegOutAudioChkSettings(const codec_callbacks* callbacks, mpeg_a_settings* settings, int32_t,
                                int32_t sample_rate, uint32_t flags, int32_t) {
  // A copy, so the caller's settings change only once an allowed rate has been found.
  FrameFormat format{*settings, sample_rate};
  if (!format.is_valid()) {
    callbacks->error(callbacks->context, "the audio settings or the rate of %d Hz are out of range", sample_rate);
    return kFailure;
  }
  if (format.is_bitrate_allowed()) return 0;
  // Without leave to correct, a rate that is not allowed is refused without a message.
  if (!(flags & kMpegAudioCheckCorrects)) return kFailure;

  // One channel can have too high a rate, and two too low a one.
  const int asked = format.kilobits_per_second();
  while (!format.is_bitrate_allowed()) format.settings.bitrate_index += format.channels() == 1 ? -1 : 1;
  callbacks->warning(callbacks->context, "Layer %d has no %d kbit/s in this mode, using %d", settings->layer, asked,
                     format.kilobits_per_second());
  *settings = format.settings;
  return 0;
}

mpeg_a_encoder* mpegOutAudioNew(const codec_callbacks*, const mpeg_a_settings* settings, int32_t, int32_t,
                                int32_t sample_rate) try {
  const FrameFormat format{*settings, sample_rate};
  // Nothing is corrected here, so the settings should have been through mpegOutAudioChkSettings.
  if (!format.is_valid() || !format.is_bitrate_allowed()) return nullptr;
  auto encoder = std::make_unique<mpeg_a_encoder>(format);
  // If no coder could be made, the unique_ptr frees the instance.
  return encoder->coder ? encoder.release() : nullptr;
} catch (const std::bad_alloc&) {
  return nullptr;
}

int32_t mpegOutAudioInit(mpeg_a_encoder* encoder, bufstream* stream) {
  encoder->stream = stream;
  return stream ? 0 : kFailure;
}

int32_t mpegOutAudioPutBytes(mpeg_a_encoder* encoder, const uint8_t* bytes, uint32_t count) {
  if (!encoder->stream) return kFailure;
  // Viewed as bytes, so a call may end in the middle of a sample and the next one carry on there.
  const std::span<std::byte> frame = std::as_writable_bytes(std::span{encoder->samples});
  int32_t result = 0;
  while (count > 0) {
    // With frames of 4608 bytes, a call with 5000 codes one frame and leaves 392 for the next.
    const size_t taken = std::min<size_t>(count, frame.size() - encoder->bytes_gathered);
    std::memcpy(&frame[encoder->bytes_gathered], bytes, taken);
    bytes += taken;
    count -= taken;
    // The remainder is 0 exactly when the frame has been filled, which is the signal to code it.
    encoder->bytes_gathered = (encoder->bytes_gathered + taken) % frame.size();
    // A failed frame does not stop the loop. The rest of the input is still taken, and the failure
    // is returned at the end.
    if (encoder->bytes_gathered == 0 && !encoder->put_frame()) result = kFailure;
  }
  return result;
}

// An incomplete last frame is dropped, and the stream is left to the caller.
void mpegOutAudioFree(mpeg_a_encoder* encoder) { delete encoder; }
