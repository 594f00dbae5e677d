// Extracts the transport stream of one PLP from T2-MI (ETSI TS 102 773) that is carried on one PID.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "mpegcore/BaseMpegParser.h"

namespace mpegcore {

// The header of a baseband-frame packet, then the BBHEADER of ETSI EN 302 755, 5.1.7.
struct T2MIBBFrame {
  uint8_t frame_idx;
  uint8_t plp_id;
  uint8_t intl_frame_start;
  uint8_t rfu;
  uint8_t TS_GS;
  uint8_t SIS_MIS;
  uint8_t CCM_ACM;
  uint8_t ISSYI;
  uint8_t NPD;
  uint8_t EXT;
  uint8_t ISI;
  uint16_t UPL;
  uint16_t DFL;
  uint8_t SYNC;
  uint16_t SYNCD;
  uint8_t CRC8_MODE;
};

struct T2MITimeStamp {
  uint8_t rfu;
  uint8_t bw;
  uint64_t seconds_since_2000;
  uint32_t subseconds;
  uint16_t utco;
};

// Both sizes reach to the end of the gathered unit, which lies beyond the end of the packet.
struct T2MIAuxiliaryStream {
  uint8_t frame_idx;
  uint8_t aux_id;
  uint16_t rfu;
  uint8_t* payload;
  uint64_t payload_size;
  uint8_t* data;  // After the three bytes of the fields above.
  uint64_t data_size;
};

// Data fields are cut into packets of 187 bytes, which suits high-efficiency mode without null-packet deletion.
// A unit runs from one signalled start to the next, so a frame comes out when the T2-MI packet after it begins.
class CT2MIToTS : protected CBaseMpegParser {
 public:
  static constexpr size_t kUserPacketSize = kPacketSize - 1;  // The sync byte is not carried.

  explicit CT2MIToTS(bool keeps_tail);

  using CBaseMpegParser::Process;
  void SetPLPID(uint8_t plp_id) { selected_plp = plp_id; }
  // Drops the gathered unit and the partial packets. The tables, the T2-MI PID and the tail stay.
  void Clear() override;

  virtual int OnTS(uint8_t /*plp_id*/, uint8_t* /*data*/, uint64_t /*size*/) { return 0; }
  virtual int OnBBFrame(T2MIBBFrame*) { return 0; }
  virtual int OnTimeStamp(T2MITimeStamp*) { return 0; }
  virtual int OnAuxiliaryStream(T2MIAuxiliaryStream*) { return 0; }

 protected:
  using CBaseMpegParser::OnPES;
  int OnPMT(CBaseMpegProgram* program, CPMT* pmt) override;
  int OnPES(uint16_t pmt_pid, const CBaseStreamTypeMap* stream, transport_packet* packet) override;

  // Handles every intact T2-MI packet of the gathered unit.
  void ParcerT2MI();
  // The reader stands behind the T2-MI packet header.
  void ParserBBFrame(BitReader& reader);

 private:
  // The start of a packet whose rest comes in the next frame of its PLP.
  struct PlpSlot {
    std::array<uint8_t, kUserPacketSize> partial;
    uint8_t fill = 0;
  };

  void appendToUnit(std::span<const uint8_t> bytes);
  void parseTimeStamp(BitReader& reader);
  void parseAuxiliaryStream(BitReader& reader);
  void cutDataField(uint8_t plp_id, std::span<uint8_t> field, size_t first_packet);
  void appendToPartial(uint8_t plp_id, std::span<const uint8_t> bytes);

  uint32_t t2mi_found = 0;
  uint16_t t2mi_pid = 0;
  uint8_t selected_plp = 0;
  std::vector<uint8_t> packet_buffer;
  uint64_t packet_length = 0;
  std::vector<PlpSlot> plp_slots;
  uint64_t last_packet_taken_ = 0;
};

}  // namespace mpegcore
