/*
 * Gathers bytes in one contiguous buffer, which is replaced by a larger one when an addition does
 * not fit.
 */
#include "mpegcore/DataAccumulator.h"

#include <algorithm>
#include <bit>

namespace mpegcore {

CDataAccumulator::CDataAccumulator(uint64_t initial_capacity)
    : capacity(initial_capacity ? initial_capacity : kDefaultCapacity),
      buffer(std::make_unique_for_overwrite<uint8_t[]>(capacity)) {}

void CDataAccumulator::addData(const uint8_t* data, uint64_t size) {
  if (used + size > capacity) {
    // A full default buffer of 4095 bytes that gets 184 more needs 4279 and grows to 8192.
    const uint64_t new_capacity = std::bit_ceil(used + size);
    auto larger = std::make_unique_for_overwrite<uint8_t[]>(new_capacity);
    std::copy_n(buffer.get(), used, larger.get());
    buffer = std::move(larger);
    capacity = new_capacity;
  }
  std::copy_n(data, size, buffer.get() + used);
  used += size;
}

}  // namespace mpegcore
