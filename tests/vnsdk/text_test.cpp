/*
 * Checks the text helpers: duration patterns against expected strings, numbers of fixed width, and
 * formatting of very long or unencodable input.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "vnsdk/VNText.h"

namespace {

using namespace std::chrono_literals;

TEST(Text, FormatsDurations) {
  // Fractions are cut, not rounded, so 5ms in "ss.cc" gives "00.00". Hours grow past their field,
  // and a second hour field stays as text.
  const struct {
    const char* pattern;
    // The minimum has no positive counterpart in 64 bits, so plain negation cannot strip its sign.
    std::chrono::nanoseconds duration;
    const char* expected;
  } cases[] = {
      {"hhh:mm:ss.ccc", 1h + 2min + 3456789us, "001:02:03.456"},
      {"hhh:mm:ss.ccc", -(1h + 2min + 3456789us), "-001:02:03.456"},
      {"ss.cc", 5ms, "00.00"},
      {"ss.cc", 250ms, "00.25"},
      {"hhh:mm", 1234h, "1234:00"},
      {"hh hh", 123h, "123 hh"},
      {"hhh", std::chrono::nanoseconds::min(), "-2562047"},
      {"plain", 1s, "plain"},
  };
  for (const auto& c : cases) EXPECT_EQ(VNSDK::toString(c.pattern, c.duration.count()), c.expected);
}

TEST(Text, NumbersHaveExactlyTheirWidth) {
  EXPECT_EQ(VNSDK::number_to_string(3, 7), "007");
  // Surplus digits go from the right.
  EXPECT_EQ(VNSDK::number_to_string(2, 123), "12");
}

TEST(Text, FormatsLikePrintfOrThrows) {
  const std::string long_text(1000, 'x');
  EXPECT_EQ(VNSDK::string_format("%s%03d", long_text.c_str(), 7), long_text + "007");
  // No locale can encode a lone surrogate.
  EXPECT_THROW(VNSDK::string_format("%lc", static_cast<wint_t>(0xD800)), std::runtime_error);
}

}  // namespace
