#include "mpegcore/tables/SDT.h"

namespace mpegcore {
namespace {

constexpr int kFixedLength = 12;

}  // namespace

template <class Io>
void CServiceDescriptionSection::syntax(Io& io) {
  io.field(16, service_id).field(6, reserved_future_use);
  io.field(1, EIT_schedule_flag).field(1, EIT_present_following_flag).field(3, running_status).field(1, free_CA_mode);
  descriptor_loop(io, descriptors_loop_length, descriptors);
}

void CServiceDescriptionSection::copyTo(CServiceDescriptionSection* destination) const {
  destination->service_id = service_id;
  destination->reserved_future_use = reserved_future_use;
  destination->EIT_schedule_flag = EIT_schedule_flag;
  destination->EIT_present_following_flag = EIT_present_following_flag;
  destination->running_status = running_status;
  destination->free_CA_mode = free_CA_mode;
  destination->descriptors.clear();
  copy_descriptor_loop(descriptors, destination->descriptors_loop_length, destination->descriptors);
}

template <class Io>
void CSDT::syntax(Io& io) {
  io.field(16, transport_stream_id).field(2, reserved_1);
  versionSyntax(io);
  io.field(16, original_network_id).field(8, reserved_future_use);
  io.loop(section_length - kFixedLength, CServiceDescriptionSection::kFixedSize, services);
}

bool CSDT::read(BitReader& reader) { return readSection(*this, reader); }
void CSDT::RenderTable() { renderSection(*this); }
unsigned CSDT::calc_section_length() const { return kFixedLength + loop_size(services); }

void CSDT::Clear() {
  services.clear();
  CBaseMpegTable::Clear();
}

void CSDT::copyTo(CSDT* destination) const {
  if (!destination) return;
  copyFrameTo(*destination);
  destination->transport_stream_id = transport_stream_id;
  destination->reserved_1 = reserved_1;
  destination->original_network_id = original_network_id;
  destination->reserved_future_use = reserved_future_use;
  for (const auto& [id, service] : services) destination->services[id] = copy_entry(service);
}

}  // namespace mpegcore
