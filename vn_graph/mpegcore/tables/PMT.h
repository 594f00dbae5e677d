// The TS program map section of ISO/IEC 13818-1, 2.4.4.8, and its entry for one elementary stream.
#pragma once

#include <map>
#include <memory>

#include "mpegcore/descriptors/vndescriptorlist.h"
#include "mpegcore/tables/BaseMpegTable.h"

namespace mpegcore {

class CBaseStreamTypeMap {
 public:
  static constexpr int kFixedSize = 5;

  virtual ~CBaseStreamTypeMap() = default;

  // Adds to the descriptors that the destination has.
  void copyTo(CBaseStreamTypeMap* destination) const;
  uint16_t key() const { return elementary_PID; }
  unsigned size() const { return kFixedSize + ES_info.getSize(); }

  template <class Io>
  void syntax(Io& io);

  uint8_t stream_type = 0;
  uint8_t reserved_1 = 0;
  uint16_t elementary_PID = 0;
  uint8_t reserved_2 = 0;
  uint16_t ES_info_length = 0;
  VNDescriptorList ES_info{TS};
};

class CPMT : public CVersionedTable {
 public:
  using CVersionedTable::CVersionedTable;

  void Clear() override;
  bool read(BitReader& reader) override;
  unsigned calc_section_length() const override;
  void RenderTable();
  void copyTo(CPMT* destination) const;
  // Of the descriptors and streams only the length and the number are compared.
  bool operator!=(const CPMT& other) const;

  template <class Io>
  void syntax(Io& io);

  uint16_t program_number = 0;
  uint8_t reserved_1 = 0;
  uint8_t reserved_2 = 0;
  uint16_t PCR_PID = 0;
  uint8_t reserved_3 = 0;
  uint16_t program_info_length = 0;
  VNDescriptorList program_info{TS};
  std::map<uint16_t, std::shared_ptr<CBaseStreamTypeMap>> streams;  // By elementary_PID.

 private:
  bool acceptsHeader() const override;
};

}  // namespace mpegcore
