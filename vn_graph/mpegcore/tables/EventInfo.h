// One event of an EIT, and the conversions for its times (ETSI EN 300 468, Annex C).
#pragma once

#include <cstdint>
#include <ctime>

#include "mpegcore/descriptors/vndescriptorlist.h"

namespace mpegcore {

class CEventInfo {
 public:
  static constexpr int kFixedSize = 12;

  virtual ~CEventInfo() = default;

  bool read(BitReader& reader);
  bool write(BitWriter& writer);
  // Replaces the descriptors that the destination has.
  void copyTo(CEventInfo* destination) const;
  unsigned size() const { return kFixedSize + descriptors.getSize(); }

  // Nothing is cut to the width of its field: 100 hours, or a date after 2038-04-22, give a wider result.
  static unsigned time_to_duration(unsigned hours, unsigned minutes, unsigned seconds);
  static unsigned sec_to_duration(unsigned seconds);
  static uint64_t time_t_to_start_time(time_t time);
  static time_t start_time_to_time_t(uint64_t coded_time);

  template <class Io>
  void syntax(Io& io) {
    io.field(16, event_id).field(40, start_time).field(24, duration).field(3, running_status).field(1, free_CA_mode);
    descriptor_loop(io, descriptors_loop_length, descriptors);
  }

  uint16_t event_id = 0;
  uint64_t start_time = 0;  // The Modified Julian Date in 16 bits, then hhmmss of UTC in BCD.
  uint32_t duration = 0;    // hhmmss in BCD.
  uint8_t running_status = 0;
  uint8_t free_CA_mode = 0;
  uint16_t descriptors_loop_length = 0;
  VNDescriptorList descriptors{TS};
};

}  // namespace mpegcore
