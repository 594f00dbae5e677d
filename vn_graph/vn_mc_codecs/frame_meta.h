// What travels with a frame through the encoder library's reordering, as user data that the library hands back.
#pragma once

#include <gst/gst.h>

#include <array>
#include <cstdint>
#include "mc/encoder_reports.h"

struct frame_meta {
  GstClockTime pts = 0;
  GstClockTime dts = 0;
  GstClockTime duration = 0;
  enc_user_data user_data{};  // Points back at this record, which is free for reuse while `busy` is 0.
  uint64_t input = 0;         // Counts the inputs: the events that came before this one wait for it.
  std::array<uint64_t, 2> unused{};
  uint64_t reserved = 0;
  uint32_t interlaced = 0;
  uint32_t pending_fields = 0;  // The library may put out an interlaced frame as two access units.
};
static_assert(sizeof(frame_meta) == 152);

inline uint64_t to_codec_ticks(GstClockTime time) {
  return gst_util_uint64_scale(time, kCodecTicksPerSecond, GST_SECOND);
}
inline GstClockTime from_codec_ticks(uint64_t ticks) {
  return gst_util_uint64_scale(ticks, GST_SECOND, kCodecTicksPerSecond);
}
