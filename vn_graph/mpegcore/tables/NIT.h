// The network information section of ETSI EN 300 468, 5.2.1, and its entry for one transport stream.
#pragma once

#include <memory>

#include "mpegcore/tables/TransportStreamTable.h"

namespace mpegcore {

class CBaseTransportStream : public CTransportStreamEntry {
 public:
  // Replaces the descriptors that the destination has.
  void copyTo(CBaseTransportStream* destination) const;
  unsigned size() const { return kFixedSize + descriptors.getSize(); }

  template <class Io>
  void syntax(Io& io) {
    entrySyntax(io, descriptors);
  }

  VNDescriptorList descriptors{TS};
};

class CNIT : public CTransportStreamTable<std::shared_ptr<CBaseTransportStream>> {
 public:
  using CTransportStreamTable::CTransportStreamTable;

  void Clear() override;
  bool read(BitReader& reader) override;
  unsigned calc_section_length() const override;
  void RenderTable();
  void copyTo(CNIT* destination) const;

  template <class Io>
  void syntax(Io& io) {
    tableSyntax(io, network_id, network_descriptors_length, network_descriptors);
  }

  uint16_t network_id = 0;
  uint16_t network_descriptors_length = 0;
  VNDescriptorList network_descriptors{TS};
};

}  // namespace mpegcore
