// The bouquet association section of ETSI EN 300 468, 5.2.2, and its entry for one transport stream.
#pragma once

#include <memory>

#include "mpegcore/tables/TransportStreamTable.h"

namespace mpegcore {

// The list that an entry is by derivation stays empty: its descriptors are `transport_descriptors`.
class CBouquetAssociationStream : public VNDescriptorList, public CTransportStreamEntry {
 public:
  CBouquetAssociationStream() : VNDescriptorList(TS) {}

  // Adds to the descriptors that the destination has.
  void copyTo(CBouquetAssociationStream* destination) const;
  unsigned size() const { return kFixedSize + transport_descriptors.getSize(); }

  template <class Io>
  void syntax(Io& io) {
    entrySyntax(io, transport_descriptors);
  }

  VNDescriptorList transport_descriptors{TS};
};

class CBAT : public CTransportStreamTable<std::unique_ptr<CBouquetAssociationStream>> {
 public:
  using CTransportStreamTable::CTransportStreamTable;

  void Clear() override;
  // Unlike the other tables, it fails on an unreadable descriptor and on data that ends early.
  bool read(BitReader& reader) override;
  unsigned calc_section_length() const override;
  void RenderTable();
  void copyTo(CBAT* destination) const;

  template <class Io>
  void syntax(Io& io) {
    tableSyntax(io, bouquet_id, bouquet_descriptors_length, bouquet_descriptors);
  }

  uint16_t bouquet_id = 0;
  uint16_t bouquet_descriptors_length = 0;
  VNDescriptorList bouquet_descriptors{TS};
};

}  // namespace mpegcore
