// Packs received bytes into buffers of at least seven transport packets and pushes them. Streaming thread only.
// It never waits for downstream to give a pool buffer back: while all are out, it makes buffers of its own.
#pragma once

#include <gst/gst.h>

#include <cstdint>
#include <optional>
#include <span>
#include <stop_token>

#include "gst_support/mapped_buffer.h"
#include "gst_support/output_pool.h"
#include "vn_net_source/vn_net_statistics.h"

// The source pad and what the current run has done with it.
struct _vn_net_pad {
  vn_gst::PadPtr pad;
  bool need_segment = true;
  std::stop_token stop;
  // The first flow that ended the run's stream. The element has posted it, and no more data goes downstream.
  GstFlowReturn end_flow = GST_FLOW_OK;
  bool ended() const { return end_flow != GST_FLOW_OK; }
};

class vn_data_provider {
 public:
  // Without a pool all data is dropped, with an error in the statistics.
  vn_data_provider(_vn_net_pad& output, vn_gst::PoolPtr output_pool, vn_net_statistics& owner_statistics);
  // Drops a buffer that is still filling.
  virtual ~vn_data_provider() = default;

  // `raw` data is taken as it is; otherwise it is one packet that lacks its sync byte.
  // False when no buffer could be had, or the stream has ended.
  virtual bool push_data(uint64_t pts, const uint8_t* data, uint64_t size, bool raw);
  // Pushes what has been gathered, however little, as at the end of the stream.
  void push_gathered();

 private:
  bool append(uint64_t pts, std::span<const uint8_t> bytes);
  bool begin_buffer(uint64_t pts, uint64_t size);
  void grow(uint64_t size);
  void push_buffer();

  _vn_net_pad& net_pad;
  vn_gst::PoolPtr pool;
  vn_gst::BufferPtr buffer;
  std::optional<vn_gst::MappedBuffer> map;  // Of `buffer`, whenever there is one.
  uint64_t fill = 0;
  uint64_t offset = 0;
  vn_net_statistics& statistics;
};
