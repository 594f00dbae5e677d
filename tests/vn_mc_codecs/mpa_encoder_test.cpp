#include <gmock/gmock.h>

#include <cmath>
#include <complex>
#include <numbers>

#include "support/unreadable_buffer.h"
#include "vn_mc_codecs/encoder_harness.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/crc.h>
}

namespace {

using namespace test;
using testing::EndsWith;
using Channels = std::vector<std::vector<double>>;

// One for each channel, and whole periods of them in a tenth of a second.
constexpr double kTones[] = {1000, 1730};
constexpr double kAmplitude = 0.5;

std::string caps_of(int rate, int channels) {
  return "audio/x-raw,format=S16LE,layout=interleaved,rate=" + std::to_string(rate) +
         ",channels=" + std::to_string(channels);
}

Bytes tones(int rate, int channels, int samples, const double* frequencies = kTones) {
  Bytes bytes;
  for (int i = 0; i < samples * channels; ++i) {
    const double phase = 2 * std::numbers::pi * frequencies[i % channels] * (i / channels) / rate;
    const long sample = std::lround(32768 * kAmplitude * std::sin(phase));
    bytes.insert(bytes.end(), {static_cast<uint8_t>(sample), static_cast<uint8_t>(sample >> 8)});
  }
  return bytes;
}

// Each buffer must be one whole frame, with a sound CRC if it has any.
Channels decode(const std::vector<EncoderHarness::Output>& frames, int layer) {
  const AVCodec* codec = avcodec_find_decoder_by_name(layer == 1 ? "mp1float" : "mp2float");
  AVCodecContext* context = avcodec_alloc_context3(codec);
  context->err_recognition = AV_EF_CRCCHECK | AV_EF_EXPLODE;
  avcodec_open2(context, codec, nullptr);
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();

  Channels channels;
  for (const auto& [bytes, pts, dts, delta_unit] : frames) {
    av_new_packet(packet, bytes.size());
    std::copy(bytes.begin(), bytes.end(), packet->data);
    EXPECT_EQ(avcodec_send_packet(context, packet), 0);
    av_packet_unref(packet);
    while (avcodec_receive_frame(context, frame) == 0) {
      channels.resize(frame->ch_layout.nb_channels);
      for (size_t i = 0; i < channels.size(); ++i) {
        const auto* samples = reinterpret_cast<const float*>(frame->data[i]);
        channels[i].insert(channels[i].end(), samples, samples + frame->nb_samples);
      }
    }
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&context);
  return channels;
}

// In dB over the last tenth of a second, against the original tone at whichever delay fits best.
double signal_to_noise(const std::vector<double>& samples, int rate, double frequency) {
  const std::span<const double> tail = std::span{samples}.last(rate / 10);
  const double step = 2 * std::numbers::pi * frequency / rate;
  std::complex<double> correlation;
  for (size_t i = 0; i < tail.size(); ++i) correlation += tail[i] * std::polar(1.0, -step * i);
  double noise = 0;
  for (size_t i = 0; i < tail.size(); ++i)
    noise += std::pow(tail[i] - kAmplitude * std::cos(step * i + std::arg(correlation)), 2);
  return 10 * std::log10(kAmplitude * kAmplitude / 2 * tail.size() / noise);
}

uint32_t header_of(const EncoderHarness::Output& frame) { return GST_READ_UINT32_BE(frame.bytes.data()); }
int mode_of(const EncoderHarness::Output& frame) { return header_of(frame) >> 6 & 3; }

TEST(MpaEncoder, TonesComeBackFromAnIndependentDecoderAtEveryRate) {
  for (const int layer : {1, 2}) {
    for (const int rate : {16000, 22050, 24000, 32000, 44100, 48000}) {
      for (const int channels : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "layer " << layer << ", " << caps_of(rate, channels));
        const int frame_samples = layer == 1 ? 384 : 1152;
        EncoderHarness encoder{"vnmcmpaencoder error-protection=true layer=" + std::to_string(layer) +
                               " bitrate=192000"};
        encoder.start(caps_of(rate, channels));
        encoder.push(make_buffer(tones(rate, channels, 9216 + 100), GST_SECOND));
        encoder.end();

        ASSERT_EQ(std::ssize(encoder.outputs), 9216 / frame_samples);
        EXPECT_EQ(encoder.outputs.back().pts, GST_SECOND + GST_SECOND * (9216 - frame_samples) / rate);
        // The header's index stands for half the rate in MPEG-2, which has the three lower sampling rates.
        EXPECT_NEAR(encoder.stream().size(), (rate >= 32000 ? 192000 : 96000) / 8.0 * 9216 / rate, 4);
        const Channels decoded = decode(encoder.outputs, layer);
        ASSERT_EQ(std::ssize(decoded), channels);
        for (int i = 0; i < channels; ++i) EXPECT_GT(signal_to_noise(decoded[i], rate, kTones[i]), 40);
      }
    }
  }
}

