// The time and date section of ETSI EN 300 468, 5.2.5: the only one without a CRC.
#pragma once

#include "mpegcore/tables/BaseMpegTable.h"

namespace mpegcore {

class CTDT : public CBaseMpegTable {
 public:
  using CBaseMpegTable::CBaseMpegTable;
  // A table that is ready for RenderTable.
  CTDT(uint64_t time, unsigned char* buffer, uint64_t size);

  // Does not look at `section_length`.
  bool read(BitReader& reader) override;
  unsigned calc_section_length() const override;
  void RenderTable();
  void copyTo(CTDT* destination) const;

  uint64_t UTC_time = 0;  // Coded like CEventInfo::start_time.
};

}  // namespace mpegcore
