// What the parser keeps for one PID: its payload units, how far their sections have been read, and its bit rate.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "mpegcore/DataAccumulator.h"
#include "mpegcore/transport_packet.h"

namespace mpegcore {

class CBasePID {
 public:
  // A unit that grows past this is dropped, and gathering waits for the next start.
  static constexpr uint64_t kMaxUnitSize = 16 << 20;

  virtual ~CBasePID() = default;

  // Forgets units and timing, and keeps the storage.
  virtual void clear();
  // At a unit's start: all payload since the start before it, valid until the next one. Otherwise null.
  virtual CDataAccumulator* putPacket(const transport_packet& packet);
  // Returns the new bit rate.
  virtual int64_t putPCR(const transport_packet& packet);

  void counter(const transport_packet& packet) { continuity_counter = packet.continuity_counter; }
  CDataAccumulator* accumulation(const transport_packet& packet);

  // Call it once after each packet. `visit` gets the bytes from a section's start to the end of its unit, for each
  // section that the packet may have completed. The unit's last section is offered again at every packet, whole or not.
  void visitSections(const std::function<void(std::span<uint8_t>)>& visit);

  // Bytes allocated for units.
  uint64_t storage() const { return current ? current->capacity + completed->capacity : 0; }
  // Gives back each buffer that is larger than `limit`, dropping the unit in it.
  void releaseStorageAbove(uint64_t limit);

  uint8_t continuity_counter = 0xFF;
  uint64_t bytes_since_pcr = 0;
  uint64_t last_pcr = 0;  // In units of 100 ns.
  int64_t bit_rate = 0;
  std::unique_ptr<CDataAccumulator> current;  // Both are made when the first payload arrives.
  std::unique_ptr<CDataAccumulator> completed;
  uint8_t started = 0;

 private:
  void dropCurrentUnit();
  void visitSectionAcrossUnits(const std::function<void(std::span<uint8_t>)>& visit) const;

  // Offsets of the last section visited in `current` and in `completed`; 0, the pointer_field's place, for none.
  size_t section_start_ = 0;
  size_t completed_section_start_ = 0;
};

}  // namespace mpegcore
