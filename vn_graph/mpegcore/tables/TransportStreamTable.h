// The shape that the NIT and the BAT share: a descriptor loop, then transport streams with descriptors of their own.
#pragma once

#include <list>

#include "mpegcore/descriptors/vndescriptorlist.h"
#include "mpegcore/tables/BaseMpegTable.h"

namespace mpegcore {

// The fields of a transport stream's entry. Its descriptors are in the derived class.
class CTransportStreamEntry {
 public:
  static constexpr int kFixedSize = 6;

  virtual ~CTransportStreamEntry() = default;

  uint16_t transport_stream_id = 0;
  uint16_t original_network_id = 0;
  uint8_t reserved_future_use = 0;
  uint16_t transport_descriptors_length = 0;

 protected:
  template <class Io>
  void entrySyntax(Io& io, VNDescriptorList& list) {
    io.field(16, transport_stream_id).field(16, original_network_id).field(4, reserved_future_use);
    descriptor_loop(io, transport_descriptors_length, list);
  }

  void copyFieldsTo(CTransportStreamEntry& destination) const {
    destination.transport_stream_id = transport_stream_id;
    destination.original_network_id = original_network_id;
    destination.reserved_future_use = reserved_future_use;
  }
};

// The identifier and the first descriptor loop are in the derived class, under the names that its standard gives them.
template <class EntryPointer>
class CTransportStreamTable : public CVersionedTable {
 public:
  using CVersionedTable::CVersionedTable;

  unsigned calc_transport_stream_loop_length() const { return loop_size(transport_streams); }

  uint8_t reserved_1 = 0;
  uint8_t reserved_future_use_1 = 0;
  uint8_t reserved_future_use_2 = 0;
  uint16_t transport_stream_loop_length = 0;
  std::list<EntryPointer> transport_streams;

 protected:
  static constexpr int kFixedLength = 13;

  template <class Io>
  void tableSyntax(Io& io, uint16_t& id, uint16_t& descriptors_length, VNDescriptorList& descriptors) {
    io.field(16, id).field(2, reserved_1);
    versionSyntax(io);
    io.field(4, reserved_future_use_1);
    descriptor_loop(io, descriptors_length, descriptors);
    io.field(4, reserved_future_use_2).length(12, transport_stream_loop_length, calc_transport_stream_loop_length());
    io.loop(transport_stream_loop_length, CTransportStreamEntry::kFixedSize, transport_streams);
  }

  void copySharedPartTo(CTransportStreamTable& destination) const {
    copyFrameTo(destination);
    destination.reserved_1 = reserved_1;
    destination.reserved_future_use_1 = reserved_future_use_1;
    destination.reserved_future_use_2 = reserved_future_use_2;
    destination.transport_stream_loop_length = calc_transport_stream_loop_length();
    append_copies(transport_streams, destination.transport_streams);
  }
};

}  // namespace mpegcore
