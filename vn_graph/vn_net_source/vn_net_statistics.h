// What the network source has received. The streaming thread writes it and any thread reads it.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "gst_support/vn_base_statistics.h"

class vn_net_statistics : public vn_base_statistics {
 public:
  statistics_items get_items() const override;

  // For a new run. The time and the last error stay until they are overwritten.
  void reset();
  void set_last_error(std::string text);

  std::atomic<int64_t> system_time = 0;    // Nanoseconds from the start of the run to its latest datagram.
  std::atomic<uint64_t> data_counter = 0;  // Bytes.
  std::atomic<uint64_t> bit_rate = 0;

 private:
  mutable std::mutex mutex;
  std::string last_error;
};
