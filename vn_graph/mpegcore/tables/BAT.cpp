/*
 * Reads, renders and copies a bouquet association section. The base classes supply the framing,
 * and descriptor lengths are counted from the lists rather than taken from the stored length
 * fields.
 */
#include "mpegcore/tables/BAT.h"

namespace mpegcore {

void CBouquetAssociationStream::copyTo(CBouquetAssociationStream* destination) const {
  copyFieldsTo(*destination);
  copy_descriptor_loop(transport_descriptors, destination->transport_descriptors_length,
                       destination->transport_descriptors);
}

bool CBAT::read(BitReader& reader) { return readSection(*this, reader, Reading::kStrict); }
void CBAT::RenderTable() { renderSection(*this); }

unsigned CBAT::calc_section_length() const {
  return kFixedLength + bouquet_descriptors.getSize() + calc_transport_stream_loop_length();
}

void CBAT::Clear() {
  transport_streams.clear();
  bouquet_descriptors.clear();
  CBaseMpegTable::Clear();
}

void CBAT::copyTo(CBAT* destination) const {
  if (!destination) return;
  copySharedPartTo(*destination);
  destination->bouquet_id = bouquet_id;
  // The new length also covers what the destination already held: 10 bytes there and 6 copied give
  // 16.
  copy_descriptor_loop(bouquet_descriptors, destination->bouquet_descriptors_length, destination->bouquet_descriptors);
}

}  // namespace mpegcore
