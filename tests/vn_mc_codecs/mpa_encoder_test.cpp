/*
 * Feeds synthetic tones to "vnmcmpaencoder" through EncoderHarness and judges the frames by
 * independent means. For sound, tones makes the input, decode runs the frames through libavcodec,
 * and signal_to_noise measures what is left after the known tones are subtracted. Headers and CRCs
 * are compared as bits, and mono also with a stock encoder. The last tests follow times, events,
 * flushes and errors through the harness's log of what came out.
 */
#include <gmock/gmock.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <ranges>

#include "support/stock_codecs.h"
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
// signal_to_noise subtracts tones of exactly this level, so a change of volume counts as noise
// just as distortion does.
constexpr double kAmplitude = 0.5;

std::string caps_of(int rate, int channels) {
  return "audio/x-raw,format=S16LE,layout=interleaved,rate=" + std::to_string(rate) +
         ",channels=" + std::to_string(channels);
}

// Samples are interleaved: with two channels, i = 5 is the right channel of sample 2 and takes the
// second frequency.
Bytes tones(int rate, int channels, int samples, const double* frequencies = kTones) {
  Bytes bytes;
  for (int i = 0; i < samples * channels; ++i) {
    const double phase = 2 * std::numbers::pi * frequencies[i % channels] * (i / channels) / rate;
    const long sample = std::lround(32768 * kAmplitude * std::sin(phase));
    // Low byte first, as S16LE in caps_of declares.
    bytes.insert(bytes.end(), {static_cast<uint8_t>(sample), static_cast<uint8_t>(sample >> 8)});
  }
  return bytes;
}

// Each buffer must be one whole frame, with a sound CRC if it has any.
template <class Frames>
Channels decode(const Frames& frames, int layer) {
  const AVCodec* codec = avcodec_find_decoder_by_name(layer == 1 ? "mp1float" : "mp2float");
  AVCodecContext* context = avcodec_alloc_context3(codec);
  // Makes a wrong CRC fail the call that sends the packet, where it is checked, instead of passing
  // with a message.
  context->err_recognition = AV_EF_CRCCHECK | AV_EF_EXPLODE;
  avcodec_open2(context, codec, nullptr);
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();

  Channels channels;
  // Takes the bytes member of whatever the container holds, so that harness outputs and stock
  // streams both fit.
  for (const auto& frame_bytes : frames | std::views::transform(&Frames::value_type::bytes)) {
    av_new_packet(packet, frame_bytes.size());
    std::copy(frame_bytes.begin(), frame_bytes.end(), packet->data);
    EXPECT_EQ(avcodec_send_packet(context, packet), 0);
    av_packet_unref(packet);
    while (avcodec_receive_frame(context, frame) == 0) {
      // Stays empty if nothing was decoded, so callers check the number of channels or use at().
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

// In dB over the last tenth of a second, against the original tones at whichever delay fits each best.
double signal_to_noise(const std::vector<double>& samples, int rate, std::span<const double> frequencies,
                       double amplitude = kAmplitude) {
  // Leaves out the start, where the filter banks are still filling. The input must last at least a
  // tenth of a second.
  const std::span<const double> tail = std::span{samples}.last(rate / 10);
  std::vector<double> noise{tail.begin(), tail.end()};
  for (const double frequency : frequencies) {
    const double step = 2 * std::numbers::pi * frequency / rate;
    // Only the phase is taken from the correlation; it stands for the codec's delay. Whole periods
    // in the window keep one tone from disturbing the phase of the other.
    std::complex<double> correlation;
    for (size_t i = 0; i < tail.size(); ++i) correlation += tail[i] * std::polar(1.0, -step * i);
    for (size_t i = 0; i < tail.size(); ++i) noise[i] -= amplitude * std::cos(step * i + std::arg(correlation));
  }
  double power = 0;
  for (const double sample : noise) power += sample * sample;
  // A sine of amplitude a has a mean square of a * a / 2, here summed over all tones and samples.
  // A result of 40 dB means that the residue has 1/10000 of the tones' power.
  return 10 * std::log10(amplitude * amplitude / 2 * frequencies.size() * tail.size() / power);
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
        // The last frame starts one frame length before sample 9216, counted from the input's time
        // of one second.
        EXPECT_EQ(encoder.outputs.back().pts, GST_SECOND + GST_SECOND * (9216 - frame_samples) / rate);
        // The header's index stands for half the rate in MPEG-2, which has the three lower sampling rates.
        EXPECT_NEAR(encoder.stream().size(), (rate >= 32000 ? 192000 : 96000) / 8.0 * 9216 / rate, 4);
        const Channels decoded = decode(encoder.outputs, layer);
        ASSERT_EQ(std::ssize(decoded), channels);
        for (int i = 0; i < channels; ++i) EXPECT_GT(signal_to_noise(decoded[i], rate, {&kTones[i], 1}), 40);
      }
    }
  }
}

