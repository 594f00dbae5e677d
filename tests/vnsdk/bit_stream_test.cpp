/*
 * Checks a bit writer and a bit reader against a byte vector that is built one bit at a time, most
 * significant bit first. The remaining tests pin down what both do at the end of their bytes, and
 * how looking and skipping relate to bits already taken.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "vnsdk/VNBitStream.h"

namespace {

using Reader = VNSDK::VNBSReaderT<unsigned char*>;
using Writer = VNSDK::VNBSWriterT<unsigned char*>;
using Bytes = std::vector<unsigned char>;

TEST(BitStream, ReaderAndWriterAgreeWithABitByBitModelAtEveryAlignment) {
  std::mt19937_64 random{1};
  for (size_t offset = 0; offset < 8; ++offset) {
    std::vector<std::pair<uint64_t, unsigned>> fields;
    Bytes expected(offset);
    size_t bits = 0;
    for (int i = 0; i < 300; ++i) {
      const unsigned width = 1 + random() % 64;
      // The shift leaves exactly width random bits. As width runs from 1 to 64, the shift count
      // stays between 0 and 63.
      const uint64_t value = random() >> (64 - width);
      fields.emplace_back(value, width);
      for (unsigned bit = width; bit-- > 0; ++bits) {
        if (bits % 8 == 0) expected.push_back(0);
        expected.back() |= (value >> bit & 1) << (7 - bits % 8);
      }
    }

    Bytes written(expected.size());
    {
      Writer writer{written.data() + offset, written.size() - offset};
      for (const auto& [value, width] : fields) ASSERT_TRUE(writer.putBits(value, width));
    }
    EXPECT_EQ(written, expected);

    Reader reader{written.data() + offset, written.size() - offset};
    for (const auto& [value, width] : fields) ASSERT_EQ(reader.getBits(width), value);
  }
}

TEST(BitStream, ReadingPastTheEndEmptiesTheReader) {
  Bytes bytes{0xAB, 0xCD};
  Reader reader{bytes.data(), 2};
  EXPECT_EQ(reader.getBits(12), 0xABCu);
  // Only the four bits of 0xD are left, so the read gives 0 and drops them.
  EXPECT_EQ(reader.getBits(8), 0u);
  EXPECT_TRUE(reader.empty());

  Reader fixed{bytes.data(), 1};
  uint16_t value = 0xFFFF;
  // Eight of the 16 bits exist. The call fails but still stores them at the top, above zeros; the
  // next failure finds nothing and leaves value alone.
  EXPECT_FALSE(fixed.getBits<16>(value));
  EXPECT_EQ(value, 0xAB00);
  EXPECT_FALSE(fixed.getBits<8>(value));
  EXPECT_EQ(value, 0xAB00);
}

TEST(BitStream, LooksAndSkipsAcrossTheCache) {
  Bytes bytes{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  Reader reader{bytes.data(), bytes.size()};
  reader.getBits(56);
  uint32_t ahead = 0;
  EXPECT_TRUE(reader.lookBits<24>(ahead));
  EXPECT_EQ(ahead, 0x070809u);

  reader.getBits(3);
  // 59 bits are taken, so byte 7 is partly read and still counts: bytes 7 to 11 make 5.
  EXPECT_EQ(reader.bytesLeft(), 5u);
  // Six is more than the five bytes left, so the position does not move.
  reader.skipBytes(6);
  EXPECT_EQ(*reader.current(), 7);
  // The partly read byte counts as one, which puts the reader at the start of byte 8.
  reader.skipBytes(1);
  EXPECT_EQ(reader.getBits(8), 8u);
  reader.skipBytes(3);
  EXPECT_TRUE(reader.empty());
}

TEST(BitStream, WriterStopsAtTheEndOfItsRoom) {
  Bytes bytes(3, 0xEE);
  Writer writer{bytes.data(), 2};
  EXPECT_TRUE(writer.putBits(0xABC, 12));
  // Four bits of room remain. They take the D of 0xD7, the call reports failure, and the third
  // byte stays 0xEE.
  EXPECT_FALSE(writer.putBits(0xD7, 8));
  EXPECT_FALSE(writer.putBits(1, 1));
  EXPECT_EQ(bytes, (Bytes{0xAB, 0xCD, 0xEE}));
}

}  // namespace
