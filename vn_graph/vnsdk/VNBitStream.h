// Most-significant-bit-first reader and writer over a byte range that they do not own.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace VNSDK {

// Entry n has its n lowest bits set.
inline constexpr auto mask_impl = [] {
  std::array<uint64_t, 65> masks{};
  for (size_t n = 1; n < masks.size(); ++n) masks[n] = masks[n - 1] << 1 | 1;
  return masks;
}();

template <class Pointer = unsigned char*>
class VNBSReaderT {
 public:
  VNBSReaderT(Pointer data, size_t size) : next(data), bytes_left(size) {
    const size_t misalignment = reinterpret_cast<uintptr_t>(data) % 4;
    updateCache(std::min<size_t>(misalignment ? 4 - misalignment : 8, size));
  }
  virtual ~VNBSReaderT() = default;

  // The next n (1 to 64) bits. When the range ends first: 0, and the reader is empty.
  uint64_t getBits(unsigned n) {
    uint64_t value = 0;
    return take(n, value) ? value : 0;
  }

  // False when the range ends first; the bits that came are then in their places, with zeros below.
  // An empty reader leaves the destination alone.
  template <class T>
  bool getBits(unsigned n, T& destination) {
    if (empty()) return false;
    uint64_t value = 0;
    const bool complete = take(n, value);
    destination = static_cast<T>(value);
    return complete;
  }

  template <unsigned N, class T>
  bool getBits(T& destination) {
    static_assert(N >= 1 && N <= 8 * sizeof(T));
    return getBits(N, destination);
  }

  template <unsigned N, class T>
  bool lookBits(T& destination) const {
    return VNBSReaderT(*this).template getBits<N>(destination);
  }

  // Moves to the start of the n-th byte after the current one; does nothing when fewer bytes are left.
  void skipBytes(size_t n) {
    const size_t left = bytesLeft();
    if (n > left) return;
    next = current() + n;
    bytes_left = left - n;
    reload();
  }

  // Replaces the cache by the next n (0 to 8) bytes, which must exist.
  void updateCache(size_t n) {
    uint64_t bytes = 0;
    for (size_t i = 0; i < n; ++i) bytes = bytes << 8 | next[i];
    cache = bytes;
    bits_left = static_cast<unsigned>(8 * n);
    next += n;
    bytes_left -= n;
  }

  bool empty() const { return bits_left == 0; }
  // A partly read byte counts as one.
  size_t bytesLeft() const { return bytes_left + cachedBytes(); }
  // The byte that holds the next unread bit.
  Pointer current() const { return next - cachedBytes(); }

 private:
  size_t cachedBytes() const { return (bits_left + 7) / 8; }
  void reload() { updateCache(std::min<size_t>(bytes_left, 8)); }

  bool take(unsigned missing, uint64_t& value) {
    while (missing > 0 && bits_left > 0) {
      const unsigned count = std::min(missing, bits_left);
      missing -= count;
      bits_left -= count;
      value |= (cache >> bits_left & mask_impl[count]) << missing;
      if (bits_left == 0) reload();
    }
    return missing == 0;
  }

  uint64_t cache = 0;  // Its lowest `bits_left` bits are unread; it is empty only at the end of the range.
  unsigned bits_left = 0;
  Pointer next;
  size_t bytes_left;
};

template <class Pointer = unsigned char*>
class VNBSWriterT {
 public:
  VNBSWriterT(Pointer data, size_t size) : next(data), room(size) {}
  VNBSWriterT(const VNBSWriterT&) = delete;
  VNBSWriterT& operator=(const VNBSWriterT&) = delete;
  virtual ~VNBSWriterT() { flush(); }

  // Appends a value that fits into n bits. False when the room ends first.
  bool putBits(uint64_t value, unsigned n) {
    while (n > 0 && room > 0) putBitsToCach(n, value);
    return n == 0;
  }

  // One step of putBits: takes as many of the remaining bits as the cache and the room allow.
  void putBitsToCach(unsigned& remaining, uint64_t value) {
    const unsigned limit = static_cast<unsigned>(8 * std::min<size_t>(room, 8));
    const unsigned count = std::min(remaining, limit - usedBits());
    if (count == 0) return;
    remaining -= count;
    free_bits -= count;
    cache |= value >> remaining << free_bits;
    if (usedBits() == limit) updateData(limit / 8);
  }

  // Writes the n (0 to 8) highest bytes of the cache, which must fit, and empties it.
  void updateData(size_t n) {
    for (size_t i = 0; i < n; ++i) next[i] = static_cast<unsigned char>(cache >> (56 - 8 * i));
    next += n;
    room -= n;
    written += n;
    cache = 0;
    free_bits = 64;
  }

  // Writes out what the cache holds, padding the last byte with zeros.
  void flush() { updateData((usedBits() + 7) / 8); }

  // Bytes put so far, those still in the cache included.
  size_t size() const { return written + (usedBits() + 7) / 8; }
  // The byte that takes the next bit.
  Pointer current() const { return next + usedBits() / 8; }

 private:
  unsigned usedBits() const { return 64 - free_bits; }

  uint64_t cache = 0;  // Filled from the top; never holds more than `room` can take.
  unsigned free_bits = 64;
  Pointer next;
  size_t room;
  size_t written = 0;
};

}  // namespace VNSDK
