/*
 * Turns printf arguments and nanosecond counts into text; durations are split into fields, each
 * padded by number_to_string before it replaces its key in the pattern.
 */
#include "vnsdk/VNText.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <stdexcept>
#include <string_view>

namespace VNSDK {

std::string string_format(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int length = std::vsnprintf(nullptr, 0, format, arguments);
  va_end(arguments);
  if (length < 0) throw std::runtime_error("Error during formatting.");

  std::string text(static_cast<size_t>(length), '\0');
  // The measuring pass used up the list, so it is started again. The extra byte is the string's
  // own terminator.
  va_start(arguments, format);
  std::vsnprintf(text.data(), text.size() + 1, format, arguments);
  va_end(arguments);
  return text;
}

void print_text(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::vfprintf(stderr, format, arguments);
  va_end(arguments);
}

std::string number_to_string(size_t width, uint32_t value) {
  const std::string digits = std::to_string(value);
  return digits.size() < width ? std::string(width - digits.size(), '0') + digits : digits.substr(0, width);
}

std::string toString(std::string pattern, int64_t nanoseconds) {
  const auto fill = [&pattern](std::string_view key, uint64_t value) {
    const size_t at = pattern.find(key);
    if (at == std::string::npos) return false;
    // Widening to the value's digits keeps number_to_string from cutting 123 hours to "12".
    const size_t width = std::max(key.size(), std::to_string(value).size());
    pattern.replace(at, key.size(), number_to_string(width, static_cast<uint32_t>(value)));
    return true;
  };

  // Negating as unsigned stays defined even for INT64_MIN.
  const auto bits = static_cast<uint64_t>(nanoseconds);
  const uint64_t milliseconds = (nanoseconds < 0 ? -bits : bits) / 1'000'000;
  const uint64_t seconds = milliseconds / 1000;
  // The longer key goes first, since "hh" would also match inside "hhh".
  if (!fill("hhh", seconds / 3600)) fill("hh", seconds / 3600);
  fill("mm", seconds / 60 % 60);
  fill("ss", seconds % 60);
  // 1234 ms gives "234" for "ccc", "23" for "cc".
  if (!fill("ccc", milliseconds % 1000)) fill("cc", milliseconds % 1000 / 10);
  return nanoseconds < 0 ? '-' + pattern : pattern;
}

}  // namespace VNSDK
