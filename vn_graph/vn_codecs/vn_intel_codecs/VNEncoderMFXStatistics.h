// The Intel encoder's "statistics": the session's frame count, its rates between two readings, and the restarts.
#pragma once

#include <mfxstructures.h>

#include <chrono>
#include <cstdint>
#include <mutex>

#include "gst_support/vn_base_statistics.h"

// Any thread may call any operation.
class VNEncoderMFXStatistics : public vn_base_statistics {
 public:
  using Clock = std::chrono::steady_clock;

  VNEncoderMFXStatistics() { clear(); }

  statistics_items get_items() const override;

  void clear(Clock::time_point now = Clock::now());
  void setStatistics(const mfxEncodeStat& stat, Clock::time_point now = Clock::now());
  void countReset();

 private:
  mutable std::mutex mutex;
  double bitrate;
  double fps;
  uint64_t frames;
  uint64_t resets;
  Clock::time_point last_time;
  uint64_t bits;
};
