/*
 * Turns the streams of several PLPs into one T2-MI stream inside a transport stream. Incoming
 * bytes lose their sync bytes and collect per PLP until they fill a data field; send_frame wraps
 * that as a T2-MI packet, and the packetizers cut it into TS packets. Everything passes through
 * emit, whose running total gives the byte ranges reported for each frame.
 */
#include "support/t2mi_builder.h"

#include <utility>

namespace test {
namespace {

constexpr size_t kUserPacketSize = kTsPacketSize - 1;
constexpr uint16_t kNoPacketStarts = 0xFFFF;
enum PacketType : uint8_t { kBasebandFrame = 0x00, kL1Current = 0x10, kTimestamp = 0x20 };

// The remainder of the bytes and eight zero bits, divided by x^8 + x^7 + x^6 + x^4 + x^2 + 1.
uint8_t crc8(ByteView bytes) {
  // Feeding eight zero bits after the data pushes its last bits through the register. 0x1D5 is the
  // whole polynomial, including x^8.
  unsigned remainder = 0;
  for (size_t bit = 0; bit < 8 * (bytes.size() + 1); ++bit) {
    remainder = remainder << 1 | (bit / 8 < bytes.size() ? bytes[bit / 8] >> (7 - bit % 8) & 1 : 0);
    if (remainder & 0x100) remainder ^= 0x1D5;
  }
  return remainder;
}

}  // namespace

Bytes t2mi_packet(uint8_t type, ByteView payload, uint8_t count) {
  Bytes packet{type, count, 0, 0};
  // The length is in bits and has 16 of them, so a payload may have at most 8191 bytes.
  append_big_endian(packet, 8 * payload.size(), 2);
  append(packet, payload);
  return with_crc(std::move(packet));
}

Bytes baseband_payload(uint8_t plp, ByteView header, ByteView data_field, uint8_t mode) {
  Bytes payload{0, plp, 0};
  append(payload, header);
  // The mode is XORed into the CRC, so it shows as the remainder when a receiver checks the
  // header.
  payload.push_back(crc8(header) ^ mode);
  append(payload, data_field);
  return payload;
}

Bytes baseband_payload(uint8_t plp, uint16_t syncd, ByteView data_field) {
  Bytes header{0xD0, plp, 0, 0};
  append_big_endian(header, 8 * data_field.size(), 2);
  header.push_back(0);
  append_big_endian(header, syncd, 2);
  return baseband_payload(plp, header, data_field);
}

Bytes T2miBuilder::add(ByteView inner, uint8_t id) {
  Plp& plp = plps_[id];
  for (const uint8_t byte : inner) {
    // The count runs on between calls, so sync bytes are found however the input is cut.
    if (plp.bytes_in++ % kTsPacketSize != 0) plp.data_field.push_back(byte);
    if (plp.data_field.size() == options_.data_field_size) send_frame(id, plp);
  }
  return std::exchange(output_, {});
}

Bytes T2miBuilder::flush() {
  for (auto& [id, plp] : plps_) {
    if (!plp.data_field.empty()) send_frame(id, plp);
  }
  emit(t2mi_.flush());
  send_timestamp();
  emit(t2mi_.flush());
  return std::exchange(output_, {});
}

void T2miBuilder::send_frame(uint8_t id, Plp& plp) {
  if (frames_++ % options_.frames_per_group == 0) send_group_start();

  const Bytes field = std::exchange(plp.data_field, {});
  // Bytes left of the user packet under way. After a first frame of 4826 bytes, 151 bytes of
  // packet 25 are sent, so the next packet starts at byte 36.
  const size_t first_packet = (kUserPacketSize - plp.bytes_out % kUserPacketSize) % kUserPacketSize;
  // Taken before sending, while both totals still point at the frame's start.
  T2miFrame frame{id, plp.bytes_out / kUserPacketSize * kTsPacketSize, 0, total_output_, 0};
  send(kBasebandFrame, baseband_payload(id, first_packet < field.size() ? 8 * first_packet : kNoPacketStarts, field));
  plp.bytes_out += field.size();
  frame.inner_end = (plp.bytes_out + kUserPacketSize - 1) / kUserPacketSize * kTsPacketSize;
  // The frame's tail may still wait in the packetizer; it will leave in the next TS packet, which
  // is counted here in advance.
  frame.outer_end = total_output_ + (t2mi_.has_packet_in_hand() ? kTsPacketSize : 0);
  if (options_.on_frame) options_.on_frame(frame);
}

// The tables go where they do not come between a frame and the TS packet that holds its end.
void T2miBuilder::send_group_start() {
  // Keeps the promise of outer_end: the waiting tail of the last frame becomes the very next
  // packet.
  emit(t2mi_.flush());
  emit(pat_.add(pat_section({kT2miPmtPid})));
  emit(pat_.flush());
  emit(pmt_.add(pmt_section(1, 0x1FFF, {{0x06, kT2miPid}})));
  emit(pmt_.flush());
  send_timestamp();
  send(kL1Current, Bytes(69, 0x5A));
}

void T2miBuilder::send_timestamp() { send(kTimestamp, hex("04 0000000000 0000000000")); }

void T2miBuilder::send(uint8_t type, ByteView payload) {
  emit(t2mi_.add(t2mi_packet(type, payload, packet_count_++)));
  if (!options_.packed) emit(t2mi_.flush());
}

void T2miBuilder::emit(const Bytes& packets) {
  append(output_, packets);
  total_output_ += packets.size();
}

}  // namespace test
