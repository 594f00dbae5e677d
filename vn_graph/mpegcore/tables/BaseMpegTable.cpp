/*
 * Checks, writes and copies the frame that section tables share. Reading takes the header, then
 * tests length and CRC over the whole section before the derived table parses its fields. Writing
 * puts out the header with a computed length, then the table's fields, and adds the CRC only if
 * the bytes written match that length.
 */
#include "mpegcore/tables/BaseMpegTable.h"

#include <algorithm>
#include <span>

#include "mpegcore/crc32.h"

namespace mpegcore {

// A buffer that is passed in stays the caller's to free and must outlive the table; only an
// allocated one goes to owned_buffer_.
CBaseMpegTable::CBaseMpegTable(unsigned char* buffer, uint64_t size)
    : section_buffer(buffer ? buffer : new unsigned char[size]),
      buffer_size(size),
      own_buffer(buffer == nullptr),
      owned_buffer_(own_buffer ? section_buffer : nullptr) {}

void CBaseMpegTable::Clear() {
  std::fill_n(section_buffer, buffer_size, 0);
  data_size = 0;
}

template <class Io>
void CBaseMpegTable::headerSyntax(Io& io, unsigned content_size) {
  io.field(8, table_id).field(1, section_syntax_indicator).field(1, private_indicator).field(2, reserved);
  io.length(12, section_length, content_size);
}

bool CBaseMpegTable::read(BitReader& reader) {
  SyntaxReader io{reader};
  headerSyntax(io, 0);
  return true;
}

bool CBaseMpegTable::write(BitWriter& writer) {
  SyntaxWriter io{writer};
  headerSyntax(io, calc_section_length());
  return io.ok();
}

bool CBaseMpegTable::AddData(const unsigned char* data, uint64_t size) {
  // Subtracting instead of adding keeps a huge size from wrapping around, provided data_size does
  // not exceed buffer_size. With 100 bytes of room and 90 used, 9 more fit and 10 are refused.
  if (size >= buffer_size - data_size) return false;
  std::copy_n(data, size, section_buffer + data_size);
  data_size += size;
  return true;
}

void CBaseMpegTable::copyHeaderTo(CBaseMpegTable& destination) const {
  destination.table_id = table_id;
  destination.section_syntax_indicator = section_syntax_indicator;
  destination.private_indicator = private_indicator;
  destination.reserved = reserved;
  destination.section_length = static_cast<uint16_t>(calc_section_length());
}

bool CCrcTable::readCheckedHeader(BitReader& reader) {
  // Taken before the header is read, because the CRC runs from table_id on.
  const std::span<const uint8_t> available{reader.current(), reader.bytesLeft()};
  CBaseMpegTable::read(reader);
  const size_t size = kHeaderSize + section_length;
  // An intact section gives 0 when its own CRC_32 is included. The size test has to come before
  // first(), which needs that many bytes to exist.
  return acceptsHeader() && size <= available.size() && crc32(available.first(size)) == 0;
}

bool CCrcTable::writeCrc(const unsigned char* section_start, BitWriter& writer) {
  // Without the flush, current() might not count the last bits. For a section_length of 9, 8 bytes
  // must stand here: 8 + 4 = 3 + 9.
  writer.flush();
  const std::span<const uint8_t> written{section_start, writer.current()};
  // They differ when a descriptor's length disagrees with its fields, and no receiver could read the section.
  if (written.size() + sizeof CRC_32 != kHeaderSize + section_length) return false;
  CRC_32 = crc32(written);
  return writer.putBits(CRC_32, 32);
}

void CCrcTable::copyFrameTo(CCrcTable& destination) const {
  copyHeaderTo(destination);
  destination.CRC_32 = CRC_32;
}

void CVersionedTable::copyFrameTo(CVersionedTable& destination) const {
  CCrcTable::copyFrameTo(destination);
  destination.version_number = version_number;
  destination.current_next_indicator = current_next_indicator;
  destination.section_number = section_number;
  destination.last_section_number = last_section_number;
}

bool CVersionedTable::frameDiffers(const CVersionedTable& other) const {
  // section_number is left out, so sections 0 and 1 of one table do not differ by their number
  // alone.
  return table_id != other.table_id || section_syntax_indicator != other.section_syntax_indicator ||
         private_indicator != other.private_indicator || section_length != other.section_length ||
         version_number != other.version_number || current_next_indicator != other.current_next_indicator ||
         last_section_number != other.last_section_number;
}

}  // namespace mpegcore
