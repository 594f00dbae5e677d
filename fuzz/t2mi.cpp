// The T2-MI decapsulator, fed with raw payload and with packets whose CRC-32 and CRC-8 are repaired.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>

#include "mpegcore/T2MIToTS.h"
#include "support/t2mi_builder.h"

namespace {

using namespace mpegcore;
using namespace test;

// Reads every byte that a hook is pointed to, for AddressSanitizer to check.
class Receiver : public CT2MIToTS {
 public:
  Receiver() : CT2MIToTS(true) {}
  void feed(ByteView bytes) { Process(bytes.data(), bytes.size()); }

 private:
  int OnTS(uint8_t, uint8_t* data, uint64_t size) override {
    if (size != kUserPacketSize) std::abort();
    return bytewise_crc32({data, size});
  }
  int OnAuxiliaryStream(T2MIAuxiliaryStream* stream) override {
    return bytewise_crc32({stream->payload, stream->payload_size}) ^ bytewise_crc32({stream->data, stream->data_size});
  }
};

Bytes make_piece(FuzzedDataProvider& input, Packetizer& packetizer) {
  const uint8_t id = input.ConsumeIntegral<uint8_t>();
  Bytes bytes = input.ConsumeBytes<uint8_t>(input.ConsumeIntegralInRange(0, 200));
  switch (input.ConsumeIntegralInRange(0, 6)) {
    case 0:
      bytes.resize(std::min<size_t>(bytes.size(), 184));
      return ts_packet(kT2miPid, id & 1, bytes);
    case 1:
      return packetizer.add(t2mi_packet(id, bytes));
    case 2:
      bytes.resize(9);
      return packetizer.add(t2mi_packet(0, baseband_payload(id, bytes, Bytes(input.ConsumeIntegralInRange(0, 8178)))));
    case 3:
      bytes.resize(input.ConsumeIntegralInRange(0, 600));
      return packetizer.add(t2mi_packet(0, baseband_payload(id, input.ConsumeIntegral<uint16_t>(), bytes)));
    case 4:
      return packetizer.add(Bytes(id == 0xFF ? 70'000 : id));  // The long one overflows the unit.
    case 5:
      return section_packets(kT2miPmtPid, {pmt_section(1, 0, {{id, kT2miPid}})});
    default:
      return packetizer.flush();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input{data, size};
  static Receiver receiver;  // Making its 8192 PID states would take most of the time.
  receiver.Clear();
  receiver.SetPLPID(input.ConsumeIntegral<uint8_t>());
  receiver.feed(section_packets(0, {pat_section({kT2miPmtPid})}));
  receiver.feed(section_packets(kT2miPmtPid, {pmt_section(1, 0, {{0x06, kT2miPid}})}));

  Packetizer packetizer{kT2miPid, Packetizer::Padding::kAdaptationField};
  // Few bytes can ask for a long piece, so their number is bounded.
  for (int piece = 0; piece < 32 && input.remaining_bytes() > 0; ++piece) receiver.feed(make_piece(input, packetizer));
  receiver.feed(packetizer.flush());
  receiver.feed(ts_packet(kT2miPid, true, Bytes{0}));
  return 0;
}
