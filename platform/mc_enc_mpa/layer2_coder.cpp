// Layer II, on libtwolame.
#include <twolame.h>

#include <algorithm>

#include "mc_enc_mpa/frame_coder.h"

namespace mc_enc_mpa {
namespace {

// It serves for model 2, with which libtwolame leaves a steady stereo tone only 20 dB above the noise.
constexpr int kBestPsychModel = 3;

class Layer2Coder : public FrameCoder {
 public:
  bool open(const FrameFormat& format) {
    twolame_options* options = options_.get();
    if (!options) return false;
    const mpeg_a_settings& settings = format.settings;
    twolame_set_verbosity(options, 0);
    twolame_set_in_samplerate(options, format.sample_rate);
    twolame_set_out_samplerate(options, format.sample_rate);
    twolame_set_num_channels(options, format.channels());
    twolame_set_mode(options, static_cast<TWOLAME_MPEG_mode>(settings.audio_mode));
    twolame_set_bitrate(options, format.kilobits_per_second());
    twolame_set_padding(options, TWOLAME_PAD_ALL);  // Only where the rate needs it.
    twolame_set_psymodel(options, settings.psych_model == 1 ? 1 : kBestPsychModel);
    twolame_set_emphasis(options, static_cast<TWOLAME_Emphasis>(settings.emphasis));
    twolame_set_error_protection(options, settings.error_protection != 0);
    twolame_set_copyright(options, settings.copyright != 0);
    twolame_set_original(options, settings.original != 0);
    return twolame_init_params(options) == 0;
  }

  size_t encode(const int16_t* samples, std::span<uint8_t, kMaxFrameBytes> frame) override {
    return std::max(0, twolame_encode_buffer_interleaved(options_.get(), samples, TWOLAME_SAMPLES_PER_FRAME,
                                                         frame.data(), frame.size()));
  }

 private:
  struct Close {
    void operator()(twolame_options* options) const { twolame_close(&options); }
  };
  std::unique_ptr<twolame_options, Close> options_{twolame_init()};
};

}  // namespace

std::unique_ptr<FrameCoder> create_layer2_coder(const FrameFormat& format) {
  auto coder = std::make_unique<Layer2Coder>();
  return coder->open(format) ? std::move(coder) : nullptr;
}

}  // namespace mc_enc_mpa
