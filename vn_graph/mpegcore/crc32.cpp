#include "mpegcore/crc32.h"

namespace mpegcore {

uint32_t crc32(std::span<const uint8_t> bytes) {
  uint32_t crc = 0xFFFFFFFF;
  for (const uint8_t byte : bytes) crc = crc << 8 ^ g_MPEG2_PSI_CRC_32_Lookup[crc >> 24 ^ byte];
  return crc;
}

}  // namespace mpegcore
