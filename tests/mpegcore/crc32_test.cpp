/*
 * Checks the CRC against a known value and against a plain bytewise calculation.
 */
#include "mpegcore/crc32.h"

#include <gtest/gtest.h>

#include "support/ts_builder.h"

namespace {

TEST(Crc32, GivesTheStandardCheckValueAndZeroOverItself) {
  std::vector<uint8_t> bytes{'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(mpegcore::crc32(bytes), 0x0376E6E7u);
  // Appended with its highest byte first, the checksum brings the result to zero.
  bytes.insert(bytes.end(), {0x03, 0x76, 0xE6, 0xE7});
  EXPECT_EQ(mpegcore::crc32(bytes), 0u);
}

TEST(Crc32, AgreesWithTheBytewiseRuleAtEveryLength) {
  const test::Bytes bytes = test::random_packets(0x100, 1);
  // Starts at 0, so empty input is compared too.
  for (size_t size = 0; size <= bytes.size(); ++size) {
    EXPECT_EQ(mpegcore::crc32({bytes.data(), size}), test::bytewise_crc32({bytes.data(), size})) << size;
  }
}

}  // namespace
