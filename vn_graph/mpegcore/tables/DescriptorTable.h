// A section that holds one descriptor loop and nothing else, as the CAT and the TSDT do.
#pragma once

#include "mpegcore/descriptors/vndescriptorlist.h"
#include "mpegcore/tables/BaseMpegTable.h"

namespace mpegcore {

class CDescriptorTable : public CVersionedTable {
 public:
  using CVersionedTable::CVersionedTable;

  void Clear() override;
  bool read(BitReader& reader) override;
  unsigned calc_section_length() const override;
  void RenderTable();
  void copyTo(CDescriptorTable* destination) const;

  template <class Io>
  void syntax(Io& io);

  uint32_t reserved_1 = 0;
  VNDescriptorList descriptors{TS};
};

}  // namespace mpegcore
