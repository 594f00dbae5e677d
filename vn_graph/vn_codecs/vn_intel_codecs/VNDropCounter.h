// Counts the submissions that began and never reached the encoder's output, within runs of `window` that did.
#pragma once

#include <cstdint>

class VNDropCounter {
 public:
  VNDropCounter(uint64_t windowFrames, uint64_t mostDrops) : window(windowFrames), threshold(mostDrops) {}

  // True when the previous frame was dropped and was one too many.
  bool startFrame() {
    const bool dropped = open;
    if (dropped) ++drops;
    open = !(dropped && isReset());
    return !open;
  }

  void stopFrame() {
    open = false;
    if (countdown == 0) {
      drops = 0;
      countdown = window;
    }
    --countdown;
  }

  bool isReset() const { return drops > threshold; }
  void reset() { *this = VNDropCounter(window, threshold); }

 private:
  uint64_t window;
  uint64_t countdown = 0;
  uint64_t threshold;
  uint64_t drops = 0;
  bool open = false;
};
