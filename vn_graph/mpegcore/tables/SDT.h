// The service description section of ETSI EN 300 468, 5.2.3, and its entry for one service.
#pragma once

#include <map>
#include <memory>

#include "mpegcore/descriptors/vndescriptorlist.h"
#include "mpegcore/tables/BaseMpegTable.h"

namespace mpegcore {

class CServiceDescriptionSection {
 public:
  static constexpr int kFixedSize = 5;

  virtual ~CServiceDescriptionSection() = default;

  // Replaces the descriptors that the destination has.
  void copyTo(CServiceDescriptionSection* destination) const;
  uint16_t key() const { return service_id; }
  unsigned size() const { return kFixedSize + descriptors.getSize(); }

  template <class Io>
  void syntax(Io& io);

  uint16_t service_id = 0;
  uint8_t reserved_future_use = 0;
  uint8_t EIT_schedule_flag = 0;
  uint8_t EIT_present_following_flag = 0;
  uint8_t running_status = 0;
  uint8_t free_CA_mode = 0;
  uint16_t descriptors_loop_length = 0;
  VNDescriptorList descriptors{TS};
};

class CSDT : public CVersionedTable {
 public:
  using CVersionedTable::CVersionedTable;

  void Clear() override;
  bool read(BitReader& reader) override;
  unsigned calc_section_length() const override;
  void RenderTable();
  void copyTo(CSDT* destination) const;

  template <class Io>
  void syntax(Io& io);

  uint16_t transport_stream_id = 0;
  uint8_t reserved_1 = 0;
  uint16_t original_network_id = 0;
  uint8_t reserved_future_use = 0;
  std::map<uint16_t, std::shared_ptr<CServiceDescriptionSection>> services;  // By service_id.
};

}  // namespace mpegcore
