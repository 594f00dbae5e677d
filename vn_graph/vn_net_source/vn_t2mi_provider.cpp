/*
 * Feeds datagrams to the T2-MI parser, whose `OnTS` callback hands the packets of the chosen PLP
 * to the base class for buffering.
 */
#include "vn_net_source/vn_t2mi_provider.h"

#include <utility>

vn_t2mi_provider::vn_t2mi_provider(_vn_net_pad& output, vn_gst::PoolPtr output_pool,
                                   vn_net_statistics& owner_statistics, uint8_t plp_id)
    : vn_data_provider(output, std::move(output_pool), owner_statistics), CT2MIToTS(/*keeps_tail=*/true), plp(plp_id) {
  SetPLPID(plp);
}

bool vn_t2mi_provider::push_data(uint64_t pts, const uint8_t* data, uint64_t size, bool /*raw*/) {
  // Set before `Process`, because `OnTS` is given no time and stamps its packets with this one.
  last_pts = pts;
  Process(data, size);
  return true;
}

int vn_t2mi_provider::OnTS(uint8_t plp_id, uint8_t* data, uint64_t size) {
  if (plp_id == plp) vn_data_provider::push_data(last_pts, data, size, /*raw=*/false);
  return 0;
}
