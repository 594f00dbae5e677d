// Finds the packets of a transport stream, reads its PSI/SI tables and reports both through hooks.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <vector>

#include "mpegcore/BasePID.h"
#include "mpegcore/PacketWrapper.h"
#include "mpegcore/tables/BAT.h"
#include "mpegcore/tables/CAT.h"
#include "mpegcore/tables/EIT.h"
#include "mpegcore/tables/NIT.h"
#include "mpegcore/tables/PAT.h"
#include "mpegcore/tables/PMT.h"
#include "mpegcore/tables/SDT.h"
#include "mpegcore/tables/TDT.h"
#include "mpegcore/tables/TOT.h"
#include "mpegcore/tables/TSDT.h"
#include "mpegcore/transport_packet.h"
#include "vnsdk/VNAlignMemory.h"

namespace mpegcore {

// One thread at a time. The hooks run inside Process and must call neither it nor Clear; their results are ignored.
class CBaseMpegParser {
 public:
  // The most that one parser allocates for payload units, over all PIDs.
  static constexpr uint64_t kMaxUnitStorage = 256 << 20;
  // Room for more PMTs than a PAT section may list. Beyond it, those unseen for longest are forgotten.
  static constexpr uint64_t kMaxPmtBytes = 256 * CPacketWrapper<CPMT>::kCapacity;

  // With `keeps_tail` the bytes of an incomplete last packet wait for the next call; without, they are the caller's.
  explicit CBaseMpegParser(bool keeps_tail);
  virtual ~CBaseMpegParser() = default;

  // Returns the number of bytes consumed, counted over the held tail and the new data together.
  uint64_t Process(const uint8_t* data, uint64_t size);
  // Forgets the tables, the units and the tail.
  virtual void Clear();

  // Returns 0 when the packet is dropped, else 1.
  int ParserData(transport_packet& packet);
  bool ParserAdaptationField(transport_packet& packet);
  int ParcerPESPacket(const uint8_t* /*data*/) { return 1; }

  // Before and after each packet, even a dropped one. The first argument is always 0.
  virtual int OnPreProcess(uint32_t, const transport_packet&) { return 0; }
  virtual int OnProcess(uint32_t, transport_packet&) { return 0; }

  // A table stays as it is until the next section of its kind has been read. The last section of a unit is reported
  // again at each further packet of that unit.
  virtual int OnPAT(CPAT*) { return 0; }
  virtual int OnPMT(CBaseMpegProgram*, CPMT*) { return 0; }
  virtual int OnCAT(CCAT*) { return 0; }
  virtual int OnTSDT(CTSDT*) { return 0; }
  virtual int OnSDT(CSDT*) { return 0; }
  virtual int OnEIT(CEIT*) { return 0; }
  virtual int OnNIT(CNIT*) { return 0; }
  virtual int OnTDT(CTDT*) { return 0; }
  virtual int OnTOT(CTOT*) { return 0; }

  // Once for each PMT that lists the PID. The first form also gets, with no stream, a PCR that has a PID of its own.
  virtual int OnPES(uint16_t /*pmt_pid*/, const CBaseStreamTypeMap*, transport_packet*) { return 0; }
  virtual int OnPES(uint16_t /*pmt_pid*/, CBaseStreamTypeMap*, uint8_t* /*unit*/, uint64_t /*size*/) { return 0; }
  virtual int OnPES(uint16_t /*pmt_pid*/, uint16_t /*program_number*/, const CBaseStreamTypeMap*, transport_packet*) {
    return 0;
  }

  virtual int OnPCR(transport_packet*) { return 0; }
  virtual int OnEMM(transport_packet*) { return 0; }
  virtual int OnECM(transport_packet*) { return 0; }
  virtual int OnBAT(CBAT*) { return 0; }
  virtual int OnNULL(transport_packet*) { return 0; }
  // Once a PAT is known: every packet that is neither null nor on the PID of a table, elementary streams included.
  virtual int onOtherPid(transport_packet*) { return 0; }

 protected:
  struct ProgramMap : CPacketWrapper<CPMT> {
    uint64_t size = kCapacity;         // Its share of kMaxPmtBytes. Only an overlong table takes more.
    uint64_t last_seen = 0;            // A packetCount().
    std::multiset<uint16_t> ecm_pids;  // So that a packet's cost does not grow with the descriptors held.
  };

  // Tells the packets apart for a hook that is called more than once for one of them.
  uint64_t packetCount() const { return packet_count_; }

  CPacketWrapper<CPAT> pat;
  CPacketWrapper<CCAT> cat;
  CPacketWrapper<CTSDT> tsdt;
  CPacketWrapper<CEIT> eit_pf_actual, eit_pf_other, eit_schedule_actual, eit_schedule_other;
  CPacketWrapper<CSDT> sdt_actual, sdt_other;
  CPacketWrapper<CBAT> bat;
  CPacketWrapper<CNIT> nit_actual, nit_other;
  CPacketWrapper<CTDT> tdt;
  CPacketWrapper<CTOT> tot;
  std::map<uint16_t, ProgramMap> pmts;  // By PID. A new PAT removes none.
  std::vector<CBasePID> pids;

 private:
  void appendToTail(std::span<const uint8_t> bytes);
  CDataAccumulator* gather(const transport_packet& packet);
  void releaseLargestUnits();
  void readSections(uint16_t pid);
  void readSection(uint16_t pid, std::span<uint8_t> bytes);
  void readProgramMaps(CBaseMpegProgram& program);
  void forgetOldestProgramMaps();
  void dispatchByPat(transport_packet& packet, CDataAccumulator* unit);
  void dispatchByPmt(uint16_t pmt_pid, const ProgramMap& map, transport_packet& packet, CDataAccumulator* unit);

  VNSDK::VNAlignMemory<uint8_t> tail;
  uint64_t tail_length = 0;
  const bool keep_tail;
  uint64_t unit_storage_ = 0;
  uint64_t packet_count_ = 0;
};

}  // namespace mpegcore
