// The program association section of ISO/IEC 13818-1, 2.4.4.3.
#pragma once

#include <map>

#include "mpegcore/tables/BaseMpegProgram.h"
#include "mpegcore/tables/BaseMpegTable.h"

namespace mpegcore {

class CPAT : public CVersionedTable {
 public:
  using CVersionedTable::CVersionedTable;

  void Clear() override;
  bool read(BitReader& reader) override;
  unsigned calc_section_length() const override;
  void RenderTable();
  void copyTo(CPAT* destination) const;
  // Of the programs only the number is compared.
  bool operator!=(const CPAT& other) const;

  template <class Io>
  void syntax(Io& io);

  uint16_t transport_stream_id = 0;
  uint8_t reserved_1 = 0;
  std::map<uint16_t, CBaseMpegProgram> programs;  // By PID.
};

}  // namespace mpegcore