TEST(MpaEncoder, JointStereoKeepsEachChannelsLevelInTheSharedBands) {
  // At 48000 Hz a sub-band is 750 Hz wide, so this tone lies in sub-band 20, above the 16 that
  // keep their channels apart. In a shared band both channels have the same samples and differ
  // only by their scale factors.
  constexpr double kHighTones[] = {15370, 15370};
  Bytes samples = tones(48000, 2, 9216, kHighTones);
  // Silences the right channel, whose two bytes follow the left channel's in each group of four.
  for (size_t right = 2; right < samples.size(); right += 4) samples[right] = samples[right + 1] = 0;
  EncoderHarness encoder{"vnmcmpaencoder layer=1 audio-mode=1"};
  encoder.start(caps_of(48000, 2));
  encoder.push(make_buffer(samples, 0));

  const Channels decoded = decode(encoder.outputs, 1);
  EXPECT_GT(signal_to_noise(decoded.at(0), 48000, {kHighTones, 1}), 40);
  EXPECT_THAT(decoded.at(1), testing::Each(testing::DoubleNear(0, 1e-4)));
}

// libavcodec takes the bit allocation of two Layer I channels for 32 bytes always, so it cannot judge joint stereo.
TEST(MpaEncoder, Layer1CrcCoversTheHeaderAndTheBitAllocationOfEachMode) {
  // A shared sub-band has one allocation of four bits for both channels (ISO/IEC 11172-3, 2.4.1.5).
  for (const auto& [mode, allocations] : {std::pair{0, 2 * 32}, {1, 2 * 16 + 16}}) {
    EncoderHarness encoder{"vnmcmpaencoder layer=1 error-protection=true audio-mode=" + std::to_string(mode)};
    encoder.start(caps_of(44100, 2));
    // One tone lies below the shared bands and one within them, so both parts of the allocation
    // hold something that the CRC has to cover.
    constexpr double kLowAndShared[] = {1000, 15370};
    encoder.push(make_buffer(tones(44100, 2, 8 * 384, kLowAndShared), 0));
    ASSERT_EQ(encoder.outputs.size(), 8u);
    for (const auto& [bytes, pts, dts, delta_unit] : encoder.outputs) {
      const AVCRC* table = av_crc_get_table(AV_CRC_16_ANSI);
      // The CRC runs over the last two header bytes, skips its own two, and goes on with the
      // allocations at four bits each: 64 make 32 bytes and 48 make 24.
      const uint16_t crc = av_crc(table, av_crc(table, 0xFFFF, &bytes[2], 2), &bytes[6], allocations / 2);
      // For this polynomial av_crc returns its result with the bytes swapped, while the frame
      // stores the CRC high byte first.
      EXPECT_EQ(GUINT16_SWAP_LE_BE(crc), GST_READ_UINT16_BE(&bytes[4])) << "mode " << mode << " at " << pts;
    }
  }
}

