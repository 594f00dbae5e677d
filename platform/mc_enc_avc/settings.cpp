/*
 * Translates the caller's settings record into libx264 parameters, and supplies its defaults,
 * checks and corrections. find_fault comes first, since the other steps index tables and look up
 * the profile without checking. correct then settles contradictions and runs to_x264 once itself,
 * to work out the level and the number of frames held back. to_x264 starts from a speed preset and
 * lays picture, GOP, tools and rates over it, before the profile and the limits on delay have the
 * last word. Nothing here keeps state between calls.
 */
#include "mc_enc_avc/settings.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <thread>

namespace mc_enc_avc {
namespace {

// Ties the caller's profile number to the name libx264 knows it by and to the profile_idc written
// in the stream.
struct Profile {
  int32_t id;
  const char* x264_name;
  int idc;
};
constexpr Profile kProfiles[] = {
    {kH264Baseline, "baseline", 66}, {kH264Main, "main", 77},        {kH264High, "high", 100},
    {kH264High10, "high10", 110},    {kH264High422, "high422", 122},
};

// By performance level.
constexpr const char* kSpeeds[kHighestPerformanceLevel + 1] = {
    "ultrafast", "ultrafast", "superfast", "superfast", "superfast", "veryfast", "veryfast", "veryfast",
    "veryfast",  "veryfast",  "faster",    "faster",    "fast",      "medium",   "medium",   "slow"};

// Each frame of look-ahead and each thread delays a live channel by a frame.
constexpr int kMaxLookAhead = 10;
// Bounds only the automatic choice; a caller may ask for up to 128 threads.
constexpr int kMaxAutomaticThreads = 16;

constexpr int kMaxSide = 8192;
constexpr int kMaxQuantizer = 51;
// Below INT32_MAX, so that a bit count within it also fits a 32-bit field.
constexpr int64_t kMaxBits = 2'000'000'000;  // For rates and the buffer.
constexpr double kMinFrameRate = 0.1;        // Much lower, and libx264 writes timing fields that do not decode.
constexpr double kMaxFrameRate = 1000;
constexpr double kAssumedFrameRate = 25;
constexpr int kUnspecifiedColour = 2;
constexpr int kUnspecifiedVideoFormat = 5;
constexpr int kSceneCutThreshold = 40;

// The inclusive limits of one integer field, reached through a member pointer so that a single
// loop can check them all.
struct Range {
  int32_t h264_v_settings::*field;
  int lowest;
  int highest;
  const char* fault;
};
// Checked from top to bottom, and the first fault found is the one reported. A reordering delay of
// 1 to 17 stands for 0 to 16 B-frames. The performance level must stay within kSpeeds, which
// to_x264 indexes directly.
constexpr Range kRanges[] = {
    {&h264_v_settings::def_horizontal_size, 2, kMaxSide, "the width is out of range"},
    {&h264_v_settings::def_vertical_size, 2, kMaxSide, "the height is out of range"},
    {&h264_v_settings::level_id, 0, 62, "the level is out of range"},
    {&h264_v_settings::idr_interval, 0, INT32_MAX, "the GOP length is negative"},
    {&h264_v_settings::reordering_delay, 1, 17, "the number of B-frames is out of range"},
    {&h264_v_settings::num_reference_frames, 0, 16, "the number of reference frames is out of range"},
    {&h264_v_settings::interlace_mode, kH264Progressive, kH264Mbaff, "the interlace mode is unknown"},
    {&h264_v_settings::bit_rate_mode, kH264ConstantRate, kH264VariableRate, "the bit rate mode is unknown"},
    {&h264_v_settings::chroma_format, kH264Chroma420, kH264Chroma422, "the chroma format is unknown"},
    {&h264_v_settings::quant_pI, 0, kMaxQuantizer, "the I quantizer is out of range"},
    {&h264_v_settings::quant_pP, 0, kMaxQuantizer, "the P quantizer is out of range"},
    {&h264_v_settings::quant_pB, 0, kMaxQuantizer, "the B quantizer is out of range"},
    {&h264_v_settings::min_quant, 0, kMaxQuantizer, "the minimum quantizer is out of range"},
    {&h264_v_settings::max_quant, 0, kMaxQuantizer, "the maximum quantizer is out of range"},
    {&h264_v_settings::num_threads, 0, 128, "the number of threads is out of range"},
    {&h264_v_settings::perf_level, 0, kHighestPerformanceLevel, "the performance level is out of range"},
};

// Null for an unknown number. Only find_fault tests for that; to_x264 and profile_idc_of
// dereference the result at once.
const Profile* profile_of(const h264_v_settings& settings) {
  for (const Profile& profile : kProfiles) {
    if (profile.id == settings.profile_id) return &profile;
  }
  return nullptr;
}

bool is_interlaced(const h264_v_settings& settings) { return settings.interlace_mode != kH264Progressive; }
bool is_bit_count(int64_t bits, int64_t lowest) { return bits >= lowest && bits <= kMaxBits; }
// Unit 0 means that the buffer size is given in bytes, any other that it is in bits.
int bits_per_buffer_unit(const h264_v_settings& settings) { return settings.vbv_buffer_units == 0 ? 8 : 1; }

// Recognises the NTSC rates even when rounded. 29.97 * 1.001 is 29.99997, within 0.0001 of 30, and
// gives 30000/1001. 25 * 1.001 is 25.025, so 25 stays 25000/1000.
void set_frame_rate(x264_param_t& x264, double rate) {
  const double ntsc_rate = rate * 1.001;
  const bool is_ntsc = ntsc_rate > 1 && std::abs(ntsc_rate - std::round(ntsc_rate)) < 1e-4;
  x264.i_fps_den = is_ntsc ? 1001 : 1000;
  x264.i_fps_num = is_ntsc ? 1000 * std::lround(ntsc_rate) : std::lround(1000 * rate);
  // libx264 then paces its rate control by the frame rate and not by the time stamps.
  x264.b_vfr_input = false;
}

// A given sample aspect wins; otherwise it follows from the picture's aspect and size. 16:9 at
// 720x576 gives 16 * 576 = 9216 to 9 * 720 = 6480, which the divisor 144 reduces to 64:45.
void set_aspect(x264_param_t& x264, const h264_v_settings& settings) {
  int64_t width = settings.sar_width, height = settings.sar_height;
  if (width <= 0 || height <= 0) {
    width = int64_t{settings.pic_ar_x} * settings.def_vertical_size;
    height = int64_t{settings.pic_ar_y} * settings.def_horizontal_size;
  }
  // With neither aspect given, the preset's values stay.
  if (width <= 0 || height <= 0) return;
  const int64_t divisor = std::gcd(width, height);
  // A reduced ratio of 100000:99999 gives an excess of 2 and is written as 50000:49999. Up to
  // 65535 the excess is 1 and changes nothing.
  const int64_t excess = 1 + std::max(width, height) / divisor / (UINT16_MAX + 1);  // The stream has 16 bits for each.
  x264.vui.i_sar_width = width / divisor / excess;
  x264.vui.i_sar_height = height / divisor / excess;
}

void set_picture(x264_param_t& x264, const h264_v_settings& settings) {
  x264.i_width = settings.def_horizontal_size;
  x264.i_height = settings.def_vertical_size;
  // Both layouts have one luma plane and one of interleaved chroma, which is what InputPicture
  // fills. It reads size, layout, depth and interlacing from these parameters, so the two stay in
  // step.
  x264.i_csp = settings.chroma_format == kH264Chroma422 ? X264_CSP_NV16 : X264_CSP_NV12;
  x264.i_bitdepth = settings.bit_depth_luma;
  x264.b_interlaced = is_interlaced(settings);
  x264.b_tff = settings.field_order != kH264BottomFieldFirst;
  x264.b_pic_struct = (settings.vui_presentation & kH264VuiPicStruct) != 0;
  x264.vui.i_vidformat = settings.video_format;
  x264.vui.i_colorprim = settings.colour_primaries;
  x264.vui.i_transfer = settings.transfer_characteristics;
  x264.vui.i_colmatrix = settings.matrix_coefficients;
  // correct has normally replaced a rate of 0 already. The fallback keeps a zero out of the
  // fraction when it has not.
  set_frame_rate(x264, settings.frame_rate > 0 ? settings.frame_rate : kAssumedFrameRate);
  set_aspect(x264, settings);
}

void set_gop(x264_param_t& x264, const h264_v_settings& settings) {
  // An interval of 0 asks for no regular key frames.
  x264.i_keyint_max = settings.idr_interval != 0 ? settings.idr_interval : X264_KEYINT_MAX_INFINITE;
  x264.i_keyint_min = std::max(settings.min_idr_interval, 1);
  x264.i_scenecut_threshold = settings.vcsd_mode ? kSceneCutThreshold : 0;
  x264.b_open_gop = !settings.isolated_gops;
  // The delay counts one more than the B-frames: 1 means none, and the default of 4 means three.
  x264.i_bframe = settings.reordering_delay - 1;
  x264.i_bframe_adaptive = settings.adaptive_b_frames ? X264_B_ADAPT_FAST : X264_B_ADAPT_NONE;
  // When both fields are set, the freer pyramid wins over the strict one.
  x264.i_bframe_pyramid = settings.b_slice_pyramid     ? X264_B_PYRAMID_NORMAL
                          : settings.b_slice_reference ? X264_B_PYRAMID_STRICT
                                                       : X264_B_PYRAMID_NONE;
  // 0 leaves the number that the speed preset chose.
  if (settings.num_reference_frames != 0) x264.i_frame_reference = settings.num_reference_frames;
}

void set_tools(x264_param_t& x264, const h264_v_settings& settings) {
  // 0 leaves the number of slices to libx264, and negative arguments are treated alike.
  x264.i_slice_count = std::max(settings.slice_arg, 0);
  x264.b_cabac = settings.entropy_coding_mode != kH264Cavlc;
  x264.b_deblocking_filter = settings.use_deblocking_filter != 0;
  x264.i_deblocking_filter_alphac0 = settings.deblocking_alphaC0_offset;
  x264.i_deblocking_filter_beta = settings.deblocking_beta_offset;
  x264.b_constrained_intra = settings.constrained_intra_pred != 0;
  x264.b_aud = settings.write_au_delimiters != 0;
  // With it libx264 writes the longer parameter sets of the High profiles. The lower profiles switch it off again.
  x264.analyse.b_transform_8x8 = true;
  // libx264 has no weighted prediction for fields.
  if (!settings.me_weighted_p_mode || x264.b_interlaced) x264.analyse.i_weighted_pred = X264_WEIGHTP_NONE;
}

void set_rates(x264_param_t& x264, const h264_v_settings& settings) {
  if (settings.bit_rate_mode == kH264ConstantQuantizer) {
    // Fixed quantizers need neither rate nor buffer, so find_fault does not check the rates in
    // this mode.
    return x264_support::set_quantizers(x264, settings.quant_pI, settings.quant_pP, settings.quant_pB);
  }
  const bool constant = settings.bit_rate_mode == kH264ConstantRate;
  // By default 250,000 bytes become 2,000,000 bits, a quarter of a second at the maximum rate of 8
  // Mbit/s.
  const int64_t buffer_bits = settings.bit_rate_buffer_size * bits_per_buffer_unit(settings);
  auto& rc = x264.rc;
  rc.i_rc_method = X264_RC_ABR;
  // libx264 counts in kilobits. find_fault demands at least 1000 bits, so this does not round down
  // to 0.
  rc.i_bitrate = settings.bit_rate / 1000;
  rc.i_vbv_max_bitrate = constant ? rc.i_bitrate : settings.max_bit_rate / 1000;
  // Below 1000 bits the size would round to 0, which switches the buffer model off. One second at
  // the maximum rate is used instead.
  rc.i_vbv_buffer_size = buffer_bits >= 1000 ? buffer_bits / 1000 : rc.i_vbv_max_bitrate;
  // Percent become a fraction, 70 giving 0.7. The cap matters because libx264 reads values above 1
  // as kilobits.
  if (settings.vbv_buffer_fullness > 0) rc.f_vbv_buffer_init = std::min(settings.vbv_buffer_fullness / 100.f, 1.f);
  rc.b_filler = constant && settings.hrd_maintain;
  if (settings.vui_presentation & (kH264VuiNalHrd | kH264VuiVclHrd)) {
    // A constant-rate HRD is signalled only along with filler, which pads the stream when the
    // pictures need fewer bits than the rate delivers.
    x264.i_nal_hrd = rc.b_filler ? X264_NAL_HRD_CBR : X264_NAL_HRD_VBR;
  }

  // At its highest quantizer libx264 may still go beyond the syntax, by dropping detail, to keep the buffer.
  const int depth_offset = 6 * (x264.i_bitdepth - 8);
  // Each bit of depth beyond 8 extends the quantizer scale by 6, so at 10 bits a minimum of 10
  // becomes 22.
  rc.i_qp_min = settings.min_quant + depth_offset;
  if (settings.max_quant < kMaxQuantizer) rc.i_qp_max = settings.max_quant + depth_offset;
}

}  // namespace

// Fields not named here stay 0, which for several has a meaning of its own: automatic threads, the
// preset's reference frames, a buffer size in bytes.
h264_v_settings default_settings(int preset, int width, int height, double frame_rate) {
  h264_v_settings settings{};
  settings.video_type = preset;
  settings.profile_id = kH264Main;
  settings.level_id = 30;
  // Selects "veryfast" in kSpeeds.
  settings.perf_level = 9;

  settings.def_horizontal_size = width;
  settings.def_vertical_size = height;
  settings.frame_rate = frame_rate;
  settings.sar_width = settings.sar_height = settings.pic_ar_x = settings.pic_ar_y = kH264AutomaticAspect;
  settings.chroma_format = kH264Chroma420;
  settings.bit_depth_luma = settings.bit_depth_chroma = 8;
  settings.video_format = kUnspecifiedVideoFormat;
  settings.colour_primaries = settings.transfer_characteristics = settings.matrix_coefficients = kUnspecifiedColour;
  settings.colour_primaries_2 = settings.transfer_characteristics_2 = settings.matrix_coefficients_2 =
      kUnspecifiedColour;

  settings.idr_interval = 33;
  settings.min_idr_interval = settings.idr_frequency = settings.isolated_gops = 1;
  settings.reordering_delay = 4;
  settings.entropy_coding_mode = kH264Cabac;
  settings.use_deblocking_filter = settings.me_weighted_p_mode = settings.write_au_delimiters = 1;

  settings.bit_rate_mode = kH264VariableRate;
  settings.bit_rate = 3'000'000;
  settings.max_bit_rate = 8'000'000;
  settings.bit_rate_buffer_size = 250'000;
  settings.vbv_buffer_fullness = 70;
  settings.hrd_maintain = 1;
  settings.vui_presentation = kH264VuiNalHrd;
  settings.quant_pI = 24;
  settings.quant_pP = 25;
  settings.quant_pB = 27;
  settings.max_quant = kMaxQuantizer;
  return settings;
}

// Ranges come first, because the later checks calculate with these fields. The text returned is a
// literal, so nobody has to free it.
const char* find_fault(const h264_v_settings& settings) {
  for (const auto& [field, lowest, highest, fault] : kRanges) {
    if (settings.*field < lowest || settings.*field > highest) return fault;
  }
  if (!profile_of(settings)) return "the profile is unknown";
  // Written as a negated "within", so that a NaN, for which every comparison fails, is refused
  // too. 0 passes and means unknown.
  if (settings.frame_rate != 0 && !(settings.frame_rate >= kMinFrameRate && settings.frame_rate <= kMaxFrameRate)) {
    return "the frame rate is out of range";
  }

  const bool is_422 = settings.chroma_format == kH264Chroma422;
  // 4:2:0 shares a chroma line between two lines, and interlacing needs that in each field. So
  // interlaced 4:2:0 wants heights in steps of 4, progressive 4:2:2 in steps of 1.
  const int line_step = (is_422 ? 1 : 2) * (is_interlaced(settings) ? 2 : 1);
  if (settings.def_horizontal_size % 2 != 0 || settings.def_vertical_size % line_step != 0) {
    return "the picture is no whole number of chroma samples";
  }
  if (settings.bit_depth_luma != 8 && settings.bit_depth_luma != 10) return "the bit depth is neither 8 nor 10";
  // This and the next check compare profile numbers by size, so they rely on the numbers rising
  // with what the profiles can do.
  if (settings.bit_depth_luma > 8 && settings.profile_id < kH264High10) return "the profile has no 10 bits";
  if (is_422 && settings.profile_id < kH264High422) return "the profile has no 4:2:2";
  if (is_interlaced(settings) && settings.profile_id == kH264Baseline) return "the profile has no interlacing";

  // Dividing the limit instead of multiplying the size avoids overflow. In bytes the highest size
  // is 250,000,000.
  if (settings.bit_rate_buffer_size < 0 || settings.bit_rate_buffer_size > kMaxBits / bits_per_buffer_unit(settings)) {
    return "the buffer size is out of range";
  }
  if (settings.bit_rate_mode == kH264ConstantQuantizer) return nullptr;
  if (!is_bit_count(settings.bit_rate, 1000)) return "the bit rate is out of range";
  // A maximum below the average passes, even 0, because correct raises it.
  if (settings.bit_rate_mode == kH264VariableRate && !is_bit_count(settings.max_bit_rate, 0)) {
    return "the maximum bit rate is out of range";
  }
  return settings.min_quant > settings.max_quant ? "the minimum quantizer is above the maximum" : nullptr;
}

// The repairs come before to_x264, because the level and the buffering are worked out from the
// repaired values.
void correct(h264_v_settings& settings, const codec_callbacks* warn) {
  const auto report = [warn](const char* format, auto... values) {
    if (warn) warn->warning(warn->context, format, values...);
  };
  if (settings.frame_rate == 0) {
    settings.frame_rate = kAssumedFrameRate;
    report("the frame rate is not known, assuming %g", kAssumedFrameRate);
  }
  if (settings.bit_depth_chroma != settings.bit_depth_luma) {
    settings.bit_depth_chroma = settings.bit_depth_luma;
    report("chroma takes the bit depth of luma, %d", settings.bit_depth_luma);
  }
  if (settings.bit_rate_mode == kH264VariableRate && settings.max_bit_rate < settings.bit_rate) {
    settings.max_bit_rate = settings.bit_rate;
    report("maximum bit rate raised to the average, %ld", settings.bit_rate);
  }

  const x264_param_t x264 = to_x264(settings);
  if (const int level = x264_support::sufficient_level(x264); level != settings.level_id) {
    report("level raised from %d to %d", settings.level_id, level);
    settings.level_id = level;
  }
  // The caller learns from this how many frames stay inside, beside those that are reordered.
  settings.encoding_buffering = x264.rc.i_lookahead + x264.i_sync_lookahead + x264.i_threads;
}

// The order matters. The preset fills the whole structure, so it must come first. The profile
// follows the setters so that it can remove what it does not allow, such as the B-frames and CABAC
// under Baseline.
x264_param_t to_x264(const h264_v_settings& settings) {
  x264_param_t x264;
  x264_param_default_preset(&x264, kSpeeds[settings.perf_level], nullptr);
  x264.i_level_idc = settings.level_id;
  set_picture(x264, settings);
  set_gop(x264, settings);
  set_tools(x264, settings);
  set_rates(x264, settings);
  x264_param_apply_profile(&x264, profile_of(settings)->x264_name);

  // The standard library may report 0 processors, which the clamp turns into one thread. 8 give 12
  // threads, and 12 would give 18 but are held to 16.
  const int automatic_threads = std::clamp<int>(std::thread::hardware_concurrency() * 3 / 2, 1, kMaxAutomaticThreads);
  x264.i_threads = settings.num_threads != 0 ? settings.num_threads : automatic_threads;
  x264.rc.i_lookahead = std::min(x264.rc.i_lookahead, kMaxLookAhead);
  // Taken after the profile has been applied, so Baseline, left without B-frames, gets 1 whatever
  // reordering delay was set.
  x264.i_sync_lookahead = x264.i_bframe + 1;
  return x264;
}

int profile_idc_of(const h264_v_settings& settings) { return profile_of(settings)->idc; }

}  // namespace mc_enc_avc
