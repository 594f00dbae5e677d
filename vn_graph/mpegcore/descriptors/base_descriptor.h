// A descriptor that keeps its bytes as they came, and the base of those that have a syntax of their own.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "mpegcore/syntax.h"
#include "vnsdk/VNAlignMemory.h"

namespace mpegcore {

class base_descriptor {
 public:
  static constexpr unsigned kHeaderSize = 2;
  static constexpr unsigned kPayloadAlignment = 8;

  virtual ~base_descriptor() = default;

  // A new descriptor of the same class.
  virtual std::shared_ptr<base_descriptor> create() const;
  // The destination must be of the same class.
  virtual void copyTo(base_descriptor* destination) const;
  virtual bool write(BitWriter& writer);
  // Reads the header only, and fails unless the bytes that it announces follow. VNDescriptorList fills `payload`.
  virtual bool read(BitReader& reader);

  uint8_t descriptor_tag = 0;
  uint8_t descriptor_length = 0;                // Never recomputed: whoever changes the fields sets it.
  VNSDK::VNAlignMemory<unsigned char> payload;  // Only for tags without a class.
};

// Gives a class the four operations from its `syntax`, which covers the bytes after the header.
template <class Descriptor, uint8_t Tag>
class typed_descriptor : public base_descriptor {
 public:
  static constexpr uint8_t kTag = Tag;

  typed_descriptor() { descriptor_tag = Tag; }

  std::shared_ptr<base_descriptor> create() const override { return std::make_shared<Descriptor>(); }

  void copyTo(base_descriptor* destination) const override { static_cast<Descriptor&>(*destination) = self(); }

  bool write(BitWriter& writer) override {
    const size_t end = writer.size() + kHeaderSize + descriptor_length;
    if (!base_descriptor::write(writer)) return false;
    SyntaxWriter io{writer};
    self().syntax(io);
    if (writer.size() < end) io.bytesUpTo(end - writer.size(), trailing_bytes);
    return io.ok();
  }

  bool read(BitReader& reader) override {
    if (!base_descriptor::read(reader)) return false;
    BitReader body{reader.current(), descriptor_length};
    reader.skipBytes(descriptor_length);
    SyntaxReader io{body};
    self().syntax(io);
    trailing_bytes.clear();
    return io.rest(trailing_bytes).ok();
  }

  // What follows the fields that the class knows, kept so that the descriptor writes back as it was read.
  std::vector<uint8_t> trailing_bytes;

 protected:
  void copyFrameTo(Descriptor& destination) const {
    base_descriptor::copyTo(&destination);
    destination.trailing_bytes = trailing_bytes;
  }

 private:
  Descriptor& self() { return static_cast<Descriptor&>(*this); }
  const Descriptor& self() const { return static_cast<const Descriptor&>(*this); }
};

// A descriptor that is just a list of `entries`, and whose copyTo adds them to those that the destination has.
template <class Descriptor, uint8_t Tag>
class appending_descriptor : public typed_descriptor<Descriptor, Tag> {
 public:
  void copyTo(base_descriptor* destination) const override {
    auto& copy = static_cast<Descriptor&>(*destination);
    this->copyFrameTo(copy);
    append_copies(static_cast<const Descriptor&>(*this).entries, copy.entries);
  }
};

// As a loop's minimum entry size: every byte belongs to an entry, so an incomplete last one fails the descriptor.
inline constexpr int kNoRemainder = 1;

}  // namespace mpegcore
