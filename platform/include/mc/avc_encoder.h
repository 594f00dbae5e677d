// The AVC encoder library, libmc_enc_avc.so.13. Arguments without a name are passed as 0.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mc/bufstream.h"
#include "mc/codec_callbacks.h"
#include "mc/encoder_reports.h"
#include "mc/h264_v_settings.h"

inline constexpr int32_t kH264PresetDvbSd = 27;
inline constexpr int32_t kH264Pal = 1;

// The flags of h264OutVideoChkSettings, and the one result that forbids encoding.
inline constexpr uint32_t kH264CheckReports = 1;
inline constexpr uint32_t kH264CheckCorrects = 2;
inline constexpr int32_t kH264SettingsUnusable = 1;

inline constexpr uint32_t kH264FourccUyvy = 0x59565955;
inline constexpr uint32_t kH264FourccYuy2 = 0x32595559;

enum h264_option_id : uint32_t {
  kH264OptionEnd = 0,
  kH264OptionChapters = 2,     // h264_chapter_list
  kH264OptionUserData = 6,     // enc_user_data
  kH264OptionFrameTime = 0x12  // h264_frame_time
};

// An entry of a list that ends with kH264OptionEnd.
struct h264_option {
  uint32_t id;
  void* value;
};
static_assert(sizeof(h264_option) == 16 && offsetof(h264_option, value) == 8);

inline constexpr uint64_t kH264NoChapter = 0xFFFFFFFF;
struct h264_chapter_list {
  uint64_t words[2];
};

// In 27 MHz ticks.
struct h264_frame_time {
  uint64_t start;
  uint64_t stop;
  uint32_t reserved_16;
  uint32_t valid;
};
static_assert(sizeof(h264_frame_time) == 24 && offsetof(h264_frame_time, valid) == 20);

struct h264_v_encoder;

// Calls that return a number return 0 for success.
extern "C" {

int32_t h264OutVideoDefaultSettings(int32_t preset, int32_t width, int32_t height, int32_t video_standard,
                                    const codec_callbacks* callbacks, h264_v_settings* settings, double frame_rate,
                                    const char** preset_name);
int32_t h264OutVideoPerformance(h264_v_settings* settings, int32_t, int32_t level, int32_t,
                                const codec_callbacks* callbacks);
int32_t h264OutVideoChkSettings(const codec_callbacks* callbacks, h264_v_settings* settings, uint32_t flags, int32_t);

// The instance copies the settings and borrows the callbacks and the stream.
h264_v_encoder* h264OutVideoNew(const codec_callbacks* callbacks, const h264_v_settings* settings, int32_t, int32_t,
                                int32_t, int32_t);
int32_t h264OutVideoInit(h264_v_encoder* encoder, bufstream* stream, const h264_option* options);
// The pixels are read during the call only.
int32_t h264OutVideoPutFrame(h264_v_encoder* encoder, const uint8_t* pixels, int32_t pitch, int32_t width,
                             int32_t height, uint32_t fourcc, const h264_option* options);
// Puts out the frames that are still inside. The instance takes no more after it.
int32_t h264OutVideoDone(h264_v_encoder* encoder, int32_t);
void h264OutVideoFree(h264_v_encoder* encoder);

}  // extern "C"
