/*
 * Prepares libx264 settings and pictures for an encoder. The quantiser step turns three per-type
 * values into one constant plus two ratios, and the level step walks libx264's own table until an
 * entry holds the stream. Both read fields the caller has already filled in, so size, frame rate,
 * references and buffer limits must be settled before a level is asked for.
 */
#include "x264_support/x264_support.h"

#include <algorithm>
#include <cmath>

namespace x264_support {
namespace {

// As a plain number 9 would sort below level 1.0, which is 10, so levels are compared by rank.
constexpr int kLevel1b = 9;
constexpr int kLowestInterlacedLevel = 21;

// Level 1b lies between 1.0 and 1.1.
double rank_of(int level_idc) { return level_idc == kLevel1b ? 10.5 : level_idc; }

// The higher profiles may have more bits at each level (H.264 table A-2).
double rate_factor_of(const x264_param_t& settings) {
  // Chroma is tested first, so 10-bit 4:2:2 gets 4, not 3.
  if ((settings.i_csp & X264_CSP_MASK) >= X264_CSP_I422) return 4;
  if (settings.i_bitdepth > 8) return 3;
  return settings.analyse.b_transform_8x8 ? 1.25 : 1;
}

bool keeps_limits(const x264_param_t& settings, const x264_level_t& level) {
  const int64_t columns = (settings.i_width + 15) / 16;
  // Interlaced rows come in pairs: 720 lines make 46 rows, but 45 when progressive.
  const int64_t rows = settings.b_interlaced ? (settings.i_height + 31) / 32 * 2 : (settings.i_height + 15) / 16;
  const int64_t macroblocks = columns * rows;
  const int64_t longer_side = std::max(columns, rows);
  const int for_reordering = settings.i_bframe == 0 ? 1 : settings.i_bframe_pyramid ? 4 : 2;
  const double rate_factor = rate_factor_of(settings);
  // The levels above 4.1 have no interlacing either, but going higher still would not cure that.
  const bool lacks_interlace = settings.b_interlaced && level.level_idc < kLowestInterlacedLevel;
  // Cross-multiplying keeps rates such as 30000/1001 exact. A VBV value of 0 fits every level.
  return macroblocks <= level.frame_size && longer_side * longer_side <= 8 * level.frame_size &&
         macroblocks * settings.i_fps_num <= int64_t{level.mbps} * settings.i_fps_den &&
         macroblocks * std::max(settings.i_frame_reference, for_reordering) <= level.dpb &&
         settings.rc.i_vbv_max_bitrate <= rate_factor * level.bitrate &&
         settings.rc.i_vbv_buffer_size <= rate_factor * level.cpb && !lacks_interlace;
}

}  // namespace

void attach_sei(x264_picture_t& picture, std::span<const SeiMessage> messages) {
  if (messages.empty()) return;
  x264_sei_t& sei = picture.extra_sei;
  // libx264 calls this for each payload and for the array itself, so both must come from operator
  // new.
  sei.sei_free = [](void* block) { ::operator delete(block); };
  sei.payloads = static_cast<x264_sei_payload_t*>(::operator new(messages.size() * sizeof(x264_sei_payload_t)));
  sei.num_payloads = 0;
  for (const auto& [type, content] : messages) {
    auto* copy = static_cast<uint8_t*>(::operator new(content.size()));
    std::copy(content.begin(), content.end(), copy);
    sei.payloads[sei.num_payloads++] = {static_cast<int>(content.size()), type, copy};
  }
}

void set_quantizers(x264_param_t& settings, int intra, int predicted, int bidirectional) {
  // The step doubles every 6 values. At 0 libx264 would code without loss, which takes a profile of its own.
  predicted = std::max(predicted, 1);
  settings.rc.i_rc_method = X264_RC_CQP;
  settings.rc.i_qp_constant = predicted + 6 * (settings.i_bitdepth - 8);
  // libx264 subtracts 6 * log2 of this ratio for intra pictures: 20 against 26 gives 2, hence 6
  // lower.
  settings.rc.f_ip_factor = std::exp2((predicted - intra) / 6.f);
  settings.rc.f_pb_factor = std::exp2((bidirectional - predicted) / 6.f);
}

int sufficient_level(const x264_param_t& settings) {
  const x264_level_t* level = x264_levels;
  const auto suffices = [&] {
    return rank_of(level->level_idc) >= rank_of(settings.i_level_idc) && keeps_limits(settings, *level);
  };
  while (level[1].level_idc != 0 && !suffices()) ++level;
  // The loop looks one entry ahead for the terminating 0, so the last real level is returned even
  // if it does not suffice.
  return level->level_idc;
}

}  // namespace x264_support