TEST(MpaEncoder, JointStereoKeepsEachChannelsLevelInTheSharedBands) {
  constexpr double kHighTones[] = {15370, 15370};
  Bytes samples = tones(48000, 2, 9216, kHighTones);
  for (size_t right = 2; right < samples.size(); right += 4) samples[right] = samples[right + 1] = 0;
  EncoderHarness encoder{"vnmcmpaencoder layer=1 audio-mode=1"};
  encoder.start(caps_of(48000, 2));
  encoder.push(make_buffer(samples, 0));

  const Channels decoded = decode(encoder.outputs, 1);
  EXPECT_GT(signal_to_noise(decoded.at(0), 48000, kHighTones[0]), 40);
  EXPECT_THAT(decoded.at(1), testing::Each(testing::DoubleNear(0, 1e-4)));
}

// libavcodec takes the bit allocation of two Layer I channels for 32 bytes always, so it cannot judge joint stereo.
TEST(MpaEncoder, Layer1CrcCoversTheHeaderAndTheBitAllocationOfEachMode) {
  // A shared sub-band has one allocation of four bits for both channels (ISO/IEC 11172-3, 2.4.1.5).
  for (const auto& [mode, allocations] : {std::pair{0, 2 * 32}, {1, 2 * 16 + 16}}) {
    EncoderHarness encoder{"vnmcmpaencoder layer=1 error-protection=true audio-mode=" + std::to_string(mode)};
    encoder.start(caps_of(44100, 2));
    constexpr double kLowAndShared[] = {1000, 15370};
    encoder.push(make_buffer(tones(44100, 2, 8 * 384, kLowAndShared), 0));
    ASSERT_EQ(encoder.outputs.size(), 8u);
    for (const auto& [bytes, pts, dts, delta_unit] : encoder.outputs) {
      const AVCRC* table = av_crc_get_table(AV_CRC_16_ANSI);
      const uint16_t crc = av_crc(table, av_crc(table, 0xFFFF, &bytes[2], 2), &bytes[6], allocations / 2);
      EXPECT_EQ(GUINT16_SWAP_LE_BE(crc), GST_READ_UINT16_BE(&bytes[4])) << "mode " << mode << " at " << pts;
    }
  }
}

