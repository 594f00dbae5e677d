// A descriptor loop: its descriptors in stream order, each as an object of the class that its tag selects.
#pragma once

#include <list>
#include <memory>

#include "mpegcore/descriptors/base_descriptor.h"

namespace mpegcore {

// The two families give the same tags different meanings.
enum VNDescriptorType : int { TS = 0, SCTE35 = 1 };

class VNDescriptorList {
 public:
  explicit VNDescriptorList(VNDescriptorType kind) : type(kind) {}
  virtual ~VNDescriptorList() = default;

  void clear() { descriptors.clear(); }

  // Append the descriptors of a reader that holds exactly one loop, up to the first that cannot be read.
  bool read(BitReader& reader);
  bool readTS(BitReader& reader);
  bool readSCTE35(BitReader& reader);

  template <class Descriptor>
  bool add(BitReader& reader) {
    auto descriptor = std::make_shared<Descriptor>();
    if (!descriptor->read(reader)) return false;
    descriptors.push_back(std::move(descriptor));
    return true;
  }

  // False when a descriptor did not fit.
  bool write(BitWriter& writer) const;
  unsigned getSize() const;
  // The first descriptor with this tag, or null.
  std::shared_ptr<base_descriptor> find(unsigned char tag) const;
  // Appends deep copies.
  void copyTo(VNDescriptorList& destination) const;

  std::list<std::shared_ptr<base_descriptor>> descriptors;
  const VNDescriptorType type;
};

// The syntax of a descriptor loop behind its 12-bit length, which is brought up to date when it is written.
template <class Io>
void descriptor_loop(Io& io, uint16_t& length, VNDescriptorList& list) {
  io.length(12, length, list.getSize()).descriptors(length, list);
}

// Appends copies to a loop and brings its length up to date.
inline void copy_descriptor_loop(const VNDescriptorList& source, uint16_t& length, VNDescriptorList& destination) {
  source.copyTo(destination);
  length = static_cast<uint16_t>(destination.getSize());
}

}  // namespace mpegcore
