#include "mc_dec/mpa/frame_splitter.h"

#include <algorithm>

namespace mc_dec {
namespace {

constexpr size_t kHeaderSize = 4;
// The largest of the table is 1729 bytes (Layer II, 384 kbit/s at 32 kHz, padded). Free format has no table to bound
// it: this allows 640 kbit/s at 32 kHz.
constexpr size_t kMaxFrameSize = 2881;
constexpr size_t kLookAhead = kMaxFrameSize + kHeaderSize;

constexpr uint32_t kMpeg1SamplingRates[4] = {44100, 48000, 32000};

uint32_t word_at(std::span<const uint8_t> bytes, size_t at) {
  return uint32_t{bytes[at]} << 24 | bytes[at + 1] << 16 | bytes[at + 2] << 8 | bytes[at + 3];
}

bool is_mono(uint32_t word) { return (word >> 6 & 3) == 3; }
uint32_t bit_rate_index_of(uint32_t word) { return word >> 12 & 15; }
bool is_free_format(uint32_t word) { return bit_rate_index_of(word) == 0; }

// Sync word, version, layer, sampling rate, channel count, and whether the bit rate is free. The rest may change from
// frame to frame.
bool same_format(uint32_t a, uint32_t b) {
  return ((a ^ b) & 0xFFFE0C00) == 0 && is_mono(a) == is_mono(b) && is_free_format(a) == is_free_format(b);
}

struct Header {
  aud_frame_hdr record;
  size_t frame_size;  // 0 in free format, where the next header of the stream ends the frame.
  size_t padding;     // The slot that the padding bit adds.
};

std::optional<Header> read_header(uint32_t word) {
  aud_frame_hdr record{};
  record.header_word = word;
  record.version_code = mpa_version_code_of(word);
  record.layer_code = mpa_layer_code_of(word);
  // The quartered rates, as encoders write them below 16 kHz, exist for Layer III only.
  const bool quarter_rate = record.version_code == kMpaVersionCodeMpeg25;
  if (word >> 21 != 0x7FF || record.layer_code == 0 || record.version_code == kMpaVersionCodeReserved ||
      (quarter_rate && record.layer_code != kMpaLayerCode3)) {
    return std::nullopt;
  }

  const bool half_rate = record.version_code != kMpaVersionCodeMpeg1;
  const size_t bit_rate = 1000 * mpa_bit_rate_of(word);
  record.sampling_rate = kMpeg1SamplingRates[word >> 10 & 3] >> (half_rate + quarter_rate);
  if (bit_rate_index_of(word) == 15 || record.sampling_rate == 0) return std::nullopt;

  const bool layer_1 = record.layer_code == kMpaLayerCode1;
  record.channels = is_mono(word) ? 1 : 2;
  record.samples_per_channel = layer_1 ? 384 : record.layer_code == kMpaLayerCode3 && half_rate ? 576 : 1152;
  const size_t slot_size = layer_1 ? 4 : 1;
  const size_t padding = (word >> 9 & 1) * slot_size;
  const size_t unpadded = record.samples_per_channel / 8 / slot_size * bit_rate / record.sampling_rate * slot_size;
  return Header{record, bit_rate == 0 ? 0 : unpadded + padding, padding};
}

}  // namespace

std::optional<AudioFrame> FrameSplitter::read(std::span<const uint8_t>& input) {
  window_.erase(window_.begin(), window_.begin() + spent_);
  const size_t held = window_.size();
  const size_t look = std::min(input.size(), kLookAhead);
  const End end = input.empty() ? End::kWithStream : look == input.size() ? End::kWithInput : End::kInsideInput;
  window_.insert(window_.end(), input.begin(), input.begin() + look);

  size_t start = 0, frame_size = 0;
  Verdict verdict = Verdict::kNoFrame;
  for (; start < window_.size(); ++start, in_step_ = false) {
    verdict = judge(start, held, end, frame_size);
    if (verdict != Verdict::kNoFrame) break;
  }
  if (verdict != Verdict::kFrame) {
    spent_ = start;
    input = input.subspan(look);
    return std::nullopt;
  }

  const Header header = *read_header(word_at(window_, start));
  const bool continues = in_step_ && has_last_format(start);
  in_step_ = true;
  last_header_ = header.record.header_word;
  free_size_ = header.frame_size == 0 ? frame_size - header.padding : 0;
  spent_ = start + frame_size;
  // What follows the frame stays with the caller, who therefore calls again.
  window_.resize(std::max(held, spent_));
  input = input.subspan(window_.size() - held);
  return AudioFrame{header.record, std::span{window_}.subspan(start, frame_size), continues, free_size_};
}

// Sound data imitates a header about once in ten thousand bytes, so one alone proves little.
FrameSplitter::Verdict FrameSplitter::judge(size_t start, size_t input_start, End end, size_t& frame_size) const {
  const Verdict needs_more = end == End::kWithStream ? Verdict::kNoFrame : Verdict::kUndecided;
  if (start + kHeaderSize > window_.size()) return needs_more;
  const uint32_t word = word_at(window_, start);
  const std::optional<Header> header = read_header(word);
  if (!header) return Verdict::kNoFrame;

  const bool expected = in_step_ && (last_header_ == 0 || has_last_format(start));
  frame_size = header->frame_size;
  if (frame_size == 0) {
    // Free format: the stream in step keeps the length that the distance between two headers gave.
    const size_t kept = expected && free_size_ != 0 ? free_size_ + header->padding : 0;
    const size_t found = kept != 0 && !has_header_at(start + kept, word) ? 0 : kept;
    frame_size = found != 0 ? found : distance_to_next_header(start, word, header->padding);
    if (frame_size == 0) frame_size = kept;
    if (frame_size == 0) return start + kLookAhead <= window_.size() ? Verdict::kNoFrame : needs_more;
  }
  const size_t next = start + frame_size;
  if (next > window_.size()) return needs_more;

  if (next + kHeaderSize > window_.size()) {
    const bool fits_exactly = next == window_.size() && end != End::kInsideInput &&
                              (in_step_ || start >= input_start || end == End::kWithStream);
    return expected || fits_exactly ? Verdict::kFrame : needs_more;
  }

  const uint32_t next_word = word_at(window_, next);
  if (read_header(next_word) && (in_step_ || same_format(word, next_word))) return Verdict::kFrame;
  if (!expected) return Verdict::kNoFrame;
  // Either noise follows this frame, or it is cut short and another begins inside it.
  for (size_t inner = start + 1; inner < next; ++inner) {
    if (has_header_at(inner, word)) return Verdict::kNoFrame;
  }
  return Verdict::kFrame;
}

// A header of the same format. One that lies beyond the window cannot be told from one that is there.
bool FrameSplitter::has_header_at(size_t at, uint32_t word) const {
  if (at + kHeaderSize > window_.size()) return true;
  const uint32_t found = word_at(window_, at);
  return same_format(word, found) && read_header(found);
}

// To the next header of the same format within the window, in whole slots; 0 when there is none.
size_t FrameSplitter::distance_to_next_header(size_t start, uint32_t word, size_t padding) const {
  const size_t slot_size = mpa_layer_code_of(word) == kMpaLayerCode1 ? 4 : 1;
  const size_t last = std::min(start + kMaxFrameSize, window_.size() - kHeaderSize);
  for (size_t at = start + kHeaderSize + padding + slot_size; at <= last; at += slot_size) {
    if (has_header_at(at, word)) return at - start;
  }
  return 0;
}

bool FrameSplitter::has_last_format(size_t start) const { return same_format(word_at(window_, start), last_header_); }

}  // namespace mc_dec
