/*
 * Codes a section made of version fields and a single descriptor loop, whose size on reading is
 * whatever section_length leaves after the fixed part.
 */
#include "mpegcore/tables/DescriptorTable.h"

namespace mpegcore {
namespace {

// The fields take 18 + 5 + 1 + 8 + 8 = 40 bits, or 5 bytes, and CRC_32 takes 4.
constexpr int kFixedLength = 9;

}  // namespace

template <class Io>
void CDescriptorTable::syntax(Io& io) {
  io.field(18, reserved_1);
  versionSyntax(io);
  io.descriptors(section_length - kFixedLength, descriptors);
}

bool CDescriptorTable::read(BitReader& reader) { return readSection(*this, reader); }
void CDescriptorTable::RenderTable() { renderSection(*this); }
unsigned CDescriptorTable::calc_section_length() const { return kFixedLength + descriptors.getSize(); }

void CDescriptorTable::Clear() {
  descriptors.clear();
  CBaseMpegTable::Clear();
}

void CDescriptorTable::copyTo(CDescriptorTable* destination) const {
  if (!destination) return;
  copyFrameTo(*destination);
  destination->reserved_1 = reserved_1;
  descriptors.copyTo(destination->descriptors);
}

}  // namespace mpegcore
