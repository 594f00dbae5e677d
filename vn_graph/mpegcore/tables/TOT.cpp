#include "mpegcore/tables/TOT.h"

namespace mpegcore {
namespace {

constexpr int kFixedLength = 11;

}  // namespace

template <class Io>
void CTOT::syntax(Io& io) {
  io.field(40, UTC_time).field(4, reserved_1);
  descriptor_loop(io, descriptors_loop_length, descriptors);
}

bool CTOT::read(BitReader& reader) { return readSection(*this, reader); }
void CTOT::RenderTable() { renderSection(*this); }
unsigned CTOT::calc_section_length() const { return kFixedLength + descriptors.getSize(); }

void CTOT::Clear() {
  descriptors.clear();
  CBaseMpegTable::Clear();
}

void CTOT::copyTo(CTOT* destination) const {
  if (!destination) return;
  copyFrameTo(*destination);
  destination->UTC_time = UTC_time;
  destination->reserved_1 = reserved_1;
  copy_descriptor_loop(descriptors, destination->descriptors_loop_length, destination->descriptors);
  destination->section_length = destination->calc_section_length();
}

}  // namespace mpegcore
