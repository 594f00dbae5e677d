/*
 * Gives GLib the run-time types that the encoder's properties need: three enumerations and a boxed
 * settings record. Each getter registers its type on the first call and returns the same GType
 * afterwards. The enumeration numbers are what the property code stores in the int32_t fields of
 * h264_v_settings, so changing a number changes what the library is told, while the short names
 * are what users write in a pipeline description. The boxed type's copy and free functions work as
 * a pair on the C heap.
 */
#include "vn_mc_codecs/vn_mc_avc_encoder_types.h"

#include <cstdlib>
#include <cstring>

#include "mc/h264_v_settings.h"

namespace {

// GLib keeps a pointer to this table instead of copying it, so it needs static storage. The empty
// last entry marks the end; without it the registration would read on past the array.
constexpr GEnumValue vn_mc_avc_encoder_profile_types[] = {
    {kH264Baseline, "Constrained Baseline Profile", "base"},
    {kH264Main, "Main Profile", "main"},
    {kH264High, "High Profile", "high"},
    {kH264High10, "High 10", "high10"},
    {kH264High422, "High 4:2:2", "high422"},
    {},
};

// Chosen through "bitrate-mode" and stored in bit_rate_mode. The empty last entry is needed here
// too.
constexpr GEnumValue vn_mc_avc_encoder_bitrate_mode_types[] = {
    {kH264ConstantRate, "Constant bitrate", "cbr"},
    {kH264ConstantQuantizer, "Constant quantization", "cqt"},
    {kH264VariableRate, "Variable bit rate", "vbr"},
    {},
};

// The values are the library's own preset numbers.
constexpr GEnumValue vn_mc_avc_encoder_preset_types[] = {
    {0, "Preset based on H.264 Baseline, generic preset ", "baseline"},
    {1, "Similar to MPEG1 VideoCD ", "cif"},
    {2, "Preset based on H.264 Main, generic preset", "main"},
    {4, "Similar to MPEG2 DVD", "d1"},
    {5, "Preset based on H.264 High, generic preset", "high"},
    {6, "Preset based on H.264 High 10, generic preset", "high_10"},
    {7, "Preset based on H.264 High 4:2:2, generic preset", "high_422"},
    {8, "Blu-ray Disc", "bd"},
    {9, "Blu-ray Disc, HDMV", "bd_hdmv"},
    {11, "HDTV 720p", "hdtv_720p"},
    {12, "HDTV 1080i", "hdtv_1080i"},
    {14, "AVCHD", "avchd"},
    {16, "One-segment mobile broadcast", "1seg"},
    {17, "High 10, intra only", "intra_high_10"},
    {18, "Intra class 50", "intra_class_50"},
    {19, "Intra class 100", "intra_class_100"},
    {25, "3GPP mobile video", "3GP"},
    {26, "Silverlight playback", "silverlight"},
    {27, "ETSI TS 101 154 V1.9.1, paragraph 5.6", "dvb_sd"},
    {28, "ETSI TS 101 154 V1.9.1, paragraph 5.7", "dvb_hd"},
    {30, "IPTVFJ STD-0004 [Appendix A]", "iptv_480i"},
    {31, "IPTVFJ STD-0004 [Appendix A]", "iptv_720p"},
    {32, "IPTVFJ STD-0004 [Appendix A]", "iptv_1080i"},
    {33, "Intra class 50, SMPTE RP 2027", "intra_class_50_rp2027"},
    {34, "Intra class 100, SMPTE RP 2027", "intra_class_100_rp2027"},
    {37, "IIS Smooth Streaming", "iis_smoothstreaming"},
    {64, "HD DVD and Blu-ray Disc movie", "hd_dvd_bd_mv"},
    {72, "Intra class 200, SMPTE RP 2027", "intra_class_200_rp2027"},
    {75, "AVCHD 2.0", "avchd_20"},
    {76, "DASH-AVC/264", "dash264"},
    {78, "Long GOP 4:2:2, class G50", "long_gop_422_class_g50"},
    {79, "Long GOP 4:2:2, class G25", "long_gop_422_class_g25"},
    {80, "Long GOP 4:2:0, class G12", "long_gop_420_class_g12"},
    {81, "Long GOP 4:2:0, class G6", "long_gop_420_class_g6"},
    {82, "Intra class 200", "intra_class_200"},
    {83, "XAVC 4K", "xavc_4k"},
    {84, "XAVC HD for MP4", "xavc_hd_mp4"},
    {85, "XAVC HD for MXF", "xavc_hd_mxf"},
    {86, "XAVC HD intra, VBR", "xavc_hd_intra_vbr"},
    {87, "XAVC HD intra class 50, CBG", "xavc_hd_intra_class_50_cbg"},
    {88, "XAVC HD intra class 100, CBG", "xavc_hd_intra_class_100_cbg"},
    {89, "XAVC HD intra class 200, CBG", "xavc_hd_intra_class_200_cbg"},
    {90, "XAVC 4K intra class 100, CBG", "xavc_4k_intra_class_100_cbg"},
    {91, "XAVC 4K intra class 300, CBG", "xavc_4k_intra_class_300_cbg"},
    {92, "XAVC 4K intra class 480, CBG", "xavc_4k_intra_class_480_cbg"},
    {93, "XAVC 4K intra class 100, VBR", "xavc_4k_intra_class_100_vbr"},
    {94, "XAVC 4K intra class 300, VBR", "xavc_4k_intra_class_300_vbr"},
    {95, "XAVC 4K intra class 480, VBR", "xavc_4k_intra_class_480_vbr"},
    {104, "P2 2K intra 4:2:2", "p2_2k_intra_422"},
    {105, "P2 4K intra 4:2:2", "p2_4k_intra_422"},
    {106, "P2 HD intra 4:2:2", "p2_hd_intra_422"},
    {107, "DASH 768x432, 400kb", "dash_l1"},
    {108, "DASH, rendition 2", "dash_l2"},
    {109, "DASH, rendition 3", "dash_l3"},
    {110, "DASH, rendition 4", "dash_l4"},
    {111, "DASH, rendition 5", "dash_l5"},
    {112, "DASH, rendition 6", "dash_l6"},
    {113, "DASH, rendition 7", "dash_l7"},
    {114, "DASH, rendition 8", "dash_l8"},
    {115, "DASH, rendition 9", "dash_l9"},
    {116, "DASH, rendition 10", "dash_l10"},
    {117, "DASH, rendition 11", "dash_l11"},
    {118, "DASH 3840x2160, 25 Mbit", "dash_l12"},
    {119, "HLS, rendition 1", "hls_l1"},
    {120, "HLS, rendition 2", "hls_l2"},
    {121, "HLS, rendition 3", "hls_l3"},
    {122, "HLS, rendition 4", "hls_l4"},
    {123, "HLS, rendition 5", "hls_l5"},
    {124, "HLS, rendition 6", "hls_l6"},
    {125, "HLS, rendition 7", "hls_l7"},
    {126, "HLS, rendition 8", "hls_l8"},
    {127, "HLS, rendition 9", "hls_l9"},
    {131, "XAVC 4K 4:2:2", "xavc_4k_422"},
    {132, "CableLabs SD", "cablelabs_sd"},
    {133, "CableLabs HD 1", "cablelabs_hd1"},
    {134, "CableLabs HD 2", "cablelabs_hd2"},
    {135, "CableLabs HD 3", "cablelabs_hd3"},
    {137, "preset based on H.264 High, Progressive High Profile, generic preset", "progressive_high"},
    {138, "Preset based on H.264 High, Constrained High Profile, generic preset", "constrained_high"},
    {},
};

// GLib calls this when a settings value is put into a GValue or copied out of one. The copy is
// bytewise, so a pointer inside the record would be shared and not duplicated. If memory runs out
// the result is null, which set_property ignores when it receives it as a value.
gpointer gst_vn_mc_avc_encoder_settings_copy(gpointer settings) {
  void* copy = std::malloc(sizeof(h264_v_settings));
  return copy ? std::memcpy(copy, settings, sizeof(h264_v_settings)) : nullptr;
}

// Has to stay the counterpart of the malloc in the copy function; releasing with delete or
// g_slice_free would not match it.
void gst_vn_mc_avc_encoder_settings_free(gpointer settings) { std::free(settings); }

}  // namespace

