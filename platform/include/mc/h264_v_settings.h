// The settings record of the AVC encoder library. Callers copy it whole, reserved bytes included.
#pragma once

#include <cstddef>
#include <cstdint>

enum h264_profile : int32_t { kH264Baseline = 0, kH264Main = 1, kH264High = 3, kH264High10 = 4, kH264High422 = 5 };
enum h264_bit_rate_mode : int32_t { kH264ConstantRate = 0, kH264ConstantQuantizer = 1, kH264VariableRate = 2 };
enum h264_interlace_mode : int32_t { kH264Progressive = 0, kH264Interlaced = 1, kH264Mbaff = 2 };
enum h264_field_order : int32_t { kH264TopFieldFirst = 0, kH264BottomFieldFirst = 1 };
enum h264_entropy_coding_mode : int32_t { kH264Cavlc = 0, kH264Cabac = 1 };
enum h264_chroma_format : int32_t { kH264Chroma420 = 1, kH264Chroma422 = 2 };
enum h264_vui_flags : int32_t { kH264VuiNalHrd = 0x80, kH264VuiVclHrd = 0x100, kH264VuiPicStruct = 0x200 };
inline constexpr int32_t kH264AutomaticAspect = -1;

// The 64-bit fields lie on 4-byte boundaries: read and assign them by value, never through a pointer or reference.
// Switches are 0 for off and 1 for on.
#pragma pack(push, 4)
struct h264_v_settings {
  int32_t profile_id;        // h264_profile
  int32_t level_id;          // Ten times the level
  int32_t idr_interval;      // Longest GOP in frames; 0 is unlimited
  int32_t reordering_delay;  // B-frames in a row, plus one
  uint8_t reserved_16[4];
  int32_t interlace_mode;  // h264_interlace_mode
  int32_t def_horizontal_size;
  int32_t def_vertical_size;
  double frame_rate;
  int32_t num_reference_frames;  // 0 is automatic
  int32_t search_range;          // In pixels; 0 is automatic
  int32_t rd_optimization;
  int32_t max_l0_active;
  int32_t max_l1_active;
  int32_t quant_pI;
  int32_t quant_pP;
  int32_t quant_pB;
  int32_t bit_rate_mode;         // h264_bit_rate_mode
  int64_t bit_rate_buffer_size;  // The coded picture buffer, in vbv_buffer_units
  int64_t bit_rate;              // bit/s
  int64_t max_bit_rate;          // bit/s; the rate at which the buffer fills in VBR
  int32_t inter_search_shape;
  int32_t entropy_coding_mode;  // h264_entropy_coding_mode
  int32_t use_hadamard_transform;
  int32_t sar_width;  // With sar_height the shape of a pixel, or kH264AutomaticAspect
  int32_t sar_height;
  int32_t video_format;  // As in H.264 table E-2
  uint8_t reserved_124[4];
  int32_t num_units_in_tick;
  int32_t time_scale;
  int64_t vbv_buffer_fullness;  // At the start, in percent
  int64_t vbv_buffer_fullness_trg;
  int32_t vbv_buffer_units;  // 0 is bytes, anything else bits
  int32_t cpb_removal_delay;
  uint8_t reserved_160[12];
  int32_t bit_rate_scale;
  int32_t cpb_size_scale;
  uint8_t reserved_180[16];
  int32_t hrd_maintain;
  uint8_t reserved_200[16];
  int32_t hrd_low_delay;
  int32_t smooth_factor;
  int32_t hrd_preview;
  int32_t frame_crop_left_offset;
  int32_t frame_crop_right_offset;
  int32_t frame_crop_top_offset;
  int32_t frame_crop_bottom_offset;
  int32_t allow_override_max_l0_l1;
  int32_t multi_pass;
  uint8_t reserved_252[24];
  int32_t use_deblocking_filter;
  int32_t deblocking_alphaC0_offset;  // -6 to 6, like the beta offset
  int32_t deblocking_beta_offset;
  uint8_t reserved_288[12];
  int32_t adaptive_deblocking;
  uint8_t reserved_304[1200];
  int32_t constraint_set0_flag;
  int32_t constraint_set1_flag;
  int32_t constraint_set2_flag;
  int32_t constraint_set3_flag;
  int32_t constraint_set4_flag;
  int32_t constraint_set5_flag;
  uint8_t reserved_1528[296];
  int32_t video_type;  // The preset that the defaults came from
  int32_t video_pulldown_flag;
  uint8_t reserved_1832[120];
  int32_t overscan_appropriate_flag;
  int32_t colour_primaries;  // As in H.264 table E-3
  uint8_t reserved_1960[32];
  int32_t transfer_characteristics;  // As in H.264 table E-4
  int32_t matrix_coefficients;       // As in H.264 table E-5
  uint8_t reserved_2000[108];
  int32_t colour_primaries_2;
  uint8_t reserved_2112[32];
  int32_t transfer_characteristics_2;
  int32_t matrix_coefficients_2;
  uint8_t reserved_2152[108];
  int32_t extended_sar;
  uint8_t reserved_2264[260];
  int32_t stream_type;
  uint8_t reserved_2528[28];
  int32_t bit_depth_luma;  // 8 or 10
  int32_t bit_depth_chroma;
  int32_t chroma_format;  // h264_chroma_format
  uint8_t reserved_2568[48];
  int32_t pic_init_qp;
  int32_t pic_init_qs;
  int32_t vui_presentation;  // h264_vui_flags
  int32_t write_au_delimiters;
  int32_t write_seq_end_code;
  int32_t write_timestamps;
  int32_t timestamp_offset;
  int32_t drop_frame_timecode;
  int32_t write_single_sei_per_nalu;
  int32_t write_seq_par_set;
  int32_t write_pic_par_set;
  int32_t log2_max_poc;
  int32_t log2_max_frame_num;
  int32_t pic_order_cnt_type;
  int32_t pic_order_present_flag;
  int32_t fixed_frame_rate;
  int32_t frame_based_timing;
  int32_t frame_packing_arrangement_mode;
  int32_t stream_creation_product_info;
  int32_t write_pic_timing_sei;
  int32_t frame_num_gaps_allowed_flag;
  int32_t custom_bit_flags;
  int32_t normalize_dts;
  uint8_t reserved_2708[436];
  int32_t vcsd_mode;  // Scene change detection
  uint8_t reserved_3148[8];
  int32_t slice_arg;  // Slices in a picture; 0 is automatic
  int32_t b_slice_reference;
  int32_t b_slice_pyramid;
  int32_t cb_offset;
  int32_t cr_offset;
  int32_t me_subpel_mode;  // 0 is full, 1 half and 2 quarter pixels
  int32_t me_weighted_p_mode;
  int32_t me_weighted_b_mode;
  int32_t enable_fast_intra_decisions;
  int32_t enable_fast_inter_decisions;
  int32_t pic_ar_x;  // With pic_ar_y the shape of the picture, or kH264AutomaticAspect
  int32_t pic_ar_y;
  int32_t calc_quality;
  int32_t cpu_opt;
  int32_t num_threads;  // 0 is automatic
  int32_t live_mode;
  int32_t buffering;
  int32_t min_quant;
  int32_t max_quant;
  int32_t max_slice_size;
  uint8_t reserved_3236[12];
  int32_t encoding_buffering;
  int32_t low_delay;
  int32_t air_mode;
  int32_t detach_thread;
  int32_t constrained_intra_pred;
  int32_t air_split_frequency;
  int32_t air_qp_offset;
  uint8_t reserved_3276[4];
  int32_t deinterlacing_mode;
  int32_t num_parallel_pics;
  int32_t hw_acceleration;
  int32_t perf_level;  // 0 is fastest, 15 best; set with h264OutVideoPerformance
  uint8_t reserved_3296[1112];
  int32_t min_idr_interval;  // Shortest GOP in frames
  int32_t adaptive_b_frames;
  int32_t idr_frequency;  // 1 makes every I-frame an IDR picture
  int32_t field_order;    // h264_field_order
  int32_t fixed_i_position;
  int32_t isolated_gops;
  int32_t leading_b_frames;
  int32_t hierar_p_frames;
  uint8_t reserved_4440[184];
  int32_t fast_multi_ref_me;
  int32_t fast_sub_block_me;
  int32_t allow_out_of_pic_mvs;
  int32_t constrained_ref_list;
  int32_t motion_search_pattern;
  int32_t chroma_me;
  uint8_t reserved_4648[376];
  int32_t enable_intra_big;
  int32_t enable_intra_8x8;
  int32_t enable_intra_4x4;
  int32_t enable_intra_pcm;
  int32_t enable_inter_big;
  int32_t enable_inter_8x8;
  int32_t enable_inter_4x4;
  int32_t enable_inter_pcm;
  uint8_t reserved_5056[368];
  int32_t fast_rd_optimization;
  int32_t quant_mode;
  int32_t grain_mode;
  int32_t grain_opt_strength;
  int32_t rdo_ip_4x4;
  uint8_t reserved_5444[356];
  int32_t aq_luminance_strength;
  int32_t aq_contrast_strength;
  int32_t aq_complexity_strength;
  uint8_t reserved_5812[20];
  int32_t denoise_strength_y;
  int32_t denoise_strength_c;
  int32_t black_norm_level;
  int32_t pulse_reduction;
  uint8_t reserved_5848[2776];
};
#pragma pack(pop)

