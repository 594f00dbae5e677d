// The encoder core and the elements when the device misbehaves.
#include <gmock/gmock.h>

#include <cstring>
#include <future>

#include "support/allocation_peer.h"
#include "vn_intel_codecs/intel_harness.h"
#include "vn_intel_codecs/scripted_runtime.h"

namespace test {
namespace {

using testing::AllOf;
using testing::ElementsAre;
using testing::Field;
using testing::HasSubstr;
using testing::SizeIs;
using Unit = CoreHarness::Unit;

// The script is keyed by `__func__`, so these strings must match the entry points' names exactly.
constexpr char kEncode[] = "MFXVideoENCODE_EncodeFrameAsync";
constexpr char kSync[] = "MFXVideoCORE_SyncOperation";
constexpr int64_t kFrame = kFrameDuration;

auto starts_at(int64_t time) { return Field(&Unit::start, time); }

// The order of the bases matters. ScriptedRuntime is constructed first, which clears the script
// before the core can call it, and destroyed last, which lets it check for open sessions after the
// core is gone.
class IntelCore : public testing::Test, protected ScriptedRuntime, protected CoreHarness {
 protected:
  // Leaves one uncollected unit in each output buffer, so the next add() has to wait for a free
  // one.
  void fill_output_buffers() {
    collects = false;
    ASSERT_TRUE(start());
    for (int i = 0; i < kSurfaces; ++i) ASSERT_TRUE(add(i * kFrame));
  }
};

TEST(IntelCoreStart, ReportsEachFailureAndLeavesNothingOpen) {
  // Negative statuses are errors and 5 is a warning, which start() reports but survives. A plug-in
  // that does not load is fatal for HEVC, while AVC goes on without it.
  const struct {
    const char* function;
    int status;
    const char* lines;
    bool starts = false;
    // The two display failures, CreateVAEnvDRM and MFXVideoCORE_SetHandle, are expected to keep
    // their session open after the failed start. The other failed starts close theirs.
    int sessions_left = 0;
    mfxU32 codec = MFX_CODEC_AVC;
  } cases[] = {
      {"MFXInit", -3, "MFX Video: Can't create the mfx session m_mfxStatus = -3.\n"},
      {"MFXQueryVersion", -1, "MFX Video: Can't QueryVersion m_mfxStatus = -1.\n"},
      {"MFXQueryIMPL", -1, "MFX Video: Can't query the mfx implementation m_mfxStatus = -1.\n"},
      {"MFXInitEx", -4, "MFX Video: Can't create the mfx session m_mfxStatus = -4.\n"},
      {"MFXVideoUSER_Load", -9, "MFX Video: Can't load the plugin.\n", false, 0, MFX_CODEC_HEVC},
      {"CreateVAEnvDRM", 1, "MFX Video: Can't CreateVAEnvDRM.\n", false, 1},
      {"MFXVideoCORE_SetHandle", -16, "MFX Video: Can't MFXVideoCORE_SetHandle.\n", false, 1},
      {"MFXVideoENCODE_QueryIOSurf", -15,
       "MFX Video: Can't query the encoder for number of working surfaces m_mfxStatus = -15\n"
       "MFX Video: Can't careate buffers.\n"},
      {"MFXVideoENCODE_Init", -15,
       "MFX Video: Can't initialize the encoder mfxStatus = -15\nMFX Video: Can't careate encoder.\n"},
      {"MFXSetPriority", -3, "MFX Video: Can't set priority MFX_PRIORITY_HIGH, mfxStatus = -3.\n", true, 1},
      {"MFXVideoUSER_Load", -9, "MFX Video: Intel encoder succeed.\n", true, 1},
      {"MFXVideoENCODE_Query", -3, "MFX Video: [MFXVideoENCODE_Query] Can't initialize the encoder mfxStatus = -3\n",
       true, 1},
      {"MFXVideoENCODE_Query", 5, "MFX Video: [MFXVideoENCODE_Query] Incompatible the video param.\n", true, 1},
      {"MFXVideoENCODE_Init", 5, "MFX Video: Incompatible the video param.\n", true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.function);
    ScriptedRuntime runtime;
    CoreHarness harness;
    harness.param.mfx.CodecId = c.codec;
    // Only one answer is queued, so the same function succeeds when start() is called again below.
    runtime.answer(c.function, {c.status});
    EXPECT_THAT(printed_by([&] { EXPECT_EQ(harness.start(), c.starts); }), HasSubstr(c.lines));
    EXPECT_EQ(runtime.state().open_sessions, c.sessions_left);

    // Either way one session remains: the fresh start must not add to a session that was kept, and
    // the refusal must not disturb the running one.
    printed_by([&] { EXPECT_EQ(harness.start(), !c.starts) << "a failed core starts afresh, a running one refuses"; });
    EXPECT_EQ(runtime.state().open_sessions, 1);
    EXPECT_THAT(harness.core.getBuffers(), SizeIs(ScriptedRuntime::kSurfaces));
  }
}

TEST_F(IntelCore, ReportsSurfacesThatCannotBeAllocated) {
  // The table above scripts the runtime's failures. This one arises in the core's own allocation,
  // from a format it does not provide for.
  param.mfx.FrameInfo.FourCC = MFX_FOURCC_RGB4;
  EXPECT_THAT(
      printed_by([&] { EXPECT_FALSE(start()); }),
      HasSubstr("MFX Video: Can't allocate the surfaces m_mfxStatus = -3\nMFX Video: Can't careate buffers.\n"));
}

TEST_F(IntelCore, OpensItsSessionWithTheProbedVersionAndThePluginOfItsCodec) {
  const struct {
    mfxU32 codec;
    int acceleration;
    const mfxPluginUID& plugin;
  } cases[] = {{MFX_CODEC_AVC, MFX_IMPL_HARDWARE, MFX_PLUGINID_H264LA_HW},
               {MFX_CODEC_HEVC, MFX_IMPL_SOFTWARE, MFX_PLUGINID_HEVCE_SW},
               {MFX_CODEC_HEVC, MFX_IMPL_HARDWARE_ANY, MFX_PLUGINID_HEVCE_HW}};
  for (const auto& c : cases) {
    param.mfx.CodecId = c.codec;
    ASSERT_TRUE(start(c.acceleration));
    const State seen = state();
    EXPECT_EQ(seen.init.Implementation, c.acceleration);
    // The 35 comes from the runtime's answer to MFXQueryVersion, so the core must have asked for
    // the version before it opened this session.
    EXPECT_EQ(seen.init.Version.Minor, 35);
    EXPECT_EQ(seen.init.GPUCopy, MFX_GPUCOPY_OFF);
    EXPECT_EQ(std::memcmp(&seen.plugin, &c.plugin, sizeof c.plugin), 0);
    core.end();
    // A second end() must do nothing. The count of three closes for three starts below depends on
    // it.
    core.end();
  }
  EXPECT_EQ(calls("MFXVideoENCODE_Close"), 3);
}

TEST_F(IntelCore, AsksForAVersionInASessionOfItsOwn) {
  // 0x10023 is major version 1 in the upper half and minor version 35 in the lower. If no session
  // can be opened the answer is 1.0, and if the query fails it is 0. The core is never started
  // here, so the runtime's destructor also proves that each probing session was closed.
  EXPECT_EQ(core.getVersion(MFX_IMPL_AUTO).Version, 0x10023u);
  answer("MFXInit", {MFX_ERR_UNSUPPORTED});
  EXPECT_EQ(core.getVersion(MFX_IMPL_AUTO).Version, 0x10000u);
  answer("MFXQueryVersion", {MFX_ERR_UNKNOWN});
  EXPECT_EQ(printed_by([&] { EXPECT_EQ(core.getVersion(MFX_IMPL_AUTO).Version, 0u); }),
            "MFX Video: Can't QueryVersion m_mfxStatus = -1\n");
}

TEST_F(IntelCore, DescribesEachFrameToTheEncoderAndGetsItsTimesBack) {
  ASSERT_TRUE(start());
  uint8_t caption[] = {0x94, 0x2C};
  ASSERT_TRUE(core.addClosedCaption(80'000'000, 80'000'000, caption, 2));
  add(33'366'666, true, VNSDK::FIELD_LOWER_FIRST);
  add(40'000'000);
  add(80'000'000, false, VNSDK::FIELD_UPPER_FIRST);

  const std::vector<Unit> units = drain();
  // Times pass through the encoder as 90 kHz ticks and are cut both ways: 33'366'666 * 9 / 1000
  // gives 300'299 ticks, which is 33'366'555 again. 40'000'000 is exactly 360'000 ticks and comes
  // back unchanged.
  ASSERT_THAT(units, ElementsAre(starts_at(33'366'555), starts_at(40'000'000), starts_at(80'000'000)));
  EXPECT_EQ(units[1].end, 79'999'999);
  EXPECT_EQ(units[1].decode_start, -1);
  EXPECT_TRUE(units[0].keyframe);
  EXPECT_FALSE(units[1].keyframe);

  const std::vector<Frame> frames = state().frames;
  // 0xC1 combines the I, reference and IDR bits, which is how a requested keyframe is forced.
  EXPECT_EQ(frames[0].forced_type, 0xC1);
  EXPECT_EQ(frames[0].surface.Info.PicStruct, MFX_PICSTRUCT_FIELD_BFF);
  // A frame with neither a forced type nor a caption goes in without a control structure.
  EXPECT_EQ(frames[1].forced_type, std::nullopt);
  EXPECT_EQ(frames[1].surface.Data.TimeStamp, 360'000u);
  // This frame has a control only to carry its caption, and a type of 0 leaves the choice to the
  // encoder.
  EXPECT_EQ(frames[2].forced_type, 0);
  EXPECT_EQ(frames[2].surface.Info.PicStruct, MFX_PICSTRUCT_FIELD_TFF);
  // The second byte, 14, counts the bytes after it. The two caption bytes sit just before the last
  // one.
  EXPECT_THAT(frames[2].payload,
              ElementsAre(4, 14, 0xB5, 0, 0x31, 'G', 'A', '9', '4', 3, 0xC1, 0xFF, 0xFC, 0x94, 0x2C, 0xFF));
}

// In each case the first frame meets the scripted answers and the second finds the encoder working
// again. Busy answers and a small buffer only cost retries, and the other errors cost the frame.
// Of these, only the failed device causes a reset.
TEST(IntelCoreFrames, DealsWithEachAnswerOfTheEncoder) {
  constexpr mfxU32 kCapacity = 176 * 160 * 4;
  const struct {
    const char* name;
    std::deque<int> answers;
    bool delivered;
    const char* resets = "0";
    // The buffer doubles with each refusal, so two of them turn 112'640 bytes into 450'560.
    mfxU32 capacity = kCapacity;
  } cases[] = {
      {"busy", {MFX_WRN_DEVICE_BUSY, MFX_WRN_DEVICE_BUSY, MFX_WRN_DEVICE_BUSY}, true},
      {"buffer too small", {MFX_ERR_NOT_ENOUGH_BUFFER, MFX_ERR_NOT_ENOUGH_BUFFER}, true, "0", 4 * kCapacity},
      {"a warning with output", {MFX_WRN_INCOMPATIBLE_VIDEO_PARAM}, true},
      {"more data", {MFX_ERR_MORE_DATA}, false},
      {"more bitstream", {MFX_ERR_MORE_BITSTREAM}, false},
      {"device failed", {MFX_ERR_DEVICE_FAILED}, false, "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedRuntime runtime;
    CoreHarness harness;
    ASSERT_TRUE(harness.start());
    runtime.answer(kEncode, c.answers);
    // add() reports success even where the frame is lost, so the loss shows only in the number of
    // units.
    EXPECT_TRUE(harness.add(0));
    EXPECT_EQ(runtime.state().frames.back().buffer_capacity, c.capacity);
    EXPECT_TRUE(harness.add(kFrame));
    const std::vector<Unit> units = harness.drain();
    ASSERT_THAT(units, SizeIs(1 + c.delivered));
    EXPECT_THAT(units.back(), starts_at(kFrame));
    EXPECT_EQ(harness.resets(), c.resets);
  }
}

// A wait that is still in execution is repeated, and an unknown error still delivers the unit. The
// last row shows that hangs are retried but not for ever: the core gives up within 500 of them,
// with one message and one reset.
TEST(IntelCoreFrames, DealsWithEachAnswerToTheWaitForOutput) {
  const struct {
    std::deque<int> answers;
    const char* line;
    bool delivered;
    const char* resets;
  } cases[] = {
      {{MFX_WRN_IN_EXECUTION, MFX_WRN_IN_EXECUTION, MFX_ERR_UNKNOWN}, "", true, "0"},
      {{MFX_ERR_ABORTED}, "MFX Video: MFXVideoCORE_SyncOperation() = MFX_ERR_ABORTED\n", false, "0"},
      {{MFX_ERR_DEVICE_LOST}, "MFX Video: MFXVideoCORE_SyncOperation() = -13\n", false, "1"},
      {{MFX_ERR_DEVICE_FAILED}, "MFX Video: MFXVideoCORE_SyncOperation() = -17\n", false, "1"},
      {std::deque<int>(500, MFX_ERR_GPU_HANG), "MFX Video: MFXVideoCORE_SyncOperation() = -21\n", false, "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answers.front());
    ScriptedRuntime runtime;
    CoreHarness harness;
    ASSERT_TRUE(harness.start());
    runtime.answer(kSync, c.answers);
    EXPECT_EQ(printed_by([&] {
                harness.add(0);
                harness.drain();
              }),
              c.line);
    EXPECT_TRUE(harness.add(kFrame));
    // The harness gathers units across drains, so a first unit that was delivered is counted again
    // here.
    EXPECT_THAT(harness.drain(), SizeIs(1 + c.delivered));
    EXPECT_EQ(harness.resets(), c.resets);
  }
}

TEST(IntelCoreFrames, RestartsWithEveryFrameUntilTheDeviceIsBack) {
  for (const char* failing : {"MFXInit", "CreateVAEnvDRM", "MFXVideoENCODE_Init"}) {
    SCOPED_TRACE(failing);
    ScriptedRuntime runtime;
    CoreHarness harness;
    ASSERT_TRUE(harness.start());
    runtime.answer(kEncode, {MFX_ERR_DEVICE_LOST});
    // Scripted after start(), so that the two failures hit the restarts and not the first start.
    runtime.answer(failing, {MFX_ERR_DEVICE_FAILED, MFX_ERR_DEVICE_FAILED});
    for (int i = 0; i < 4; ++i) harness.add(i * kFrame);
    const std::vector<Unit> units = harness.drain();
    ASSERT_FALSE(units.empty());
    EXPECT_THAT(units.back(), starts_at(3 * kFrame));
    // The first two restarts fail as scripted and the third succeeds. Later frames must not
    // restart a working device.
    EXPECT_EQ(harness.resets(), "3");
  }
}

// The caller reads the unit in place, so its buffer stays taken until the next getEncodedData().
// With three buffers, one held and two waiting, a fourth frame has to block.
TEST_F(IntelCore, KeepsAUnitIntactUntilTheNextOneIsAskedFor) {
  fill_output_buffers();
  int64_t time = 0;
  bool keyframe = false;
  unsigned char* data = nullptr;
  uint64_t size = 0;
  ASSERT_TRUE(core.getEncodedData(time, time, time, time, keyframe, &data, size));

  auto next = std::async(std::launch::async, [&] { return add(kSurfaces * kFrame); });
  // The timeout is the expected result: the add is still blocked after 100 ms.
  EXPECT_EQ(next.wait_for(std::chrono::milliseconds{100}), std::future_status::timeout);
  // Frame 0 fills its 16 bytes with 0, so any other value means that the buffer was reused.
  EXPECT_EQ(Bytes(data, data + size), Bytes(16, 0));
  ASSERT_TRUE(core.getEncodedData(time, time, time, time, keyframe, &data, size));
  EXPECT_TRUE(next.get());
}

TEST_F(IntelCore, ADeviceErrorEndsTheWaitForAnOutputBuffer) {
  fill_output_buffers();
  auto waiting = std::async(std::launch::async, [&] { return add(9 * kFrame); });
  // Has to be in place before collecting begins, because the first sync is made when a unit is
  // fetched.
  answer(kSync, {MFX_ERR_DEVICE_LOST});
  collects = true;
  EXPECT_TRUE(waiting.get());
  // The reset throws away the three waiting units, and only the frame that was blocked comes out.
  EXPECT_THAT(drain(), ElementsAre(starts_at(9 * kFrame)));
}

TEST_F(IntelCore, AnEndFromAnotherThreadEndsTheWaitForABusyDevice) {
  ASSERT_TRUE(start());
  always_answer(kEncode, MFX_WRN_DEVICE_BUSY);
  const auto waiting = std::async(std::launch::async, [&] { add(0); });
  // A second call proves that the other thread is retrying. Ending the core earlier could miss the
  // wait that this test is about.
  EXPECT_TRUE(wait_until([&] { return calls(kEncode) > 1; }));
  // If this failed to stop the retries the test would hang, because the destructor of `waiting`
  // blocks until add() returns.
  core.end();
  EXPECT_EQ(state().open_sessions, 0);
}

TEST_F(IntelCore, LeavesLockedSurfacesAloneAndDropsAFrameThatFindsNoOther) {
  keep_surfaces();
  ASSERT_TRUE(start());
  // The runtime leaves each surface locked after encoding, so three frames use up all of them.
  for (int i = 0; i < kSurfaces; ++i) ASSERT_TRUE(add(i * kFrame));
  EXPECT_EQ(printed_by([&] { EXPECT_FALSE(add(0)); }),
            "MFX Video: auto pSurface = getFreeSurface().\nMFX Video: Error, No free input surfaces!\n");

  const auto surface = core.getBuffers()[1]->surface;
  surface->Data.Locked = 0;
  EXPECT_TRUE(add(0));
  // Comparing the pixel pointers shows that the frame went into the one surface that was released.
  EXPECT_EQ(state().frames.back().surface.Data.Y, surface->Data.Y);
}

TEST_F(IntelCore, RefusesAnImageThatIsLargerThanItsSurfaces) {
  ASSERT_TRUE(start());
  // The image is 192 wide and the surfaces are 176, so copying it would run past the end of each
  // row.
  VNSDK::VNImage image{192, 144, VNSDK::FIELD_PROGRESSIVE, VNSDK::FMT_UYVY};
  EXPECT_FALSE(core.addImageToEncodeAsync(false, 0, 0, image));
  EXPECT_EQ(calls(kEncode), 0);
}

TEST_F(IntelCore, TakesAFilledSurfaceOfTheCurrentSessionOnly) {
  ASSERT_TRUE(start());
  const auto record = core.getBuffers().back();
  // This overload does not try again after a buffer that is too small: the frame is lost, the call
  // still returns true and nothing is reset. The same surface can then be filled and used once
  // more.
  answer(kEncode, {MFX_ERR_NOT_ENOUGH_BUFFER});
  EXPECT_TRUE(core.addImageToEncodeAsync(false, 0, 0, record.get()));
  EXPECT_TRUE(core.addImageToEncodeAsync(true, kFrame, kFrame, record.get()));
  EXPECT_THAT(drain(), ElementsAre(AllOf(starts_at(kFrame), Field(&Unit::keyframe, true))));
  EXPECT_EQ(resets(), "0");

  ASSERT_TRUE(core.reset());
  // `record` keeps its surface alive across the reset, but it belongs to the old session, so the
  // core must refuse it just as it refuses null.
  for (sEncoderSurfaceCtrl* unusable : {record.get(), static_cast<sEncoderSurfaceCtrl*>(nullptr)}) {
    EXPECT_EQ(printed_by([&] { EXPECT_FALSE(core.addImageToEncodeAsync(false, 0, 0, unusable)); }),
              "MFX Video: Error, No free input surfaces!\n");
  }
}

TEST_F(IntelCore, FillsAClockTimeStamp) {
  // The core is not started here, so it has to be given its parameters directly.
  core.setParam(param, param);
  const auto record = std::make_shared<sEncoderSurfaceCtrl>();
  mfxEncodeCtrl* control = nullptr;
  // The time is 24:02:03.4 in units of 100 ns. The hours wrap to 0 and their flag stays off, and
  // 0.4 s at 25 frames per second is frame 10.
  core.fillPicTimingSEI(((24 * 60 + 2) * 60 + 3) * 10'000'000LL + 4'000'000, 0, record, control);
  ASSERT_EQ(control->NumExtParam, 1);
  ASSERT_EQ(control->ExtParam[0]->BufferSz, 160u);
  const auto& clock = reinterpret_cast<mfxExtPictureTimingSEI*>(control->ExtParam[0])->TimeStamp[2];
  EXPECT_THAT((std::array{clock.HoursFlag, clock.HoursValue, clock.MinutesFlag, clock.MinutesValue, clock.SecondsValue,
                          clock.NFrames}),
              ElementsAre(0, 0, 1, 2, 3, 10));
}

TEST(IntelElement, GoesOnAfterADeviceLossWithoutAnError) {
  ScriptedRuntime runtime;
  IntelHarness harness;
  harness.set_format(kSmall);
  runtime.answer(kEncode, {MFX_ERR_DEVICE_LOST});
  runtime.answer("MFXInit", {MFX_ERR_UNSUPPORTED, MFX_ERR_UNSUPPORTED});
  EXPECT_THAT(printed_by([&] { EXPECT_EQ(harness.push_frames(0, 6), GST_FLOW_OK); }),
              HasSubstr("MFX Video: Error, No free output buffer!\n"));
  // Frame 0 meets the loss and the first failed restart, frame 1 the second. The third restart
  // works, so output resumes with frame 2.
  EXPECT_EQ(harness.frame_numbers_of(harness.finish()), counting(2, 4));
  EXPECT_FALSE(harness.posted_error());
  EXPECT_EQ(statistic_of(harness.element(), "Encoder resets"), "3");
}

TEST(IntelElement, GivesAUnitThatOutgrowsThePoolsBuffersOneOfItsOwn) {
  // One byte more than a pool buffer holds for this format: 76'033 against 76'032.
  constexpr size_t kSize = 176 * 144 * 3 + 1;
  ScriptedRuntime runtime;
  IntelHarness harness;
  harness.set_format(kSmall);
  harness.push_frames(0, 1);
  // Set after the first frame, so unit 0 still fits a pool buffer and only unit 1 is too large.
  runtime.set_unit_size(kSize);
  harness.push_frames(1, 1);
  const Buffers units = harness.finish();
  ASSERT_THAT(units, SizeIs(2));
  EXPECT_EQ(figures_of(units[0]->pool), (vn_gst::PoolFigures{kSize - 1, 20, 0}));
  EXPECT_EQ(bytes_of(units[1].get()), Bytes(kSize, 1));
  EXPECT_EQ(GST_BUFFER_PTS(units[1].get()) - GST_BUFFER_PTS(units[0].get()), kFrameDuration);
}

TEST(IntelElement, TheMpeg2PlaceholderStartsItsCoreAndSwallowsItsInput) {
  ScriptedRuntime runtime;
  IntelHarness harness{"vn_intel_mpeg2_encoder"};
  // The session is already open before any format is set.
  EXPECT_EQ(runtime.state().init.Implementation, MFX_IMPL_HARDWARE_ANY);
  harness.set_format(kSmall);
  EXPECT_EQ(harness.push_frames(0, 2), GST_FLOW_OK);
  EXPECT_THAT(harness.finish(), SizeIs(0));
  // Events are swallowed along with the frames, so nothing at all arrives downstream.
  EXPECT_EQ(gst_harness_events_received(harness.get()), 0u);
  EXPECT_EQ(property_of<void*>(harness.element(), "params"), nullptr);

  EXPECT_EQ(printed_by([&] { gst_element_set_state(harness.element(), GST_STATE_READY); }),
            "vn_intel_mpeg2_encoder: PAUSED_TO_READY\n");
  // Read while the harness is still alive, so it is the state change that must have closed the
  // session.
  EXPECT_EQ(runtime.state().open_sessions, 0);
}

}  // namespace
}  // namespace test
