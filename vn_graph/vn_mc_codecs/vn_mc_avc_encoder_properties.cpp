// The AVC encoder's properties.
#include "vn_mc_codecs/vn_mc_avc_encoder.h"
#include "vn_mc_codecs/vn_mc_avc_encoder_types.h"
#include "vn_mc_codecs/vn_mc_properties.h"

// Publishes the encoder's settings, counters and chapter list as GObject properties. A single
// table describes them: a row with a member pointer can be served generically through that int32_t
// field of settings_, while a row without one needs its own case in the switches below. Writes
// change the stored settings_ and chapter_list_ and leave running_settings_ alone; figures flow
// the other way, from statitstic through statistics_ to get_property. These three records share
// property_mutex_, because the application's threads and the library's meet here.
#define GST_CAT_DEFAULT gst_vnmcavcencoder_debug_category

namespace {

// Ids start at 1 because GObject reserves 0. The table's rows stand in another order (its fourth
// row is kBitrateMode, whose id is 6), so a row has to be found by its id and never by its
// position.
enum PropertyId : guint {
  kPreset = 1,
  kProfile,
  kLevel,
  kGopLength,
  kReorderingDelay,
  kBitrateMode,
  kBitrate,
  kQuantI,
  kQuantP,
  kQuantB,
  kMaxBitrate,
  kPerformance,
  kSliceCount,
  kReferenceFrames,
  kSceneDetection,
  kAdaptiveBFrames,
  kCodecSettings,
  kFramesIncoming,
  kFramesEncoded,
  kAverageBitrate,
  kAverageSpeed,
  kChapterList,
};

// This does not fit in 32 bits, so the two bitrates are G_TYPE_UINT64 properties with their own
// cases, as the generic path handles int32_t fields only.
constexpr int64_t kHighestBitrate = 0xFFFFFFFF00;
// Must be a value that the preset enumeration registers, since GObject accepts no other default
// for an enum property; 2 is its entry "main".
constexpr int kMainPreset = 2;

// The defaults here are only advertised: a new element holds those of the library.
constexpr vn_mc_property<h264_v_settings> kProperties[] = {
    {kPreset, "preset", "Encoder preset", "Select encoder preset",
     enum_values(gst_vn_mc_avc_encoder_get_type, kMainPreset), &h264_v_settings::video_type},
    {kProfile, "profile", "Encoder profile", "Select encoder profile",
     enum_values(gst_vn_mc_avc_encoder_profile_get_type, kH264Main), &h264_v_settings::profile_id},
    {kLevel,
     "level",
     "H.264 level",
     "H.264 level constraint (times ten, e.g. 52=level 5.2)",
     {G_TYPE_UINT, 10, 62, 30},
     &h264_v_settings::level_id},
    {kBitrateMode, "bitrate-mode", "Bitrate mode", "Select bitrate mode",
     enum_values(gst_vn_mc_avc_encoder_bitrate_mode_get_type, kH264VariableRate), &h264_v_settings::bit_rate_mode},
    {kBitrate, "bitrate", "Target bitrate", nullptr, {G_TYPE_UINT64, 1024, kHighestBitrate, 3'000'000}},
    {kMaxBitrate,
     "max-bitrate",
     "Target maximum bitrate",
     "Hypothetical Stream Scheduler (HSS) delivery rate or the rate at which VBV buffer is filled, not real maximum "
     "peak rate",
     {G_TYPE_UINT64, 3'000'000, kHighestBitrate, 8'000'000}},
    {kQuantI,
     "quant-i",
     "Quantization for I slices",
     "Macroblock quantization parameter value for I slices to use in constant quantization bitrate mode",
     {G_TYPE_UINT, 0, 51, 24},
     &h264_v_settings::quant_pI},
    {kQuantP,
     "quant-p",
     "Quantization for P slices",
     "Macroblock quantization parameter value for P slices to use in constant quantization bitrate mode",
     {G_TYPE_UINT, 0, 51, 25},
     &h264_v_settings::quant_pP},
    {kQuantB,
     "quant-b",
     "Quantization for B slices",
     "Macroblock quantization parameter value for B slices to use in constant quantization bitrate mode",
     {G_TYPE_UINT, 0, 51, 27},
     &h264_v_settings::quant_pB},
    {kGopLength,
     "gop-length",
     "Maximum GOP length",
     "Maximum distance between two I frames in stream order",
     {G_TYPE_UINT, 0, 300, 33},
     &h264_v_settings::idr_interval},
    {kReorderingDelay,
     "reodering-delay",
     "Reodering delay",
     "Maximum distance between two P frames",
     {G_TYPE_UINT, 1, 8, 4},
     &h264_v_settings::reordering_delay},
    {kCodecSettings,
     "codec-settings",
     "Codec settings struct",
     "Low-level codec settings",
     {.fundamental_type = G_TYPE_BOXED, .get_type = gst_vn_mc_avc_encoder_settings_get_type}},
    {kPerformance,
     "perfomance",
     "Performance level",
     "Performance level. 0 - fastest 15 - best quality",
     {G_TYPE_UINT, 0, 15, 9},
     &h264_v_settings::perf_level},
    {kSliceCount,
     "slice-count",
     "Number of slices per picture",
     nullptr,
     {G_TYPE_UINT, 0, G_MAXUINT},
     &h264_v_settings::slice_arg},
    {kReferenceFrames,
     "num-reference-frames",
     "Number of reference pictures used",
     nullptr,
     {G_TYPE_UINT, 0, 16},
     &h264_v_settings::num_reference_frames},
    {kSceneDetection,
     "vcsd-mode",
     "Visual content scene detection",
     nullptr,
     {G_TYPE_BOOLEAN},
     &h264_v_settings::vcsd_mode},
    {kAdaptiveBFrames,
     "adaptive-b-frames",
     "Enables adaptive B-frames placement",
     nullptr,
     {G_TYPE_BOOLEAN},
     &h264_v_settings::adaptive_b_frames},
    {kFramesIncoming,
     "frames-incoming",
     "Frames passed to encoder",
     "Number of frames passed to encoder",
     {G_TYPE_UINT, 0, G_MAXUINT},
     nullptr,
     G_PARAM_READABLE},
    {kFramesEncoded,
     "frames-encoded",
     "Frames encoded",
     "Number of frames encoded by encoder",
     {G_TYPE_UINT, 0, G_MAXUINT},
     nullptr,
     G_PARAM_READABLE},
    {kAverageBitrate,
     "average-bitrate",
     "Average bitrate",
     "Average encoder output bitrate",
     {G_TYPE_DOUBLE},
     nullptr,
     G_PARAM_READABLE},
    {kAverageSpeed,
     "average-speed",
     "Average speed",
     "Average encoder speed",
     {G_TYPE_DOUBLE},
     nullptr,
     G_PARAM_READABLE},
    {kChapterList, "chapter-list", "Chapter list", nullptr, {G_TYPE_POINTER}, nullptr, G_PARAM_WRITABLE},
};

}  // namespace

