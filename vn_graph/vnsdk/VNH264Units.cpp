/*
 * Walks the NAL units of an access unit and decides whether decoding can start there.
 * H264UnitReader cuts the stream at its start codes, h264_payload strips the escape bytes, and
 * is_h264_key_unit reads SEI messages or slice types from the result. Units and messages are spans
 * into the bytes they were read from, so those bytes must outlive them.
 */
#include "vnsdk/VNH264Units.h"

#include <algorithm>

#include "vnsdk/VNBitStream.h"

namespace VNSDK {
namespace {

constexpr uint8_t kStartCode[] = {0, 0, 1};
constexpr int kSliceUnit = 1, kPartitionAUnit = 2, kIdrUnit = 5, kSeiUnit = 6;
constexpr int kRecoveryPointMessage = 6;
constexpr uint32_t kISlice = 2, kSiSlice = 4, kSliceTypes = 5;
// Enough for first_mb_in_slice and slice_type of the largest picture.
constexpr size_t kSliceTypeBytes = 16;

// ue(v): zeros, a one, and as many bits again.
std::optional<uint32_t> read_exp_golomb(VNBSReaderT<const uint8_t*>& bits) {
  // The bits 00110 have two zeros and the rest 10, so the value is 4 - 1 + 2 = 5. More than 31
  // zeros are refused, which keeps the shift and the sum within 32 bits.
  unsigned zeros = 0;
  uint8_t bit = 0;
  while (bits.getBits<1>(bit) && bit == 0) {
    if (++zeros > 31) return std::nullopt;
  }
  if (bit == 0) return std::nullopt;  // The bits ended.
  uint32_t rest = 0;
  if (zeros > 0 && !bits.getBits(zeros, rest)) return std::nullopt;
  return (uint32_t{1} << zeros) - 1 + rest;
}

std::optional<uint32_t> slice_type_of(const H264NalUnit& unit) {
  const std::vector<uint8_t> header = h264_payload(unit.escaped, kSliceTypeBytes);
  VNBSReaderT<const uint8_t*> bits{header.data(), header.size()};
  if (!read_exp_golomb(bits)) return std::nullopt;  // first_mb_in_slice
  return read_exp_golomb(bits);
}

}  // namespace

std::optional<H264NalUnit> H264UnitReader::next() {
  const auto start = std::search(stream_.begin() + position_, stream_.end(), kStartCode, std::end(kStartCode));
  // The header byte start[3] must exist. Moving to the end makes later calls return none too.
  if (stream_.end() - start <= 3) {
    position_ = stream_.size();
    return std::nullopt;
  }
  const auto end = std::search(start + 4, stream_.end(), kStartCode, std::end(kStartCode));
  position_ = end - stream_.begin();
  // The zeros in front of the next start code belong to the byte stream.
  auto last = end;
  while (last != start + 4 && last[-1] == 0) --last;
  // A header byte of 0x65 gives type 5 and ref_idc 3.
  return H264NalUnit{start[3] & 0x1F, (start[3] >> 5) & 3, {start + 4, last}};
}

std::vector<uint8_t> h264_payload(std::span<const uint8_t> escaped, size_t limit) {
  std::vector<uint8_t> payload;
  int zeros = 0;
  for (auto byte = escaped.begin(); byte != escaped.end() && payload.size() < limit; ++byte) {
    // 00 00 03 01 becomes 00 00 01. The count restarts after the dropped byte, so two more zeros
    // are needed before another 3 is dropped.
    if (zeros >= 2 && *byte == 3) {
      zeros = 0;
      continue;
    }
    zeros = *byte == 0 ? zeros + 1 : 0;
    payload.push_back(*byte);
  }
  return payload;
}

std::vector<H264SeiMessage> h264_sei_messages(std::span<const uint8_t> payload) {
  std::vector<H264SeiMessage> messages;
  size_t position = 0;
  // Type and size are sums of bytes, each 0xFF but the last.
  const auto read_number = [&]() -> std::optional<size_t> {
    size_t number = 0;
    for (; position < payload.size(); number += payload[position++]) {
      if (payload[position] != 0xFF) return number + payload[position++];
    }
    return std::nullopt;
  };
  // The last byte holds the trailing bits.
  while (position + 1 < payload.size()) {
    // The type stands before the size, so the order of these two calls matters. The bytes FF 05
    // make 260.
    const std::optional<size_t> type = read_number(), size = read_number();
    if (!type || !size || *size > payload.size() - position) break;
    messages.push_back({static_cast<int>(*type), payload.subspan(position, *size)});
    position += *size;
  }
  return messages;
}

bool is_h264_key_unit(std::span<const uint8_t> access_unit) {
  bool intra = false, recovery_point = false;
  H264UnitReader units{access_unit};
  while (const std::optional<H264NalUnit> unit = units.next()) {
    if (unit->type == kIdrUnit) return true;
    if (unit->type == kSeiUnit) {
      // The messages point into this vector, so it has to stay alive through the loop.
      const std::vector<uint8_t> payload = h264_payload(unit->escaped);
      for (const H264SeiMessage& message : h264_sei_messages(payload))
        recovery_point |= message.type == kRecoveryPointMessage;
      continue;
    }
    if (unit->type != kSliceUnit && unit->type != kPartitionAUnit) continue;
    const std::optional<uint32_t> type = slice_type_of(*unit);
    if (!type || (*type % kSliceTypes != kISlice && *type % kSliceTypes != kSiSlice)) return false;
    intra = true;
    // From 5 on, the type holds for every slice of the picture.
    if (*type >= kSliceTypes) break;
  }
  return intra && recovery_point;
}

}  // namespace VNSDK
