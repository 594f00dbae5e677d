// An aligned, uninitialised buffer whose storage is shared between copies.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>

namespace VNSDK {

template <class T = unsigned char>
class VNAlignMemory {
  static_assert(sizeof(T) == 1 && std::is_trivial_v<T>, "sizes count bytes");

 public:
  VNAlignMemory() = default;
  // No move operations: a moved-from object would keep its pointer without its storage.
  VNAlignMemory(const VNAlignMemory&) = default;
  VNAlignMemory& operator=(const VNAlignMemory&) = default;

  // Shrinking keeps the bytes. Growing, or another alignment (a power of two, or 0), gives new ones.
  void alloc(uint64_t size, uint64_t alignment) {
    if (!storage_ || capacity_ < size || alignment_ != alignment) {
      const uint64_t slack = alignment ? alignment - 1 : 0;
      if (size > std::numeric_limits<uint64_t>::max() - slack) throw std::bad_array_new_length();
      storage_.reset(new T[size + slack]);
      data_ = storage_.get() + (-reinterpret_cast<uintptr_t>(storage_.get()) & slack);
      capacity_ = size;
      alignment_ = alignment;
    }
    size_ = size;
  }

  T* data() const { return data_; }
  uint64_t size() const { return size_; }
  uint64_t capacity() const { return capacity_; }
  uint64_t alignment() const { return alignment_; }

 private:
  std::shared_ptr<T[]> storage_;
  T* data_ = nullptr;
  uint64_t size_ = 0;
  uint64_t capacity_ = 0;
  uint64_t alignment_ = 0;
};

}  // namespace VNSDK
