#include "mpegcore/tables/TDT.h"

namespace mpegcore {
namespace {

constexpr uint8_t kTableId = 0x70;
constexpr unsigned kLength = 5;

}  // namespace

CTDT::CTDT(uint64_t time, unsigned char* buffer, uint64_t size) : CBaseMpegTable(buffer, size), UTC_time(time) {
  table_id = kTableId;
  reserved = 3;
  section_length = kLength;
}

bool CTDT::read(BitReader& reader) {
  CBaseMpegTable::read(reader);
  return reader.bytesLeft() >= kLength && reader.getBits<40>(UTC_time);
}

void CTDT::RenderTable() {
  render([this](BitWriter& writer) { return write(writer) && SyntaxWriter{writer}.field(40, UTC_time).ok(); });
}

unsigned CTDT::calc_section_length() const { return kLength; }

void CTDT::copyTo(CTDT* destination) const {
  if (!destination) return;
  copyHeaderTo(*destination);
  destination->UTC_time = UTC_time;
}

}  // namespace mpegcore
