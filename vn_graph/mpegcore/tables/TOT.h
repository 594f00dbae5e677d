// The time offset section of ETSI EN 300 468, 5.2.6.
#pragma once

#include "mpegcore/descriptors/vndescriptorlist.h"
#include "mpegcore/tables/BaseMpegTable.h"

namespace mpegcore {

class CTOT : public CCrcTable {
 public:
  using CCrcTable::CCrcTable;

  void Clear() override;
  bool read(BitReader& reader) override;
  unsigned calc_section_length() const override;
  void RenderTable();
  void copyTo(CTOT* destination) const;

  template <class Io>
  void syntax(Io& io);

  uint64_t UTC_time = 0;  // Coded like CEventInfo::start_time.
  uint8_t reserved_1 = 0;
  uint16_t descriptors_loop_length = 0;
  VNDescriptorList descriptors{TS};
};

}  // namespace mpegcore
