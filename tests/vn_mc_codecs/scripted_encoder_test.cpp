// The encoder elements against library calls that this program defines itself, to see each call and make it fail.
#include <gmock/gmock.h>

#include <optional>
#include <utility>

#include "mc/avc_encoder.h"
#include "mc/mpa_encoder.h"
#include "support/allocation_peer.h"
#include "vn_mc_codecs/encoder_harness.h"

namespace {

// State shared by the library functions below and the tests. The functions log each call here and
// fail the one named in failing_call; the tests compare the log with the order of calls they
// expect from the element.
struct Script {
  std::string failing_call;
  std::string calls;
  const codec_callbacks* callbacks = nullptr;  // Those of the last check or instance, which hear why a call fails.
  bufstream* stream = nullptr;
  std::vector<enc_user_data*> held;  // Every frame stays inside until the done call.
  std::vector<std::optional<std::pair<uint64_t, uint64_t>>> frame_times;

  // The name is logged before the failure is decided, so a failed call shows in the log too. The
  // error callback runs before the return, which is how its text can end up in the element's
  // error.
  bool call(const std::string& name) {
    calls += name + " ";
    if (name != failing_call) return true;
    if (callbacks) callbacks->error(callbacks->context, "the script fails %s", name.c_str());
    return false;
  }
} script;

template <class Handle>
Handle* new_instance() {
  // The handle only has to be non-null: the functions below never look behind it, as all their
  // state is in the script.
  return script.call("new") ? reinterpret_cast<Handle*>(&script) : nullptr;
}

}  // namespace

int32_t h264OutVideoChkSettings(const codec_callbacks* callbacks, h264_v_settings*, uint32_t, int32_t) {
  script.callbacks = callbacks;
  // The element goes on after 2 and gives up after 1, as the restart test shows by letting this
  // call fail.
  return script.call("check") ? 2 : 1;
}
h264_v_encoder* h264OutVideoNew(const codec_callbacks* callbacks, const h264_v_settings*, int32_t, int32_t, int32_t,
                                int32_t) {
  script.callbacks = callbacks;
  return new_instance<h264_v_encoder>();
}
int32_t h264OutVideoInit(h264_v_encoder*, bufstream* stream, const h264_option* options) {
  // Checked at every start of a video instance in these tests: the chapter list has to come first
  // in the options, with all its bits set.
  EXPECT_EQ(options[0].id, 2u);
  EXPECT_THAT(static_cast<h264_chapter_list*>(options[0].value)->words, testing::Each(0xFFFFFFFFu));
  script.stream = stream;
  return script.call("init") ? 0 : -1;
}
int32_t h264OutVideoPutFrame(h264_v_encoder*, const uint8_t*, int32_t, int32_t, int32_t, uint32_t,
                             const h264_option* options) {
  script.call("frame");
  script.held.push_back(static_cast<enc_user_data*>(options[0].value));
  // The busy mark keeps the element from using the record for another frame. It stays until the
  // done call, which lets a test use up the whole pool.
  script.held.back()->busy = 1;
  auto& times = script.frame_times.emplace_back();
  // A null value means that the frame came without a time, and leaves the new entry empty instead
  // of omitting it, so entries still match frames by position.
  if (const auto* time = static_cast<h264_frame_time*>(options[2].value)) times = {time->start, time->stop};
  return 0;
}
int32_t h264OutVideoDone(h264_v_encoder*, int32_t) {
  script.call("done");
  // Taking the list out leaves none for a later done call. Each held record gives one output
  // without bytes: a request, a confirmation of 0 bytes, then the record as user data. Only after
  // that is it free again.
  for (enc_user_data* record : std::exchange(script.held, {})) {
    script.stream->request(script.stream, 1);
    script.stream->confirm(script.stream, 0);
    script.stream->auxinfo(script.stream, 0, AUXINFO_USER_DATA, record, sizeof *record);
    record->busy = 0;
  }
  return 0;
}
void h264OutVideoFree(h264_v_encoder*) { script.call("free"); }

