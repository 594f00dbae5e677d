// Layer I (ISO/IEC 11172-3, 2.4.1), without a model of hearing: bits go wherever the noise is loudest.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "mc_enc_mpa/filter_bank.h"
#include "mc_enc_mpa/frame_coder.h"

namespace mc_enc_mpa {
namespace {

constexpr int kBlocks = 12;  // Samples of each sub-band in a frame.
constexpr int kSlotBits = 32;
constexpr int kHeaderBits = 32;
constexpr int kCrcBits = 16;
constexpr int kAllocationBits = 4;
constexpr int kScaleFactorBits = 6;
constexpr int kMaxSampleBits = 15;

// In joint stereo the channels share their samples from this sub-band up.
constexpr int kJointBound = 16;
constexpr int kJointModeExtension = kJointBound / 4 - 1;

using Samples = std::array<float, kBlocks>;

struct ScaleFactor {
  int index;
  float value;
};

// The smallest that is larger than every sample.
ScaleFactor scale_factor_of(const Samples& samples) {
  static const auto values = [] {
    std::array<float, 63> table;
    for (size_t i = 0; i < table.size(); ++i) table[i] = std::exp2(1 - i / 3.0);
    return table;
  }();
  float peak = 0;
  for (const float sample : samples) peak = std::max(peak, std::abs(sample));
  const auto found = std::partition_point(values.begin() + 1, values.end(), [&](float v) { return v > peak; }) - 1;
  return {static_cast<int>(found - values.begin()), *found};
}

// One sub-band of one channel, or of both where they share it: what one bit allocation applies to.
struct Band {
  Samples samples;  // Within -1 and 1.
  std::array<int, 2> scale_indices;
  int channels;
  float peak;
  int sample_bits = 0;  // 0, or 2 to 15.

  int steps() const { return (1 << sample_bits) - 1; }
  float noise() const { return sample_bits == 0 ? peak : peak / steps(); }
  int next_sample_bits() const { return sample_bits == 0 ? 2 : sample_bits + 1; }
  int cost_of_next() const { return sample_bits == 0 ? 2 * kBlocks + channels * kScaleFactorBits : kBlocks; }
  int code_of(int block) const {
    return std::clamp(static_cast<int>((samples[block] + 1) / 2 * steps()), 0, steps() - 1);
  }
};

Band own_band(Samples samples) {
  const ScaleFactor scale = scale_factor_of(samples);
  for (float& sample : samples) sample /= scale.value;
  return {samples, {scale.index}, 1, scale.value};
}

Band shared_band(const Samples& left, const Samples& right) {
  Samples sum;
  std::transform(left.begin(), left.end(), right.begin(), sum.begin(), [](float l, float r) { return (l + r) / 2; });
  Band band = own_band(sum);
  band.scale_indices = {scale_factor_of(left).index, scale_factor_of(right).index};
  band.channels = 2;
  return band;
}

// Most significant bit first, into zeroed bytes. It keeps the CRC of the fields that are marked for it.
class FrameWriter {
 public:
  explicit FrameWriter(uint8_t* bytes) : bytes_(bytes) {}

  FrameWriter& put(int bits, uint32_t value) {
    for (; bits-- > 0; ++position_) bytes_[position_ / 8] |= (value >> bits & 1) << (7 - position_ % 8);
    return *this;
  }
  FrameWriter& put_protected(int bits, uint32_t value) {
    for (int bit = bits - 1; bit >= 0; --bit) crc_ = crc_ << 1 ^ ((crc_ >> 15 ^ value >> bit) & 1 ? 0x8005 : 0);
    return put(bits, value);
  }
  uint16_t crc() const { return crc_; }

 private:
  uint8_t* bytes_;
  size_t position_ = 0;
  uint16_t crc_ = 0xFFFF;
};

class Layer1Coder : public FrameCoder {
 public:
  explicit Layer1Coder(const FrameFormat& format) : format_(format) { bands_.reserve(2 * kSubbands); }

