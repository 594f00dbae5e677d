#include "mpegcore/crc32.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(Crc32, GivesTheStandardCheckValueAndZeroOverItself) {
  std::vector<uint8_t> bytes{'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(mpegcore::crc32(bytes), 0x0376E6E7u);
  bytes.insert(bytes.end(), {0x03, 0x76, 0xE6, 0xE7});
  EXPECT_EQ(mpegcore::crc32(bytes), 0u);
}

}  // namespace
