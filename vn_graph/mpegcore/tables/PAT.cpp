#include "mpegcore/tables/PAT.h"

namespace mpegcore {
namespace {

constexpr int kFixedLength = 9;

}  // namespace

template <class Io>
void CPAT::syntax(Io& io) {
  io.field(16, transport_stream_id).field(2, reserved_1);
  versionSyntax(io);
  io.loop(section_length - kFixedLength, CBaseMpegProgram::kSize, programs);
}

bool CPAT::read(BitReader& reader) { return readSection(*this, reader); }
void CPAT::RenderTable() { renderSection(*this); }
unsigned CPAT::calc_section_length() const { return kFixedLength + CBaseMpegProgram::kSize * programs.size(); }

void CPAT::Clear() {
  programs.clear();
  CBaseMpegTable::Clear();
}

void CPAT::copyTo(CPAT* destination) const {
  if (!destination) return;
  copyFrameTo(*destination);
  destination->transport_stream_id = transport_stream_id;
  destination->reserved_1 = reserved_1;
  for (const auto& [pid, program] : programs) destination->programs[program.PID] = copy_entry(program);
  destination->section_length = destination->calc_section_length();
}

bool CPAT::operator!=(const CPAT& other) const {
  return frameDiffers(other) || transport_stream_id != other.transport_stream_id ||
         section_number != other.section_number || programs.size() != other.programs.size();
}

}  // namespace mpegcore
