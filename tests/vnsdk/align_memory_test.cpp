/*
 * Checks when an aligned byte buffer keeps its block and when alloc() moves it, that copies share
 * the block, and that its address honours the alignment.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "vnsdk/VNAlignMemory.h"

namespace {

using Memory = VNSDK::VNAlignMemory<unsigned char>;

TEST(AlignMemory, KeepsItsBytesUntilItGrowsOrTheAlignmentChanges) {
  Memory memory;
  memory.alloc(187, 8);
  const Memory first = memory;

  memory.alloc(100, 8);
  EXPECT_EQ(memory.data(), first.data());
  EXPECT_EQ(memory.size(), 100u);
  EXPECT_EQ(memory.capacity(), 187u);

  memory.alloc(200, 8);
  const Memory second = memory;
  EXPECT_NE(memory.data(), first.data());
  // The capacity of 200 would hold 100 bytes, so the changed alignment alone forces this new
  // block.
  memory.alloc(100, 16);
  EXPECT_NE(memory.data(), second.data());
  EXPECT_EQ(memory.capacity(), 100u);

  // A copy keeps the storage that the original has let go.
  std::memset(first.data(), 0, first.size());
}

TEST(AlignMemory, AlignsAndRefusesASizeThatWraps) {
  Memory memory;
  for (const uint64_t alignment : {0, 1, 8, 64, 4096}) {
    memory.alloc(33, alignment);
    // An alignment of 0 is accepted too, and max() keeps the modulo from dividing by zero.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(memory.data()) % std::max<uint64_t>(alignment, 1), 0u);
    std::memset(memory.data(), 0, memory.size());
  }
  // Adding 8 to this size would wrap to 5 in 64 bits.
  EXPECT_THROW(memory.alloc(UINT64_MAX - 2, 8), std::bad_alloc);
}

}  // namespace
