// The CRC-32 of ISO/IEC 13818-1 Annex A, which guards sections and T2-MI packets.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace mpegcore {

inline constexpr auto g_MPEG2_PSI_CRC_32_Lookup = [] {
  constexpr uint32_t kPolynomial = 0x04C11DB7;
  std::array<uint32_t, 256> table{};
  for (uint32_t byte = 0; byte < table.size(); ++byte) {
    uint32_t crc = byte << 24;
    for (int bit = 0; bit < 8; ++bit) crc = crc << 1 ^ (crc >> 31 ? kPolynomial : 0);
    table[byte] = crc;
  }
  return table;
}();

// Gives 0 for an intact range that ends with its own CRC_32 field.
uint32_t crc32(std::span<const uint8_t> bytes);

}  // namespace mpegcore
