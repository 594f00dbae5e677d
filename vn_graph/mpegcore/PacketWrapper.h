// A pair of tables that take turns, so that a section which fails to read never harms the last good one.
#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

#include "mpegcore/syntax.h"

namespace mpegcore {

class CBAT;
class CEIT;

template <class Table>
class CPacketWrapper {
 public:
  static constexpr uint64_t kCapacity = std::is_same_v<Table, CEIT> || std::is_same_v<Table, CBAT> ? 4096 : 1024;

  // Returns 1 when the section has become `last`, else 0.
  int Parser(BitReader& reader) {
    const bool complete = work->read(reader);
    if (complete) {
      std::swap(work, last);
      valid = 1;
    }
    // Also after a failure, whose entries would otherwise pile up and turn up in the next good table.
    work->Clear();
    return complete;
  }

  void Clear() {
    work->Clear();
    last->Clear();
    valid = 0;
  }

  uint32_t valid = 0;
  std::unique_ptr<Table> work = std::make_unique<Table>(nullptr, kCapacity);
  std::unique_ptr<Table> last = std::make_unique<Table>(nullptr, kCapacity);
};

}  // namespace mpegcore