  size_t encode(const int16_t* samples, std::span<uint8_t, kMaxFrameBytes> frame) override {
    // At 44.1 and 22.05 kHz a frame is no whole number of slots, and a padding slot makes up for the fractions.
    const int dividend = format_.samples_per_frame() / kSlotBits * format_.kilobits_per_second() * 1000;
    slot_remainder_ += dividend % format_.sample_rate;
    const bool padded = slot_remainder_ >= format_.sample_rate;
    if (padded) slot_remainder_ -= format_.sample_rate;
    const int frame_bits = (dividend / format_.sample_rate + padded) * kSlotBits;

    analyse(samples);
    allocate(frame_bits - kHeaderBits - (has_crc() ? kCrcBits : 0) - bands_.size() * kAllocationBits);
    std::fill_n(frame.begin(), frame_bits / 8, 0);
    write(frame.data(), padded);
    return frame_bits / 8;
  }

 private:
  bool has_crc() const { return format_.settings.error_protection != 0; }
  bool is_joint() const { return format_.settings.audio_mode == kMpegAudioJointStereo; }

  void analyse(const int16_t* pcm) {
    const int channels = format_.channels();
    Samples samples[2][kSubbands];
    for (int channel = 0; channel < channels; ++channel) {
      for (int block = 0; block < kBlocks; ++block) {
        const Subbands subbands = filters_[channel].analyse(pcm + block * kSubbands * channels + channel, channels);
        for (int k = 0; k < kSubbands; ++k) samples[channel][k][block] = subbands[k];
      }
    }
    bands_.clear();
    for (int k = 0; k < kSubbands; ++k) {
      if (is_joint() && k >= kJointBound) {
        bands_.push_back(shared_band(samples[0][k], samples[1][k]));
      } else {
        for (int channel = 0; channel < channels; ++channel) bands_.push_back(own_band(samples[channel][k]));
      }
    }
  }

  void allocate(int bits_left) {
    std::array<float, 2 * kSubbands> noise{};  // 0 once a band can have no more.
    std::transform(bands_.begin(), bands_.end(), noise.begin(), [](const Band& band) { return band.noise(); });
    while (bits_left >= kBlocks) {
      const auto loudest = std::max_element(noise.begin(), noise.end());
      if (*loudest == 0) return;
      Band& band = bands_[loudest - noise.begin()];
      if (band.sample_bits == kMaxSampleBits || band.cost_of_next() > bits_left) {
        *loudest = 0;
        continue;
      }
      bits_left -= band.cost_of_next();
      band.sample_bits = band.next_sample_bits();
      *loudest = band.noise();
    }
  }

  void write(uint8_t* frame, bool padded) const {
    const mpeg_a_settings& settings = format_.settings;
    FrameWriter out{frame};
    out.put(12, 0xFFF).put(1, format_.is_mpeg1()).put(2, 0b11).put(1, !has_crc());
    out.put_protected(4, settings.bitrate_index).put_protected(2, format_.sample_rate_index());
    out.put_protected(1, padded).put_protected(1, 0);
    out.put_protected(2, settings.audio_mode).put_protected(2, is_joint() ? kJointModeExtension : 0);
    out.put_protected(1, settings.copyright != 0).put_protected(1, settings.original != 0);
    out.put_protected(2, settings.emphasis);
    if (has_crc()) out.put(kCrcBits, 0);

    for (const Band& band : bands_) out.put_protected(kAllocationBits, std::max(band.sample_bits - 1, 0));
    if (has_crc()) FrameWriter{frame + kHeaderBits / 8}.put(kCrcBits, out.crc());

    for (const Band& band : bands_) {
      for (int i = 0; band.sample_bits != 0 && i < band.channels; ++i) out.put(kScaleFactorBits, band.scale_indices[i]);
    }
    for (int block = 0; block < kBlocks; ++block) {
      for (const Band& band : bands_) {
        if (band.sample_bits != 0) out.put(band.sample_bits, band.code_of(block));
      }
    }
  }

  FrameFormat format_;
  std::array<FilterBank, 2> filters_;
  std::vector<Band> bands_;  // In the order of the bit stream.
  int slot_remainder_ = 0;
};

}  // namespace

std::unique_ptr<FrameCoder> create_layer1_coder(const FrameFormat& format) {
  return std::make_unique<Layer1Coder>(format);
}

}  // namespace mc_enc_mpa