static_assert(sizeof(h264_v_settings) == 8624);
static_assert(offsetof(h264_v_settings, interlace_mode) == 20);
static_assert(offsetof(h264_v_settings, frame_rate) == 32);
static_assert(offsetof(h264_v_settings, bit_rate_buffer_size) == 76);
static_assert(offsetof(h264_v_settings, bit_rate) == 84);
static_assert(offsetof(h264_v_settings, max_bit_rate) == 92);
static_assert(offsetof(h264_v_settings, num_units_in_tick) == 128);
static_assert(offsetof(h264_v_settings, vbv_buffer_fullness) == 136);
static_assert(offsetof(h264_v_settings, vbv_buffer_fullness_trg) == 144);
static_assert(offsetof(h264_v_settings, bit_rate_scale) == 172);
static_assert(offsetof(h264_v_settings, hrd_maintain) == 196);
static_assert(offsetof(h264_v_settings, hrd_low_delay) == 216);
static_assert(offsetof(h264_v_settings, use_deblocking_filter) == 276);
static_assert(offsetof(h264_v_settings, adaptive_deblocking) == 300);
static_assert(offsetof(h264_v_settings, constraint_set0_flag) == 1504);
static_assert(offsetof(h264_v_settings, video_type) == 1824);
static_assert(offsetof(h264_v_settings, overscan_appropriate_flag) == 1952);
static_assert(offsetof(h264_v_settings, transfer_characteristics) == 1992);
static_assert(offsetof(h264_v_settings, colour_primaries_2) == 2108);
static_assert(offsetof(h264_v_settings, transfer_characteristics_2) == 2144);
static_assert(offsetof(h264_v_settings, extended_sar) == 2260);
static_assert(offsetof(h264_v_settings, stream_type) == 2524);
static_assert(offsetof(h264_v_settings, bit_depth_luma) == 2556);
static_assert(offsetof(h264_v_settings, pic_init_qp) == 2616);
static_assert(offsetof(h264_v_settings, vcsd_mode) == 3144);
static_assert(offsetof(h264_v_settings, slice_arg) == 3156);
static_assert(offsetof(h264_v_settings, encoding_buffering) == 3248);
static_assert(offsetof(h264_v_settings, deinterlacing_mode) == 3280);
static_assert(offsetof(h264_v_settings, min_idr_interval) == 4408);
static_assert(offsetof(h264_v_settings, fast_multi_ref_me) == 4624);
static_assert(offsetof(h264_v_settings, enable_intra_big) == 5024);
static_assert(offsetof(h264_v_settings, fast_rd_optimization) == 5424);
static_assert(offsetof(h264_v_settings, aq_luminance_strength) == 5800);
static_assert(offsetof(h264_v_settings, denoise_strength_y) == 5832);
