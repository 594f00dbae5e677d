#include "mpegcore/tables/PMT.h"

namespace mpegcore {
namespace {

constexpr uint8_t kTableId = 0x02;
constexpr int kFixedLength = 13;

}  // namespace

template <class Io>
void CBaseStreamTypeMap::syntax(Io& io) {
  io.field(8, stream_type).field(3, reserved_1).field(13, elementary_PID).field(4, reserved_2);
  descriptor_loop(io, ES_info_length, ES_info);
}

void CBaseStreamTypeMap::copyTo(CBaseStreamTypeMap* destination) const {
  destination->stream_type = stream_type;
  destination->reserved_1 = reserved_1;
  destination->elementary_PID = elementary_PID;
  destination->reserved_2 = reserved_2;
  copy_descriptor_loop(ES_info, destination->ES_info_length, destination->ES_info);
}

template <class Io>
void CPMT::syntax(Io& io) {
  io.field(16, program_number).field(2, reserved_1);
  versionSyntax(io);
  io.field(3, reserved_2).field(13, PCR_PID).field(4, reserved_3);
  descriptor_loop(io, program_info_length, program_info);
  io.loop(section_length - kFixedLength - program_info_length, CBaseStreamTypeMap::kFixedSize, streams);
}

// The PID of a PMT may carry private sections too.
bool CPMT::acceptsHeader() const { return table_id == kTableId && private_indicator == 0; }

bool CPMT::read(BitReader& reader) { return readSection(*this, reader); }
void CPMT::RenderTable() { renderSection(*this); }
unsigned CPMT::calc_section_length() const { return kFixedLength + program_info.getSize() + loop_size(streams); }

void CPMT::Clear() {
  streams.clear();
  program_info.clear();
  CBaseMpegTable::Clear();
}

void CPMT::copyTo(CPMT* destination) const {
  if (!destination) return;
  copyFrameTo(*destination);
  destination->program_number = program_number;
  destination->reserved_1 = reserved_1;
  destination->reserved_2 = reserved_2;
  destination->PCR_PID = PCR_PID;
  destination->reserved_3 = reserved_3;
  copy_descriptor_loop(program_info, destination->program_info_length, destination->program_info);
  for (const auto& [pid, stream] : streams) destination->streams[stream->elementary_PID] = copy_entry(stream);
  destination->section_length = kFixedLength + destination->program_info_length + loop_size(streams);
}

bool CPMT::operator!=(const CPMT& other) const {
  return frameDiffers(other) || program_number != other.program_number || reserved_1 != other.reserved_1 ||
         reserved_2 != other.reserved_2 || PCR_PID != other.PCR_PID || reserved_3 != other.reserved_3 ||
         program_info_length != other.program_info_length || streams.size() != other.streams.size();
}

}  // namespace mpegcore
