// The descriptors of ANSI/SCTE 35: three splice descriptors, and the cue identifier of a PMT.
#pragma once

#include <vector>

#include "mpegcore/descriptors/base_descriptor.h"

namespace mpegcore {

struct avail_descriptor : typed_descriptor<avail_descriptor, 0x00> {
  // Both fields are 4 bytes wide, so a descriptor built in memory has the right length from the
  // start.
  avail_descriptor() { descriptor_length = 8; }

  uint32_t identifier = 0;
  uint32_t provider_avail_id = 0;

  template <class Io>
  void syntax(Io& io) {
    io.field(32, identifier).field(32, provider_avail_id);
  }
};

struct scte35_dtmf_descriptor : typed_descriptor<scte35_dtmf_descriptor, 0x01> {
  uint32_t identifier = 0x43554549;  // "CUEI"
  uint8_t preroll = 0;
  // Written with 3 bits, so at most 7 characters fit. The descriptor_length is 6 plus this count,
  // and the constructor does not set it.
  uint8_t dtmf_count = 0;
  uint8_t reserved = 0x1F;
  std::vector<uint8_t> DTMF_char;

  template <class Io>
  void syntax(Io& io) {
    io.field(32, identifier).field(8, preroll);
    io.field(3, dtmf_count).field(5, reserved).bytesUpTo(dtmf_count, DTMF_char);
  }
};

struct scte35_segmentation_descriptor : typed_descriptor<scte35_segmentation_descriptor, 0x02> {
  struct component {
    // 8 + 7 + 33 bits make 48, which is 6 bytes.
    static constexpr int kSize = 6;
    uint8_t component_tag = 0;
    uint8_t reserved = 0;
    uint64_t pts_offset = 0;

    template <class Io>
    void syntax(Io& io) {
      io.field(8, component_tag).field(7, reserved).field(33, pts_offset);
    }
  };

  uint32_t identifier = 0;
  uint32_t segmentation_event_id = 0;
  uint8_t segmentation_event_cancel_indicator = 0;
  uint8_t reserved_1 = 0;
  uint8_t program_segmentation_flag = 0;
  uint8_t segmentation_duration_flag = 0;
  uint8_t delivery_not_restricted_flag = 0;
  uint8_t web_delivery_allowed_flag = 0;
  uint8_t no_regional_blackout_flag = 0;
  uint8_t archive_allowed_flag = 0;
  uint8_t device_restrictions = 0;
  uint8_t reserved_2 = 0;
  uint8_t component_count = 0;
  // Must hold component_count elements: the loop goes by the count, but the test for the
  // sub-segment pair goes by the size of this vector.
  std::vector<component> components;
  // In ticks of 90 kHz, so 30 seconds are 2,700,000.
  uint64_t segmentation_duration = 0;
  uint8_t segmentation_upid_type = 0;
  uint8_t segmentation_upid_length = 0;
  std::vector<uint8_t> segmentation_upid;
  uint8_t segmentation_type_id = 0;
  uint8_t segment_num = 0;
  uint8_t segments_expected = 0;
  uint8_t sub_segment_num = 0;
  uint8_t sub_segments_expected = 0;

  template <class Io>
  void syntax(Io& io) {
    io.field(32, identifier).field(32, segmentation_event_id);
    io.field(1, segmentation_event_cancel_indicator).field(7, reserved_1);
    // A cancelled event ends after 4 + 4 + 1 = 9 bytes. The members below are not read and keep
    // what they held, so test the indicator first.
    if (segmentation_event_cancel_indicator) return;

    io.field(1, program_segmentation_flag).field(1, segmentation_duration_flag).field(1, delivery_not_restricted_flag);
    // Either branch takes the 5 bits that complete the flag byte. Reading one leaves the members
    // of the other unchanged, so the restriction flags count only when
    // delivery_not_restricted_flag is 0.
    if (delivery_not_restricted_flag) {
      io.field(5, reserved_2);
    } else {
      io.field(1, web_delivery_allowed_flag).field(1, no_regional_blackout_flag).field(1, archive_allowed_flag);
      io.field(2, device_restrictions);
    }
    if (!program_segmentation_flag) {
      // The count is in components and the loop wants bytes, so 3 components give 18.
      io.field(8, component_count).loop(component_count * component::kSize, component::kSize, components);
    }
    if (segmentation_duration_flag) io.field(40, segmentation_duration);
    io.field(8, segmentation_upid_type);
    io.field(8, segmentation_upid_length).bytes(segmentation_upid_length, segmentation_upid);
    io.field(8, segmentation_type_id).field(8, segment_num).field(8, segments_expected);
    // Has to come last, because the test needs the flags, the components and the UPID length read
    // above. With an 8-byte UPID, a duration and no components, the fields so far take 15 + 8 + 5
    // = 28 bytes, so a descriptor_length of 30 brings the pair in.
    if (lengthCoversSubSegments()) io.field(8, sub_segment_num).field(8, sub_segments_expected);
  }

  // Leaves the destination's members alone where this descriptor's flags say that they are absent.
  void copyTo(base_descriptor* destination) const override;

 private:
  // Older editions of the standard lack the pair, so the length tells whether it is there and the type does not.
  bool lengthCoversSubSegments() const;
};

struct cue_identifier_descriptor : typed_descriptor<cue_identifier_descriptor, 0x8A> {
  uint8_t cue_stream_type = 0;

  template <class Io>
  void syntax(Io& io) {
    // Only one byte is interpreted, and any more are kept in trailing_bytes.
    io.field(8, cue_stream_type);
  }
};

}  // namespace mpegcore
