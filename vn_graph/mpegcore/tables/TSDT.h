// The transport stream description section of ISO/IEC 13818-1, 2.4.4.12.
#pragma once

#include "mpegcore/tables/DescriptorTable.h"

namespace mpegcore {

class CTSDT : public CDescriptorTable {
 public:
  using CDescriptorTable::CDescriptorTable;
};

}  // namespace mpegcore