mpeg_a_encoder* mpegOutAudioNew(const codec_callbacks*, const mpeg_a_settings*, int32_t, int32_t, int32_t) {
  return new_instance<mpeg_a_encoder>();
}
int32_t mpegOutAudioInit(mpeg_a_encoder*, bufstream*) { return script.call("init") ? 0 : -1; }
void mpegOutAudioFree(mpeg_a_encoder*) { script.call("free"); }

namespace {

using test::EncoderHarness;

const std::string kVideoCaps = "video/x-raw,format=UYVY,width=2,height=2,framerate=25/1";
const std::string kAudioCaps = "audio/x-raw,format=S16LE,layout=interleaved,rate=48000,channels=1";

// A picture of 2x2 in UYVY takes 2 bytes a pixel, hence 8 bytes. For the audio caps the same
// buffer is four mono samples of 2 bytes.
vn_gst::BufferPtr frame(GstClockTime pts = 0, GstClockTime duration = GST_CLOCK_TIME_NONE) {
  vn_gst::BufferPtr buffer = test::make_buffer(test::Bytes(8), pts);
  buffer->duration = duration;
  return buffer;
}

struct ScriptedLibrary : testing::Test {
  // The script is global, so what an earlier test left in it has to go before the next one starts.
  ScriptedLibrary() { script = {}; }
};

TEST_F(ScriptedLibrary, FailedVideoRestartEndsTheOldInstanceAndRefusesFramesWithTheReason) {
  const std::tuple<const char*, const char*, std::string> cases[] = {
      {"check", "done free check ", "cannot init codec settings for format (2x2p25.00): the script fails check"},
      {"new", "done free check new ", "cannot create codec: the script fails new"},
      {"init", "done free check new init free ", "cannot init codec: the script fails init"}};
  for (const auto& [failing_call, calls, error] : cases) {
    script = {};
    EncoderHarness encoder{"vnmcavcencoder"};
    encoder.start(kVideoCaps);
    // The first start succeeded and its calls are of no interest; from here on the log holds the
    // restart alone.
    script.calls.clear();
    script.failing_call = failing_call;
    // The caps are accepted although the restart fails. The error comes with the next frame, which
    // is refused. With "init" failing, the instance just made is freed as well, but gets no done
    // call.
    EXPECT_TRUE(encoder.push_caps(kVideoCaps));
    EXPECT_FALSE(encoder.take_error());
    EXPECT_EQ(encoder.push(frame()), GST_FLOW_NOT_NEGOTIATED);
    EXPECT_EQ(encoder.take_error_text(), error);
    EXPECT_EQ(script.calls, calls);
  }
}

TEST_F(ScriptedLibrary, FailedAudioStartRefusesCapsAndBuffers) {
  for (const auto& [failing_call, calls] : {std::pair{"new", "new "}, {"init", "new init free "}}) {
    script = {};
    script.failing_call = failing_call;
    EncoderHarness encoder{"vnmcmpaencoder"};
    const vn_gst::CapsPtr caps{gst_caps_from_string(kAudioCaps.c_str())};
    // Sending the event straight to the sink pad gives the test the element's own answer to the
    // caps.
    GstPad* sink_pad = GST_PAD_PEER(encoder.get()->srcpad);
    encoder.push_event(gst_event_new_stream_start("s"));
    EXPECT_FALSE(gst_pad_send_event(sink_pad, gst_event_new_caps(caps.get())));
    EXPECT_EQ(script.calls, calls);
    // Calling the chain function directly goes past the checks that the pad makes before it, so
    // the result comes from the element.
    EXPECT_EQ(GST_PAD_CHAINFUNC(sink_pad)(sink_pad, GST_OBJECT(encoder.element()), frame().release()),
              GST_FLOW_NOT_NEGOTIATED);
    EXPECT_TRUE(encoder.take_error());
  }
}

TEST_F(ScriptedLibrary, InstanceIsEndedWhenARunningElementIsDestroyed) {
  test::load_plugin("vnmccodecs");
  vn_gst::Owned<GstElement> encoder{
      GST_ELEMENT(gst_object_ref_sink(gst_element_factory_make("vnmcavcencoder", nullptr)))};
  const vn_gst::PadPtr sink_pad{gst_element_get_static_pad(encoder.get(), "sink")};
  // The element never changes state here, and an inactive pad would refuse the events, so the pad
  // is activated by hand.
  gst_pad_set_active(sink_pad.get(), TRUE);
  gst_pad_send_event(sink_pad.get(), gst_event_new_stream_start("s"));
  gst_pad_send_event(sink_pad.get(),
                     gst_event_new_caps(vn_gst::CapsPtr{gst_caps_from_string(kVideoCaps.c_str())}.get()));
  // No end of stream and no state change comes before this, so the done and free calls in the log
  // stem from the destruction itself.
  encoder.reset();
  EXPECT_EQ(script.calls, "check new init done free ");
}

TEST_F(ScriptedLibrary, OnlyKnownTimesBecomeTicks) {
  EncoderHarness encoder{"vnmcavcencoder"};
  encoder.start(kVideoCaps);
  encoder.push(frame(40 * GST_MSECOND, 40 * GST_MSECOND));
  encoder.push(frame(80 * GST_MSECOND));
  // In ticks of 27 MHz, 40 ms are 40,000,000 * 27 / 1000 = 1,080,000. Without a duration the stop
  // equals the start, and without a PTS the frame gets no time at all, even if its duration is
  // known.
  encoder.push(frame(GST_CLOCK_TIME_NONE, 40 * GST_MSECOND));
  EXPECT_THAT(script.frame_times, testing::ElementsAre(std::pair{1'080'000ul, 2'160'000ul},
                                                       std::pair{2'160'000ul, 2'160'000ul}, std::nullopt));
}

TEST_F(ScriptedLibrary, MetadataPoolIsToppedUpAtAStartAndGrowsOnlyWhenAllAreBusy) {
  EncoderHarness encoder{"vnmcavcencoder reodering-delay=2"};
  encoder.start(kVideoCaps);
  // A restart must only fill the pool up. If it added a full set again, the twelfth frame below
  // would still find a free record and nothing would be printed.
  encoder.push_caps(kVideoCaps);
  EXPECT_EQ(test::printed_by([&] {
              // With a delay of 2 there are 2 + 9 = 11 records. The script keeps all of them busy,
              // so the twelfth frame needs a new one.
              for (int i = 0; i < 2 + 9; ++i) encoder.push(frame());
            }),
            "");
  EXPECT_EQ(test::printed_by([&] { encoder.push(frame()); }), "vnmcavcencoder: Add new meta! may be error!\n");
  encoder.end();
  EXPECT_EQ(encoder.outputs.size(), 12u);
}

TEST_F(ScriptedLibrary, PeersPoolIsRaisedToTheCodedPictureBuffer) {
  struct Case {
    int units;
    int64_t buffer_size;
    guint pool_size;
  };
  // With units 0 the size is taken as it is; with units 1 it is in bits and rounded up to bytes,
  // so 4,000,001 / 8 gives 500,001. A size of 0 leaves the 1000 that the peer proposed.
  for (const auto& [units, buffer_size, pool_size] :
       {Case{0, 4'000'000, 4'000'000}, {1, 4'000'001, 500'001}, {1, 0, 1000}}) {
    const vn_gst::Owned<GstBufferPool> pool{gst_buffer_pool_new()};
    EncoderHarness encoder{"vnmcavcencoder"};
    test::answer_allocation(encoder.src_pad(), pool.get(), {1000, 1, 0});
    h264_v_settings settings{};
    settings.vbv_buffer_units = units;
    settings.bit_rate_buffer_size = buffer_size;
    g_object_set(encoder.element(), "codec-settings", &settings, nullptr);
    encoder.start(kVideoCaps);
    EXPECT_EQ(test::figures_of(pool.get()), (vn_gst::PoolFigures{pool_size, 1, 30}));
    // The library must see the same chunk size as the pool's buffers have, since it writes into
    // them.
    EXPECT_EQ(script.stream->chunksize(script.stream), pool_size);
    encoder.end();
    EXPECT_FALSE(gst_buffer_pool_is_active(pool.get()));
  }
}

}  // namespace
