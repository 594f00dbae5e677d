// Cuts an H.264 byte stream that arrives in any pieces into access units, each with the time stamps of the input in
// which it begins (as ISO/IEC 13818-1, 2.4.3.7, assigns those of a PES packet).
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "mc/avc_decoder.h"
#include "mc_dec/avc/libav.h"

namespace mc_dec {

struct AccessUnit {
  std::span<const uint8_t> bytes;  // Holds until the splitter is called again.
  std::optional<timestamp_pair> timestamps;
  AVRational frame_rate;
  int sequence_pixels;  // Of a picture, when the unit brings its own sequence parameter set; else 0.
};

class AccessUnitSplitter {
 public:
  AccessUnitSplitter();

  // For the bytes from here to the end of the input that `read` is given next.
  void stamp_next_input(const timestamp_pair& timestamps);
  // Takes bytes off the front of `input`, up to the end of a unit.
  std::optional<AccessUnit> read(std::span<const uint8_t>& input);
  // Ends the unit that is being collected.
  std::optional<AccessUnit> flush();

 private:
  // Positions count the bytes of the whole stream.
  struct StampedInput {
    uint64_t begin;
    uint64_t end;
    timestamp_pair timestamps;
  };

  std::optional<AccessUnit> parse(std::span<const uint8_t>& input);
  void end_stamped_input();
  std::optional<timestamp_pair> timestamps_at(uint64_t position);

  AvOwned<AVCodecContext> context_;
  AvOwned<AVCodecParserContext> parser_;
  bool flushed_ = true;  // Further input needs a new parser: a flushed one keeps its half-read start code.
  std::vector<uint8_t> padded_input_;
  uint64_t read_position_ = 0;
  uint64_t unit_position_ = 0;
  std::deque<StampedInput> stamped_inputs_;
  AVRational frame_rate_{0, 1};
};

}  // namespace mc_dec
