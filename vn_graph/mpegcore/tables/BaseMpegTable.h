// What the section tables share: the header, the buffer that a section is generated into, the length test and the CRC.
//
// A table's `read` adds to the entries that it holds and `copyTo` adds to those of the destination; only `Clear`
// empties them. `RenderTable` generates the section into `section_buffer`, and leaves `data_size` 0 when it cannot.
#pragma once

#include <cstdint>
#include <memory>

#include "mpegcore/syntax.h"

namespace mpegcore {

class CBaseMpegTable {
 public:
  static constexpr unsigned kHeaderSize = 3;

  // With a null buffer the table allocates `size` bytes of its own.
  CBaseMpegTable(unsigned char* buffer, uint64_t size);
  virtual ~CBaseMpegTable() = default;

  // Empties the loops and zeroes the buffer. Scalar fields keep their values.
  virtual void Clear();
  // Here the header alone, always with success; each table reads its whole section.
  virtual bool read(BitReader& reader);
  // The header alone, with `section_length` brought up to date; only CEIT writes its whole section.
  virtual bool write(BitWriter& writer);
  virtual unsigned calc_section_length() const = 0;

  // Appends to the buffer, of which the last byte stays unused.
  bool AddData(const unsigned char* data, uint64_t size);

  uint8_t table_id = 0;
  uint8_t section_syntax_indicator = 0;
  uint8_t private_indicator = 0;
  uint8_t reserved = 0;
  uint16_t section_length = 0;
  unsigned char* const section_buffer;
  uint64_t data_size = 0;
  const uint64_t buffer_size;
  const int own_buffer;

 protected:
  void copyHeaderTo(CBaseMpegTable& destination) const;

  template <class WriteSection>
  void render(WriteSection&& write_section) {
    BitWriter writer{section_buffer, buffer_size};
    data_size = write_section(writer) ? writer.size() : 0;
  }

 private:
  template <class Io>
  void headerSyntax(Io& io, unsigned content_size);

  const std::unique_ptr<unsigned char[]> owned_buffer_;
};

// A table whose section ends with a CRC_32. The `syntax` of the derived class covers what lies between header and CRC.
class CCrcTable : public CBaseMpegTable {
 public:
  using CBaseMpegTable::CBaseMpegTable;

  uint32_t CRC_32 = 0;  // As read or as last generated.

 protected:
  // The fields are not confined to `section_length`: loops that claim more run on into whatever the reader holds.
  template <class Table>
  bool readSection(Table& table, BitReader& reader, Reading reading = Reading::kLenient) {
    if (!readCheckedHeader(reader)) return false;
    SyntaxReader io{reader, reading};
    table.syntax(io);
    return io.field(32, CRC_32).ok();
  }

  // The writer must stand on a byte boundary.
  template <class Table>
  bool writeSection(Table& table, BitWriter& writer) {
    const unsigned char* start = writer.current();
    if (!CBaseMpegTable::write(writer)) return false;
    SyntaxWriter io{writer};
    table.syntax(io);
    return io.ok() && writeCrc(start, writer);
  }

  template <class Table>
  void renderSection(Table& table) {
    render([&](BitWriter& writer) { return writeSection(table, writer); });
  }

  void copyFrameTo(CCrcTable& destination) const;

 private:
  virtual bool acceptsHeader() const { return true; }
  bool readCheckedHeader(BitReader& reader);
  bool writeCrc(const unsigned char* section_start, BitWriter& writer);
};

// A table in the long section form, which has a version and may be spread over numbered sections.
class CVersionedTable : public CCrcTable {
 public:
  using CCrcTable::CCrcTable;

  uint8_t version_number = 0;
  uint8_t current_next_indicator = 0;
  uint8_t section_number = 0;
  uint8_t last_section_number = 0;

 protected:
  template <class Io>
  void versionSyntax(Io& io) {
    io.field(5, version_number).field(1, current_next_indicator);
    io.field(8, section_number).field(8, last_section_number);
  }

  // Header, version, section numbers and CRC.
  void copyFrameTo(CVersionedTable& destination) const;
  // Compares the header without its reserved bits, the version and `last_section_number`.
  bool frameDiffers(const CVersionedTable& other) const;
};

}  // namespace mpegcore
