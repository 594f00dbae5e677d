/*
 * Copies a segmentation descriptor field by field, following the same flags that steer its syntax,
 * and works out from the length whether the sub-segment pair is there. That test runs on the
 * source, after its flags, components and UPID length are known.
 */
#include "mpegcore/descriptors/scte35_descriptors.h"

namespace mpegcore {
namespace {

constexpr uint8_t kProviderPlacementOpportunityStart = 0x34;
constexpr uint8_t kDistributorPlacementOpportunityStart = 0x36;

}  // namespace

bool scte35_segmentation_descriptor::lengthCoversSubSegments() const {
  // Identifier 4, event id 4, cancel byte 1, flag byte 1, UPID type and length 2, then type id,
  // segment_num and segments_expected 3.
  constexpr size_t kUnconditionalSize = 15;
  size_t size = kUnconditionalSize + segmentation_upid_length;
  if (!program_segmentation_flag) size += 1 + components.size() * component::kSize;
  if (segmentation_duration_flag) size += 5;
  // The size leaves the pair out, so any other length counts as having it. Two components and an
  // empty UPID make 15 + 1 + 12 = 28: a length of 28 means no pair, 30 means a pair.
  return descriptor_length != static_cast<uint8_t>(size);
}

void scte35_segmentation_descriptor::copyTo(base_descriptor* destination) const {
  auto& copy = static_cast<scte35_segmentation_descriptor&>(*destination);
  copyFrameTo(copy);
  copy.identifier = identifier;
  copy.segmentation_event_id = segmentation_event_id;
  copy.segmentation_event_cancel_indicator = segmentation_event_cancel_indicator;
  copy.reserved_1 = reserved_1;
  if (segmentation_event_cancel_indicator) return;

  copy.program_segmentation_flag = program_segmentation_flag;
  copy.segmentation_duration_flag = segmentation_duration_flag;
  copy.delivery_not_restricted_flag = delivery_not_restricted_flag;
  copy.web_delivery_allowed_flag = web_delivery_allowed_flag;
  copy.no_regional_blackout_flag = no_regional_blackout_flag;
  copy.archive_allowed_flag = archive_allowed_flag;
  copy.device_restrictions = device_restrictions;
  copy.reserved_2 = reserved_2;
  if (!program_segmentation_flag) {
    copy.component_count = component_count;
    copy.components = components;
  }
  if (segmentation_duration_flag) copy.segmentation_duration = segmentation_duration;
  copy.segmentation_upid_type = segmentation_upid_type;
  copy.segmentation_upid_length = segmentation_upid_length;
  copy.segmentation_upid = segmentation_upid;
  copy.segmentation_type_id = segmentation_type_id;
  copy.segment_num = segment_num;
  copy.segments_expected = segments_expected;
  // These two types hand on the pair even if the length leaves it out. Writing still goes by the
  // length alone.
  if (lengthCoversSubSegments() || segmentation_type_id == kProviderPlacementOpportunityStart ||
      segmentation_type_id == kDistributorPlacementOpportunityStart) {
    copy.sub_segment_num = sub_segment_num;
    copy.sub_segments_expected = sub_segments_expected;
  }
}

}  // namespace mpegcore
