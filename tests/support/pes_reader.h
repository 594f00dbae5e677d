// An independent reader of the PES time stamps in a transport stream.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace test {

// In 90 kHz ticks, as the PES header holds them. A header without a DTS has it equal to the PTS.
struct PesTimes {
  int64_t pts;
  int64_t dts;
};

// The times of every PES header of the streams with ids from `first_id` to `last_id` (0xE0 to 0xEF: video), in the
// order of the transport stream.
std::vector<PesTimes> pes_times_of(std::span<const uint8_t> transport_stream, uint8_t first_id = 0xE0,
                                   uint8_t last_id = 0xEF);

}  // namespace test