void vn_mc_avc_encoder::install_properties(GObjectClass* object_class) {
  install_property_table(object_class, kProperties);
}

// GObject calls this once for each property, even when one g_object_set names several. The lock is
// released between those calls, so another thread can see the first change without the second.
void vn_mc_avc_encoder::set_property(guint id, const GValue* value, GParamSpec* pspec) {
  GST_DEBUG_OBJECT(element_, "set_property");
  const std::lock_guard lock{property_mutex_};
  switch (id) {
    case kBitrate:
      settings_.bit_rate = g_value_get_uint64(value);
      break;
    case kMaxBitrate:
      settings_.max_bit_rate = g_value_get_uint64(value);
      break;
    case kPerformance:
      // This case comes before the generic path although the row names perf_level, so only reads
      // use the field directly. The library receives the whole record and may adjust other fields
      // with it. An error that it reports meanwhile takes error_mutex_, not the property_mutex_
      // held here.
      h264OutVideoPerformance(&settings_, 0, g_value_get_uint(value), 0, callbacks_.callbacks());
      break;
    case kCodecSettings:
      // Replaces every field at once, so the order of calls matters: a bitrate of 5000000 followed
      // by a struct with bit_rate 3000000 leaves 3000000, while the reverse order leaves 5000000.
      // The value is copied here and the caller keeps its struct. A null box changes nothing.
      if (const void* settings = g_value_get_boxed(value)) settings_ = *static_cast<const h264_v_settings*>(settings);
      break;
    case kChapterList:
      // A pointer property carries no copy and no ownership. The words are copied during this
      // call, so the caller's list need not outlive it.
      set_chapter_list_to_encoder(static_cast<const h264_chapter_list*>(g_value_get_pointer(value)));
      break;
    default:
      // A plain int32_t setting needs only an id and a table row to be handled here and in
      // get_property. A null result ends in GObject's warning and leaves settings_ as it was.
      if (int32_t* field = find_field(settings_, kProperties, id)) {
        *field = field_from_value(value);
      } else {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(element_, id, pspec);
      }
  }
}

// The lock also keeps statitstic from replacing the record during a read. The chapter list has no
// case because its row is write-only and GObject turns such reads away itself.
void vn_mc_avc_encoder::get_property(guint id, GValue* value, GParamSpec* pspec) {
  GST_DEBUG_OBJECT(element_, "get_property");
  const std::lock_guard lock{property_mutex_};
  switch (id) {
    case kBitrate:
      return g_value_set_uint64(value, settings_.bit_rate);
    case kMaxBitrate:
      return g_value_set_uint64(value, settings_.max_bit_rate);
    case kCodecSettings:
      // Setting a boxed value calls the type's copy function, so the caller gets a snapshot made
      // under the lock, and later changes to settings_ do not reach it.
      return g_value_set_boxed(value, &settings_);
    case kFramesIncoming:
      return g_value_set_uint(value, statistics_.frames_incoming);
    case kFramesEncoded:
      return g_value_set_uint(value, statistics_.frames_encoded);
    case kAverageBitrate:
      return g_value_set_double(value, statistics_.average_bitrate);
    case kAverageSpeed:
      return g_value_set_double(value, statistics_.average_speed);
    default:
      if (const int32_t* field = find_field(settings_, kProperties, id)) return field_to_value(*field, value);
      G_OBJECT_WARN_INVALID_PROPERTY_ID(element_, id, pspec);
  }
}

// The caller must hold property_mutex_; locking it again here would be an error, as std::mutex is
// not recursive. Null keeps the stored list, so clearing it takes a list whose first word is
// kH264NoChapter.
void vn_mc_avc_encoder::set_chapter_list_to_encoder(const h264_chapter_list* chapters) {
  if (!chapters) return;
  const bool is_empty = static_cast<uint32_t>(chapters->words[0]) == kH264NoChapter;
  // Without a first chapter the second word is ignored: {kH264NoChapter, 7} is stored as
  // kH264NoChapter twice. Otherwise both words are taken over unchanged.
  chapter_list_ = {chapters->words[0], is_empty ? kH264NoChapter : chapters->words[1]};
}

// The record is replaced as a whole, so one reading never mixes two reports. Two properties read
// one after the other may still come from different reports.
void vn_mc_avc_encoder::statitstic(const encode_stat_struct& statistics) {
  const std::lock_guard lock{property_mutex_};
  statistics_ = statistics;
}
