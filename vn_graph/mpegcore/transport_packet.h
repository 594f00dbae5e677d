// A decoded transport packet, with the field names of ISO/IEC 13818-1, 2.4.3.2 and 2.4.3.4.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace mpegcore {

inline constexpr size_t kPacketSize = 188;
inline constexpr uint8_t kSyncByte = 0x47;
inline constexpr size_t kPidCount = 8192;
inline constexpr uint16_t kNullPid = 0x1FFF;

struct packet_header {
  uint8_t sync_byte = 0;
  uint8_t transport_error_indicator = 0;
  uint8_t payload_unit_start_indicator = 0;
  uint8_t transport_priority = 0;
  uint16_t PID = 0;
  uint8_t transport_scrambling_control = 0;
  uint8_t adaptation_field_control = 0;
  uint8_t continuity_counter = 0;

  bool hasAdaptationField() const { return adaptation_field_control & 2; }
  bool hasPayload() const { return adaptation_field_control & 1; }
};

struct adaptation_field {
  uint8_t adaptation_field_length = 0;
  uint8_t discontinuity_indicator = 0;
  uint8_t random_access_indicator = 0;
  uint8_t elementary_stream_priority_indicator = 0;
  uint8_t PCR_flag = 0;
  uint8_t OPCR_flag = 0;
  uint8_t splicing_point_flag = 0;
  uint8_t transport_private_data_flag = 0;
  uint8_t adaptation_field_extension_flag = 0;
  uint64_t program_clock_reference_base = 0;
  uint8_t reserved_1 = 0;
  uint16_t program_clock_reference_extension = 0;
  uint64_t original_program_clock_reference_base = 0;
  uint8_t reserved_2 = 0;
  uint16_t original_program_clock_reference_extension = 0;
  uint8_t splice_countdown = 0;
  uint8_t transport_private_data_length = 0;
  uint8_t private_data_byte[kPacketSize]{};
  uint8_t adaptation_field_extension_length = 0;
  uint8_t ltw_flag = 0;
  uint8_t piecewise_rate_flag = 0;
  uint8_t seamless_splice_flag = 0;
  uint8_t reserved_3 = 0;
  uint8_t ltw_valid_flag = 0;
  uint16_t ltw_offset = 0;
  uint8_t reserved_4 = 0;
  uint32_t piecewise_rate = 0;
  uint8_t splice_type = 0;
  uint8_t DTS_next_AU_32_30 = 0;
  uint8_t marker_bit_1 = 0;
  uint16_t DTS_next_AU_29_15 = 0;
  uint8_t marker_bit_2 = 0;
  uint16_t DTS_next_AU_14_0 = 0;
  uint8_t marker_bit_3 = 0;
};

// The adaptation field means nothing unless hasAdaptationField(). The pointers lead into the parser's input.
struct transport_packet : packet_header, adaptation_field {
  const uint8_t* packet = nullptr;
  uint64_t packet_size = 0;
  const uint8_t* payload = nullptr;
  uint64_t payload_size = 0;
};

// Fills all but the adaptation field from the 188 bytes at `bytes`. The payload is all that follows the header.
inline void read_packet_header(const uint8_t* bytes, transport_packet& packet) {
  constexpr size_t kHeaderSize = 4;
  packet.sync_byte = bytes[0];
  packet.transport_error_indicator = bytes[1] >> 7;
  packet.payload_unit_start_indicator = bytes[1] >> 6 & 1;
  packet.transport_priority = bytes[1] >> 5 & 1;
  packet.PID = (bytes[1] & 0x1F) << 8 | bytes[2];
  packet.transport_scrambling_control = bytes[3] >> 6;
  packet.adaptation_field_control = bytes[3] >> 4 & 3;
  packet.continuity_counter = bytes[3] & 0xF;
  packet.packet = bytes;
  packet.packet_size = kPacketSize;
  packet.payload = bytes + kHeaderSize;
  packet.payload_size = kPacketSize - kHeaderSize;
}

// The flags alone decide which fields are read; the others, and those past the end of `bytes`, are 0.
// False for a length that no packet can hold.
bool read_adaptation_field(std::span<const uint8_t> bytes, adaptation_field& field);

}  // namespace mpegcore
