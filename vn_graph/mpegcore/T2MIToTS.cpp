/*
 * Unpacks a transport stream that is carried inside T2-MI packets on one PID of an outer transport
 * stream. The base parser supplies the outer packets: OnPMT picks the PID, and OnPES collects its
 * payload in packet_buffer until the next unit start. ParcerT2MI then splits the unit into T2-MI
 * packets and sends each to the reader for its type. Baseband frames of the selected PLP are cut
 * into user packets for OnTS, and a packet split between two frames waits in the PLP's slot.
 * Frames must therefore arrive in order.
 */
#include "mpegcore/T2MIToTS.h"

#include <algorithm>
#include <utility>

#include "mpegcore/crc32.h"

namespace mpegcore {
namespace {

constexpr uint8_t kPrivateDataStreamType = 0x06;
constexpr uint8_t kAdaptationFieldOnly = 2;
constexpr size_t kUnitCapacity = 65535;
constexpr size_t kPlpCount = 256;

// ETSI TS 102 773, 5.1 and 5.2.
enum PacketType : uint8_t { kBasebandFrame = 0x00, kAuxiliaryStream = 0x01, kTimeStamp = 0x20 };
constexpr size_t kT2miHeaderSize = 6;
constexpr size_t kT2miCrcSize = 4;

// ETSI EN 302 755, 5.1.7.
constexpr size_t kBbHeaderSize = 10;
constexpr uint8_t kTransportStreamFormat = 3;
constexpr uint8_t kHighEfficiencyMode = 1;  // Normal mode is 0.

// ETSI EN 302 755, Annex F.
uint8_t crc8(std::span<const uint8_t> bytes) {
  constexpr uint8_t kPolynomial = 0xD5;
  uint8_t crc = 0;
  for (const uint8_t byte : bytes) {
    crc ^= byte;
    // The shifted-out top bit decides whether the polynomial is applied: 0x80 becomes 0xD5, and
    // 0x01 becomes 0x02.
    for (int bit = 0; bit < 8; ++bit) crc = crc << 1 ^ (crc >> 7 ? kPolynomial : 0);
  }
  return crc;
}

}  // namespace

CT2MIToTS::CT2MIToTS(bool keeps_tail)
    : CBaseMpegParser(keeps_tail), packet_buffer(kUnitCapacity), plp_slots(kPlpCount) {}

void CT2MIToTS::Clear() {
  packet_length = 0;
  for (PlpSlot& slot : plp_slots) slot.fill = 0;
}

int CT2MIToTS::OnPMT(CBaseMpegProgram*, CPMT* pmt) {
  // A PMT with no stream or several leaves the earlier choice in place, while a single stream of
  // another type ends it.
  if (pmt->streams.size() != 1) return 0;
  const CBaseStreamTypeMap& stream = *pmt->streams.begin()->second;
  t2mi_found = stream.stream_type == kPrivateDataStreamType;
  if (t2mi_found) t2mi_pid = stream.elementary_PID;
  return 0;
}

int CT2MIToTS::OnPES(uint16_t, const CBaseStreamTypeMap*, transport_packet* packet) {
  if (!t2mi_found || packet->PID != t2mi_pid) return 0;
  if (packet->adaptation_field_control == kAdaptationFieldOnly || packet->payload_size == 0) return 0;
  // The packet comes once for each PMT that lists its PID, and a PMT that has moved is remembered on its old PID too.
  if (std::exchange(last_packet_taken_, packetCount()) == packetCount()) return 0;

  std::span<const uint8_t> payload{packet->payload, packet->payload_size};
  if (packet->payload_unit_start_indicator) {
    const size_t pointer_field = payload[0];
    if (pointer_field >= payload.size()) return 0;
    // These bytes finish the unit before, so they must be added before it is parsed. With a
    // pointer_field of 10, bytes 1 to 10 go to the old unit and byte 11 starts the new one.
    appendToUnit(payload.subspan(1, pointer_field));
    ParcerT2MI();
    packet_length = 0;
    payload = payload.subspan(1 + pointer_field);
  }
  appendToUnit(payload);
  return 0;
}

void CT2MIToTS::appendToUnit(std::span<const uint8_t> bytes) {
  if (packet_length + bytes.size() >= packet_buffer.size()) {
    // A unit that would reach 65535 bytes is dropped, together with the bytes that brought it
    // there.
    packet_length = 0;
    return;
  }
  std::copy(bytes.begin(), bytes.end(), packet_buffer.data() + packet_length);
  packet_length += bytes.size();
}

// Small T2-MI packets share a TS packet with the next one's start, so one unit can hold several.
void CT2MIToTS::ParcerT2MI() {
  std::span<uint8_t> rest{packet_buffer.data(), packet_length};
  while (rest.size() > kT2miHeaderSize + kT2miCrcSize) {
    const uint8_t packet_type = rest[0];
    const size_t payload_len = rest[4] << 8 | rest[5];  // In bits.
    // The length is in bits and is rounded up to bytes: 1001 bits take 126, which makes a packet
    // of 6 + 126 + 4 = 136 bytes.
    const size_t size = kT2miHeaderSize + (payload_len + 7) / 8 + kT2miCrcSize;
    if (size > rest.size()) return;

    // A CRC taken over the data and its own stored value comes out as 0. A packet that fails is
    // stepped over by its size, and the next one is still tried.
    if (crc32(rest.first(size)) == 0) {
      BitReader reader{&rest[kT2miHeaderSize], rest.size() - kT2miHeaderSize};
      if (packet_type == kBasebandFrame) ParserBBFrame(reader);
      if (packet_type == kAuxiliaryStream) parseAuxiliaryStream(reader);
      if (packet_type == kTimeStamp) parseTimeStamp(reader);
    }
    rest = rest.subspan(size);
  }
}

void CT2MIToTS::parseTimeStamp(BitReader& reader) {
  T2MITimeStamp stamp{};
  SyntaxReader io{reader, Reading::kLenient};
  io.field(4, stamp.rfu).field(4, stamp.bw);
  // With the first byte the fields add up to 88 bits, or 11 bytes.
  io.field(40, stamp.seconds_since_2000).field(27, stamp.subseconds).field(13, stamp.utco);
  OnTimeStamp(&stamp);
}

void CT2MIToTS::parseAuxiliaryStream(BitReader& reader) {
  T2MIAuxiliaryStream stream{};
  // `payload` begins at the three fields and `data` after them, 24 bits or 3 bytes further on.
  stream.payload = reader.current();
  stream.payload_size = reader.bytesLeft();
  SyntaxReader{reader}.field(8, stream.frame_idx).field(4, stream.aux_id).field(12, stream.rfu);
  stream.data = reader.current();
  stream.data_size = reader.bytesLeft();
  OnAuxiliaryStream(&stream);
}

void CT2MIToTS::ParserBBFrame(BitReader& reader) {
  T2MIBBFrame frame{};
  SyntaxReader io{reader};
  io.field(8, frame.frame_idx).field(8, frame.plp_id).field(1, frame.intl_frame_start).field(7, frame.rfu);
  if (frame.plp_id != selected_plp || reader.bytesLeft() < kBbHeaderSize) return;

  // Taken before the fields are read, because reading moves the reader on. The tenth byte holds
  // the CRC itself and is left out.
  const uint8_t header_crc = crc8({reader.current(), kBbHeaderSize - 1});
  io.field(2, frame.TS_GS).field(1, frame.SIS_MIS).field(1, frame.CCM_ACM);
  io.field(1, frame.ISSYI).field(1, frame.NPD).field(2, frame.EXT).field(8, frame.ISI);
  io.field(16, frame.UPL).field(16, frame.DFL).field(8, frame.SYNC).field(16, frame.SYNCD).field(8, frame.CRC8_MODE);

  // The sender combines the CRC with the mode by XOR, so the difference is the mode. A computed
  // 0x3A against a stored 0x3B gives 1, high efficiency; a stored 0x50 gives 0x6A, and the frame
  // is rejected as damaged.
  const uint8_t mode = header_crc ^ frame.CRC8_MODE;
  const size_t field_size = frame.DFL / 8;
  if (mode > kHighEfficiencyMode || frame.TS_GS != kTransportStreamFormat || field_size > reader.bytesLeft()) return;
  // DFL and SYNCD count bits, hence the divisions by 8. The packets reach OnTS before OnBBFrame is
  // called for their frame.
  cutDataField(frame.plp_id, {reader.current(), field_size}, frame.SYNCD / 8);
  OnBBFrame(&frame);
}

void CT2MIToTS::cutDataField(uint8_t plp_id, std::span<uint8_t> field, size_t first_packet) {
  PlpSlot& slot = plp_slots[plp_id];
  if (field.empty() || first_packet > field.size()) {
    // No packet starts here, so the whole field can only go on with the partial one.
    if (slot.fill + field.size() > kUserPacketSize) slot.fill = 0;
    // With nothing held, the start of this packet was missed and its middle is of no use.
    if (slot.fill > 0) appendToPartial(plp_id, field);
    return;
  }

  // The bytes before the first packet must complete the held one exactly. With 100 bytes held,
  // that takes first_packet to be kUserPacketSize - 100.
  if (slot.fill + first_packet == kUserPacketSize) appendToPartial(plp_id, field.first(first_packet));
  // If the sizes did not add up, a frame is missing, and with it the rest of the partial packet.
  slot.fill = 0;

  for (field = field.subspan(first_packet); field.size() >= kUserPacketSize; field = field.subspan(kUserPacketSize)) {
    // Whole packets are passed on where they lie in the unit, without a copy, so the pointer is
    // good only during the call.
    OnTS(plp_id, field.data(), kUserPacketSize);
  }
  // What remains is shorter than a packet and opens the next partial one; it may be empty.
  appendToPartial(plp_id, field);
}

// The bytes must fit.
void CT2MIToTS::appendToPartial(uint8_t plp_id, std::span<const uint8_t> bytes) {
  PlpSlot& slot = plp_slots[plp_id];
  std::copy(bytes.begin(), bytes.end(), slot.partial.begin() + slot.fill);
  slot.fill += bytes.size();
  if (slot.fill < kUserPacketSize) return;
  // Reset before the hook runs, so the slot is already free for the next packet.
  slot.fill = 0;
  OnTS(plp_id, slot.partial.data(), kUserPacketSize);
}

}  // namespace mpegcore
