/*
 * Walks a transport stream in steps of 188 bytes and collects the time stamps of PES headers in
 * the chosen id range. Packets that do not start a PES packet, or whose header has no PTS, are
 * passed over without an error.
 */
#include "support/pes_reader.h"

namespace test {
namespace {

constexpr size_t kPacketSize = 188;
constexpr uint8_t kSyncByte = 0x47;

// ISO/IEC 13818-1, 2.4.3.7: 33 bits in five bytes, with marker bits.
int64_t time_stamp_at(std::span<const uint8_t> bytes) {
  return int64_t{bytes[0] >> 1 & 7} << 30 | int64_t{bytes[1]} << 22 | int64_t{bytes[2] >> 1} << 15 |
         int64_t{bytes[3]} << 7 | bytes[4] >> 1;
}

// The payload of a packet that starts a PES packet, or nothing.
std::optional<std::span<const uint8_t>> pes_start_of(std::span<const uint8_t> packet) {
  const bool unit_start = packet[1] & 0x40;
  const int adaptation = packet[3] >> 4 & 3;
  if (packet[0] != kSyncByte || !unit_start || !(adaptation & 1)) return std::nullopt;
  // A packet with both an adaptation field and a payload, and a field length of 7, has its payload
  // at 4 + 1 + 7 = 12.
  const size_t offset = 4 + (adaptation & 2 ? 1 + packet[4] : 0);
  if (offset >= packet.size()) return std::nullopt;
  return packet.subspan(offset);
}

}  // namespace

std::vector<PesTimes> pes_times_of(std::span<const uint8_t> transport_stream, uint8_t first_id, uint8_t last_id) {
  std::vector<PesTimes> times;
  for (size_t at = 0; at + kPacketSize <= transport_stream.size(); at += kPacketSize) {
    const auto pes = pes_start_of(transport_stream.subspan(at, kPacketSize));
    // A header with both stamps takes 9 + 5 + 5 = 19 bytes.
    if (!pes || pes->size() < 19 || (*pes)[0] != 0 || (*pes)[1] != 0 || (*pes)[2] != 1) continue;
    if ((*pes)[3] < first_id || (*pes)[3] > last_id) continue;
    // The value 2 means a PTS alone, 3 a PTS followed by a DTS.
    const int flags = (*pes)[7] >> 6;
    if (!(flags & 2)) continue;
    const int64_t pts = time_stamp_at(pes->subspan(9, 5));
    times.push_back({pts, flags == 3 ? time_stamp_at(pes->subspan(14, 5)) : pts});
  }
  return times;
}

}  // namespace test