TEST(MpaEncoder, HeaderHasTheBitsAskedFor) {
  // Properties, rate, channels and the whole header word. Its lowest byte starts with the mode
  // that mode_of reads: 0xC0 is 3, mono, and 0x8B is 2.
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
      // Two channels in mono have the rates of one.
      {"audio-mode=3 bitrate=384000", 48000, 2, 0xFFFD'A4C0},
      {"layer=1 audio-mode=3 bitrate=32000", 48000, 2, 0xFFFF'14C0},
  };
  for (const auto& [properties, rate, channels, header] : rows) {
    EncoderHarness encoder{std::string{"vnmcmpaencoder "} + properties};
    encoder.start(caps_of(rate, channels));
    encoder.push(make_buffer(tones(rate, channels, 1152), 0));
    EXPECT_EQ(header_of(encoder.outputs.at(0)), header) << properties;
  }
}

// Each mode on two channels, then on one, which only mono can code. The property keeps what was asked.
TEST(MpaEncoder, ModeIsTheOneAskedForOnTwoChannelsAndMonoOnOne) {
  for (const int mode : {0, 1, 2, 3}) {
    SCOPED_TRACE(testing::Message() << "audio-mode " << mode);
    EncoderHarness encoder{"vnmcmpaencoder audio-mode=" + std::to_string(mode)};
    encoder.start(caps_of(48000, 2));
    encoder.push(make_buffer(tones(48000, 2, 1152), 0));
    EXPECT_TRUE(encoder.has_output_caps("audio/mpeg,channels=" + std::to_string(mode == 3 ? 1 : 2)));
    // The caps change within a running stream, so the second frame shows that mode, rate and
    // output caps all follow without a restart.
    EXPECT_TRUE(encoder.push_caps(caps_of(32000, 1)));
    encoder.push(make_buffer(tones(32000, 1, 1152), 0));

    ASSERT_EQ(encoder.outputs.size(), 2u);
    EXPECT_EQ(mode_of(encoder.outputs[0]), mode);
    EXPECT_EQ(mode_of(encoder.outputs[1]), 3);
    EXPECT_EQ(property_of<int>(encoder.element(), "audio-mode"), mode);
    EXPECT_TRUE(encoder.has_output_caps("audio/mpeg,layer=2,rate=32000,channels=1,nominal-bitrate=(uint)192000"));
  }
}

// Each tone of two channels comes back at half its level. Layer II decodes as the stock encoder's in mono does, which
// truncates the mean toward zero.
TEST(MpaEncoder, MonoModeCodesTheMeanOfTwoChannelsAsTheStockEncoder) {
  // Below 32000 Hz the header holds half of the property's rate, so 192000 at 24000 Hz is 96
  // kbit/s for the stock encoder. A stock rate of 0 marks Layer I, which is not compared.
  const struct {
    int layer;
    int rate;
    int bitrate;        // As the property takes it.
    int stock_bitrate;  // What the header then says, in kbit/s.
  } kCases[] = {
      {2, 48000, 192000, 192}, {2, 44100, 96000, 96}, {2, 32000, 64000, 64}, {2, 24000, 192000, 96},
      {2, 16000, 128000, 64},  {1, 48000, 192000, 0}, {1, 22050, 128000, 0},
  };
  constexpr int kSamples = 9216;
  for (const auto& [layer, rate, bitrate, stock_bitrate] : kCases) {
    SCOPED_TRACE(testing::Message() << "layer " << layer << " at " << rate << " Hz, " << bitrate << " bit/s");
    const Bytes input = tones(rate, 2, kSamples);
    EncoderHarness encoder{"vnmcmpaencoder audio-mode=3 layer=" + std::to_string(layer) +
                           " bitrate=" + std::to_string(bitrate)};
    encoder.start(caps_of(rate, 2));
    // In buffers of an odd number of samples, which split the frames anywhere.
    constexpr size_t kPiece = 4 * 1001;
    for (size_t at = 0; at < input.size(); at += kPiece) {
      const auto piece = std::span{input}.subspan(at, std::min(kPiece, input.size() - at));
      // Four bytes make one sample of two channels, so at / 4 is the index of the piece's first
      // sample.
      encoder.push(make_buffer(piece, gst_util_uint64_scale(at / 4, GST_SECOND, rate)));
    }

    EXPECT_TRUE(encoder.has_output_caps("audio/mpeg,channels=1"));
    ASSERT_EQ(std::ssize(encoder.outputs), kSamples / (layer == 1 ? 384 : 1152));
    for (const auto& frame : encoder.outputs) EXPECT_EQ(mode_of(frame), 3) << "at " << frame.pts;
    const Channels ours = decode(encoder.outputs, layer);
    ASSERT_EQ(ours.size(), 1u);
    // Both tones must be in the one channel, each at half its level, as the mean of a tone and the
    // other channel has it.
    EXPECT_GT(signal_to_noise(ours[0], rate, kTones, kAmplitude / 2), 40);
    if (layer != 2) continue;  // The stock encoder has no Layer I.

    const Stream stock =
        run_elements("twolamemp2enc mode=mono bitrate=" + std::to_string(stock_bitrate) + " ! mpegaudioparse",
                     caps_of(rate, 2) + ",channel-mask=(bitmask)3", {{input, 0}});
    const Channels theirs = decode(stock, 2);
    ASSERT_EQ(theirs.size(), 1u);
    // The stock encoder may put out more at the end; only the length of our output is compared.
    ASSERT_GE(theirs[0].size(), ours[0].size());
    double largest_difference = 0;
    for (size_t i = 0; i < ours[0].size(); ++i)
      largest_difference = std::max(largest_difference, std::abs(ours[0][i] - theirs[0][i]));
    // About three steps of a 16-bit sample.
    EXPECT_LT(largest_difference, 1e-4);
  }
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
  // Each buffer has 250 samples and a time one second after the last. The second frame starts at
  // sample 1152, which is 152 samples into the fifth buffer: 5 s + 152 / 48000 s = 5.003166666 s.
  // It is complete only in the tenth buffer, so the marker sent before the eighth comes out ahead
  // of it. The 696 samples left at the end make no frame.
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
  // Two frames of 384 samples and 100 bytes of a third. Had the flush kept those bytes, the next
  // frame would begin with them and come out untimed, not at 1000 ms.
  encoder.push(make_buffer(Bytes(2 * 768 + 100)));
  EXPECT_THAT(encoder.log, EndsWith("segment untimed untimed "));
  encoder.flush();
  encoder.push(make_buffer(Bytes(768), GST_SECOND));
  EXPECT_THAT(encoder.log, EndsWith("segment 1000 "));
}

TEST(MpaEncoder, AnUnreadableBufferIsAnError) {
  EncoderHarness encoder{"vnmcmpaencoder"};
  encoder.start(caps_of(48000, 2));
  // The failure has to show twice, in the result of the push and as an error that take_error
  // finds.
  EXPECT_EQ(encoder.push(unreadable_buffer(100)), GST_FLOW_ERROR);
  EXPECT_TRUE(encoder.take_error());
}

}  // namespace
