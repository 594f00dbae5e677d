#include "mpegcore/tables/NIT.h"

namespace mpegcore {

void CBaseTransportStream::copyTo(CBaseTransportStream* destination) const {
  copyFieldsTo(*destination);
  destination->descriptors.clear();
  copy_descriptor_loop(descriptors, destination->transport_descriptors_length, destination->descriptors);
}

bool CNIT::read(BitReader& reader) { return readSection(*this, reader); }
void CNIT::RenderTable() { renderSection(*this); }

unsigned CNIT::calc_section_length() const {
  return kFixedLength + network_descriptors.getSize() + calc_transport_stream_loop_length();
}

void CNIT::Clear() {
  transport_streams.clear();
  network_descriptors.clear();
  CBaseMpegTable::Clear();
}

void CNIT::copyTo(CNIT* destination) const {
  if (!destination) return;
  copySharedPartTo(*destination);
  destination->network_id = network_id;
  copy_descriptor_loop(network_descriptors, destination->network_descriptors_length, destination->network_descriptors);
}

}  // namespace mpegcore
