// Finds the frames of an MPEG-1 or MPEG-2 audio stream that arrives in any pieces and may be damaged.
// While the stream runs undisturbed, a frame is given out with its last byte: the caller stamps it by that input.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "mc/mpa_decoder.h"

namespace mc_dec {

struct AudioFrame {
  aud_frame_hdr header;
  std::span<const uint8_t> bytes;  // Holds until the splitter is called again.
  bool continues;                  // It directly follows the previous frame and has the same format.
  size_t free_size;                // Without its padding slot, when its bit rate is free; else 0.
};

class FrameSplitter {
 public:
  // Takes bytes off the front of `input`, up to the end of a frame. An empty input is the end of the stream.
  std::optional<AudioFrame> read(std::span<const uint8_t>& input);

 private:
  // How the window ends.
  enum class End { kInsideInput, kWithInput, kWithStream };
  enum class Verdict { kFrame, kNoFrame, kUndecided };

  // Gives the frame's size with kFrame.
  Verdict judge(size_t start, size_t input_start, End end, size_t& frame_size) const;
  bool has_header_at(size_t at, uint32_t word) const;
  size_t distance_to_next_header(size_t start, uint32_t word, size_t padding) const;
  bool has_last_format(size_t start) const;

  std::vector<uint8_t> window_;  // The bytes held from earlier calls, then a look at the input.
  size_t spent_ = 0;             // The front of the window that is done with.
  bool in_step_ = true;          // A frame is due at the first byte that is not spent.
  uint32_t last_header_ = 0;
  size_t free_size_ = 0;  // Of the last frame without its padding, when its bit rate is free.
};

}  // namespace mc_dec
