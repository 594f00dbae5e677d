// One way to reach, make and copy the entries of a loop, whether it is a list or a map, of values or of pointers.
#pragma once

#include <memory>
#include <utility>

namespace mpegcore {

// The entry that an element of a container holds.
template <class Element>
auto& entry_of(Element& element) {
  if constexpr (requires { element.second; }) {
    return entry_of(element.second);
  } else if constexpr (requires { *element; }) {
    return *element;
  } else {
    return element;
  }
}

template <class Holder>
Holder make_entry() {
  if constexpr (requires { typename Holder::weak_type; }) {
    return std::make_shared<typename Holder::element_type>();
  } else if constexpr (requires { typename Holder::deleter_type; }) {
    return std::make_unique<typename Holder::element_type>();
  } else {
    return Holder{};
  }
}

// A copy that shares nothing with the original.
template <class Holder>
Holder copy_entry(const Holder& original) {
  auto copy = make_entry<Holder>();
  if constexpr (requires { entry_of(original).copyTo(&entry_of(copy)); }) {
    entry_of(original).copyTo(&entry_of(copy));
  } else {
    entry_of(copy) = entry_of(original);
  }
  return copy;
}

// Lets `fill` complete a new entry, and keeps it if that succeeds: at the end of a list, or under its key() in a map.
template <class Entries, class Fill>
void add_entry(Entries& entries, Fill&& fill) {
  if constexpr (requires { typename Entries::mapped_type; }) {
    auto holder = make_entry<typename Entries::mapped_type>();
    if (!fill(entry_of(holder))) return;
    const auto key = entry_of(holder).key();
    entries.insert_or_assign(key, std::move(holder));
  } else {
    auto holder = make_entry<typename Entries::value_type>();
    if (fill(entry_of(holder))) entries.push_back(std::move(holder));
  }
}

template <class List>
void append_copies(const List& source, List& destination) {
  List copies;
  for (const auto& element : source) copies.push_back(copy_entry(element));
  destination.splice(destination.end(), copies);
}

// The bytes that a loop takes in the stream.
template <class Entries>
unsigned loop_size(const Entries& entries) {
  unsigned size = 0;
  for (const auto& element : entries) size += entry_of(element).size();
  return size;
}

}  // namespace mpegcore
