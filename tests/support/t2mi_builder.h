// Wraps transport streams in T2-MI (ETSI TS 102 773) as a DVB-T2 gateway does, in high-efficiency mode.
#pragma once

#include <functional>
#include <map>

#include "support/ts_builder.h"

namespace test {

inline constexpr uint16_t kT2miPmtPid = 0x21;
inline constexpr uint16_t kT2miPid = 0x40;

// A T2-MI packet with its header and CRC.
Bytes t2mi_packet(uint8_t type, ByteView payload, uint8_t count = 0);
// The payload of a baseband-frame packet. `header` is the BBHEADER without its last byte, which is made from `mode`.
Bytes baseband_payload(uint8_t plp, ByteView header, ByteView data_field, uint8_t mode = 1);
// The same for a transport stream whose first packet starts `syncd` bits into the data field.
Bytes baseband_payload(uint8_t plp, uint16_t syncd, ByteView data_field);

// Where a baseband frame went, as half-open ranges of bytes.
struct T2miFrame {
  uint8_t plp;
  size_t inner_begin, inner_end;  // The whole packets of the PLP's stream that have bytes in the frame.
  size_t outer_begin, outer_end;  // The packets of the output that have bytes of the frame.
};

struct T2miOptions {
  size_t data_field_size = 4826;  // That of a normal FEC frame at code rate 3/5.
  bool packed = true;             // Otherwise each T2-MI packet starts a TS packet, and its last one is padded.
  unsigned frames_per_group = 4;  // A group opens with the PAT, the PMT, a timestamp and an L1 packet.
  std::function<void(const T2miFrame&)> on_frame = {};
};

// Both operations return the next piece of the outer stream: whole TS packets, or nothing yet.
class T2miBuilder {
 public:
  explicit T2miBuilder(T2miOptions options = {}) : options_(std::move(options)) {}

  // Takes the next bytes of a PLP's stream of 188-byte packets, cut anywhere.
  Bytes add(ByteView inner, uint8_t plp = 0);
  // Sends what is waiting in short frames, and then a timestamp, at which a receiver gives out the last frame.
  // The stream may go on afterwards.
  Bytes flush();

 private:
  struct Plp {
    size_t bytes_in = 0;   // Sync bytes included.
    size_t bytes_out = 0;  // Without sync bytes, like `data_field`.
    Bytes data_field;
  };

  void send_frame(uint8_t id, Plp& plp);
  void send_group_start();
  void send_timestamp();
  void send(uint8_t type, ByteView payload);
  void emit(const Bytes& packets);

  const T2miOptions options_;
  std::map<uint8_t, Plp> plps_;
  Packetizer pat_{0};
  Packetizer pmt_{kT2miPmtPid};
  Packetizer t2mi_{kT2miPid, Packetizer::Padding::kAdaptationField};
  uint8_t packet_count_ = 0;
  size_t frames_ = 0;
  Bytes output_;
  size_t total_output_ = 0;
};

}  // namespace test