TEST(MpaEncoder, HeaderHasTheBitsAskedFor) {
  const std::tuple<const char*, int, int, uint32_t> rows[] = {
      {"", 48000, 2, 0xFFFD'A400},
      {"bitrate=384000 audio-mode=2 copyright=true emphasis=ccitt psych-model=1", 32000, 2, 0xFFFD'E88B},
      {"bitrate=64000 original=true error-protection=true emphasis=50-15-msec", 24000, 1, 0xFFF4'44C5},
      {"layer=1 bitrate=384000 audio-mode=1 copyright=true emphasis=ccitt", 32000, 2, 0xFFFF'C87B},
      {"layer=1 bitrate=32000 original=true error-protection=true emphasis=50-15-msec", 16000, 1, 0xFFF6'18C5},
      // Rates that the layer does not have in the mode give way to the next that it has.
      {"bitrate=384000", 48000, 1, 0xFFFD'A4C0},
      {"bitrate=32000", 48000, 2, 0xFFFD'4400},
      {"layer=1 bitrate=32000", 48000, 2, 0xFFFF'2400},
  };
  for (const auto& [properties, rate, channels, header] : rows) {
    EncoderHarness encoder{std::string{"vnmcmpaencoder "} + properties};
    encoder.start(caps_of(rate, channels));
    encoder.push(make_buffer(tones(rate, channels, 1152), 0));
    EXPECT_EQ(header_of(encoder.outputs.at(0)), header) << properties;
  }
}

TEST(MpaEncoder, ModeFollowsTheChannelCountAndThePropertyStays) {
  EncoderHarness encoder{"vnmcmpaencoder audio-mode=3"};
  encoder.start(caps_of(48000, 2));
  encoder.push(make_buffer(tones(48000, 2, 1152), 0));
  EXPECT_TRUE(encoder.push_caps(caps_of(32000, 1)));
  encoder.push(make_buffer(tones(32000, 1, 1152), 0));

  ASSERT_EQ(encoder.outputs.size(), 2u);
  EXPECT_EQ(mode_of(encoder.outputs[0]), 0);
  EXPECT_EQ(mode_of(encoder.outputs[1]), 3);
  EXPECT_EQ(property_of<int>(encoder.element(), "audio-mode"), 3);
  EXPECT_TRUE(encoder.has_output_caps("audio/mpeg,layer=2,rate=32000,channels=1,nominal-bitrate=(uint)192000"));
}

TEST(MpaEncoder, BitrateIsKeptAsAnIndexOfTheLayerInForce) {
  const std::pair<const char*, int> rows[] = {{"", 192000},
                                              {"bitrate=200000", 224000},
                                              {"bitrate=32000", 32000},
                                              {"bitrate=320001", 384000},
                                              {"layer=1 bitrate=95999", 64000},
                                              {"bitrate=128000 layer=1", 256000}};
  for (const auto& [properties, bitrate] : rows) {
    const EncoderHarness encoder{std::string{"vnmcmpaencoder "} + properties};
    EXPECT_EQ(property_of<int>(encoder.element(), "bitrate"), bitrate) << properties;
  }
}

TEST(MpaEncoder, FramesTakeTheTimeOfTheirFirstSampleAndEventsWaitForThem) {
  EncoderHarness encoder{"vnmcmpaencoder"};
  encoder.start(caps_of(48000, 2));
  for (int i = 0; i < 12; ++i) {
    if (i == 7) encoder.push_marker("a");
    if (i == 11) encoder.push_marker("after-the-last-frame");
    encoder.push(make_buffer(Bytes(1000), (i + 1) * GST_SECOND));
  }
  encoder.end();
  EXPECT_THAT(encoder.log, EndsWith("caps segment 1000 a 5003 after-the-last-frame eos "));
  EXPECT_EQ(encoder.outputs.at(1).pts, 5 * GST_SECOND + 3'166'666);
  EXPECT_EQ(encoder.outputs.at(1).dts, encoder.outputs.at(1).pts);
}

TEST(MpaEncoder, SamplesWithoutTimeComeOutWithoutAndAFlushDiscardsTheRest) {
  EncoderHarness encoder{"vnmcmpaencoder layer=1"};
  encoder.start(caps_of(48000, 1));
  encoder.push(make_buffer(Bytes(2 * 768 + 100)));
  EXPECT_THAT(encoder.log, EndsWith("segment untimed untimed "));
  encoder.flush();
  encoder.push(make_buffer(Bytes(768), GST_SECOND));
  EXPECT_THAT(encoder.log, EndsWith("segment 1000 "));
}

TEST(MpaEncoder, AnUnreadableBufferIsAnError) {
  EncoderHarness encoder{"vnmcmpaencoder"};
  encoder.start(caps_of(48000, 2));
  EXPECT_EQ(encoder.push(unreadable_buffer(100)), GST_FLOW_ERROR);
  EXPECT_TRUE(encoder.take_error());
}

}  // namespace
