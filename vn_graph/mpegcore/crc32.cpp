#include "mpegcore/crc32.h"

namespace mpegcore {
namespace {

constexpr size_t kStride = 8;

constexpr uint32_t shift_in(uint32_t crc, uint8_t byte) {
  return crc << 8 ^ g_MPEG2_PSI_CRC_32_Lookup[crc >> 24 ^ byte];
}

// Table n holds the CRC of a byte followed by n zero bytes, so the look-ups of one stride do not wait for each other.
constexpr auto kTables = [] {
  std::array<std::array<uint32_t, 256>, kStride> tables{g_MPEG2_PSI_CRC_32_Lookup};
  for (size_t n = 1; n < kStride; ++n) {
    for (size_t byte = 0; byte < 256; ++byte) tables[n][byte] = shift_in(tables[n - 1][byte], 0);
  }
  return tables;
}();

}  // namespace

uint32_t crc32(std::span<const uint8_t> bytes) {
  uint32_t crc = 0xFFFFFFFF;
  for (; bytes.size() >= kStride; bytes = bytes.subspan(kStride)) {
    crc = kTables[0][bytes[7]] ^ kTables[1][bytes[6]] ^ kTables[2][bytes[5]] ^ kTables[3][bytes[4]] ^
          kTables[4][bytes[3] ^ (crc & 0xFF)] ^ kTables[5][bytes[2] ^ (crc >> 8 & 0xFF)] ^
          kTables[6][bytes[1] ^ (crc >> 16 & 0xFF)] ^ kTables[7][bytes[0] ^ crc >> 24];
  }
  for (const uint8_t byte : bytes) crc = shift_in(crc, byte);
  return crc;
}

}  // namespace mpegcore
