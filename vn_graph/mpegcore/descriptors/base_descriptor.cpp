/*
 * Copies, writes and reads a descriptor as a header of tag and length plus raw bytes. Reading
 * stops after the header, so the payload has to be filled separately before it can be written or
 * copied.
 */
#include "mpegcore/descriptors/base_descriptor.h"

#include <algorithm>
#include <span>

namespace mpegcore {

std::shared_ptr<base_descriptor> base_descriptor::create() const { return std::make_shared<base_descriptor>(); }

void base_descriptor::copyTo(base_descriptor* destination) const {
  destination->descriptor_tag = descriptor_tag;
  destination->descriptor_length = descriptor_length;
  // Without a payload here, the destination keeps the payload it had, and only its tag and length
  // change.
  if (!payload.data()) return;
  const size_t size = std::min<size_t>(descriptor_length, payload.size());
  destination->payload.alloc(size, kPayloadAlignment);
  std::copy_n(payload.data(), size, destination->payload.data());
}

bool base_descriptor::write(BitWriter& writer) {
  SyntaxWriter io{writer};
  io.field(8, descriptor_tag).field(8, descriptor_length);
  if (payload.data()) io.bytes(descriptor_length, std::span{payload.data(), payload.size()});
  return io.ok();
}

bool base_descriptor::read(BitReader& reader) {
  return reader.getBits<8>(descriptor_tag) && reader.getBits<8>(descriptor_length) &&
         descriptor_length <= reader.bytesLeft();
}

}  // namespace mpegcore
