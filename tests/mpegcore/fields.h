// Shows members as one line of text, so that a row of a test can state all that it expects of a structure.
#pragma once

#include <cstring>
#include <sstream>
#include <string>
#include <type_traits>

#include "mpegcore/descriptors/vndescriptorlist.h"

namespace test {

template <class Entries, class Show>
std::string each(const Entries& entries, Show show) {
  std::string shown;
  for (const auto& element : entries) shown += "[" + show(mpegcore::entry_of(element)) + "]";
  return shown;
}

template <class Char>
std::string text(const Char* characters, size_t size) {
  return {characters, characters + size};
}

// A number in hexadecimal, a descriptor loop as its tags, a text as it is.
template <class Member>
std::string field(const Member& member) {
  if constexpr (std::is_integral_v<Member>) {
    return (std::ostringstream{} << std::hex << std::uppercase << +member).str();
  } else if constexpr (std::is_same_v<Member, mpegcore::VNDescriptorList>) {
    return "<" + each(member.descriptors, [](auto& descriptor) { return field(descriptor.descriptor_tag); }) + ">";
  } else if constexpr (std::is_array_v<Member>) {
    return {member, strnlen(member, sizeof member)};
  } else {
    return {std::begin(member), std::end(member)};
  }
}

template <class... Members>
std::string fields(const Members&... members) {
  return ((" " + field(members)) + ...).substr(1);
}

}  // namespace test

// A function that shows members of a `d`, and the members of each `e` of a loop.
#define FIELDS(Class, ...) +[](const Class& d) { return test::fields(__VA_ARGS__); }
#define EACH(entries, ...) test::each(entries, [](const auto& e) { return test::fields(__VA_ARGS__); })
