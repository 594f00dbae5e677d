// A growing byte buffer in which a payload unit is gathered.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

namespace mpegcore {

class CDataAccumulator {
 public:
  static constexpr uint64_t kDefaultCapacity = 4095;

  // 0 stands for the default.
  explicit CDataAccumulator(uint64_t initial_capacity = 0);
  virtual ~CDataAccumulator() = default;

  // Grows to the next power of two, so that a long unit costs no more per byte than a short one.
  void addData(const uint8_t* data, uint64_t size);
  std::span<uint8_t> bytes() const { return {buffer.get(), used}; }

  uint64_t capacity;
  uint64_t used = 0;
  std::unique_ptr<uint8_t[]> buffer;
};

}  // namespace mpegcore
