/*
 * Builds transport streams byte by byte, from PSI sections up to whole packets. Sections are
 * assembled without length and CRC, which sealed fills in last. Packetizer joins items end to end
 * and cuts them into payloads, and ts_packet adds the header and any padding. Between calls it
 * keeps the unsent bytes and the place where the first new item starts among them.
 */
#include "support/ts_builder.h"

#include <algorithm>
#include <random>
#include <string>

#include "mpegcore/crc32.h"

namespace test {
namespace {

constexpr size_t kFullPayload = 184;

}  // namespace

Bytes hex(std::string_view text) {
  Bytes bytes;
  for (size_t i = 0; i < text.size(); ++i) {
    // Quoted characters are taken as they are: "47 'AB' 00" gives 47 41 42 00. A missing closing
    // quote throws.
    if (text[i] == '\'') {
      while (text.at(++i) != '\'') bytes.push_back(text[i]);
    } else if (text[i] != ' ') {
      bytes.push_back(std::stoi(std::string{text.substr(i++, 2)}, nullptr, 16));
    }
  }
  return bytes;
}

void append(Bytes& bytes, ByteView more) { bytes.insert(bytes.end(), more.begin(), more.end()); }

// Writes the low bytes only; higher bits of the value are dropped silently.
void append_big_endian(Bytes& bytes, uint64_t value, int size) {
  while (size-- > 0) bytes.push_back(value >> 8 * size);
}

Bytes join(std::initializer_list<Bytes> pieces) {
  Bytes all;
  for (const Bytes& piece : pieces) append(all, piece);
  return all;
}

uint32_t bytewise_crc32(ByteView bytes) {
  uint32_t crc = 0xFFFFFFFF;
  // The register starts with all ones and is not inverted at the end, so a section checked
  // together with its CRC gives 0.
  for (const uint8_t byte : bytes) crc = crc << 8 ^ mpegcore::g_MPEG2_PSI_CRC_32_Lookup[crc >> 24 ^ byte];
  return crc;
}

Bytes with_crc(Bytes bytes) {
  append_big_endian(bytes, bytewise_crc32(bytes), 4);
  return bytes;
}

Bytes sealed(Bytes section) {
  // Counts what follows the three bytes up to the length field, plus the CRC to come. A PAT with
  // one program has 12 bytes here and gets the length 13. The CRC covers this field, so it must be
  // set first.
  const size_t length = section.size() - 3 + 4;
  section.at(1) = (section.at(1) & 0xF0) | length >> 8;
  section.at(2) = length;
  return with_crc(std::move(section));
}

Bytes pat_section(const std::vector<uint16_t>& pmt_pids) {
  Bytes section = hex("00 B000 0001 C1 00 00");
  // Programs are numbered from 1 in the order of the list.
  for (size_t i = 0; i < pmt_pids.size(); ++i) append_big_endian(section, (i + 1) << 16 | 0xE000 | pmt_pids[i], 4);
  return sealed(section);
}

Bytes pmt_section(uint16_t program_number, uint16_t pcr_pid, const std::vector<ElementaryStream>& streams,
                  const Bytes& program_info) {
  Bytes section = hex("02 B000");
  append_big_endian(section, program_number, 2);
  append(section, hex("C1 00 00"));
  append_big_endian(section, 0xE000 | pcr_pid, 2);
  append_big_endian(section, 0xF000 | program_info.size(), 2);
  append(section, program_info);
  for (const auto& [type, pid] : streams) {
    section.push_back(type);
    append_big_endian(section, 0xE000 | pid, 2);
    append_big_endian(section, 0xF000, 2);
  }
  return sealed(section);
}

Bytes ts_packet(uint16_t pid, bool unit_start, ByteView payload, ByteView adaptation, uint8_t counter) {
  const bool padded = payload.size() < kFullPayload;
  Bytes packet{0x47};
  append_big_endian(packet, unit_start << 14 | pid, 2);
  packet.push_back(padded << 5 | !payload.empty() << 4 | (counter & 0xF));
  if (padded) {
    // The length does not count its own byte. A payload of 183 bytes leaves room for that byte
    // alone, so the length is 0 and the resize below cuts off the flags byte again.
    packet.push_back(kFullPayload - 1 - payload.size());
    append(packet, adaptation);
    if (adaptation.empty()) packet.push_back(0);
    packet.resize(kTsPacketSize - payload.size(), 0xFF);
  }
  append(packet, payload);
  return packet;
}

Bytes random_packets(uint16_t pid, size_t count, unsigned seed) {
  std::mt19937 random{seed};
  Bytes packets;
  Bytes payload(kFullPayload);
  for (size_t i = 0; i < count; ++i) {
    // Without std::ref the algorithm would advance a copy of the generator, and all packets would
    // have the same payload.
    std::generate(payload.begin(), payload.end(), std::ref(random));
    append(packets, ts_packet(pid, false, payload, {}, i));
  }
  return packets;
}

Bytes Packetizer::add(ByteView item) {
  if (item.empty()) return {};
  // Only the first item that starts in the next packet is noted, as pointer_field can name just
  // one. The loop below leaves at most 182 bytes, so the offset always fits.
  if (!first_start_) first_start_ = pending_.size();
  pending_.insert(pending_.end(), item.begin(), item.end());
  Bytes packets;
  // With 183 bytes in hand there is no room for both a pointer_field and the start of another item.
  while (pending_.size() >= kFullPayload - 1) append(packets, next_packet());
  return packets;
}

// One packet is enough, since add never leaves more than 182 bytes.
Bytes Packetizer::flush() { return pending_.empty() ? Bytes{} : next_packet(); }

Bytes Packetizer::next_packet() {
  const bool unit_start = first_start_.has_value();
  Bytes payload;
  // The number of bytes from earlier items that come before the new one. This byte leaves 183 for
  // data instead of 184.
  if (unit_start) payload.push_back(*first_start_);
  first_start_.reset();
  const auto end = pending_.begin() + std::min(pending_.size(), kFullPayload - payload.size());
  payload.insert(payload.end(), pending_.begin(), end);
  pending_.erase(pending_.begin(), end);
  // Stuffing fills the payload behind the last section. Otherwise the payload stays short and
  // ts_packet pads in front of it with an adaptation field.
  if (padding_ == Padding::kStuffingBytes) payload.resize(kFullPayload, 0xFF);
  return ts_packet(pid_, unit_start, payload, {}, counter_++);
}

Bytes section_packets(uint16_t pid, const std::vector<Bytes>& sections) {
  Packetizer packetizer{pid};
  Bytes packets;
  // Sections share packets, and only the flush below pads.
  for (const Bytes& section : sections) append(packets, packetizer.add(section));
  append(packets, packetizer.flush());
  return packets;
}

}  // namespace test
