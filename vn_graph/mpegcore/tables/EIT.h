// The event information section of ETSI EN 300 468, 5.2.4.
#pragma once

#include <list>
#include <memory>

#include "mpegcore/tables/BaseMpegTable.h"
#include "mpegcore/tables/EventInfo.h"

namespace mpegcore {

class CEIT : public CVersionedTable {
 public:
  using CVersionedTable::CVersionedTable;

  void Clear() override;
  bool read(BitReader& reader) override;
  // The whole section with its CRC, from a byte boundary.
  bool write(BitWriter& writer) override;
  unsigned calc_section_length() const override;
  void RenderTable();
  void copyTo(CEIT* destination) const;

  template <class Io>
  void syntax(Io& io);

  uint16_t service_id = 0;
  uint8_t reserved_1 = 0;
  uint16_t transport_stream_id = 0;
  uint16_t original_network_id = 0;
  uint8_t segment_last_section_number = 0;
  uint8_t last_table_id = 0;
  std::list<std::shared_ptr<CEventInfo>> events;
};

}  // namespace mpegcore
