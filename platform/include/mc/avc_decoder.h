// The AVC decoder library, libmc_dec_avc.so.13.
//
// A decoder is a bufstream. Each `copybytes` call gives up the picture that was ready, takes as much of an H.264 byte
// stream as the next picture needs (which may be nothing), and leaves at most one picture ready. A call of length 0
// says that the input has ended; it is repeated until no picture is ready.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mc/bufstream.h"
#include "mc/codec_callbacks.h"

// The ids for `auxinfo`. The result is 0 for success unless said otherwise.
enum avc_decoder_request : uint32_t {
  kAvcRequestReset = 0x10000,
  kAvcRequestStart = 0x10001,
  kAvcRequestParseOptions = 0x10002,
  kAvcRequestCopyPicture = 0x10007,     // Takes a frame_desc.
  kAvcRequestPictureRecord = 0x1000F,   // Stores a PIC_ParamsEx*.
  kAvcRequestStatus = 0x10010,          // The result is the status word.
  kAvcRequestSequenceRecord = 0x10014,  // Stores a SEQ_ParamsEx*.
  kAvcRequestGetTimestamps = 0x10021,   // Stores a timestamp_pair*.
  kAvcRequestSetTimestamps = 0x10025,   // Takes the timestamp_pair of the pictures that begin in the next input.
  kAvcRequestOptionB3 = 0x101B3,
  kAvcRequestOptionB5 = 0x101B5,
  kAvcRequestOptionB7 = 0x101B7,
};

inline constexpr uint32_t kAvcStatusPicture = 0x400000;
inline constexpr uint32_t kAvcStatusUnusable = 0x23000002;

extern "C" {

// In nanoseconds.
struct timestamp_pair {
  uint64_t pts;
  uint64_t original_pts;  // All bits set for none.
};

// The records that a request points at belong to the library and hold until the next `copybytes` call.
struct SEQ_ParamsEx {
  uint32_t width;
  uint32_t height;
  uint32_t reserved_8[5];
  // The pixel aspect is width * aspect_b : height * aspect_a. Both are 0 when the stream does not say.
  uint32_t aspect_a;
  uint32_t aspect_b;
  uint32_t frame_rate_numerator;  // 0 when the stream does not say.
  uint32_t frame_rate_denominator;
  uint32_t reserved_44;
};

struct PIC_ParamsEx {
  uint32_t reserved_0[14];
  uint32_t top_field_first;
  uint32_t reserved_60[7];
  uint32_t progressive;
  uint32_t reserved_92[17];
};

// Where a picture is to be written.
struct frame_desc {
  uint32_t width;
  uint32_t height;
  uint32_t fourcc;
  uint32_t reserved_12;
  uint8_t* plane[4];
  int32_t stride[4];
  uint8_t reserved_64[24];
};

// Null when no decoder can be made. The caller ends one with `done` and `free`.
bufstream* createDecoderAVC(codec_callbacks* callbacks, int64_t reserved_1, int64_t reserved_2);

}  // extern "C"

static_assert(sizeof(timestamp_pair) == 16);
static_assert(sizeof(SEQ_ParamsEx) == 48 && offsetof(SEQ_ParamsEx, aspect_a) == 28);
static_assert(offsetof(SEQ_ParamsEx, frame_rate_denominator) == 40);
static_assert(sizeof(PIC_ParamsEx) == 160 && offsetof(PIC_ParamsEx, top_field_first) == 56);
static_assert(offsetof(PIC_ParamsEx, progressive) == 88);
static_assert(sizeof(frame_desc) == 88 && offsetof(frame_desc, plane) == 16 && offsetof(frame_desc, stride) == 48);
