#include <gtest/gtest.h>

#include <vector>

#include "vnsdk/VNH264Units.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Slice headers by hand: first_mb_in_slice and slice_type in exp-Golomb codes, then a stop bit.
TEST(H264Units, AKeyUnitHasAnIdrPictureOrIntraSlicesOnly) {
  const struct {
    const char* name;
    Bytes unit;
    bool key;
  } kCases[] = {
      {"delimiter and IDR slice", {0, 0, 0, 1, 0x09, 0xF0, 0, 0, 0, 1, 0x65, 0x88, 0x80, 0, 0}, true},
      {"I slices, type 7", {0, 0, 1, 0x61, 0x88, 0x80}, true},
      {"two I slices, type 2", {0, 0, 1, 0x61, 0xB0, 0, 0, 1, 0x61, 0x16, 0xC0}, true},
      {"I slice, type 2, then a P slice", {0, 0, 1, 0x61, 0xB0, 0, 0, 1, 0x61, 0x17, 0x80}, false},
      {"P slices, type 5", {0, 0, 1, 0x61, 0x98}, false},
      {"B slice, type 6, unreferenced", {0, 0, 1, 0x01, 0x9C}, false},
      // first_mb_in_slice 4194303 brings two emulation prevention bytes into the header.
      {"I slice behind escaped bytes", {0, 0, 1, 0x61, 0, 0, 3, 2, 0, 0, 3, 0, 0x88}, true},
      {"parameter set only", {0, 0, 1, 0x67, 0x42, 0x00, 0x1E}, false},
      {"slice header cut short", {0, 0, 1, 0x61, 0x00}, false},
      {"no start code", {0x65, 0x88, 0x80}, false},
  };
  for (const auto& [name, unit, key] : kCases) EXPECT_EQ(VNSDK::is_h264_key_unit(unit), key) << name;
}

}  // namespace
