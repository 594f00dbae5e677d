/*
 * Gathers the payload of one PID into units, finds the sections in them and measures the bit rate
 * between clock references. Two buffers take turns: `current` grows while `completed` holds the
 * unit before it, and a packet that starts a unit swaps them. Each buffer has an offset that tells
 * how far its sections were visited, and the offsets must move along with the buffers. That lets
 * visitSections join a section that began in one unit and ended in the next.
 */
#include "mpegcore/BasePID.h"

#include <algorithm>
#include <array>
#include <utility>

namespace mpegcore {
namespace {

constexpr size_t kSectionHeaderSize = 3;
// The length field has 12 bits, so the limit is 3 + 4095 = 4098 bytes.
constexpr size_t kMaxSectionSize = kSectionHeaderSize + 0xFFF;
constexpr size_t kMaxPointerField = 0xFF;
constexpr uint8_t kStuffingByte = 0xFF;

// The size that the section at the start of `bytes` claims, or that of its header while that is incomplete.
size_t section_size(std::span<const uint8_t> bytes) {
  // Header bytes 02 B0 12 give a length of 0x012 = 18 and a size of 21.
  return kSectionHeaderSize + (bytes.size() < kSectionHeaderSize ? 0 : (bytes[1] & 0xF) << 8 | bytes[2]);
}

}  // namespace

void CBasePID::clear() {
  continuity_counter = 0xFF;
  bytes_since_pcr = 0;
  last_pcr = 0;
  if (!current) return;
  dropCurrentUnit();
  completed->used = 0;
}

CDataAccumulator* CBasePID::putPacket(const transport_packet& packet) {
  bytes_since_pcr += packet.payload_size;
  if (packet.PID == kNullPid) return nullptr;
  counter(packet);
  return accumulation(packet);
}

CDataAccumulator* CBasePID::accumulation(const transport_packet& packet) {
  if (!packet.hasPayload()) return nullptr;
  if (!current) {
    completed = std::make_unique<CDataAccumulator>();
    current = std::make_unique<CDataAccumulator>();
  }
  if (packet.payload_unit_start_indicator) {
    // The older unit's buffer is reused for the new one, which ends the life of what the previous
    // start returned.
    std::swap(current, completed);
    completed_section_start_ = std::exchange(section_start_, 0);
    current->used = 0;
    started = 1;
  }
  if (current->used + packet.payload_size > kMaxUnitSize) dropCurrentUnit();
  if (started) current->addData(packet.payload, packet.payload_size);
  return packet.payload_unit_start_indicator ? completed.get() : nullptr;
}

int64_t CBasePID::putPCR(const transport_packet& packet) {
  constexpr double kUnitsPerSecond = 1e7;
  constexpr double kHighestRate = 9e18;  // Still converts to 64 bits.
  const uint64_t ticks = packet.program_clock_reference_base * 300 + packet.program_clock_reference_extension;
  // Ticks of 27 MHz become units of 100 ns: 27000000 ticks give 10000000, one second.
  const uint64_t time = ticks * 10 / 27;
  // Equal times would mean a division by zero, so the old rate stays.
  if (time != last_pcr) {
    const double seconds = (time - last_pcr) / kUnitsPerSecond;
    bit_rate = static_cast<int64_t>(std::min(8.0 * bytes_since_pcr / seconds, kHighestRate));
  }
  last_pcr = time;
  bytes_since_pcr = 0;
  return bit_rate;
}

void CBasePID::visitSections(const std::function<void(std::span<uint8_t>)>& visit) {
  if (!current || current->used == 0) return;
  const std::span<uint8_t> unit = current->bytes();
  if (section_start_ == 0) {
    // A pointer_field of 5 puts the first section at offset 6, and bytes 1 to 5 belong to the
    // previous unit's last section.
    section_start_ = 1 + unit[0];
    visitSectionAcrossUnits(visit);
  }
  while (section_start_ < unit.size()) {
    const std::span<uint8_t> rest = unit.subspan(section_start_);
    visit(rest);
    const size_t size = section_size(rest);
    // The size is compared first, so that rest[size] stays inside the unit. Returning without
    // moving the offset is what offers the last section again once more bytes have come.
    if (size >= rest.size() || rest[size] == kStuffingByte) return;
    section_start_ += size;
  }
}

// The bytes between the pointer_field and the section that it points to end the last section of the previous unit.
void CBasePID::visitSectionAcrossUnits(const std::function<void(std::span<uint8_t>)>& visit) const {
  if (completed_section_start_ == 0 || completed_section_start_ >= completed->used) return;
  const std::span<const uint8_t> head = completed->bytes().subspan(completed_section_start_);
  const std::span<const uint8_t> end = current->bytes().first(std::min(section_start_, current->used)).subspan(1);
  // A head that was already whole has been visited in its own unit. Past this check it is shorter
  // than 4098 bytes and `end` has at most 255, so both fit in `joined`.
  if (end.empty() || head.size() >= section_size(head)) return;

  std::array<uint8_t, kMaxSectionSize + kMaxPointerField> joined;
  std::copy(end.begin(), end.end(), std::copy(head.begin(), head.end(), joined.begin()));
  // The bytes are on the stack and are gone once the visitor returns.
  visit({joined.data(), head.size() + end.size()});
}

void CBasePID::releaseStorageAbove(uint64_t limit) {
  if (!current) return;
  if (completed->capacity > limit) completed = std::make_unique<CDataAccumulator>();
  if (current->capacity > limit) {
    current = std::make_unique<CDataAccumulator>();
    // Without this, later payload would be added to the new buffer from the middle of a unit.
    dropCurrentUnit();
  }
}

void CBasePID::dropCurrentUnit() {
  current->used = 0;
  section_start_ = 0;
  started = 0;
}

}  // namespace mpegcore
