#include "mc_dec/avc/access_unit_splitter.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace mc_dec {
namespace {

constexpr size_t kParseStep = 8 * 1024;
// Noise may never end a unit. Both limits are far beyond what a real one reaches.
constexpr uint64_t kMaxUnitSize = 8 * 1024 * 1024;
constexpr size_t kMaxStampedInputs = 1024;
constexpr uint64_t kOpenEnd = UINT64_MAX;

// H.264 table 7-1.
enum NalType { kNalSlice = 1, kNalIdrSlice = 5, kNalSequenceParameters = 7, kNalDelimiter = 9 };

struct UnitHead {
  size_t start = 0;
  bool has_sequence_parameters = false;
};

// After damage, noise and the remains of lost units stand in front of the true start.
UnitHead read_head(std::span<const uint8_t> unit) {
  constexpr std::string_view kStartCode{"\0\0\1", 3};
  const std::string_view searched{reinterpret_cast<const char*>(unit.data()), unit.size() - 1};
  const size_t first = searched.find(kStartCode);
  UnitHead head;
  for (size_t i = first; i != searched.npos; i = searched.find(kStartCode, i + 1)) {
    const int type = unit[i + kStartCode.size()] & 0x1F;
    if (i == first || type == kNalDelimiter) head.start = i > 0 && unit[i - 1] == 0 ? i - 1 : i;
    if (type == kNalSequenceParameters) head.has_sequence_parameters = true;
    if (type >= kNalSlice && type <= kNalIdrSlice) break;
  }
  return head;
}

}  // namespace

AccessUnitSplitter::AccessUnitSplitter()
    : context_(create_quiet_context()), padded_input_(kParseStep + AV_INPUT_BUFFER_PADDING_SIZE) {
#if LIBAVCODEC_VERSION_MAJOR < 60
  context_->ticks_per_frame = 2;  // The VUI's clock counts fields.
#endif
}

void AccessUnitSplitter::stamp_next_input(const timestamp_pair& timestamps) {
  end_stamped_input();
  // A unit begins near the front of what is held, and the next one near the back.
  if (stamped_inputs_.size() == kMaxStampedInputs) {
    stamped_inputs_.erase(stamped_inputs_.begin() + kMaxStampedInputs / 2);
  }
  stamped_inputs_.push_back({read_position_, kOpenEnd, timestamps});
}

void AccessUnitSplitter::end_stamped_input() {
  if (!stamped_inputs_.empty() && stamped_inputs_.back().end == kOpenEnd) stamped_inputs_.back().end = read_position_;
}

std::optional<AccessUnit> AccessUnitSplitter::read(std::span<const uint8_t>& input) {
  if (read_position_ - unit_position_ > kMaxUnitSize) return flush();

  if (std::exchange(flushed_, false)) parser_ = adopt(av_parser_init(AV_CODEC_ID_H264));
  const std::optional<AccessUnit> unit = parse(input);
  if (input.empty()) end_stamped_input();
  return unit;
}

std::optional<AccessUnit> AccessUnitSplitter::flush() {
  if (std::exchange(flushed_, true)) return std::nullopt;
  std::span<const uint8_t> nothing;
  const std::optional<AccessUnit> unit = parse(nothing);
  unit_position_ = read_position_;
  return unit;
}

std::optional<AccessUnit> AccessUnitSplitter::parse(std::span<const uint8_t>& input) {
  // The parser reads beyond the bytes that it is given.
  const size_t step = std::min(input.size(), kParseStep);
  std::copy_n(input.data(), step, padded_input_.data());
  std::fill_n(padded_input_.data() + step, AV_INPUT_BUFFER_PADDING_SIZE, 0);

  // It sets these two only when it can read the unit's slice header.
  parser_->width = 0;
  context_->framerate = {0, 1};
  uint8_t* data = nullptr;
  int size = 0;
  const int taken = av_parser_parse2(parser_.get(), context_.get(), &data, &size, padded_input_.data(),
                                     static_cast<int>(step), AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
  input = input.subspan(taken);
  read_position_ += taken;
  if (size <= 0) return std::nullopt;

  if (parser_->width > 0) frame_rate_ = context_->framerate;
  const std::span<const uint8_t> bytes{data, static_cast<size_t>(size)};
  const UnitHead head = read_head(bytes);
  const uint64_t start = unit_position_ + head.start;
  unit_position_ += size;
  return AccessUnit{bytes, timestamps_at(start), frame_rate_,
                    head.has_sequence_parameters ? parser_->width * parser_->height : 0};
}

std::optional<timestamp_pair> AccessUnitSplitter::timestamps_at(uint64_t position) {
  while (!stamped_inputs_.empty() && stamped_inputs_.front().end <= position) stamped_inputs_.pop_front();
  if (stamped_inputs_.empty() || stamped_inputs_.front().begin > position) return std::nullopt;
  return stamped_inputs_.front().timestamps;
}

}  // namespace mc_dec
