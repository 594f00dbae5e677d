// One entry of the program association table.
#pragma once

#include <cstdint>

namespace mpegcore {

class CBaseMpegProgram {
 public:
  static constexpr int kSize = 4;

  virtual ~CBaseMpegProgram() = default;

  // Leaves the destination's `valid` as it is.
  void copyTo(CBaseMpegProgram* destination) const {
    destination->program_number = program_number;
    destination->reserved = reserved;
    destination->PID = PID;
  }

  int IsValid() const { return valid; }
  void SetValid(int value) { valid = value; }
  uint16_t key() const { return PID; }

  template <class Io>
  void syntax(Io& io) {
    io.field(16, program_number).field(3, reserved).field(13, PID);
  }

  uint16_t program_number = 0;
  uint8_t reserved = 0;
  uint16_t PID = 0;  // The program_map_PID, or the network_PID for program 0.
  int valid = 1;
};

}  // namespace mpegcore
