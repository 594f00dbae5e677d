// The MPEG audio encoder library, libmc_enc_mpa.so.13. Arguments without a name are passed as 0.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mc/bufstream.h"
#include "mc/codec_callbacks.h"
#include "mc/encoder_reports.h"

// As in the frame header. The input has one channel for kMpegAudioMono and two for the others.
enum mpeg_audio_mode : int32_t {
  kMpegAudioStereo = 0,
  kMpegAudioJointStereo = 1,
  kMpegAudioDualChannel = 2,
  kMpegAudioMono = 3
};

struct mpeg_a_settings {
  int32_t audio_mode;     // mpeg_audio_mode
  int32_t layer;          // 1 or 2
  int32_t psych_model;    // 1 or 2
  int32_t bitrate_index;  // As in the frame header, 1 to 14.
  int32_t emphasis;       // As in the frame header: 0, 1 or 3.
  int32_t reserved_20;
  int32_t error_protection;
  int32_t copyright;
  int32_t original;
  uint8_t reserved_36[4060];
};
static_assert(sizeof(mpeg_a_settings) == 4096);
static_assert(offsetof(mpeg_a_settings, emphasis) == 16 && offsetof(mpeg_a_settings, error_protection) == 24);

// The flag of mpegOutAudioChkSettings.
inline constexpr uint32_t kMpegAudioCheckCorrects = 1;

struct mpeg_a_encoder;

// Calls that return a number return 0 for success.
extern "C" {

int32_t mpegOutAudioDefaults(mpeg_a_settings* settings, int32_t);
int32_t mpegOutAudioChkSettings(const codec_callbacks* callbacks, mpeg_a_settings* settings, int32_t,
                                int32_t sample_rate, uint32_t flags, int32_t);

// The instance copies the settings and borrows the callbacks and the stream.
mpeg_a_encoder* mpegOutAudioNew(const codec_callbacks* callbacks, const mpeg_a_settings* settings, int32_t, int32_t,
                                int32_t sample_rate);
int32_t mpegOutAudioInit(mpeg_a_encoder* encoder, bufstream* stream);
// Takes interleaved signed 16-bit samples. The frames that they complete are put out during the call.
int32_t mpegOutAudioPutBytes(mpeg_a_encoder* encoder, const uint8_t* bytes, uint32_t count);
void mpegOutAudioFree(mpeg_a_encoder* encoder);

}  // extern "C"
