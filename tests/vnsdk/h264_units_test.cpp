/*
 * Checks how an H.264 access unit in start code format is judged to be a key unit. An IDR slice is
 * enough by itself; otherwise a recovery point must come with slices that are all of type I.
 * Damaged or incomplete units count as not key.
 */
#include <gtest/gtest.h>

#include <vector>

#include "vnsdk/VNH264Units.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Slice headers by hand: first_mb_in_slice and slice_type in exp-Golomb codes, then a stop bit. The SEI units hold a
// recovery point (type 6) of recovery_frame_cnt 0, exact_match_flag 1, or a buffering period (type 0) before it.
TEST(H264Units, AKeyUnitHasAnIdrPictureOrAnIPictureAtARecoveryPoint) {
  // In 0x88 0x80 the first bit, 1, codes first_mb_in_slice 0, and 0001000 codes slice_type 7. In
  // the SEI unit, 0x06 0x01 after the header byte is the payload type and size, and 0xC4 starts
  // with the bits 1 and 1 for the count and the flag.
  const struct {
    const char* name;
    Bytes unit;
    bool key;
  } kCases[] = {
      {"delimiter and IDR slice", {0, 0, 0, 1, 0x09, 0xF0, 0, 0, 0, 1, 0x65, 0x88, 0x80, 0, 0}, true},
      {"recovery point, I slices, type 7", {0, 0, 1, 0x06, 0x06, 0x01, 0xC4, 0x80, 0, 0, 1, 0x61, 0x88, 0x80}, true},
      {"recovery point, two I slices, type 2",
       {0, 0, 1, 0x06, 0x06, 0x01, 0xC4, 0x80, 0, 0, 1, 0x61, 0xB0, 0, 0, 1, 0x61, 0x16, 0xC0},
       true},
      {"buffering period and recovery point in one unit, I slice",
       {0, 0, 1, 0x06, 0x00, 0x01, 0x80, 0x06, 0x01, 0xC4, 0x80, 0, 0, 1, 0x61, 0x88, 0x80},
       true},
      {"I slices without a recovery point, as at a scene cut", {0, 0, 1, 0x61, 0x88, 0x80}, false},
      {"buffering period only, I slice", {0, 0, 1, 0x06, 0x00, 0x01, 0x80, 0x80, 0, 0, 1, 0x61, 0x88, 0x80}, false},
      {"recovery point that runs past its unit, I slice",
       {0, 0, 1, 0x06, 0x06, 0x05, 0xC4, 0x80, 0, 0, 1, 0x61, 0x88, 0x80},
       false},
      {"recovery point, I slice, type 2, then a P slice",
       {0, 0, 1, 0x06, 0x06, 0x01, 0xC4, 0x80, 0, 0, 1, 0x61, 0xB0, 0, 0, 1, 0x61, 0x17, 0x80},
       false},
      {"recovery point, P slices, type 5", {0, 0, 1, 0x06, 0x06, 0x01, 0xC4, 0x80, 0, 0, 1, 0x61, 0x98}, false},
      {"B slice, type 6, unreferenced", {0, 0, 1, 0x01, 0x9C}, false},
      // first_mb_in_slice 4194303 brings two emulation prevention bytes into the header.
      {"recovery point, I slice behind escaped bytes",
       {0, 0, 1, 0x06, 0x06, 0x01, 0xC4, 0x80, 0, 0, 1, 0x61, 0, 0, 3, 2, 0, 0, 3, 0, 0x88},
       true},
      {"parameter set only", {0, 0, 1, 0x67, 0x42, 0x00, 0x1E}, false},
      {"recovery point, slice header cut short", {0, 0, 1, 0x06, 0x06, 0x01, 0xC4, 0x80, 0, 0, 1, 0x61, 0x00}, false},
      {"no start code", {0x65, 0x88, 0x80}, false},
  };
  // In the escaped case, the header reads 0, 0, 2, 0, 0, 0, 0x88 once both 3s are dropped: 22
  // zeros, a one and 22 more zeros give 2^22 - 1 = 4194303, and 0001000 follows as type 7.
  for (const auto& [name, unit, key] : kCases) EXPECT_EQ(VNSDK::is_h264_key_unit(unit), key) << name;
}

}  // namespace
