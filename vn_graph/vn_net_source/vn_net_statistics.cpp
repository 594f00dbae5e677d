/*
 * Lists the receiver's figures as labelled text; the numbers are relaxed atomics, and the mutex
 * guards only the last error.
 */
#include "vn_net_source/vn_net_statistics.h"

#include "vnsdk/VNText.h"

statistics_items vn_net_statistics::get_items() const {
  const std::lock_guard lock{mutex};
  // Each counter is loaded on its own, so one list can mix values from before and after a
  // datagram.
  return {
      {"System time", VNSDK::toString("hhh:mm:ss.ccc", system_time.load(std::memory_order_relaxed))},
      {"Data counter [byte]", std::to_string(data_counter.load(std::memory_order_relaxed))},
      {"Bit rate [bit/sec]", std::to_string(bit_rate.load(std::memory_order_relaxed))},
      {"Last error", last_error},
  };
}

void vn_net_statistics::reset() {
  data_counter.store(0, std::memory_order_relaxed);
  bit_rate.store(0, std::memory_order_relaxed);
}

void vn_net_statistics::set_last_error(std::string text) {
  const std::lock_guard lock{mutex};
  last_error = std::move(text);
}
