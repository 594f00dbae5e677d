// Takes datagrams that carry T2-MI and provides the transport stream of one PLP. Streaming thread only.
#pragma once

#include "mpegcore/T2MIToTS.h"
#include "vn_net_source/vn_data_provider.h"

class vn_t2mi_provider : public vn_data_provider, private mpegcore::CT2MIToTS {
 public:
  vn_t2mi_provider(_vn_net_pad& output, vn_gst::PoolPtr output_pool, vn_net_statistics& owner_statistics,
                   uint8_t plp_id);

  // Always true: a packet that finds no buffer shows in the statistics.
  bool push_data(uint64_t pts, const uint8_t* data, uint64_t size, bool raw) override;

 private:
  int OnTS(uint8_t plp_id, uint8_t* data, uint64_t size) override;

  uint64_t last_pts = 0;  // Of the datagram being processed.
  const uint8_t plp;
};
