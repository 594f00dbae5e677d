// Both decoder elements on a scripted library: what they ask of it, and how they bear what the stand-ins never do.
// The script speaks in the plain numbers of the interface, so that a slip in our headers shows.
#include <gmock/gmock.h>

#include <array>
#include <cstring>

#include "decoder_rig.h"
#include "mc/avc_decoder.h"
#include "mc/mpa_decoder.h"

namespace test {
namespace {

using testing::ElementsAre;

// As it stands, each call takes all bytes and yields a picture of 16 x 16 or a frame of 48 kHz stereo.
struct Library {
  bool creates = true;
  bool takes_bytes = true;
  uint32_t picture_status = 0x400000;
  uint32_t frame_status = 1;
  uint32_t copy_result = 0;
  bool has_records = true;
  // Word 8 over word 7 is the pixel aspect ratio, here 4/3, and word 9 over word 10 the frame
  // rate, 50/2 = 25/1.
  std::array<uint32_t, 12> sequence{16, 16, 0, 0, 0, 0, 0, 3, 4, 50, 2};
  std::array<uint32_t, 40> picture{};
  std::array<uint32_t, 21> header{0xFFFD8400, 3, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 48000, 0, 0, 0, 0, 2, 1152};

  std::vector<std::string> calls;
  bool input_ended = false;
  uint64_t timestamps[2] = {};
} library;

// Logs a request as id, flags and size, the first two in hex. Records are lent as pointers into
// `library`, not copied. Timestamps given with 10025 come back through 10021, which lets a picture
// get the PTS of its input. After an empty copy both status ids answer 0, or an element that
// drains would keep finding output.
uint32_t answer(bufstream*, uint32_t flags, uint32_t id, void* info, uint32_t size) {
  library.calls.push_back(vn_gst::TextPtr{g_strdup_printf("%X(%X,%u)", id, flags, size)}.get());
  const auto lend = [&](void* record) { *static_cast<void**>(info) = record; };
  if (id == 0x10010) return library.input_ended ? 0 : library.picture_status;
  if (id == 0x10003) return library.input_ended ? 0 : library.frame_status;
  if (id == 0x10007) return library.copy_result;
  if (id == 0x10025) std::memcpy(library.timestamps, info, sizeof library.timestamps);
  if (id == 0x10021) lend(library.timestamps);
  if (id == 0x10014 && library.has_records) lend(library.sequence.data());
  if (id == 0x1000F && library.has_records) lend(library.picture.data());
  if (id == 0x10006 && library.has_records) lend(library.header.data());
  return 0;
}

// The lambdas become plain function pointers and so cannot capture; their state is in `library`.
// `free` deletes the object itself and has to be the last call.
bufstream* create_scripted_decoder() {
  if (!library.creates) return nullptr;
  auto* decoder = new bufstream{};
  decoder->auxinfo = answer;
  decoder->copybytes = [](bufstream*, const uint8_t*, uint32_t count) {
    library.calls.push_back("copy " + std::to_string(count));
    library.input_ended = count == 0;
    return library.takes_bytes ? count : 0;
  };
  decoder->done = [](bufstream*, int32_t abort) { library.calls.push_back("done " + std::to_string(abort)); };
  decoder->free = [](bufstream* self) {
    library.calls.push_back("free");
    delete self;
  };
  return decoder;
}

const Piece kInput{{1, 2, 3}, 40 * GST_MSECOND};

class ScriptedLibrary : public testing::Test {
 protected:
  // The script is global and outlives a test. This base is built before the rig of EitherDecoder,
  // whose element thus meets a fresh script.
  ScriptedLibrary() { library = {}; }
};

// The timestamps (10025) go in before the bytes they belong to. The end of the stream brings an
// empty copy, one more status query, then done and free.
TEST_F(ScriptedLibrary, AvcElementMakesItsRequestsInOrder) {
  DecoderRig rig{kAvcDecoder, kBareAvcCaps};
  rig.push(kInput);
  rig.end_stream();
  EXPECT_THAT(library.calls,
              ElementsAre("10000(0,0)", "101B5(2,0)", "101B7(1,0)", "10002(400010,0)", "101B3(0,0)", "10001(0,0)",
                          "10025(0,16)", "copy 3", "10010(0,0)", "10014(0,48)", "1000F(0,160)", "10021(0,0)",
                          "10007(0,88)", "copy 0", "10010(0,0)", "done 0", "free"));
  EXPECT_TRUE(rig.output.at(0).has("pixel-aspect-ratio=4/3,framerate=25/1,interlace-mode=interleaved"));
}

TEST_F(ScriptedLibrary, AudioElementMakesItsRequestsInOrder) {
  DecoderRig rig{kMpaDecoder, kBareMpaCaps};
  rig.push(kInput);
  rig.end_stream();
  EXPECT_THAT(library.calls, ElementsAre("10000(0,72)", "10202(0,0)", "10001(0,16)", "copy 3", "10003(0,0)",
                                         "10006(0,84)", "10001(0,16)", "copy 0", "10003(0,0)", "done 0", "free"));
}

// Flips one bit at a time. Without bit 22 there is no picture; with it, bits 1, 24, 25 and 29
// still forbid one. The mask 0x23400002 holds these five. Flipping bit 0 gives 0x400001, which
// must yield output.
TEST_F(ScriptedLibrary, AvcElementTakesOnlyPicturesThatTheStatusAllows) {
  DecoderRig rig{kAvcDecoder, kBareAvcCaps};
  for (int bit = 0; bit < 32; ++bit) {
    library.picture_status = 0x400000 ^ 1u << bit;
    rig.output.clear();
    rig.push(kInput);
    EXPECT_EQ(rig.output.empty(), (0x23400002 >> bit & 1) != 0) << "bit " << bit;
  }
}

// Without records the size comes from the input caps, 32 x 8; once there is a record, its width of
// 16 wins.
TEST_F(ScriptedLibrary, AvcElementBearsOddRecordsAndFailsOnAFailedCopy) {
  DecoderRig rig{kAvcDecoder, std::string{kBareAvcCaps} + ",width=32,height=8"};
  library.has_records = false;
  EXPECT_EQ(rig.push(kInput), GST_FLOW_OK);
  library.has_records = true;
  // UINT32_MAX over 1 does not fit a caps fraction, which is made of signed ints, so the ratio
  // falls back to 1/1. 25 over 0 becomes 0/1.
  library.sequence = {16, 16, 0, 0, 0, 0, 0, 1, UINT32_MAX, 25, 0};
  EXPECT_EQ(rig.push(kInput), GST_FLOW_OK);
  library.copy_result = 1;
  EXPECT_EQ(rig.push(kInput), GST_FLOW_ERROR);
  ASSERT_EQ(rig.output.size(), 2u);
  EXPECT_TRUE(rig.output[0].has("width=32,height=8"));
  EXPECT_TRUE(rig.output[1].has("width=16,pixel-aspect-ratio=1/1,framerate=0/1"));
}

// A frame lasts its samples over the rate, 1152 / 48000 = 24 ms. With no header or a rate of 0
// there is no such time: the frame is dropped, yet the flow stays OK.
TEST_F(ScriptedLibrary, AudioElementDropsFramesThatItCannotStamp) {
  DecoderRig rig{kMpaDecoder, kBareMpaCaps};
  library.has_records = false;
  EXPECT_EQ(rig.push(kInput), GST_FLOW_OK);
  library.has_records = true;
  library.header[13] = 0;
  EXPECT_EQ(rig.push(kInput), GST_FLOW_OK);
  EXPECT_TRUE(rig.output.empty());
}

struct Element {
  const char* factory;
  const char* caps;
  // What a push returns when the peer answers EOS; here the two elements differ.
  GstFlowReturn flow_of_refused_push;
};

class EitherDecoder : public ScriptedLibrary, public testing::WithParamInterface<Element> {
 protected:
  DecoderRig rig{GetParam().factory, GetParam().caps};
};
INSTANTIATE_TEST_SUITE_P(, EitherDecoder,
                         testing::Values(Element{kAvcDecoder, kBareAvcCaps, GST_FLOW_EOS},
                                         Element{kMpaDecoder, kBareMpaCaps, GST_FLOW_OK}),
                         [](const auto& test) { return test.param.factory; });

// No input is taken and no output is waiting, so another round would change nothing and the loop
// has to end with an error.
TEST_P(EitherDecoder, FailsInsteadOfSpinningOnALibraryThatTakesNothing) {
  library.takes_bytes = false;
  library.picture_status = library.frame_status = 0;
  EXPECT_EQ(rig.push(kInput), GST_FLOW_ERROR);
  EXPECT_EQ(rig.posted_error, "the decoder library takes no input");
}

// The flag falls before restart(), whose events must still be accepted, as send() expects. The
// failure shows in the push.
TEST_P(EitherDecoder, FailsWithoutAnInstance) {
  rig.end_stream();
  library.creates = false;
  rig.restart();
  EXPECT_EQ(rig.push(kInput), GST_FLOW_ERROR);
}

TEST_P(EitherDecoder, DropsInputWhileItsSourcePadIsUnlinked) {
  gst_pad_unlink(rig.src_pad(), rig.harness()->sinkpad);
  library.calls.clear();
  EXPECT_EQ(rig.push(kInput), GST_FLOW_OK);
  EXPECT_THAT(library.calls, testing::IsEmpty());
}

TEST_P(EitherDecoder, AnswersRefusedPushes) {
  static GstFlowReturn refusal;
  gst_pad_set_chain_function(rig.harness()->sinkpad, [](GstPad*, GstObject*, GstBuffer* buffer) {
    gst_buffer_unref(buffer);
    return refusal;
  });
  refusal = GST_FLOW_FLUSHING;
  EXPECT_EQ(rig.push(kInput), GST_FLOW_OK);
  refusal = GST_FLOW_EOS;
  EXPECT_EQ(rig.push(kInput), GetParam().flow_of_refused_push);
}

// Flushes pass at once, while the segment waits for the next buffer. Positions in bytes say
// nothing about time, so the element opens a fresh TIME segment that keeps the two rates and the
// seqnum.
TEST_P(EitherDecoder, PassesFlushesAtOnceAndOpensEverySegment) {
  rig.push(kInput);
  rig.log.clear();
  rig.send(gst_event_new_flush_start());
  rig.send(gst_event_new_flush_stop(TRUE));
  GstSegment sent;
  gst_segment_init(&sent, GST_FORMAT_BYTES);
  sent.rate = 2;
  sent.applied_rate = 0.5;
  sent.start = sent.base = sent.time = sent.stop = 1234;
  GstEvent* event = gst_event_new_segment(&sent);
  // Read before sending, since send() gives the event away.
  const guint32 seqnum = gst_event_get_seqnum(event);
  rig.send(event);
  rig.send_caps(GetParam().caps);  // The same again, which changes nothing.
  EXPECT_THAT(rig.log, ElementsAre("flush-start", "flush-stop"));
  rig.push(kInput);
  EXPECT_THAT(rig.log, ElementsAre("flush-start", "flush-stop", "segment", "40"));

  const vn_gst::EventPtr received{gst_pad_get_sticky_event(rig.src_pad(), GST_EVENT_SEGMENT, 0)};
  GstSegment expected, segment;
  gst_segment_init(&expected, GST_FORMAT_TIME);
  expected.rate = 2;
  expected.applied_rate = 0.5;
  gst_event_copy_segment(received.get(), &segment);
  EXPECT_TRUE(gst_segment_is_equal(&segment, &expected));
  EXPECT_EQ(gst_event_get_seqnum(received.get()), seqnum);
}

// Events that wait for a first output need a limit: fewer than 2500 gaps may be alive after 5000,
// first without input, then with input that yields nothing. The weak reference counts a gap down
// when it is freed.
TEST_P(EitherDecoder, DoesNotHoardEventsWhileNothingDecodes) {
  static int alive;
  alive = 0;
  library.picture_status = library.frame_status = 0;
  for (const bool with_input : {false, true}) {
    for (int i = 0; i < 5000; ++i) {
      GstEvent* gap = gst_event_new_gap(i, 1);
      ++alive;
      gst_mini_object_weak_ref(
          GST_MINI_OBJECT(gap), [](gpointer, GstMiniObject*) { --alive; }, nullptr);
      rig.send(gap);
      if (with_input) rig.push(kInput);
      while (vn_gst::EventPtr{gst_harness_try_pull_event(rig.harness())}) continue;
    }
    EXPECT_LT(alive, 2500);
  }
  library.picture_status = 0x400000;
  library.frame_status = 1;
  // Whatever was discarded, the segment from the rig's constructor must still get through.
  rig.push(kInput);
  EXPECT_THAT(rig.log, testing::Contains("segment"));
}

}  // namespace
}  // namespace test

// Both elements can share one script, because the ids that answer() treats specially are each used
// by one of them, not by both.
bufstream* createDecoderAVC(codec_callbacks*, int64_t, int64_t) { return test::create_scripted_decoder(); }
bufstream* createDecoderMpegAudio(codec_callbacks*, int64_t, int64_t) { return test::create_scripted_decoder(); }
