#include "mpegcore/transport_packet.h"

#include "vnsdk/VNBitStream.h"

namespace mpegcore {
namespace {

using Reader = VNSDK::VNBSReaderT<const uint8_t*>;

constexpr uint8_t kMaxAdaptationFieldLength = 183;

void read_extension(Reader& reader, adaptation_field& field) {
  field.adaptation_field_extension_length = reader.getBits(8);
  field.ltw_flag = reader.getBits(1);
  field.piecewise_rate_flag = reader.getBits(1);
  field.seamless_splice_flag = reader.getBits(1);
  field.reserved_3 = reader.getBits(5);
  if (field.ltw_flag) {
    field.ltw_valid_flag = reader.getBits(1);
    field.ltw_offset = reader.getBits(15);
  }
  if (field.piecewise_rate_flag) {
    field.reserved_4 = reader.getBits(2);
    field.piecewise_rate = reader.getBits(22);
  }
  if (field.seamless_splice_flag) {
    field.splice_type = reader.getBits(4);
    field.DTS_next_AU_32_30 = reader.getBits(3);
    field.marker_bit_1 = reader.getBits(1);
    field.DTS_next_AU_29_15 = reader.getBits(15);
    field.marker_bit_2 = reader.getBits(1);
    field.DTS_next_AU_14_0 = reader.getBits(15);
    field.marker_bit_3 = reader.getBits(1);
  }
}

}  // namespace

bool read_adaptation_field(std::span<const uint8_t> bytes, adaptation_field& field) {
  Reader reader{bytes.data(), bytes.size()};
  field = {};
  field.adaptation_field_length = reader.getBits(8);
  if (field.adaptation_field_length > kMaxAdaptationFieldLength) return false;
  if (field.adaptation_field_length == 0) return true;

  field.discontinuity_indicator = reader.getBits(1);
  field.random_access_indicator = reader.getBits(1);
  field.elementary_stream_priority_indicator = reader.getBits(1);
  field.PCR_flag = reader.getBits(1);
  field.OPCR_flag = reader.getBits(1);
  field.splicing_point_flag = reader.getBits(1);
  field.transport_private_data_flag = reader.getBits(1);
  field.adaptation_field_extension_flag = reader.getBits(1);
  if (field.PCR_flag) {
    field.program_clock_reference_base = reader.getBits(33);
    field.reserved_1 = reader.getBits(6);
    field.program_clock_reference_extension = reader.getBits(9);
  }
  if (field.OPCR_flag) {
    field.original_program_clock_reference_base = reader.getBits(33);
    field.reserved_2 = reader.getBits(6);
    field.original_program_clock_reference_extension = reader.getBits(9);
  }
  if (field.splicing_point_flag) field.splice_countdown = reader.getBits(8);
  if (field.transport_private_data_flag) {
    field.transport_private_data_length = reader.getBits(8);
    if (field.transport_private_data_length > sizeof field.private_data_byte) return false;
    for (size_t i = 0; i < field.transport_private_data_length; ++i) field.private_data_byte[i] = reader.getBits(8);
  }
  if (field.adaptation_field_extension_flag) read_extension(reader, field);
  return true;
}

}  // namespace mpegcore
