// The NAL units of an H.264 byte stream, and the little of their syntax that the system reads: whether a decoder can
// start at an access unit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace VNSDK {

struct H264NalUnit {
  int type;
  int ref_idc;
  std::span<const uint8_t> escaped;  // Behind the header byte, with its emulation prevention bytes.
};

// The units of a byte stream in order, each from its start code to the next one.
class H264UnitReader {
 public:
  explicit H264UnitReader(std::span<const uint8_t> stream) : stream_(stream) {}

  // None at the end of the stream.
  std::optional<H264NalUnit> next();

 private:
  std::span<const uint8_t> stream_;
  size_t position_ = 0;
};

// A unit's payload without its emulation prevention bytes: its first `limit` bytes, or all of it.
std::vector<uint8_t> h264_payload(std::span<const uint8_t> escaped, size_t limit = SIZE_MAX);

struct H264SeiMessage {
  int type;
  std::span<const uint8_t> payload;
};

// The messages of an SEI unit, from its payload without emulation prevention bytes. A message that runs past the
// unit ends the list.
std::vector<H264SeiMessage> h264_sei_messages(std::span<const uint8_t> payload);

// Whether a decoder can start at the access unit: it holds an IDR picture, or a picture of I (or SI) slices only that
// a recovery point announces, as in an open GOP. An I picture that is neither, such as one at a scene cut inside a
// GOP, may be followed by pictures that refer to those before it.
bool is_h264_key_unit(std::span<const uint8_t> access_unit);

}  // namespace VNSDK
