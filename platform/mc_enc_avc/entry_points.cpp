// The AVC encoder library's calls.
#include <new>

#include "mc/avc_encoder.h"
#include "mc_enc_avc/encoder.h"
#include "mc_enc_avc/settings.h"

namespace {

constexpr int32_t kFailure = 1;

// No exception may leave a C function.
template <class Call>
int32_t result_of(Call&& call) noexcept try {
  // A false result and a failed allocation both become kFailure. Another kind of exception would
  // meet noexcept and end the program.
  return call() ? 0 : kFailure;
} catch (const std::bad_alloc&) {
  return kFailure;
}

}  // namespace

// Every preset has the defaults of DVB standard definition.
int32_t h264OutVideoDefaultSettings(int32_t preset, int32_t width, int32_t height, int32_t, const codec_callbacks*,
                                    h264_v_settings* settings, double frame_rate, const char** preset_name) {
  *settings = mc_enc_avc::default_settings(preset, width, height, frame_rate);
  if (preset_name) *preset_name = "DVB SD";
  return 0;
}

int32_t h264OutVideoPerformance(h264_v_settings* settings, int32_t, int32_t level, int32_t, const codec_callbacks*) {
  // The level later indexes the table of libx264 presets unchecked, so a value outside 0 to 15
  // must not be stored.
  if (level < 0 || level > mc_enc_avc::kHighestPerformanceLevel) return kFailure;
  settings->perf_level = level;
  return 0;
}

int32_t h264OutVideoChkSettings(const codec_callbacks* callbacks, h264_v_settings* settings, uint32_t flags, int32_t) {
  // Without the report flag the callbacks are not touched here, and both errors and corrections
  // stay silent.
  const codec_callbacks* report = flags & kH264CheckReports ? callbacks : nullptr;
  if (const char* fault = mc_enc_avc::find_fault(*settings)) {
    if (report) report->error(report->context, "%s", fault);
    return kH264SettingsUnusable;
  }
  // Correcting converts the settings for libx264, which looks up profile and preset unchecked, so
  // it may only follow a passed find_fault.
  if (flags & kH264CheckCorrects) mc_enc_avc::correct(*settings, report);
  return 0;
}

h264_v_encoder* h264OutVideoNew(const codec_callbacks* callbacks, const h264_v_settings* settings, int32_t, int32_t,
                                int32_t, int32_t) try {
  // Checks and corrections work on a copy. The caller's record stays as it was, and only the
  // encoder sees, for instance, a raised level.
  h264_v_settings checked = *settings;
  // Both flags are set, so faults and corrections are reported here even if the caller has already
  // checked the same settings. The callbacks must not be null.
  if (h264OutVideoChkSettings(callbacks, &checked, kH264CheckReports | kH264CheckCorrects, 0) != 0) return nullptr;
  return new h264_v_encoder{*callbacks, checked};
} catch (const std::bad_alloc&) {
  return nullptr;
}

// Chapters have no effect.
int32_t h264OutVideoInit(h264_v_encoder* encoder, bufstream* stream, const h264_option*) {
  // The encoder keeps no exception from escaping by itself; each call that may allocate goes
  // through result_of.
  return result_of([&] { return encoder->open(stream); });
}

int32_t h264OutVideoPutFrame(h264_v_encoder* encoder, const uint8_t* pixels, int32_t pitch, int32_t width,
                             int32_t height, uint32_t fourcc, const h264_option* options) {
  return result_of([&] { return encoder->put_frame(pixels, pitch, width, height, fourcc, options); });
}

int32_t h264OutVideoDone(h264_v_encoder* encoder, int32_t) {
  return result_of([&] { return encoder->drain(); });
}

void h264OutVideoFree(h264_v_encoder* encoder) { delete encoder; }