// The numbers have gaps, for example 4 follows 2, so a preset's value is no index into the table;
// look it up through the enum class.
GType gst_vn_mc_avc_encoder_get_type() {
  // A function-local static is initialised once even if several threads arrive together. That
  // matters because type names are unique in the process, and a second registration under this
  // name would fail.
  static const GType type = g_enum_register_static("GstVNMCAVCEncoderPreset", vn_mc_avc_encoder_preset_types);
  return type;
}

// Also supplies the values for the table in the properties code, where kH264Main is the advertised
// default and so must remain an entry.
GType gst_vn_mc_avc_encoder_profile_get_type() {
  static const GType type = g_enum_register_static("GstVNMCAVCEncoderProfile", vn_mc_avc_encoder_profile_types);
  return type;
}

// The same holds for kH264VariableRate, the advertised default of "bitrate-mode".
GType gst_vn_mc_avc_encoder_bitrate_mode_get_type() {
  static const GType type =
      g_enum_register_static("GstVNMCAVCEncoderBitrateMode", vn_mc_avc_encoder_bitrate_mode_types);
  return type;
}

// Backs "codec-settings". Reading that property makes a malloc copy that belongs to the reader,
// and unsetting the GValue or calling g_boxed_free with this type releases it.
GType gst_vn_mc_avc_encoder_settings_get_type() {
  static const GType type = g_boxed_type_register_static(
      "GstVNMCAVCEncoderSettings", gst_vn_mc_avc_encoder_settings_copy, gst_vn_mc_avc_encoder_settings_free);
  return type;
}
