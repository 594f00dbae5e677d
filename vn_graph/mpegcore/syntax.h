// The two ways to run a bit syntax. A class states its syntax once, as `template <class Io> void syntax(Io& io)`;
// SyntaxReader then fills the members from a stream, and SyntaxWriter writes them out.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

#include "mpegcore/entries.h"
#include "vnsdk/VNBitStream.h"

namespace mpegcore {

using BitReader = VNSDK::VNBSReaderT<unsigned char*>;
using BitWriter = VNSDK::VNBSWriterT<unsigned char*>;

enum class Reading {
  kStrict,   // Fails when the data ends early or a descriptor cannot be read.
  kLenient,  // Takes missing fields as 0, and keeps the descriptors before an unreadable one.
};

// After a failure it reads nothing more, so a syntax needs no checks of its own.
class SyntaxReader {
 public:
  explicit SyntaxReader(BitReader& reader, Reading reading = Reading::kStrict)
      : reader_(reader), lenient_(reading == Reading::kLenient) {}

  bool ok() const { return ok_; }

  template <class T>
  SyntaxReader& field(unsigned bits, T& member) {
    if (!ok_) return *this;
    position_ += bits;
    if (lenient_) {
      member = static_cast<T>(reader_.getBits(bits));
    } else {
      ok_ = reader_.getBits(bits, member);
    }
    return *this;
  }

  // A field that gives the size of what follows it. Writing first sets it to `size`.
  template <class T>
  SyntaxReader& length(unsigned bits, T& member, unsigned /*size*/) {
    return field(bits, member);
  }

  template <class Char, size_t N>
  SyntaxReader& bytes(size_t count, Char (&array)[N]) {
    ok_ = ok_ && count <= N;
    if (const unsigned char* source = take(count)) std::copy_n(source, count, array);
    return *this;
  }

  template <class Char>
  SyntaxReader& bytes(size_t count, std::vector<Char>& vector) {
    if (const unsigned char* source = take(count)) vector.insert(vector.end(), source, source + count);
    return *this;
  }

  // Like bytes(), but written from as much of the vector as there is.
  template <class Char>
  SyntaxReader& bytesUpTo(size_t count, std::vector<Char>& vector) {
    return bytes(count, vector);
  }

  template <class Char>
  SyntaxReader& rest(std::vector<Char>& vector) {
    return bytes(reader_.bytesLeft(), vector);
  }

  // A loop of `size` bytes, in which another entry starts as long as `min_entry_size` of them are left.
  template <class Entries>
  SyntaxReader& loop(int size, int min_entry_size, Entries& entries) {
    const int64_t last_start = position_ + 8 * (size - min_entry_size);
    while (ok_ && position_ <= last_start) {
      add_entry(entries, [this](auto& entry) {
        entry.syntax(*this);
        return ok_;
      });
    }
    return *this;
  }

  template <class List>
  SyntaxReader& descriptors(int size, List& list) {
    if (size <= 0) return *this;
    if (unsigned char* start = take(size)) {
      BitReader loop_reader{start, static_cast<size_t>(size)};
      ok_ = list.read(loop_reader) || lenient_;
    }
    return *this;
  }

 private:
  // Steps over the next bytes and returns their start; null when they are not all there.
  unsigned char* take(size_t count) {
    ok_ = ok_ && count <= reader_.bytesLeft();
    if (!ok_) return nullptr;
    unsigned char* start = reader_.current();
    reader_.skipBytes(count);
    position_ += 8 * count;
    return start;
  }

  BitReader& reader_;
  const bool lenient_;
  bool ok_ = true;
  int64_t position_ = 0;  // In bits, those that a lenient reading made up included.
};

// Fails when the room ends, when a size overflows its length field, or when a count exceeds the bytes held.
class SyntaxWriter {
 public:
  explicit SyntaxWriter(BitWriter& writer) : writer_(writer) {}

  bool ok() const { return ok_; }

  SyntaxWriter& field(unsigned bits, uint64_t value) {
    return check(writer_.putBits(value & VNSDK::mask_impl[bits], bits));
  }

  template <class T>
  SyntaxWriter& length(unsigned bits, T& member, unsigned size) {
    member = static_cast<T>(size);
    return check(size <= VNSDK::mask_impl[bits]).field(bits, size);
  }

  template <class Bytes>
  SyntaxWriter& bytes(size_t count, const Bytes& source) {
    return check(count <= std::size(source)).bytesUpTo(count, source);
  }

  template <class Bytes>
  SyntaxWriter& bytesUpTo(size_t count, const Bytes& source) {
    for (size_t i = 0; i < std::min(count, std::size(source)); ++i) field(8, source[i]);
    return *this;
  }

  template <class Bytes>
  SyntaxWriter& rest(const Bytes& source) {
    return bytes(source.size(), source);
  }

  template <class Entries>
  SyntaxWriter& loop(int /*size*/, int /*min_entry_size*/, Entries& entries) {
    for (auto& element : entries) entry_of(element).syntax(*this);
    return *this;
  }

  template <class List>
  SyntaxWriter& descriptors(int /*size*/, const List& list) {
    return check(list.write(writer_));
  }

 private:
  SyntaxWriter& check(bool condition) {
    ok_ = ok_ && condition;
    return *this;
  }

  BitWriter& writer_;
  bool ok_ = true;
};

}  // namespace mpegcore
