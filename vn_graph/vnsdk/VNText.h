// Formatting of numbers and durations as text, and where the texts that the system prints go.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace VNSDK {

// printf into a string. Throws std::runtime_error when the arguments cannot be formatted.
[[gnu::format(printf, 1, 2)]] std::string string_format(const char* format, ...);

// Every text that the system prints for the people who run it goes here: to standard error, because standard output
// may carry the stream itself (`fdsink fd=1`).
[[gnu::format(printf, 1, 2)]] void print_text(const char* format, ...);

// Exactly `width` decimal digits: zeros are put in front, and a longer number keeps its leading digits.
std::string number_to_string(size_t width, uint32_t value);

// Fills the first "hhh" or "hh", "mm", "ss" and "ccc" or "cc" (thousandths or hundredths) of the pattern.
// Hours take as many digits as they need.
std::string toString(std::string pattern, int64_t nanoseconds);

}  // namespace VNSDK
