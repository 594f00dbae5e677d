// Caption bytes that wait, wrapped as ATSC A/53 user data, for the frame of their time. It never allocates again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <vector>

class VNClosedCaption {
 public:
  VNClosedCaption(uint8_t count, size_t size);
  virtual ~VNClosedCaption() = default;

  // When all entries are in use, the oldest payload gives way. False for no bytes or too many.
  bool add(int64_t start, int64_t end, const uint8_t* data, size_t n);
  // Takes out the oldest payload whose time meets the frame's, and discards those whose time has passed.
  // The bytes stay readable until the next `add`.
  bool get(int64_t start, int64_t end, const uint8_t** data, size_t& size);
  void clear();

 private:
  struct entry_t {
    int64_t start = 0;
    int64_t end = 0;
    std::vector<uint8_t> data;
    size_t size = 0;
  };

  void retireOldest();

  std::list<entry_t> free_entries;
  std::list<entry_t> used_entries;  // Oldest first.
  size_t entry_size;
};
