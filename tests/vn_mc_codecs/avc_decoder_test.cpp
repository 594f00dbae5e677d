// The element "vnmcavcdecoder" on the stand-in library. Streams come from x264enc, the right pictures from libavcodec.
#include <gmock/gmock.h>
#include <malloc.h>

#include <algorithm>
#include <random>

#include "decoder_rig.h"
#include "support/allocation_peer.h"
#include "support/h264_reader.h"
#include "vnsdk/VNBitStream.h"

namespace test {
namespace {

using testing::ElementsAre;

// Streams made by stock_h264 must start a new GOP at this unit in coded order, because
// JoinsInMidStreamAtTheNextGop expects decoding to begin exactly there.
constexpr int kGop = 12;
constexpr VideoFormat kSmall{.width = 176, .height = 144};

// The output that a stream calls for.
struct Expected {
  GstClockTime pts;
  H264Picture picture;
};

// Pairs pictures with times by rank. Units come in coded order and the reference pictures in
// display order, so the times are sorted first: units at 0, 120, 40, 80 ms give pictures at 0, 40,
// 80, 120 ms. This needs one unit for each picture, which the count at the end checks; a surplus
// picture makes at() throw.
std::vector<Expected> pictures_of(const Stream& stream) {
  std::vector<GstClockTime> times;
  for (const Piece& unit : stream) times.push_back(unit.pts);
  std::ranges::sort(times);
  std::vector<Expected> all;
  for (H264Picture& picture : read_h264(join(stream))) all.push_back({times.at(all.size()), std::move(picture)});
  EXPECT_EQ(all.size(), stream.size());
  return all;
}

Planes planes_of(const Output& output) {
  // The packing is read from the caps that came with the picture, so callers need not know which
  // one was negotiated. Only UYVY and YUY2 are told apart.
  return unpack({.packing = output.has("format=UYVY") ? Packing::kUyvy : Packing::kYuy2}, output.bytes);
}

// The last pictures put out are exactly those of the streams.
void expect_to_end_with(const DecoderRig& rig, std::initializer_list<Stream> streams) {
  std::vector<Expected> all;
  for (const Stream& stream : streams) std::ranges::move(pictures_of(stream), std::back_inserter(all));
  // Keeps the subtraction below inside the vector, so too few pictures end the comparison here.
  ASSERT_GE(rig.output.size(), all.size());
  auto output = rig.output.end() - all.size();
  for (const auto& [pts, picture] : all) {
    ASSERT_EQ(output->pts, pts);
    // original_of gets nothing but the PTS, so both stamps of a picture must still belong together
    // after reordering.
    ASSERT_EQ(output->dts, DecoderRig::original_of(pts));
    ASSERT_TRUE(output->has("width=" + std::to_string(picture.width) + ",height=" + std::to_string(picture.height)));
    // Infinite PSNR means that no sample differs. H.264 prescribes the decoded samples exactly, so
    // two decoders have to agree bit for bit.
    ASSERT_EQ(psnr(planes_of(*output), picture.planes), INFINITY) << "at " << pts;
    ++output;
  }
}

// The count is checked apart from the contents, since expect_to_end_with accepts surplus pictures
// at the front. A wrong count does not stop the comparison.
void expect_only(const DecoderRig& rig, std::initializer_list<Stream> streams) {
  size_t count = 0;
  for (const Stream& stream : streams) count += stream.size();
  EXPECT_EQ(rig.output.size(), count);
  expect_to_end_with(rig, streams);
}

TEST(AvcDecoder, GivesEveryPictureWithItsTimesFlagsAndShape) {
  constexpr guint kInterlaced = GST_VIDEO_BUFFER_FLAG_INTERLACED, kTopFirst = GST_VIDEO_BUFFER_FLAG_TFF;
  const struct {
    VideoFormat format;
    const char* sampling;
    const char* properties;
    const char* fields;
    guint flags;
  } kCases[] = {
      {kSmall, "I420", "", "format=UYVY,pixel-aspect-ratio=1/1,interlace-mode=progressive", 0},
      {{Packing::kYuy2, 176, 144, Scan::kTopFieldFirst, 64, 45},
       "I420",
       "",
       "format=YUY2,pixel-aspect-ratio=64/45,interlace-mode=interleaved",
       kInterlaced | kTopFirst},
      // Cropped, to rows that end inside a block of the converter.
      {{Packing::kUyvy, 170, 100, Scan::kBottomFieldFirst, 10, 11},
       "I420",
       "",
       "pixel-aspect-ratio=10/11,interlace-mode=interleaved",
       kInterlaced},
      {{Packing::kYuy2, 162, 90}, "Y42B", "aud=false sliced-threads=true threads=3", "format=YUY2", 0},
      {kSmall, "I420,colorimetry=1:4:5:1", "", "format=UYVY", 0},   // Full range.
      {{Packing::kUyvy, 1280, 720}, "I420", "", "format=UYVY", 0},  // Large enough for threads.
  };
  for (const auto& [format, sampling, properties, fields, flags] : kCases) {
    // Seventeen pictures, so that every case also crosses into a second GOP.
    const Stream stream = stock_h264(format, kGop + 5, sampling, properties);
    // Without two B-frames in a row the cases would say little about reordering.
    ASSERT_THAT(types_of(read_h264(join(stream))), testing::HasSubstr("BB"));
    // The same bytes go in unit by unit and in two other cuts, while the expectation stays with
    // the uncut stream: where an input ends must not matter.
    for (const Stream& pieces : {stream, cut_anywhere(stream, 3), cut_anywhere(stream, 1500)}) {
      SCOPED_TRACE(format.caps() + " in " + std::to_string(pieces.size()) + " pieces");
      // Only the YUY2 cases restrict the peer. Left free, the decoder is expected to choose UYVY.
      DecoderRig rig{kAvcDecoder, kBareAvcCaps, format.packing == Packing::kYuy2 ? "video/x-raw,format=YUY2" : nullptr};
      rig.push_all(pieces);
      rig.end_stream();
      expect_only(rig, {stream});
      for (const Output& picture : rig.output) {
        EXPECT_TRUE(picture.has(std::string{"framerate=25/1,"} + fields));
        // The mask leaves out flags that the table does not speak of. Bottom field first shows as
        // the interlaced flag without the top-field flag.
        EXPECT_EQ(picture.flags & (kInterlaced | kTopFirst), flags);
      }
      EXPECT_EQ(std::ranges::count(rig.log, "caps"), 1) << "the sink caps give no size, so only the picture's";
    }
  }
}

TEST(AvcDecoder, ConvertsDeeperAndFinerSamplings) {
  for (const char* sampling : {"I420_10LE", "I422_10LE", "Y444"}) {
    DecoderRig rig{kAvcDecoder, kBareAvcCaps};
    rig.push_all(stock_h264(kSmall, 4, sampling));
    rig.end_stream();
    ASSERT_EQ(rig.output.size(), 4u) << sampling;
    // Going to 8-bit 4:2:2 alters samples, so the picture is held against the source pattern with
    // a floor of 38 dB, not bit for bit. Index 3 is the last of the four.
    EXPECT_GT(psnr(planes_of(rig.output[3]), unpack(kSmall, moving_pattern(kSmall, 3))), 38) << sampling;
  }
}

// Cuts the VUI off the sequence parameter set (H.264, 7.3.2.1.1) of a progressive, uncropped Main profile stream.
Bytes without_vui(const Bytes& unit) {
  // 0x67 is the NAL header of a sequence parameter set, type 7 with reference value 3. The
  // three-byte start code also matches the end of a four-byte one.
  constexpr uint8_t kSequenceParameters[] = {0, 0, 1, 0x67}, kStartCode[] = {0, 0, 0, 1};
  const auto found = std::ranges::search(unit, kSequenceParameters);
  // Units without a parameter set pass unchanged, so a caller can hand in every unit of a stream.
  if (found.empty()) return unit;
  // The copy starts behind the NAL header. The unit must have 16 more bytes there, and they must
  // cover all fields up to the VUI flag.
  Bytes set(found.end(), found.end() + 16);
  VNSDK::VNBSReaderT<> reader{set.data(), set.size()};
  // Bits read so far, counted here because the place of the cut is worked out from it.
  size_t position = 0;
  const auto skip = [&](unsigned bits) {
    position += bits;
    return reader.getBits(bits);
  };
  // Passes Exp-Golomb numbers, which are n zeros, a one, and n more bits. For 00101 the inner loop
  // counts two zeros and takes the one, then skip(2) takes the rest, five bits in all.
  const auto skip_numbers = [&](int count) {
    for (unsigned zeros = 0; count > 0; --count, zeros = 0) {
      while (skip(1) == 0) ++zeros;
      skip(zeros);
    }
  };
  // Passes profile, constraints and level; then set id, frame number length, order count type and
  // length, and reference count; the gaps flag; width and height; and three flags, the last for
  // cropping. The position is then at the VUI flag. High profile, another order count type,
  // interlacing or cropping would add fields and shift it.
  skip(24), skip_numbers(5), skip(1), skip_numbers(2), skip(3);

  Bytes result(unit.begin(), found.end());
  // Room for the VUI flag and the stop bit, rounded up to whole bytes. From position 50 that is 59
  // / 8 = 7 bytes: bits 50 to 55 are cleared, then bit 51 is set.
  set.resize((position + 2 + 7) / 8);
  // Clearing from the position on turns the VUI flag off and zeroes the padding in one go.
  for (size_t bit = position; bit < 8 * set.size(); ++bit) set[bit / 8] &= ~(0x80 >> bit % 8);
  set[(position + 1) / 8] |= 0x80 >> (position + 1) % 8;  // The stop bit.
  result.insert(result.end(), set.begin(), set.end());
  // What follows the parameter set is kept from the next four-byte start code on, and the old VUI
  // before it is dropped. If there is no such code, the search gives the end and nothing is added.
  result.insert(result.end(), std::search(found.end(), unit.end(), kStartCode, kStartCode + 4), unit.end());
  return result;
}

TEST(AvcDecoder, LosesNothingOfAStreamThatStatesNeitherRateAspectNorReorderingDepth) {
  // The pyramid calls for deeper reordering than plain B-frames, and the depth would be stated in
  // the VUI. Main profile keeps the parameter set in the form that without_vui can walk.
  const Stream stream = stock_h264(kSmall, kGop, "I420", "bframes=3 b-pyramid=true ! video/x-h264,profile=main");
  DecoderRig rig{kAvcDecoder, kBareAvcCaps};
  for (const Piece& unit : stream) rig.push({without_vui(unit.bytes), unit.pts});
  rig.end_stream();
  // The untouched stream serves as the expectation, since the VUI has no bearing on the decoded
  // samples.
  expect_only(rig, {stream});
  EXPECT_TRUE(rig.output.at(0).has("framerate=0/1,pixel-aspect-ratio=1/1"));
}

TEST(AvcDecoder, StampsPicturesByTheInputInWhichTheyBegin) {
  // Without B-frames coded order is display order, so each stamp can be traced to its push.
  const Stream stream = stock_h264(kSmall, 5, "I420", "bframes=0");
  DecoderRig rig{kAvcDecoder, kBareAvcCaps};
  rig.push({stream[0].bytes, 7}, false);
  // A time without bytes begins no picture, so 8 must not turn up in the output.
  rig.push({{}, 8});
  // Two pictures begin in this one input, and both take its time.
  rig.push({join({stream[1], stream[2]}), 9});
  rig.push({stream[3].bytes});  // Its picture follows the one before by a frame.
  rig.push({stream[4].bytes, 11});
  rig.end_stream();
  ASSERT_THAT(rig.times(), ElementsAre(7, 9, 9, 9 + 40 * GST_MSECOND, 11));
  EXPECT_EQ(rig.output[0].dts, GST_CLOCK_TIME_NONE);
  // The PTS of this picture is extrapolated, but no DTS is made up for it.
  EXPECT_EQ(rig.output[3].dts, GST_CLOCK_TIME_NONE);
  EXPECT_EQ(rig.output[4].dts, DecoderRig::original_of(11));
}

TEST(AvcDecoder, FollowsChangesOfSizeAndRateWithNothingLost) {
  // The third is decoded on threads, the others are not.
  const VideoFormat formats[] = {kSmall, {.width = 320, .height = 240}, {.width = 1280, .height = 720}, kSmall};
  Stream streams[4];
  // Seven pictures last 280 ms, so steps of a second keep the times of the streams apart.
  for (int i = 0; i < 4; ++i) streams[i] = shifted(stock_h264(formats[i], 7), i * GST_SECOND);
  const Stream faster =
      shifted(run_elements("videoconvert ! video/x-raw,format=I420 ! x264enc ! video/x-h264,stream-format=byte-stream",
                           kSmall.caps() + ",framerate=30000/1001", {{moving_pattern(kSmall, 0), 0}}),
              4 * GST_SECOND);

  for (const bool announced : {false, true}) {
    SCOPED_TRACE(announced ? "with new caps" : "in the stream only");
    DecoderRig rig{kAvcDecoder, kBareAvcCaps};
    for (int i = 0; i < 4; ++i) {
      if (announced) {
        rig.send_caps(std::string{kBareAvcCaps} + ",framerate=25/1,width=" + std::to_string(formats[i].width) +
                      ",height=" + std::to_string(formats[i].height));
      }
      rig.push_all(streams[i]);
    }
    rig.push_all(faster);
    rig.end_stream();
    expect_only(rig, {streams[0], streams[1], streams[2], streams[3], faster});
    // Index 27 is the last of four times seven pictures, 28 the single one at the other rate. In
    // the announced round the sink caps still say 25/1 there, so the rate in the stream has to
    // win.
    EXPECT_TRUE(rig.output.at(27).has("framerate=25/1"));
    EXPECT_TRUE(rig.output.at(28).has("framerate=30000/1001"));
  }
}

// The encoders take no mixed interlacing.
TEST(AvcDecoder, PicturesNeverFlowUnderTheMixedModeOfNewSinkCaps) {
  const Stream stream = stock_h264({.width = 176, .height = 144, .scan = Scan::kTopFieldFirst}, kGop);
  const std::string caps = std::string{kBareAvcCaps} + ",width=176,height=144,framerate=25/1,interlace-mode=mixed";
  DecoderRig rig{kAvcDecoder, caps};
  rig.push_all(stream);
  // The level only makes these caps differ from the last, so that new caps arrive while the coded
  // format stays the same.
  rig.send_caps(caps + ",level=(string)3");
  rig.push_all(shifted(stream, GST_SECOND));
  rig.end_stream();
  ASSERT_EQ(rig.output.size(), 2u * kGop);
  for (const Output& picture : rig.output) ASSERT_TRUE(picture.has("interlace-mode=interleaved")) << picture.pts;
}

TEST(AvcDecoder, OutgrowsAPeersPoolThatStillHasBuffersOut) {
  const Stream small = stock_h264(kSmall, 5);
  const Stream large = shifted(stock_h264({.width = 320, .height = 240}, 5), GST_SECOND);
  const vn_gst::Owned<GstBufferPool> pool{gst_buffer_pool_new()};
  DecoderRig rig{kAvcDecoder, kBareAvcCaps};
  answer_allocation(rig.src_pad(), pool.get(), {});
  // The harness holds on to what it receives, so buffers of the pool are still out when the size
  // changes. GStreamer refuses to reconfigure a pool in that state.
  gst_harness_set_drop_buffers(rig.harness(), FALSE);
  rig.push_all(small);
  // Packed 8-bit 4:2:2 takes two bytes a pixel, here 50688. The larger pictures need 153600 and
  // cannot use these buffers.
  EXPECT_EQ(figures_of(pool.get()), (vn_gst::PoolFigures{176 * 144 * 2, 0, 30}));
  rig.push_all(large);
  rig.end_stream();
  expect_only(rig, {small, large});
}

TEST(AvcDecoder, GivesUpTheOldStreamsPicturesBeforeANewStreamStarts) {
  const Stream stream = stock_h264(kSmall, 4);
  // The old stream has the higher times, so a decoder that sorted across the border would put 0
  // ahead of 100000.
  const Stream later = shifted(stream, 100 * GST_SECOND);
  DecoderRig rig{kAvcDecoder, kBareAvcCaps};
  rig.push_all(later);
  rig.start_stream();
  rig.push_all(stream);
  rig.end_stream();
  expect_only(rig, {later, stream});
  EXPECT_THAT(rig.log, ElementsAre("caps", "segment", "100000", "100040", "100080", "100120", "stream-start", "0", "40",
                                   "80", "120", "eos"));
}

TEST(AvcDecoder, AFlushDiscardsThePicturesInsideAndTheEventsThatWaitForThem) {
  const Stream stream = stock_h264(kSmall, kGop);
  const Stream later = shifted(stream, 10 * GST_SECOND);
  DecoderRig rig{kAvcDecoder, kBareAvcCaps};
  rig.push_all({stream.begin(), stream.begin() + 6});
  // Marker and tag both stand in front of the seventh unit and wait for its picture when the flush
  // comes.
  rig.send_marker("before-the-flush");
  rig.send(gst_event_new_tag(gst_tag_list_new(GST_TAG_TITLE, "News", nullptr)));
  rig.push(stream[6]);
  ASSERT_LT(rig.output.size(), 6u) << "the library holds pictures back";
  rig.flush();
  // Forgets what left before the flush, so the checks below see only what comes after it.
  rig.output.clear();
  rig.log.clear();
  rig.push_all(later);
  rig.end_stream();
  expect_only(rig, {later});
  // The tag is sticky, and outlives the flush as it does on a pad.
  EXPECT_THAT(rig.log, testing::IsSupersetOf({"tag", "segment"}));
  EXPECT_THAT(rig.log, testing::Not(testing::Contains("before-the-flush")));
  EXPECT_EQ(std::ranges::count(rig.log, "segment"), 1);
  EXPECT_EQ(std::ranges::find(rig.log, "10000") - rig.log.begin(), 2) << "behind the tag and the new segment";
}

TEST(AvcDecoder, RunsAgainFromReadyWithoutRemainsOfTheLastRun) {
  const Stream stream = stock_h264(kSmall, 4);
  DecoderRig rig{kAvcDecoder, kBareAvcCaps};
  rig.push_all(stream);
  rig.log.clear();
  // The first run gets no end of stream, so pictures may still be inside here. The log below must
  // show each time once, with caps and segment sent anew.
  rig.restart();
  rig.push_all(stream);
  rig.end_stream();
  EXPECT_THAT(rig.log, ElementsAre("stream-start", "caps", "segment", "0", "40", "80", "120", "eos"));
}

TEST(AvcDecoder, KeepsEventsInFrontOfThePicturesThatFollowedThem) {
  const Stream stream = stock_h264(kSmall, 4);
  // Coded order is I, P, B, B at 0, 120, 40, 80 ms, and the expected log rests on it.
  ASSERT_EQ(stream[1].pts, 3 * kFrameDuration);
  DecoderRig rig{kAvcDecoder, kBareAvcCaps};
  rig.push(stream[0]);
  rig.send_marker("before-P");
  rig.send_marker("also-before-P");
  rig.push(stream[1]);
  rig.send_marker("before-B");
  rig.push(stream[2]);
  rig.send_marker("unstamped");
  // With neither bytes nor time, this input has no picture, so the marker before it goes with the
  // next one, at 80 ms.
  rig.push({});
  rig.push(stream[3]);
  rig.send_marker("beyond-the-end");
  rig.push({{}, GST_SECOND});
  rig.send_marker("after-the-last-buffer");
  rig.end_stream();
  // A picture takes along the events of every input before its own, also of those that it is shown after. What waits
  // at the end goes ahead of EOS.
  EXPECT_THAT(rig.log, ElementsAre("caps", "segment", "0", "before-P", "also-before-P", "before-B", "40", "unstamped",
                                   "80", "120", "beyond-the-end", "after-the-last-buffer", "eos"));
}

TEST(AvcDecoder, DoesNotStrandEventsWhenTimeStampsJumpBack) {
  const Stream stream = stock_h264(kSmall, 2, "I420", "bframes=0");
  DecoderRig rig{kAvcDecoder, kBareAvcCaps};
  rig.push({stream[1].bytes, 900 * GST_SECOND});  // The segment waits for this one, which cannot be decoded.
  rig.push_all(shifted(stream, 500 * GST_SECOND));
  rig.send_marker("lost");
  // No picture ever carries this time. The marker must still leave with the next one, at 0,
  // although that is earlier than 501 s.
  rig.push({{}, 501 * GST_SECOND});
  rig.push_all(stream);
  rig.end_stream();
  EXPECT_THAT(rig.log, ElementsAre("caps", "segment", "500000", "500040", "lost", "0", "40", "eos"));
}

// Behind a demultiplexer the sink caps give no size, and only the first picture can tell it.
TEST(AvcDecoder, BuildsProvisionalCapsOnlyFromASize) {
  // The peer gives ranges for size and rate, so exact values in the provisional caps can only stem
  // from the sink caps.
  const char* peer = "video/x-raw,format=YUY2,width=[16,4096],height=[8,4096],framerate=[25/1,60/1]";
  const std::pair<const char*, const char*> kCases[] = {
      {"", nullptr},
      {",framerate=25/1", nullptr},
      {",width=720,height=576,framerate=50/1,pixel-aspect-ratio=16/11,colorimetry=bt601",
       "width=720,height=576,framerate=50/1,pixel-aspect-ratio=16/11,colorimetry=bt601"},
  };
  for (const auto& [given, fields] : kCases) {
    DecoderRig rig{kAvcDecoder, std::string{kBareAvcCaps} + given, peer};
    // An input without bytes has to be enough to set the caps, and no picture can add its own
    // facts.
    rig.push({{}, 0});
    // Wrapped as an Output only to use its matching of caps.
    const Output provisional{{}, 0, 0, 0, 0, vn_gst::CapsPtr{gst_pad_get_current_caps(rig.src_pad())}};
    if (!fields) {
      EXPECT_FALSE(provisional.caps) << given;
      continue;
    }
    ASSERT_TRUE(provisional.caps) << given;
    EXPECT_TRUE(provisional.has(std::string{"format=YUY2,"} + fields)) << given;
  }
}

TEST(AvcDecoder, JoinsInMidStreamAtTheNextGop) {
  const Stream stream = stock_h264(kSmall, 2 * kGop);
  Stream joined{stream.begin() + 3, stream.end()};
  // Opens the stream in the middle of a unit, with the first start code gone.
  joined[0].bytes.erase(joined[0].bytes.begin(), joined[0].bytes.begin() + 9);
  DecoderRig rig{kAvcDecoder, kBareAvcCaps};
  rig.push_all(joined);
  rig.end_stream();
  expect_only(rig, {Stream{stream.begin() + kGop, stream.end()}});
}

// Draws one of six outcomes; 0 to 4 are handled below and 5 leaves the unit whole. The unit must
// not be empty, because its size is the divisor.
void damage(Bytes& unit, std::minstd_rand& random) {
  const size_t at = random() % unit.size();
  switch (random() % 6) {
    case 0:
      return unit.clear();
    case 1:
      return unit.resize(at);
    case 2:
      unit.erase(unit.begin(), unit.begin() + at);
      return;
    case 3:
      unit[at] ^= 1 << random() % 8;
      return;
    case 4:
      unit = random_bytes(random() % 3000, random());
      return;
  }
}

TEST(AvcDecoder, ResumesWithTheFirstWholeGopAfterDamage) {
  for (const auto& [format, rounds] : {std::pair{kSmall, 60}, {{.width = 1024, .height = 576}, 4}}) {
    const Stream stream = stock_h264(format, kGop);
    DecoderRig rig{kAvcDecoder, kBareAvcCaps};
    for (int round = 0; round < rounds; ++round) {
      SCOPED_TRACE("round " + std::to_string(round));
      // Seeds start at 1 because this generator treats 0 as 1, which would make the first two
      // rounds alike. Fixed seeds also let a failing round be repeated.
      std::minstd_rand random(round + 1);
      // Each pass has its own second: intact at 4 s, damaged at 5 s, intact again at 0 s. Only the
      // last is judged. Its 12 pictures end before 1 s, which is the limit that the filter below
      // uses.
      Stream damaged = shifted(stream, 5 * GST_SECOND);
      for (Piece& unit : damaged) damage(unit.bytes, random);
      rig.output.clear();
      rig.start_stream();
      rig.push_all(shifted(stream, 4 * GST_SECOND));
      rig.push_all(damaged);
      rig.push_all(stream);
      // A new stream drives out the pictures still held, as an end would, and leaves the rig ready
      // for the next round.
      rig.start_stream();
      // A concealed picture may come late, among the good ones.
      std::erase_if(rig.output, [](const Output& picture) { return picture.pts >= GST_SECOND; });
      expect_only(rig, {stream});
    }
  }
}

// Large blocks are mapped, and the sanitizers' allocators tell mallinfo2 nothing.
extern "C" [[gnu::weak]] size_t __sanitizer_get_current_allocated_bytes();
size_t heap_bytes() {
  // The symbol is weak, so its address is null unless a sanitizer runtime is linked in. The
  // condition tests that address and calls nothing.
  if (__sanitizer_get_current_allocated_bytes) return __sanitizer_get_current_allocated_bytes();
  return mallinfo2().uordblks + mallinfo2().hblkhd;
}

TEST(AvcDecoder, DoesNotHoardInputThatNeverEndsAUnit) {
  const Stream stream = stock_h264(kSmall, kGop);
  // A run of 0xFF contains no start code, so nothing in it marks the end of a unit.
  const Piece filler{Bytes(1 << 20, 0xFF), 0};
  DecoderRig rig{kAvcDecoder, kBareAvcCaps};
  const size_t before = heap_bytes();
  for (int i = 0; i < 40; ++i) ASSERT_EQ(rig.push(filler), GST_FLOW_OK);
  // 40 MiB went in, so growth below 30 MiB shows that input was let go along the way.
  EXPECT_LT(heap_bytes(), before + (30 << 20));
  rig.push_all(stream);
  rig.end_stream();
  expect_only(rig, {stream});
}

TEST(AvcDecoder, DecodesBehindTheStockDemultiplexerAndFeedsOtherElements) {
  load_plugin("vnmccodecs");
  Stream pictures;
  for (int i = 0; i < 2 * kGop; ++i) pictures.push_back({moving_pattern(kSmall, i), i * kFrameDuration});
  const std::string broadcast = "videoconvert ! video/x-raw,format=I420 ! x264enc bframes=2 ! mpegtsmux ! tsdemux ! ";
  for (const char* parser : {"", "h264parse ! "}) {
    for (const char* consumer :
         {"", " ! videoconvert ! video/x-raw,format=AYUV ! videoconvert", " ! vnmcavcencoder ! vnmcavcdecoder"}) {
      // The chain ends in UYVY, the packing of the source pictures, so the bytes can be compared
      // without unpacking.
      const std::string chain = broadcast + parser + "vnmcavcdecoder" + consumer + " ! video/x-raw,format=UYVY";
      const Stream decoded = run_elements(chain, kSmall.caps(), pictures);
      ASSERT_EQ(decoded.size(), pictures.size()) << chain;
      EXPECT_GT(psnr(decoded.back().bytes, pictures.back().bytes), 38) << chain;
    }
  }
}

}  // namespace
}  // namespace test
