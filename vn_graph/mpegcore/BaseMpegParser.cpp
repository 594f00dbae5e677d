/*
 * Cuts a byte stream into transport packets, gathers their payload by PID and reports tables,
 * streams and clock references through hooks. Process finds the sync byte and hands each packet to
 * ParserData, which steps over the adaptation field, stores the payload through gather and then
 * picks a route by PID. Fixed PIDs go to readSections; the rest wait for a PAT, whose programs
 * lead to PMTs, whose streams lead to OnPES. Routing therefore depends on tables read from earlier
 * packets. Payload buffers and stored PMTs each have a budget that is enforced as packets arrive.
 */
#include "mpegcore/BaseMpegParser.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "mpegcore/descriptors/mpeg_descriptors.h"
#include "vnsdk/VNText.h"

namespace mpegcore {
namespace {

// ISO/IEC 13818-1 table 2-3 and ETSI EN 300 468 table 1.
enum : uint16_t {
  kPatPid = 0x00,
  kCatPid = 0x01,
  kTsdtPid = 0x02,
  kNitPid = 0x10,
  kSdtBatPid = 0x11,
  kEitPid = 0x12,
  kTdtTotPid = 0x14,
};

constexpr uint64_t kTailAlignment = 8;
// Compared with adaptation_field_length, which does not count its own byte: 1 byte of flags and 6
// of PCR.
constexpr uint8_t kPcrFieldLength = 7;  // The flags and the PCR.

// Above the first mark, units are released down to the second. One packet adds at most a unit of the largest size.
constexpr uint64_t kStorageHighMark = CBaseMpegParser::kMaxUnitStorage - 2 * CBasePID::kMaxUnitSize;
// With 256 MiB of storage and units of 16 MiB, the marks lie at 224 MiB and 128 MiB.
constexpr uint64_t kStorageLowMark = CBaseMpegParser::kMaxUnitStorage / 2;
// A released buffer is replaced by one of default size, so two of those for each PID are the
// floor. Were the floor above the low mark, the loop in releaseLargestUnits would not end.
static_assert(kPidCount * 2 * CDataAccumulator::kDefaultCapacity < kStorageLowMark, "the low mark can be reached");

bool carries_pcr(const transport_packet& packet) { return packet.hasAdaptationField() && packet.PCR_flag; }

template <class Visit>
void visit_ca_pids(const VNDescriptorList& list, Visit&& visit) {
  for (const auto& descriptor : list.descriptors) {
    if (descriptor->descriptor_tag == CA_descriptor::kTag) visit(static_cast<const CA_descriptor&>(*descriptor).CA_PID);
  }
}

}  // namespace

CBaseMpegParser::CBaseMpegParser(bool keeps_tail) : pids(kPidCount), keep_tail(keeps_tail) {
  tail.alloc(kPacketSize - 1, kTailAlignment);
}

// The PIDs keep their buffers, so unit_storage_ stays as it is. The packet count also runs on.
void CBaseMpegParser::Clear() {
  const auto clear = [](auto&... wrappers) { (wrappers.Clear(), ...); };
  clear(pat, cat, tsdt, eit_pf_actual, eit_pf_other, eit_schedule_actual, eit_schedule_other, sdt_actual, sdt_other,
        bat, nit_actual, nit_other, tdt, tot);
  pmts.clear();
  tail = {};
  tail_length = 0;
  for (CBasePID& pid : pids) pid.clear();
}

uint64_t CBaseMpegParser::Process(const uint8_t* data, uint64_t size) {
  std::span<const uint8_t> input{data, size};
  if (tail_length > 0) {
    appendToTail(input);
    // Setting the length to 0 lets the leftover be written to the front of the tail again. With
    // 188-byte packets, 100 held bytes and 276 new ones make two packets, and the result is 376,
    // more than `size`.
    input = {tail.data(), std::exchange(tail_length, 0)};
  }

  transport_packet packet;
  uint64_t position = 0;
  while (position + kPacketSize <= input.size()) {
    if (input[position] != kSyncByte) {
      // Skipped bytes count as consumed, so they never enter the tail.
      ++position;
      continue;
    }
    read_packet_header(&input[position], packet);
    OnPreProcess(0, packet);
    ParserData(packet);
    OnProcess(0, packet);
    position += kPacketSize;
  }

  if (keep_tail) appendToTail(input.subspan(position));
  return position;
}

// `bytes` may lie in the tail itself.
void CBaseMpegParser::appendToTail(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return;
  // Bytes that lie in the tail arrive with tail_length at 0 and so always fit. Only bytes from
  // elsewhere can cause a new allocation, which is why `bytes` is never left pointing into a
  // replaced buffer.
  if (tail_length + bytes.size() > tail.size()) {
    VNSDK::VNAlignMemory<uint8_t> larger;
    larger.alloc(tail_length + bytes.size(), kTailAlignment);
    std::copy_n(tail.data(), tail_length, larger.data());
    tail = larger;
  }
  std::memmove(tail.data() + tail_length, bytes.data(), bytes.size());
  tail_length += bytes.size();
}

bool CBaseMpegParser::ParserAdaptationField(transport_packet& packet) {
  return read_adaptation_field({packet.payload, packet.payload_size}, packet);
}

int CBaseMpegParser::ParserData(transport_packet& packet) {
  ++packet_count_;
  if (packet.PID >= kPidCount) return 0;
  if (packet.hasAdaptationField()) {
    if (!ParserAdaptationField(packet)) return 0;
    if (packet.hasPayload()) {
      // The length leaves out its own byte, hence the 1: a length of 7 moves the payload on by 8.
      packet.payload += packet.adaptation_field_length + 1;
      packet.payload_size -= packet.adaptation_field_length + 1;
    }
    if (packet.PCR_flag) OnPCR(&packet);
  }

  // Storing comes before routing, so the sections read below already include this packet.
  CDataAccumulator* unit = gather(packet);
  switch (packet.PID) {
    case kPatPid:
    case kCatPid:
    case kTsdtPid:
    case kNitPid:
    case kSdtBatPid:
    case kEitPid:
    case kTdtTotPid:
      readSections(packet.PID);
      break;
    case kNullPid:
      OnNULL(&packet);
      break;
    default:
      if (pat.valid) dispatchByPat(packet, unit);
  }
  return 1;
}

CDataAccumulator* CBaseMpegParser::gather(const transport_packet& packet) {
  // Must come before putPacket. The unit returned below points to a buffer of this PID, and a
  // release after that could destroy it while the hooks still need it.
  if (unit_storage_ > kStorageHighMark) releaseLargestUnits();
  CBasePID& pid = pids[packet.PID];
  const uint64_t storage_before = pid.storage();
  CDataAccumulator* unit = pid.putPacket(packet);
  // The first payload of a PID adds 8190 bytes, two default buffers of 4095, as long as it fits in
  // one.
  unit_storage_ += pid.storage() - storage_before;
  return unit;
}

// Largest first, so that the PIDs which flood the parser lose their units and the others keep theirs.
void CBaseMpegParser::releaseLargestUnits() {
  // The limit starts at 8 MiB and halves with each pass. The total is counted afresh each time,
  // because one pass may replace buffers of many PIDs.
  for (uint64_t limit = CBasePID::kMaxUnitSize / 2; unit_storage_ > kStorageLowMark; limit /= 2) {
    unit_storage_ = 0;
    for (CBasePID& pid : pids) {
      pid.releaseStorageAbove(limit);
      unit_storage_ += pid.storage();
    }
  }
}

void CBaseMpegParser::readSections(uint16_t pid) {
  const CDataAccumulator* unit = pids[pid].current.get();
  // This only prints a note; the visit below still takes place.
  if (pid == kEitPid && (!unit || unit->used < CBaseMpegTable::kHeaderSize))
    VNSDK::print_text("mpegcore: eit pkt skip\n");
  pids[pid].visitSections([this, pid](std::span<uint8_t> bytes) { readSection(pid, bytes); });
}

// `bytes` must not be empty, as its first byte is read. It may run past the section to the end of
// the unit, and the hook is called only if the table could be read.
void CBaseMpegParser::readSection(uint16_t pid, std::span<uint8_t> bytes) {
  const auto read = [&](auto& wrapper, auto hook) {
    BitReader reader{bytes.data(), bytes.size()};
    if (wrapper.Parser(reader)) (this->*hook)(wrapper.last.get());
  };
  const uint8_t table_id = bytes[0];  // ETSI EN 300 468 table 2.
  switch (pid) {
    case kPatPid:
      return read(pat, &CBaseMpegParser::OnPAT);
    case kCatPid:
      return read(cat, &CBaseMpegParser::OnCAT);
    case kTsdtPid:
      return read(tsdt, &CBaseMpegParser::OnTSDT);
    case kNitPid:
      // The two kinds of table share a hook but not a wrapper, so reading one does not replace the
      // last good copy of the other.
      if (table_id == 0x40) read(nit_actual, &CBaseMpegParser::OnNIT);
      if (table_id == 0x41) read(nit_other, &CBaseMpegParser::OnNIT);
      return;
    case kSdtBatPid:
      if (table_id == 0x42) read(sdt_actual, &CBaseMpegParser::OnSDT);
      if (table_id == 0x46) read(sdt_other, &CBaseMpegParser::OnSDT);
      if (table_id == 0x4A) read(bat, &CBaseMpegParser::OnBAT);
      return;
    case kEitPid:
      if (table_id == 0x4E) read(eit_pf_actual, &CBaseMpegParser::OnEIT);
      if (table_id == 0x4F) read(eit_pf_other, &CBaseMpegParser::OnEIT);
      if (table_id >= 0x50 && table_id <= 0x5F) read(eit_schedule_actual, &CBaseMpegParser::OnEIT);
      if (table_id >= 0x60 && table_id <= 0x6F) read(eit_schedule_other, &CBaseMpegParser::OnEIT);
      return;
    case kTdtTotPid:
      if (table_id == 0x70) read(tdt, &CBaseMpegParser::OnTDT);
      if (table_id == 0x73) read(tot, &CBaseMpegParser::OnTOT);
      return;
  }
}

void CBaseMpegParser::readProgramMaps(CBaseMpegProgram& program) {
  pids[program.PID].visitSections([this, &program](std::span<uint8_t> bytes) {
    // The entry is made before the section is read. A PID whose sections all fail still takes a
    // place in the budget, with `valid` at 0, and dispatchByPat passes over it.
    ProgramMap& map = pmts[program.PID];
    map.last_seen = packet_count_;
    BitReader reader{bytes.data(), bytes.size()};
    if (!map.Parser(reader)) return;
    // A section of 300 bytes counts as 1024, one of 3000 as 3000.
    map.size = std::max<uint64_t>(map.last->calc_section_length(), ProgramMap::kCapacity);
    map.ecm_pids.clear();
    visit_ca_pids(map.last->program_info, [&map](uint16_t pid) { map.ecm_pids.insert(pid); });
    OnPMT(&program, map.last.get());
  });
  forgetOldestProgramMaps();
}

// The budget is 262144 bytes. With 257 maps of 1024 bytes the total is 263168, so one map goes and
// the total just fits.
void CBaseMpegParser::forgetOldestProgramMaps() {
  uint64_t total = 0;
  for (const auto& [pid, map] : pmts) total += map.size;
  while (total > kMaxPmtBytes) {
    const auto oldest = std::min_element(
        pmts.begin(), pmts.end(), [](const auto& a, const auto& b) { return a.second.last_seen < b.second.last_seen; });
    total -= oldest->second.size;
    pmts.erase(oldest);
  }
}

// A packet on a PMT's PID ends here. Any other is offered to each valid PMT, including those kept
// from an earlier PAT, then to the CAT's PIDs, and finally to onOtherPid whether or not something
// matched.
void CBaseMpegParser::dispatchByPat(transport_packet& packet, CDataAccumulator* unit) {
  if (const auto program = pat.last->programs.find(packet.PID); program != pat.last->programs.end()) {
    return readProgramMaps(program->second);
  }
  for (const auto& [pmt_pid, map] : pmts) {
    if (map.valid) dispatchByPmt(pmt_pid, map, packet, unit);
  }
  if (cat.valid) {
    visit_ca_pids(cat.last->descriptors, [&](uint16_t pid) {
      if (pid == packet.PID) OnEMM(&packet);
    });
  }
  onOtherPid(&packet);
}

void CBaseMpegParser::dispatchByPmt(uint16_t pmt_pid, const ProgramMap& map, transport_packet& packet,
                                    CDataAccumulator* unit) {
  const CPMT& pmt = *map.last;
  if (const auto listed = pmt.streams.find(packet.PID); listed != pmt.streams.end()) {
    CBaseStreamTypeMap* stream = listed->second.get();
    // The unit is the one that this packet's start has just closed, so it holds nothing of this
    // packet. It is empty at the first start on a PID or after a drop.
    if (unit && unit->used > 0) OnPES(pmt_pid, stream, unit->buffer.get(), unit->used);
    OnPES(pmt_pid, stream, &packet);
    OnPES(pmt_pid, pmt.program_number, stream, &packet);
  } else if (packet.PID == pmt.PCR_PID && carries_pcr(packet) && packet.adaptation_field_length >= kPcrFieldLength) {
    // The clock runs on a PID of its own, so its time is passed to each stream of the program,
    // which measures its bit rate against it.
    for (const auto& [pid, stream] : pmt.streams) pids[pid].putPCR(packet);
    OnPES(pmt_pid, nullptr, &packet);
  } else {
    // A PID named by two CA descriptors is reported twice.
    for (size_t count = map.ecm_pids.count(packet.PID); count > 0; --count) OnECM(&packet);
  }
}

}  // namespace mpegcore
