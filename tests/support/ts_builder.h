// Makes transport packets and sections without the library under test. Knows no GStreamer: the fuzzers use it too.
#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace test {

using Bytes = std::vector<uint8_t>;
using ByteView = std::span<const uint8_t>;

inline constexpr size_t kTsPacketSize = 188;

// Pairs of hexadecimal digits, with text between single quotes: hex("48 03 'abc'").
Bytes hex(std::string_view text);
void append(Bytes& bytes, ByteView more);
void append_big_endian(Bytes& bytes, uint64_t value, int size);
Bytes join(std::initializer_list<Bytes> pieces);

uint32_t bytewise_crc32(ByteView bytes);
Bytes with_crc(Bytes bytes);
// Fills in the section_length of a section that lacks its CRC, and appends that.
Bytes sealed(Bytes section);

struct ElementaryStream {
  uint8_t type;
  uint16_t pid;
};
// The programs are numbered from 1.
Bytes pat_section(const std::vector<uint16_t>& pmt_pids);
Bytes pmt_section(uint16_t program_number, uint16_t pcr_pid, const std::vector<ElementaryStream>& streams,
                  const Bytes& program_info = {});

// The adaptation field, given without its length, is stuffed so that the payload ends the packet.
Bytes ts_packet(uint16_t pid, bool unit_start, ByteView payload, ByteView adaptation = {}, uint8_t counter = 0);
// Packets of one PID with a running continuity counter and random payload.
Bytes random_packets(uint16_t pid, size_t count, unsigned seed = 1);

// Puts sections or T2-MI packets back to back into the packets of one PID, with a pointer_field to the first start.
class Packetizer {
 public:
  enum class Padding { kStuffingBytes, kAdaptationField };

  explicit Packetizer(uint16_t pid, Padding padding = Padding::kStuffingBytes) : pid_(pid), padding_(padding) {}

  // Returns the packets that have become full.
  Bytes add(ByteView item);
  // Returns the packet in hand, padded, if there is one.
  Bytes flush();
  bool has_packet_in_hand() const { return !pending_.empty(); }

 private:
  Bytes next_packet();

  const uint16_t pid_;
  const Padding padding_;
  uint8_t counter_ = 0;
  std::deque<uint8_t> pending_;
  std::optional<uint8_t> first_start_;  // Of the items that start in the packet in hand.
};

// The packets that hold these sections back to back, the last one padded.
Bytes section_packets(uint16_t pid, const std::vector<Bytes>& sections);

}  // namespace test
