/*
 * Turns the encoder's running totals into rates. Each reading is compared with the one before, so
 * fps and bitrate describe the time between two calls of `setStatistics`, the first counted from
 * `clear`.
 */
#include "vn_codecs/vn_intel_codecs/VNEncoderMFXStatistics.h"

#include "vnsdk/VNText.h"

statistics_items VNEncoderMFXStatistics::get_items() const {
  const std::lock_guard lock{mutex};
  return {{"Encoded frames", std::to_string(frames)},
          {"Average fps", VNSDK::string_format("%f", fps)},
          {"Average bitrate", VNSDK::string_format("%f", bitrate)},
          {"Encoder resets", std::to_string(resets)}};
}

void VNEncoderMFXStatistics::clear(Clock::time_point now) {
  const std::lock_guard lock{mutex};
  bitrate = fps = 0;
  frames = resets = bits = 0;
  last_time = now;
}

void VNEncoderMFXStatistics::setStatistics(const mfxEncodeStat& stat, Clock::time_point now) {
  const std::lock_guard lock{mutex};
  // A new session counts from zero.
  if (stat.NumFrame < frames || stat.NumBit < bits) frames = bits = 0;

  const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(now - last_time);
  // The default `now` is taken before the lock, so a thread that had to wait can bring an older
  // time. Then the old rates stay.
  if (elapsed.count() > 0) {
    const double seconds = std::chrono::duration<double>(elapsed).count();
    // 60 more frames and 1000000 more bits after 2 s give 30 fps and 500000 bits per second.
    bitrate = (stat.NumBit - bits) / seconds;
    fps = (stat.NumFrame - frames) / seconds;
  }
  last_time = now;
  bits = stat.NumBit;
  frames = stat.NumFrame;
}

void VNEncoderMFXStatistics::countReset() {
  const std::lock_guard lock{mutex};
  ++resets;
}
