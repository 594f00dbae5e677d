// The MPEG audio decoder library, libmc_dec_mpa.so.13.
//
// A decoder is a bufstream. Each `copybytes` call takes as much of the stream as the next frame needs (which may be
// nothing) and decodes at most one frame, to interleaved 16-bit samples. A call of length 0 says that the input has
// ended; it is repeated until no frame is decoded.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mc/bufstream.h"
#include "mc/codec_callbacks.h"

// The ids for `auxinfo`. The result is 0 for success unless said otherwise.
enum mpa_decoder_request : uint32_t {
  kMpaRequestConfigure = 0x10000,    // Takes an mpa_decoder_config.
  kMpaRequestSetOutput = 0x10001,    // Takes an audio_out_desc and keeps its address.
  kMpaRequestStatus = 0x10003,       // The result is the status word.
  kMpaRequestFrameHeader = 0x10006,  // Stores an aud_frame_hdr*, which holds until the next `copybytes` call.
  kMpaRequestStart = 0x10202,
};

inline constexpr uint32_t kMpaStatusFrame = 1;

// As ISO/IEC 11172-3 and 13818-3 code them in the header. Code 0 stands for a quarter of the MPEG-1 rates, which
// encoders write though neither standard has it.
enum mpa_version_code : uint32_t {
  kMpaVersionCodeMpeg25 = 0,
  kMpaVersionCodeReserved = 1,
  kMpaVersionCodeMpeg2 = 2,
  kMpaVersionCodeMpeg1 = 3
};
enum mpa_layer_code : uint32_t { kMpaLayerCode3 = 1, kMpaLayerCode2 = 2, kMpaLayerCode1 = 3 };
constexpr uint32_t mpa_version_code_of(uint32_t header_word) { return header_word >> 19 & 3; }
constexpr uint32_t mpa_layer_code_of(uint32_t header_word) { return header_word >> 17 & 3; }

// In kbit/s (ISO/IEC 11172-3 and 13818-3, 2.4.2.3); 0 for the free format and for a header without a layer.
constexpr uint32_t mpa_bit_rate_of(uint32_t header_word) {
  // By MPEG-1 or a reduced rate, layer and bit rate index.
  constexpr uint16_t kBitRates[2][3][16] = {
      {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
       {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
       {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
      {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
       {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
       {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}},
  };
  const uint32_t layer_code = mpa_layer_code_of(header_word);
  if (layer_code < kMpaLayerCode3) return 0;
  const bool reduced = mpa_version_code_of(header_word) != kMpaVersionCodeMpeg1;
  return kBitRates[reduced][kMpaLayerCode1 - layer_code][header_word >> 12 & 15];
}

extern "C" {

// All zero asks for the defaults.
struct mpa_decoder_config {
  uint8_t reserved[72];
};

struct audio_out_desc {
  uint8_t* data;
  uint64_t size;  // The bytes available; after a frame, the bytes that it fills.
};

struct aud_frame_hdr {
  uint32_t header_word;  // With the frame's first byte in the top bits.
  uint32_t version_code;
  uint32_t layer_code;
  uint32_t reserved_12[10];
  uint32_t sampling_rate;
  uint32_t reserved_56[4];
  uint32_t channels;
  int32_t samples_per_channel;
  uint32_t reserved_80;
};

// Null when no decoder can be made. The caller ends one with `done` and `free`.
bufstream* createDecoderMpegAudio(codec_callbacks* callbacks, int64_t reserved_1, int64_t reserved_2);

}  // extern "C"

static_assert(sizeof(mpa_decoder_config) == 72 && sizeof(audio_out_desc) == 16);
static_assert(sizeof(aud_frame_hdr) == 84 && offsetof(aud_frame_hdr, sampling_rate) == 52);
static_assert(offsetof(aud_frame_hdr, channels) == 72 && offsetof(aud_frame_hdr, samples_per_channel) == 76);
