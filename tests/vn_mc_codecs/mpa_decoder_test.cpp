// The element "vnmcmpadecoder" on the stand-in library. The right samples come from libavcodec.
#include <gmock/gmock.h>

#include <algorithm>

#include "decoder_rig.h"
#include "support/allocation_peer.h"

namespace test {
namespace {

using testing::ElementsAre;

// Layer, rate and channels. A frame of this format has 1152 samples, which last 24 ms and fill
// 4608 bytes; the times and sizes expected below follow from that.
constexpr AudioFormat kDvb{2, 48000, 2};

// Dithering is off because its noise would add to the differences that the tests measure.
Stream reference_of(const AudioFormat& format, const Stream& stream) {
  return run_elements("avdec_mp" + std::to_string(format.layer) +
                          "float ! audioconvert dithering=none ! audio/x-raw,format=S16LE,layout=interleaved",
                      format.caps(), stream);
}

// Outputs of unequal size give INT_MAX, which no tolerance admits. Samples are 16 bits, low byte
// first, so the sizes must be even.
int largest_difference(const Bytes& a, const Bytes& b) {
  if (a.size() != b.size()) return INT_MAX;
  int largest = 0;
  for (size_t i = 0; i < a.size(); i += 2) {
    largest = std::max(largest, std::abs(int16_t(a[i] | a[i + 1] << 8) - int16_t(b[i] | b[i + 1] << 8)));
  }
  return largest;
}

// Two steps of 16 bits are allowed for the rounding of different decoders. A failed ASSERT leaves
// only this function, so the caller carries on with its own checks.
void expect_frames(std::span<const Output> output, const AudioFormat& format, const Stream& reference) {
  ASSERT_EQ(output.size(), reference.size());
  for (size_t i = 0; i < output.size(); ++i) {
    ASSERT_TRUE(output[i].has("rate=" + std::to_string(format.rate) + ",channels=" + std::to_string(format.channels)));
    ASSERT_EQ(output[i].duration, format.frame_duration());
    ASSERT_LE(largest_difference(output[i].bytes, reference[i].bytes), 2) << "frame " << i;
  }
}

std::vector<GstClockTime> times_of(const Stream& stream) {
  std::vector<GstClockTime> times;
  for (const Piece& frame : stream) times.push_back(frame.pts);
  return times;
}

TEST(MpaDecoder, DecodesEveryLayerAndRateHoweverTheInputIsCut) {
  const AudioFormat kFormats[] = {{1, 48000, 1}, {1, 48000, 2}, kDvb,          {2, 44100, 1}, {2, 32000, 2},
                                  {2, 24000, 2}, {2, 16000, 1}, {3, 44100, 2}, {3, 22050, 2}, {3, 48000, 1}};
  for (const AudioFormat& format : kFormats) {
    const Stream stream = stock_mpeg_audio(format, 20);
    const Stream reference = reference_of(format, stream);
    // With a time on the first piece alone, the decoder has to work out every later one from the
    // frame durations, and the result must still equal the times of the uncut stream.
    const auto stamped_once = [](Stream pieces) {
      for (size_t i = 1; i < pieces.size(); ++i) pieces[i].pts = GST_CLOCK_TIME_NONE;
      return pieces;
    };
    for (const Stream& pieces : {stream, Stream{{join(stream), 0}}, stamped_once(cut_anywhere(stream, 3)),
                                 stamped_once(cut_anywhere(stream, 900))}) {
      SCOPED_TRACE(format.caps() + " in " + std::to_string(pieces.size()) + " pieces");
      // The single piece comes with the full caps and the others with bare ones, so the format is
      // learnt both from caps and from frame headers.
      DecoderRig rig{kMpaDecoder, pieces.size() == 1 ? format.caps() : kBareMpaCaps};
      rig.push_all(pieces);
      expect_frames(rig.output, format, reference);
      EXPECT_EQ(rig.times(), times_of(stream));
      EXPECT_EQ(std::ranges::count(rig.log, "caps"), 1);
    }
  }
}

// As a PES packet's PTS, an input's PTS is that of the first frame that begins in it. Its original PTS goes with the
// frames that it completes.
TEST(MpaDecoder, StampsFramesByTheInputInWhichTheyBegin) {
  const Bytes bytes = join(stock_mpeg_audio({2, 44100, 2}, 6));
  // Cuts at fractions of the six frames. Consecutive parts meet exactly, as the end of one and the
  // start of the next are the same expression.
  const auto part = [&](double from, double to) {
    return Bytes(bytes.begin() + bytes.size() * from / 6, bytes.begin() + bytes.size() * to / 6);
  };
  constexpr GstClockTime kFrame = 26'122'448, kNone = GST_CLOCK_TIME_NONE;
  DecoderRig rig{kMpaDecoder, kBareMpaCaps};
  // The first input completes frames 0 and 1 and holds the start of frame 2, so all three count
  // from 1000. Frame 3 begins in the untimed second input and counts on. Frame 4 begins in the
  // third and takes 50, though the fourth completes it; frame 5 begins in the fourth and takes 70.
  rig.push({part(0, 2.5), 1000});
  rig.push({part(2.5, 3.5)});
  rig.push({part(3.5, 4.5), 50});
  rig.push({part(4.5, 6), 70}, false);
  // Times without a stamp add up the truncated duration of a frame, 1152 / 44100 s = 26122448 ns,
  // instead of being scaled from a count of samples.
  ASSERT_THAT(rig.times(), ElementsAre(1000, 1000 + kFrame, 1000 + 2 * kFrame, 1000 + 3 * kFrame, 50, 70));
  std::vector<GstClockTime> dts;
  for (const Output& frame : rig.output) dts.push_back(frame.dts);
  const auto original = DecoderRig::original_of;
  // The DTS carries the original PTS of the completing input. Frame 2 is completed by the second
  // input and frames 4 and 5 by the fourth, neither of which has one.
  EXPECT_THAT(dts, ElementsAre(original(1000), original(1000), kNone, original(50), kNone, kNone));
}

TEST(MpaDecoder, FollowsChangesToLargerFramesWithNothingLost) {
  // Decoded frames go from 768 bytes to 2304 and 4608, down to 1152 and up to 4608 again, in one
  // decoder that is never restarted. Output buffers sized for an earlier format would be too
  // small.
  const AudioFormat kFormats[] = {{1, 48000, 1}, {2, 48000, 1}, kDvb, {3, 22050, 1}, {2, 32000, 2}};
  for (const bool peer_has_pool : {false, true}) {
    const vn_gst::Owned<GstBufferPool> pool{gst_buffer_pool_new()};
    DecoderRig rig{kMpaDecoder, kBareMpaCaps};
    if (peer_has_pool) answer_allocation(rig.src_pad(), pool.get(), {});
    for (const AudioFormat& format : kFormats) {
      SCOPED_TRACE(format.caps());
      const Stream stream = stock_mpeg_audio(format, 5);
      rig.output.clear();
      rig.push_all(stream);
      expect_frames(rig.output, format, reference_of(format, stream));
      EXPECT_EQ(rig.times(), times_of(stream));
    }
  }
}

// New caps for every frame would restart an encoder downstream each time.
TEST(MpaDecoder, NegotiatesOnceWhenTheCapsMisstateVersionOrLayer) {
  const Stream stream = stock_mpeg_audio({2, 24000, 2}, 3);
  for (const char* misstated : {",mpegaudioversion=1", ",layer=3"}) {
    DecoderRig rig{kMpaDecoder, std::string{kBareMpaCaps} + misstated};
    rig.push_all(stream);
    // The stream is MPEG-2 Layer II, against what the caps say. The times are 48 ms apart, from
    // 1152 samples at 24000 Hz.
    EXPECT_THAT(rig.log, ElementsAre("caps", "segment", "0", "48", "96")) << misstated;
  }
}

TEST(MpaDecoder, SizesThePeersPoolForOneFrameAndDecodesIntoIt) {
  // The sizes are samples * channels * 2 bytes: 1152 * 2 * 2 = 4608, 384 * 1 * 2 = 768 and, as
  // Layer III has 576 samples at the lower rates, 576 * 2 * 2 = 2304.
  for (const auto& [format, size] : {std::pair{kDvb, 4608u}, {{1, 48000, 1}, 768u}, {{3, 24000, 2}, 2304u}}) {
    for (const std::string& caps : {format.caps(), std::string{kBareMpaCaps}}) {
      const vn_gst::Owned<GstBufferPool> pool{gst_buffer_pool_new()};
      DecoderRig rig{kMpaDecoder, caps};
      answer_allocation(rig.src_pad(), pool.get(), {});
      const Stream stream = stock_mpeg_audio(format, 2);
      rig.push(stream[0]);
      // From here the harness keeps its buffers, so that the second frame can be pulled and its
      // pool compared.
      gst_harness_set_drop_buffers(rig.harness(), FALSE);
      rig.push(stream[1]);
      EXPECT_EQ(figures_of(pool.get()), (vn_gst::PoolFigures{size, 0, 30})) << caps;
      const vn_gst::BufferPtr frame{gst_harness_try_pull(rig.harness())};
      EXPECT_TRUE(frame && frame->pool == pool.get()) << caps;
    }
  }
}

TEST(MpaDecoder, SendsOnlyFormatsThatThePeerTakes) {
  DecoderRig rig{kMpaDecoder, kBareMpaCaps,
                 "audio/x-raw,rate=48000,channels=2,channel-mask=(bitmask)3; audio/x-raw,rate=48000"};
  const Stream stream = stock_mpeg_audio(kDvb, 2);
  rig.push_all(stream);
  // The peer takes 48000 Hz alone, so frames at 32000 Hz fail one by one and leave nothing in the
  // log. The decoder must then recover without a restart, sending its caps again before the frame
  // at 2000 ms.
  for (const Piece& refused : shifted(stock_mpeg_audio({2, 32000, 2}, 2), GST_SECOND)) {
    EXPECT_EQ(rig.push(refused), GST_FLOW_NOT_NEGOTIATED);
  }
  rig.push_all(shifted(stream, 2 * GST_SECOND));
  EXPECT_THAT(rig.log, ElementsAre("caps", "segment", "0", "24", "caps", "2000", "2024"));
}

TEST(MpaDecoder, AFlushDiscardsTheFrameInsideAndTheEventsThatWaitForIt) {
  const Stream stream = stock_mpeg_audio(kDvb, 4);
  DecoderRig rig{kMpaDecoder, kBareMpaCaps};
  rig.push_all({stream[0], stream[1]});
  rig.send_marker("before-the-flush");
  // These 100 bytes begin a frame that never gets its rest. If they outlived the flush, they would
  // run into the first frame of the next stream.
  rig.push({Bytes(stream[2].bytes.begin(), stream[2].bytes.begin() + 100), stream[2].pts});
  rig.flush();
  rig.output.clear();
  rig.log.clear();
  rig.push_all(shifted(stream, 10 * GST_SECOND));
  rig.end_stream();
  // Neither the marker nor a frame from before the flush may appear.
  EXPECT_THAT(rig.log, ElementsAre("segment", "10000", "10024", "10048", "10072", "eos"));
}

TEST(MpaDecoder, KeepsEventsInFrontOfTheNextFrame) {
  const Bytes frame = stock_mpeg_audio(kDvb, 1)[0].bytes;
  DecoderRig rig{kMpaDecoder, kBareMpaCaps};
  rig.push({frame, 0});
  rig.send_marker("first");
  // The frame arrives in two parts with a marker between them. Both markers must come out ahead of
  // it, since it is not finished when the second arrives. It has no time, so it follows the first
  // at 24 ms.
  rig.push({Bytes(frame.begin(), frame.begin() + 100)});
  rig.send_marker("second");
  rig.push({Bytes(frame.begin() + 100, frame.end())});
  rig.send_marker("after-the-last-frame");
  rig.end_stream();
  EXPECT_THAT(rig.log, ElementsAre("caps", "segment", "0", "first", "second", "24", "after-the-last-frame", "eos"));
}

TEST(MpaDecoder, GivesUpAFrameThatItHeldBackWhenTheStreamEnds) {
  const Stream stream = stock_mpeg_audio(kDvb, 1);
  // A header that promises more bytes than will come hides the frame behind it until then.
  const Bytes false_start{0, 0xFF, 0xFD, 0xE8, 0};
  DecoderRig rig{kMpaDecoder, kBareMpaCaps};
  // The first round ends with a new stream and the second with the end of the stream; either has
  // to release the frame. One decoder serves both, so nothing of the first round may linger in the
  // second.
  for (const bool last : {false, true}) {
    rig.output.clear();
    rig.push({join({{false_start}, stream[0]}), 40});
    EXPECT_TRUE(rig.output.empty());
    last ? rig.end_stream() : rig.start_stream();
    expect_frames(rig.output, kDvb, reference_of(kDvb, stream));
    EXPECT_EQ(rig.output.at(0).dts, DecoderRig::original_of(40));
  }
}

TEST(MpaDecoder, ResumesWithTheNextWholeFrameAfterDamage) {
  const Stream stream = stock_mpeg_audio(kDvb, 12);
  const Stream reference = reference_of(kDvb, stream);
  const Bytes& victim = stream[3].bytes;
  std::vector<Bytes> remains;
  // Each cut, at 1, 8, 15 bytes and so on, gives three kinds of damage to the fourth frame: only
  // its head is left, only its tail, or random bytes up to many times its length.
  for (size_t cut = 1; cut < victim.size(); cut += 7) {
    remains.emplace_back(victim.begin(), victim.begin() + cut);
    remains.emplace_back(victim.begin() + cut, victim.end());
    remains.push_back(random_bytes(50 * cut, cut));
  }
  for (size_t i = 0; i < remains.size(); ++i) {
    Stream damaged = stream;
    damaged[3].bytes = remains[i];
    // The damage arrives as separate pieces, inside one buffer, and as the very start of the
    // stream.
    for (const Stream& pieces : {damaged, Stream{{join(damaged), 0}}, Stream{damaged.begin() + 3, damaged.end()}}) {
      SCOPED_TRACE("damage " + std::to_string(i) + " in " + std::to_string(pieces.size()) + " pieces");
      DecoderRig rig{kMpaDecoder, kBareMpaCaps};
      rig.push_all(pieces);
      // Of 12 frames one is lost, which leaves 11. The stream that starts at the damage has 9
      // pieces and so 8 frames. The check is fatal because the span below needs at least 7.
      ASSERT_EQ(rig.output.size(), pieces.size() == 9 ? 8u : 11u);
      // The filter bank needs the first frame to fill again.
      expect_frames(std::span{rig.output}.last(7), kDvb, {reference.end() - 7, reference.end()});
    }
  }
}

TEST(MpaDecoder, DecodesBehindTheStockDemultiplexerAndFeedsOtherElements) {
  load_plugin("vnmccodecs");
  const Stream stream = stock_mpeg_audio(kDvb, 30);
  const Bytes reference = join(reference_of(kDvb, stream));
  for (const std::string parser : {"", "mpegaudioparse ! "}) {
    SCOPED_TRACE(parser);
    const auto through = [&](const char* consumer) {
      return run_elements("mpegtsmux ! tsdemux ! " + parser + "vnmcmpadecoder ! " + consumer, kDvb.caps(), stream);
    };
    const char* there_and_back =
        "audioconvert ! audio/x-raw,format=S32LE ! audioconvert dithering=none ! audio/x-raw,format=S16LE";
    EXPECT_LE(largest_difference(join(through(there_and_back)), reference), 2);
    // Encoder and decoder both work in frames of 1152 samples here, so going through them again
    // must keep the number of frames.
    EXPECT_EQ(through("vnmcmpaencoder ! vnmcmpadecoder").size(), stream.size());
  }
}

// The frames of a bit rate that needs no padding, each of one length, with the index of the free format in their
// headers.
Stream in_free_format(Stream stream) {
  for (Piece& frame : stream) {
    // The length of such a frame is no longer in its header and has to be found from the distance
    // between headers, which one padded frame would upset.
    EXPECT_EQ(frame.bytes[2] & 0x02, 0) << "a padded frame";
    frame.bytes[2] &= 0x0F;
  }
  return stream;
}

// The stock decoder loses the first frame of some, and then puts out what we do. The stock parser takes no Layer I.
TEST(MpaDecoder, DecodesTheFreeFormatAsTheStockDecoderHoweverTheInputIsCut) {
  const AudioFormat kFormats[] = {{1, 48000, 2}, kDvb, {2, 44100, 1}, {3, 48000, 2}, {3, 24000, 1}};
  for (const AudioFormat& format : kFormats) {
    const Stream stream = in_free_format(stock_mpeg_audio(format, 20, true));
    const Stream stock = run_elements("mpg123audiodec", format.caps(), stream);
    ASSERT_GE(stock.size(), 19u) << format.caps();
    std::vector<Stream> outputs;
    for (const Stream& pieces :
         {stream, Stream{{join(stream), 0}}, cut_anywhere(stream, 3), cut_anywhere(stream, 900)}) {
      DecoderRig rig{kMpaDecoder, kBareMpaCaps};
      rig.push_all(pieces);
      // Brings out any frame that still waits inside, so that the counts from the end line up.
      rig.end_stream();
      outputs.emplace_back();
      for (const Output& frame : rig.output) outputs.back().push_back({frame.bytes, frame.pts});
    }
    if (format.layer != 1) outputs.push_back(run_elements("mpegaudioparse ! vnmcmpadecoder", format.caps(), stream));
    for (size_t i = 0; i < outputs.size(); ++i) {
      SCOPED_TRACE(format.caps() + ", input " + std::to_string(i));
      EXPECT_EQ(times_of(outputs[i]), times_of(stream));
      // Counting from the end lines up both outputs even if the stock decoder lost its first
      // frame. The first that it did put out is not compared: with 19 of 20 frames, the last 18
      // are. These must match exactly, with no tolerance.
      const auto compared = stock.size() - 1;
      ASSERT_GE(outputs[i].size(), compared);
      for (size_t k = 1; k <= compared; ++k) {
        ASSERT_EQ(outputs[i].end()[-k].bytes, stock.end()[-k].bytes) << k << " frames from the end";
      }
    }
  }
}

// A faulty splice leaves one frame of 8 kHz in a stream of 44.1 kHz. The stock parser passes over it too.
TEST(MpaDecoder, PassesOverAStrayFrameAtARateThatItDoesNotPutOutAndPlaysOnAsTheStockDecoder) {
  constexpr AudioFormat kStream{3, 44100, 2};
  constexpr size_t kStrayAt = 20;
  const Stream frames = stock_mpeg_audio(kStream, 40, true);
  const Stream strays = run_elements("lamemp3enc target=bitrate bitrate=16 cbr=true ! mpegaudioparse",
                                     "audio/x-raw,format=S16LE,layout=interleaved,rate=8000,channels=1",
                                     {{random_bytes(4 * 1152, 0), 0}});
  // Confirms that the encoder kept to 16 kbit/s: 576 samples at 8000 Hz last 72 ms, which makes
  // 144 bytes.
  ASSERT_EQ(strays.at(1).bytes.size(), 144u);
  Stream spliced = frames;
  spliced.insert(spliced.begin() + kStrayAt, {strays[1].bytes});
  const Stream stock = run_elements("mpegaudioparse ! mpg123audiodec", kBareMpaCaps, {{join(spliced), 0}});
  ASSERT_EQ(stock.size(), frames.size());

  for (const Stream& pieces : {spliced, Stream{{join(spliced), 0}}}) {
    SCOPED_TRACE(std::to_string(pieces.size()) + " pieces");
    DecoderRig rig{kMpaDecoder, kBareMpaCaps};
    rig.push_all(pieces);
    rig.end_stream();
    EXPECT_EQ(rig.posted_error, "");
    // One warning and no error: the stray frame alone must not end the stream.
    EXPECT_THAT(rig.warnings, ElementsAre(testing::HasSubstr("8000 Hz")));
    ASSERT_EQ(rig.output.size(), frames.size());
    EXPECT_EQ(rig.times(), times_of(stock));
    // Our library starts again at the change of format: the frame after the stray lacks its bit reservoir, and the
    // next the overlap of the one before.
    for (size_t i = 0; i < frames.size(); ++i) {
      // The stray has no output, so these indices are the two frames right behind it. They are
      // still counted and timed above; only their samples may differ.
      if (i != kStrayAt && i != kStrayAt + 1) {
        EXPECT_EQ(rig.output[i].bytes, stock[i].bytes) << i;
      }
    }
  }
}

TEST(MpaDecoder, EndsWithAnErrorWhenNothingOfTheStreamCanBeDecoded) {
  // Noise and a sound stream at an unsupported rate end in different errors, while a stream
  // without any bytes ends without one.
  const struct {
    Bytes bytes;
    const char* error;
  } kCases[] = {
      {random_bytes(5000, 1), "the stream holds no MPEG audio frame that this decoder can decode"},
      {join(stock_mpeg_audio({3, 8000, 1}, 4)), "8000 Hz is not a rate that this decoder puts out"},
      {{}, ""},
  };
  for (const auto& [bytes, error] : kCases) {
    DecoderRig rig{kMpaDecoder, kBareMpaCaps};
    if (!bytes.empty()) {
      // The push itself succeeds, as a usable frame could still follow; the error is due only at
      // the end of the stream.
      ASSERT_EQ(rig.push({bytes, 0}), GST_FLOW_OK);
    }
    rig.end_stream();
    EXPECT_EQ(rig.posted_error, error);
    EXPECT_TRUE(rig.output.empty());
  }
}

}  // namespace
}  // namespace test
