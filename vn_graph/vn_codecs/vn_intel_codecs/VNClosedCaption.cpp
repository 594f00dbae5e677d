/*
 * Queues caption bytes until a frame of their time comes. `add` puts them between a fixed header
 * and an end marker and files them kDelay after their own time; `get` gives a frame at most one
 * payload. The constructor makes the entries, which later only move between the two lists by
 * splicing, so their buffers are reused. Nothing here locks, so the caller must keep the calls
 * apart.
 */
#include "vn_codecs/vn_intel_codecs/VNClosedCaption.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr uint8_t kHeader[] = {
    0xB5,                  // ITU-T T.35 country: United States
    0x00, 0x31,            // provider: ATSC
    'G',  'A',  '9', '4',  // user_identifier
    0x03,                  // user_data_type_code: cc_data
    0xC1,                  // process_cc_data_flag, cc_count 1
    0xFF,                  // em_data
    0xFC,                  // cc_valid, cc_type 0: line 21 of field 1
};
constexpr uint8_t kMarker = 0xFF;
constexpr size_t kOverhead = sizeof kHeader + sizeof kMarker;

// A caption goes with a frame this much later than its own time.
constexpr int64_t kDelay = 8'000'000;

}  // namespace

VNClosedCaption::VNClosedCaption(uint8_t count, size_t size)
    : free_entries(count, {.data = std::vector<uint8_t>(size), .size = size}), entry_size(size) {}

bool VNClosedCaption::add(int64_t start, int64_t end, const uint8_t* data, size_t n) {
  // The overhead is 12 bytes, so an entry of 128 takes up to 116. Testing entry_size first keeps
  // the unsigned subtraction from wrapping.
  if (!data || n == 0 || entry_size < kOverhead || n > entry_size - kOverhead) return false;
  // With no free entry, the front of used_entries moves to its back and is overwritten.
  std::list<entry_t>& source = free_entries.empty() ? used_entries : free_entries;
  if (source.empty()) return false;
  used_entries.splice(used_entries.end(), source, source.begin());

  entry_t& entry = used_entries.back();
  const auto behindHeader = std::copy(std::begin(kHeader), std::end(kHeader), entry.data.begin());
  *std::copy_n(data, n, behindHeader) = kMarker;
  entry.size = n + kOverhead;
  entry.start = start + kDelay;
  entry.end = end + kDelay;
  return true;
}

bool VNClosedCaption::get(int64_t start, int64_t end, const uint8_t** data, size_t& size) {
  if (!data) return false;
  while (!used_entries.empty() && used_entries.front().end < start) retireOldest();
  // An entry filed at 8000000 stays queued for a frame that ends at 7900000.
  if (used_entries.empty() || used_entries.front().start > end) return false;
  *data = used_entries.front().data.data();
  size = used_entries.front().size;
  retireOldest();
  return true;
}

void VNClosedCaption::clear() { free_entries.splice(free_entries.end(), used_entries); }

void VNClosedCaption::retireOldest() { free_entries.splice(free_entries.end(), used_entries, used_entries.begin()); }
