/*
 * Codes an event section: fixed fields, then a loop of events that fills the rest of
 * section_length. Reading, writing and rendering share the one syntax, so a change to it affects
 * them all.
 */
#include "mpegcore/tables/EIT.h"

namespace mpegcore {
namespace {

// 11 bytes of fields before the loop and 4 of CRC_32. A section_length of 15 thus means no events.
constexpr int kFixedLength = 15;

}  // namespace

template <class Io>
void CEIT::syntax(Io& io) {
  io.field(16, service_id).field(2, reserved_1);
  versionSyntax(io);
  io.field(16, transport_stream_id).field(16, original_network_id);
  io.field(8, segment_last_section_number).field(8, last_table_id);
  io.loop(section_length - kFixedLength, CEventInfo::kFixedSize, events);
}

bool CEIT::read(BitReader& reader) { return readSection(*this, reader); }
// No recursion: writeSection calls the base class's write by its qualified name for the header.
bool CEIT::write(BitWriter& writer) { return writeSection(*this, writer); }
void CEIT::RenderTable() { renderSection(*this); }
unsigned CEIT::calc_section_length() const { return kFixedLength + loop_size(events); }

void CEIT::Clear() {
  events.clear();
  CBaseMpegTable::Clear();
}

void CEIT::copyTo(CEIT* destination) const {
  if (!destination) return;
  copyFrameTo(*destination);
  destination->service_id = service_id;
  destination->reserved_1 = reserved_1;
  destination->transport_stream_id = transport_stream_id;
  destination->original_network_id = original_network_id;
  destination->segment_last_section_number = segment_last_section_number;
  destination->last_table_id = last_table_id;
  append_copies(events, destination->events);
}

}  // namespace mpegcore
