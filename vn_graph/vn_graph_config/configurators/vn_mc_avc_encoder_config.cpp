// The configurator of the AVC encoder "vnmcavcencoder", which edits the codec library's settings record.
#include <memory>

#include "mc/h264_v_settings.h"
#include "vn_graph_config/configurators/configurators.h"
#include "vn_graph_config/default_document.h"
#include "vn_graph_config/edited_document.h"
#include "vn_graph_config/element_properties.h"

namespace vn_config {
namespace {

constexpr const char* kEntry = "MC AVC Video Encoder";
constexpr const char* kSettingsProperty = "codec-settings";
constexpr int32_t kBufferSizeInBytes = 0;

using Settings = h264_v_settings;

// The record, and the parameters that only take effect once all others are in it.
struct Edit {
  Settings& settings;
  bool use_sar = false;
  bool automatic_sar = false;
  bool automatic_par = false;
};

template <int32_t Settings::*... Fields>
void store(Edit& edit, int32_t value) {
  ((edit.settings.*Fields = value), ...);
}

template <bool Edit::*Flag>
void set_flag(Edit& edit, int32_t value) {
  edit.*Flag = value != 0;
}

void ignore(Edit&, int32_t) {}

void store_b_frames(Edit& edit, int32_t count) {
  edit.settings.reordering_delay = static_cast<int32_t>(int64_t{count} + 1);
}

void store_weighted_prediction(Edit& edit, int32_t mode) {
  edit.settings.me_weighted_p_mode = mode;
  edit.settings.me_weighted_b_mode = 0;
}

// Choices 1 to 3 only add flags; only 0 takes any away.
void store_hrd_flags(Edit& edit, int32_t choice) {
  int32_t& flags = edit.settings.vui_presentation;
  if (choice == 0) flags &= ~(kH264VuiNalHrd | kH264VuiVclHrd);
  if (choice == 1 || choice == 3) flags |= kH264VuiNalHrd;
  if (choice == 2 || choice == 3) flags |= kH264VuiVclHrd;
}

void set_picture_structure_flag(Edit& edit, int32_t) { edit.settings.vui_presentation |= kH264VuiPicStruct; }

struct Setting {
  std::string_view parameter;
  void (*apply)(Edit& edit, int32_t value);
};

// The 64-bit fields are assigned by name: they are not aligned for a pointer to a member.
constexpr Setting kSettings[] = {
    {"Profile", store<&Settings::profile_id>},
    {"Level", store<&Settings::level_id>},
    {"Bitrate mode", store<&Settings::bit_rate_mode>},
    {"[Picture] Field order", store<&Settings::field_order>},
    {"Average bit rate", [](Edit& edit, int32_t value) { edit.settings.bit_rate = value; }},
    {"HSS rate", [](Edit& edit, int32_t value) { edit.settings.max_bit_rate = value; }},
    {"Gop length", store<&Settings::idr_interval>},
    {"B-frames", store_b_frames},
    {"Frame Type", store<&Settings::interlace_mode>},
    {"Use SAR", set_flag<&Edit::use_sar>},
    {"PAR Auto Mode", set_flag<&Edit::automatic_par>},
    {"PAR X", store<&Settings::pic_ar_x>},
    {"PAR Y", store<&Settings::pic_ar_y>},
    {"SAR Auto Mode", set_flag<&Edit::automatic_sar>},
    {"SAR X", store<&Settings::sar_width>},
    {"SAR Y", store<&Settings::sar_height>},
    {"CPB size (bytes)", [](Edit& edit, int32_t value) { edit.settings.bit_rate_buffer_size = value; }},
    {"Initial HRD buffer fullness (percent)",
     [](Edit& edit, int32_t value) { edit.settings.vbv_buffer_fullness = value; }},
    {"Target HRD buffer fullness (percent)",
     [](Edit& edit, int32_t value) { edit.settings.vbv_buffer_fullness_trg = value; }},
    {"Maintain HRD conformance", store<&Settings::hrd_maintain>},
    {"Slice count", store<&Settings::slice_arg>},
    {"Scene change detector", store<&Settings::vcsd_mode>},
    {"[GOP] IDR frequency", store<&Settings::idr_frequency>},
    {"[GOP] Minimum length", store<&Settings::min_idr_interval>},
    {"[GOP] Use B frames as reference", store<&Settings::b_slice_reference>},
    {"[GOP] Enable pyramid coding", store<&Settings::b_slice_pyramid>},
    {"[GOP] Enable adaptive B frames", store<&Settings::adaptive_b_frames>},
    {"[Picture] Chroma sampling", store<&Settings::chroma_format>},
    {"[Picture] Luma bit depth", store<&Settings::bit_depth_luma>},
    {"[Picture] Chroma bit depth", store<&Settings::bit_depth_chroma>},
    {"[Picture] Pulldown mode", store<&Settings::video_pulldown_flag>},
    {"[Resilience] Intra refresh mode", store<&Settings::air_mode>},
    {"[Resilience] Constrained intra prediction", store<&Settings::constrained_intra_pred>},
    {"[Rate] Fixed input frame rate", ignore},
    {"[Rate] Input frame rate", ignore},
    {"[Rate] Fixed output frame rate", ignore},
    {"[Rate] Output frame rate", ignore},
    {"[Misc] Frame rate conversion type", ignore},
    {"[RC] Quantizer for I slices", store<&Settings::quant_pI>},
    {"[RC] Quantizer for P slices", store<&Settings::quant_pP>},
    {"[RC] Quantizer for B slices", store<&Settings::quant_pB>},
    {"[RC] Minimum quantizer", store<&Settings::min_quant>},
    {"[RC] Maximum quantizer", store<&Settings::max_quant>},
    {"[RC] Pass mode", store<&Settings::multi_pass>},
    {"[RC] Luminance-based adaptive quantization strength", store<&Settings::aq_luminance_strength>},
    {"[RC] Contrast-based adaptive quantization strength", store<&Settings::aq_contrast_strength>},
    {"[RC] Complexity-based adaptive quantization strength", store<&Settings::aq_complexity_strength>},
    {"[ME] Search range", store<&Settings::search_range>},
    {"[ME] Allow out of picture MVs", store<&Settings::allow_out_of_pic_mvs>},
    {"[ME] Number of reference frames", store<&Settings::num_reference_frames>},
    {"[ME] Use subblock search", store<&Settings::inter_search_shape>},
    {"[ME] Subpixel search depth", store<&Settings::me_subpel_mode>},
    {"[ME] Enable weighted prediction", store_weighted_prediction},
    {"[ME] Sub-block ME", store<&Settings::fast_sub_block_me>},
    {"[ME] Multi-reference ME", store<&Settings::fast_multi_ref_me>},
    {"[RDO] Entropy coding mode", store<&Settings::entropy_coding_mode>},
    {"[RDO] Enable RD optimization", store<&Settings::rd_optimization>},
    {"[RDO] Hadamard SATD", store<&Settings::use_hadamard_transform>},
    {"[RDO] RD optimization mode", store<&Settings::fast_rd_optimization>},
    {"[RDO] Inter decisions", store<&Settings::enable_fast_inter_decisions>},
    {"[RDO] Intra decisions", store<&Settings::enable_fast_intra_decisions>},
    {"[RDO] Quantization mode", store<&Settings::quant_mode>},
    {"[LF] Use deblocking filter", store<&Settings::use_deblocking_filter>},
    {"[LF] Deblocking alpha c0 offset", store<&Settings::deblocking_alphaC0_offset>},
    {"[LF] Deblocking beta offset", store<&Settings::deblocking_beta_offset>},
    {"[IP] Enable I_16x16 mode in intra slices", store<&Settings::enable_intra_big>},
    {"[IP] Enable I_8x8 mode in intra slices", store<&Settings::enable_intra_8x8>},
    {"[IP] Enable I_4x4 mode in intra slices", store<&Settings::enable_intra_4x4>},
    {"[IP] Enable I_PCM mode in intra slices", store<&Settings::enable_intra_pcm>},
    {"[IP] Enable I_16x16 mode in inter slices", store<&Settings::enable_inter_big>},
    {"[IP] Enable I_8x8 mode in inter slices", store<&Settings::enable_inter_8x8>},
    {"[IP] Enable I_4x4 mode in inter slices", store<&Settings::enable_inter_4x4>},
    {"[IP] Enable I_PCM mode in inter slices", store<&Settings::enable_inter_pcm>},
    {"[Misc] Timestamp pass through mode", ignore},
    {"[Misc] Output mediatype", ignore},
    {"[Misc] Output stream type", store<&Settings::stream_type>},
    {"[Misc] Write access unit delimiters", store<&Settings::write_au_delimiters>},
    {"[Misc] Write end of sequence code", store<&Settings::write_seq_end_code>},
    {"[Misc] Write frame timecode", store<&Settings::write_timestamps>},
    {"[Misc] CPU optimization", store<&Settings::cpu_opt>},
    {"[Misc] Max number of threads", store<&Settings::num_threads>},
    {"[Misc] Film grain optimization strength", store<&Settings::grain_opt_strength>},
    {"[Misc] Cb QP offset", store<&Settings::cb_offset>},
    {"[Misc] Cr QP offset", store<&Settings::cr_offset>},
    {"[Misc] Video format", store<&Settings::video_format>},
    {"[Misc] log2_max_frame_num_minus4 in SPS", store<&Settings::log2_max_frame_num>},
    {"[Misc] pic_order_cnt_type in SPS", store<&Settings::pic_order_cnt_type>},
    {"[Misc] fixed_frame_rate_flag in SPS", store<&Settings::fixed_frame_rate>},
    {"[Misc] pic_order_present_flag in PPS", store<&Settings::pic_order_present_flag>},
    {"[Misc] Frame rate based num_units_in_tick / time_scale", store<&Settings::frame_based_timing>},
    {"[Misc] Write HRD parameters", store_hrd_flags},
    {"[Misc] Write picture structure info", set_picture_structure_flag},
    {"[Misc] Write picture timing SEI messages", store<&Settings::write_pic_timing_sei>},
    {"[Misc] Writing sequence parameter set", store<&Settings::write_seq_par_set>},
    {"[Misc] Writing picture parameter set", store<&Settings::write_pic_par_set>},
    {"[GOP] Isolated GOPs", store<&Settings::isolated_gops>},
    {"[Misc] Enable HRD preview", store<&Settings::hrd_preview>},
    {"[Misc] Maximum number of seconds to source buffer", store<&Settings::buffering>},
    {"[Misc] Maximum number of seconds to buffer encoding queue", store<&Settings::encoding_buffering>},
    {"[Misc] Colour primaries", store<&Settings::colour_primaries, &Settings::colour_primaries_2>},
    {"[Misc] Transfer characteristics",
     store<&Settings::transfer_characteristics, &Settings::transfer_characteristics_2>},
    {"[Misc] Matrix coefficients", store<&Settings::matrix_coefficients, &Settings::matrix_coefficients_2>},
};

// The stream carries the shape of a pixel or that of the picture, never both.
void settle_aspect(const Edit& edit) {
  Settings& settings = edit.settings;
  if (!edit.use_sar || edit.automatic_sar) settings.sar_width = settings.sar_height = kH264AutomaticAspect;
  if (edit.use_sar || edit.automatic_par) settings.pic_ar_x = settings.pic_ar_y = kH264AutomaticAspect;
}

void edit_settings(Settings& settings, const Json& document) {
  settings.vbv_buffer_units = kBufferSizeInBytes;
  Edit edit{settings};
  for (const Json& entry : document) {
    for (const auto& [name, value] : readable_parameters(entry, kEntry)) {
      if (const Setting* setting = find_row(kSettings, name)) setting->apply(edit, to_number(value));
    }
  }
  settle_aspect(edit);
}

// A copy of the element's record, or null.
std::shared_ptr<Settings> copy_settings(GstElement* element) {
  const GType type = readable_type(element, kSettingsProperty);
  Settings* copy = G_TYPE_IS_BOXED(type) ? read_property<Settings*>(element, kSettingsProperty, type) : nullptr;
  if (!copy) return nullptr;
  return {copy, [type](Settings* settings) { g_boxed_free(type, settings); }};
}

class vn_mc_avc_encoder_config final : public vn_graph_config {
 public:
  std::string get_default_config(GstElement*) override {
    return document_from_xml(get_name_from_config(""), "vn_mc_avc_encoder_config.xml");
  }

  bool config(GstElement*, GstElement* element, const std::string& text) override {
    if (!element) return false;
    const Json document = parse_document(text);
    if (!document.is_array()) return false;
    const std::shared_ptr<Settings> settings = copy_settings(element);
    if (!settings) return false;

    edit_settings(*settings, document);
    g_object_set(element, kSettingsProperty, settings.get(), nullptr);
    return true;
  }

  std::string get_name_from_config(const std::string&) override { return kEntry; }

  statistics_items get_statistics(GstElement* element) override {
    if (!element) return {};
    return {
        {"Frame encoded", std::to_string(read_property<guint>(element, "frames-encoded", G_TYPE_UINT))},
        {"Average bitrate", std::to_string(read_property<gdouble>(element, "average-bitrate", G_TYPE_DOUBLE))},
        {"Average speed", std::to_string(read_property<gdouble>(element, "average-speed", G_TYPE_DOUBLE))},
    };
  }
};

}  // namespace

vn_graph_config* new_mc_avc_encoder_config() { return new vn_mc_avc_encoder_config; }

}  // namespace vn_config
