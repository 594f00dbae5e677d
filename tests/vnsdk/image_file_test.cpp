/*
 * Checks saving and loading of raw frames in a temporary directory that each test creates and
 * removes. Saving appends rows without their padding, and loading reads the first frame back.
 * Failures are reported through the return value.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "test_images.h"

using namespace VNSDK;
using namespace test;

namespace {

class RawFile : public testing::Test {
 protected:
  // mkdtemp() replaces the X characters in place, so directory holds the real name from here on.
  void SetUp() override { ASSERT_TRUE(mkdtemp(directory.data())); }
  void TearDown() override { std::filesystem::remove_all(directory); }

  std::wstring path(const std::wstring& name) const {
    return std::wstring(directory.begin(), directory.end()) + L"/" + name;
  }

  std::string directory = testing::TempDir() + "raw_file_XXXXXX";
};

TEST_F(RawFile, AppendsFramesWithoutPaddingAndLoadsTheFirst) {
  for (const VNEnumFormats format : kAllFormats) {
    SCOPED_TRACE(format);
    const VNImage first = with_noise({7, 5, 40, FIELD_PROGRESSIVE, format}, 2);
    const VNImage second = with_noise({7, 5, FIELD_PROGRESSIVE, format}, 3);
    ASSERT_TRUE(first.save(path(L"caf\u00e9.1.yuv")) && second.save(path(L"caf\u00e9.1.yuv")));

    // The wide name has to reach the disk as UTF-8, where U+00E9 is the bytes C3 A9.
    const std::string in_utf8 = directory + "/caf\xc3\xa9.1.yuv";
    std::ifstream file(in_utf8, std::ios::binary);
    Bytes expected = bytes_of(first);
    for (const uint8_t byte : bytes_of(second)) expected.push_back(byte);
    EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(file), {}), expected);

    // The negative stride shows that rows are stored in picture order, not in memory order.
    GuardedImage loaded({7, 5}, FIELD_PROGRESSIVE, format, {.padding = 3, .negative_stride = true});
    EXPECT_TRUE(loaded.image.load(path(L"caf\u00e9.1.yuv")));
    EXPECT_EQ(bytes_of(loaded.image), bytes_of(first));
    EXPECT_TRUE(loaded.surroundings_intact());
    // Since save() appends, the next format would otherwise find these frames in front of its own.
    std::filesystem::remove(in_utf8);
  }
}

TEST_F(RawFile, ReportsEveryFailure) {
  VNImage image = with_noise({8, 4, FIELD_PROGRESSIVE, FMT_UYVY});
  // The extension must be a lower-case .yuv. The explicit length of 6 keeps the characters after
  // the embedded null, and 0x7FFFFFFF is no Unicode character.
  const std::wstring names[] = {L"a.YUV", L"a.yuv2", L"yuv", L"missing/a.yuv", {L"a\0.yuv", 6}, L"\x7fffffff.yuv"};
  for (const std::wstring& name : names) EXPECT_FALSE(image.save(path(name))) << &name - names;
  EXPECT_FALSE(VNImage().save(path(L"a.yuv")));
  EXPECT_FALSE(image.load(path(L"a.yuv")));
  EXPECT_TRUE(std::filesystem::is_empty(directory));

  ASSERT_TRUE(image.save(path(L"a.yuv")));
  // The image has one line more than the file can fill.
  EXPECT_FALSE(VNImage(8, 5, FIELD_PROGRESSIVE, FMT_UYVY).load(path(L"a.yuv")));
  EXPECT_EQ(VNImage(path(L"a.yuv")).sizeImage(), 0);

  // Opening /dev/full works but writing to it fails, so the error must be noticed when the data is
  // written out.
  std::filesystem::create_symlink("/dev/full", directory + "/full.yuv");
  EXPECT_FALSE(image.save(path(L"full.yuv")));
}

}  // namespace
