// The conditional access section of ISO/IEC 13818-1, 2.4.4.6.
#pragma once

#include "mpegcore/tables/DescriptorTable.h"

namespace mpegcore {

class CCAT : public CDescriptorTable {
 public:
  using CDescriptorTable::CDescriptorTable;
};

}  // namespace mpegcore
