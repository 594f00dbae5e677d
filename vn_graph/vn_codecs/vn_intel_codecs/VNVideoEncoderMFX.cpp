/*
 * Opens, restarts and closes the encoding session. `start` builds it in a fixed order: a probe for
 * the runtime's version, the session, the plug-in, the display, the surfaces with their output
 * buffers, the encoder, and last the thread that runs the callback. `end` stops that thread first,
 * because it uses the session without a lock, then closes the session, and only then frees the
 * memory that the session worked on. `reset` is both in a row, with the stored parameters and
 * callback.
 */
#include "vn_codecs/vn_intel_codecs/VNVideoEncoderMFX.h"

#include <glib.h>

#include <bit>
#include <utility>

#include "vn_va_env.h"
#include "vnsdk/VNText.h"

using namespace std::chrono_literals;

namespace {

constexpr char kNoSession[] = "MFX Video: Can't create the mfx session m_mfxStatus = %d.\n";
// So generous that the encoder hardly ever asks for a larger output buffer.
constexpr mfxU32 kOutputBytesPerPixel = 4;

// The version structure holds Minor before Major, hence the swapped order.
mfxVersion versionOf(mfxU16 major, mfxU16 minor) { return {{minor, major}}; }

// For the calls whose warnings are no failures.
mfxStatus errorOf(mfxStatus status) { return std::min(status, MFX_ERR_NONE); }

}  // namespace

// The function table must be there from the beginning: destroyBuffer calls Free through it even if
// `start` never ran.
VNVideoEncoderMFX::VNVideoEncoderMFX() : m_mfxVersion(versionOf(1, 3)) { m_allocator.Init(nullptr); }

// The thread must be joined before the members go, since destroying a joinable std::thread
// terminates the program. The qualified name shows that no override of a derived class is called
// here.
VNVideoEncoderMFX::~VNVideoEncoderMFX() { VNVideoEncoderMFX::end(); }

bool VNVideoEncoderMFX::start(int acceleration, std::function<void()> callback) {
  const std::lock_guard input{m_inputMutex};
  if (m_thread.joinable()) return false;
  // This has to come before m_sessionMutex is locked, because `end` locks that mutex too and it is
  // not recursive. m_inputMutex is, so holding it does no harm.
  end();  // A start that failed may have left a session or buffers.
  m_error.clear();
  m_nAcceleration = acceleration;
  m_callback = std::move(callback);

  const std::lock_guard session{m_sessionMutex};
  try {
    if (!openEncoder()) return false;
    // The thread is created last, when the session and the buffers that its callback uses are
    // complete.
    m_stopPromise = std::make_shared<std::promise<void>>();
    m_thread = std::thread{&VNVideoEncoderMFX::work_thread, this, m_stopPromise->get_future()};
  } catch (const std::exception& error) {
    VNSDK::print_text("MFX Video: Can't start the encoder: %s\n", error.what());
    closeSession();
    return false;
  }
  VNSDK::print_text("MFX Video: Intel encoder succeed.\n");
  return true;
}

void VNVideoEncoderMFX::end() {
  // A submission can hold m_inputMutex while it waits for a buffer. Raising the count before the
  // wake-up makes waitIsOver() true, so that the submission gives up and releases the mutex. It is
  // a count and not a flag, so that one `end` cannot cancel the request of another.
  ++m_pendingEnds;
  wakeInput();
  const std::lock_guard input{m_inputMutex};
  --m_pendingEnds;

  // The join takes place with m_inputMutex held. A callback that took this mutex would never
  // return, and one that called `end` would wait for its own thread.
  if (m_thread.joinable()) {
    m_stopPromise->set_value();
    m_thread.join();
    m_stopPromise.reset();
  }
  // The lock lasts to the end of this block, so getStatistics cannot meet a session that is half
  // closed.
  if (const std::lock_guard session{m_sessionMutex}; m_mfxSession) {
    m_pluginLoader.unload();
    MFXVideoENCODE_Close(m_mfxSession);
    closeSession();
  }
  // The surfaces and output buffers go after the session, whose threads could still be working on
  // them.
  destroyBuffer();
  m_dropCounter.reset();
  m_closedCaption.clear();
  // A restart that was still pending is settled by this end.
  m_reset = false;
}

bool VNVideoEncoderMFX::reset() {
  const std::lock_guard input{m_inputMutex};
  m_statistics.countReset();
  end();
  // The callback is passed as a copy, so `start` can move it back into the member it came from.
  // The parameter set goes in as the last query corrected it, unless setParam has replaced it
  // since.
  const bool started = start(m_nAcceleration, m_callback);
  // With buffers, the next frame meets the missing session and restarts for that. Without them it would never try.
  if (!started && !getFreeOutputBuffer()) m_reset = true;
  return started;
}

bool VNVideoEncoderMFX::setParam(const mfxVideoParam& in, mfxVideoParam&) {
  const std::lock_guard input{m_inputMutex};
  // The copy is shallow: the extension buffers behind ExtParam must live as long as a start or
  // restart may read them. An open encoder keeps its old settings until then.
  m_mfxParam = in;
  return true;
}

bool VNVideoEncoderMFX::getParam(mfxVideoParam& out) {
  const std::lock_guard input{m_inputMutex};
  out = m_mfxParam;
  return true;
}

// A device may nest its B-frames in a pyramid; the software runtime keeps them flat.
unsigned VNVideoEncoderMFX::reorderingDepth() const {
  const std::lock_guard input{m_inputMutex};
  const unsigned b_frames = m_mfxParam.mfx.GopRefDist > 1 ? m_mfxParam.mfx.GopRefDist - 1u : 0;
  if (b_frames == 0) return 0;
  // A GopRefDist of 4 means 3 B-frames in a row, whose pyramid is 2 deep; 8 means 7 and a depth of
  // 3. Before the first probe m_mfxImpl is 0, which counts as a device.
  return MFX_IMPL_BASETYPE(m_mfxImpl) == MFX_IMPL_SOFTWARE ? 1 : std::bit_width(b_frames);
}

void VNVideoEncoderMFX::clearParam() {
  const std::lock_guard input{m_inputMutex};
  m_mfxParam = {};
}

VNEncoderMFXStatistics* VNVideoEncoderMFX::getStatistics() {
  const std::lock_guard session{m_sessionMutex};
  mfxEncodeStat stat{};
  // Without a session the last readings stay, so the result is of use after `end` too.
  if (m_mfxSession && MFXVideoENCODE_GetEncodeStat(m_mfxSession, &stat) == MFX_ERR_NONE) {
    m_statistics.setStatistics(stat);
  }
  return &m_statistics;
}

std::string VNVideoEncoderMFX::getError() const {
  const std::lock_guard input{m_inputMutex};
  return m_error;
}

mfxVersion VNVideoEncoderMFX::getVersion(int implementation) {
  mfxVersion version = versionOf(1, 0);
  mfxSession session = nullptr;
  // Uses a short session of its own and touches no member. The answer is 1.0 when no session can
  // be made, and 0.0 when the session does not tell its version.
  if (MFXInit(implementation, &version, &session) != MFX_ERR_NONE) return versionOf(1, 0);
  if (const mfxStatus status = MFXQueryVersion(session, &version)) {
    VNSDK::print_text("MFX Video: Can't QueryVersion m_mfxStatus = %d\n", status);
    version = {};
  }
  MFXClose(session);
  return version;
}

std::vector<std::shared_ptr<sEncoderSurfaceCtrl>> VNVideoEncoderMFX::getBuffers() {
  const std::lock_guard input{m_inputMutex};
  // The caller shares the records, but their pixels belong to the allocator and go with the next
  // `end` or restart. After that the records must be fetched anew.
  return m_surfaces;
}

void VNVideoEncoderMFX::work_thread(std::future<void> stop) {
  // The wait is both the pause between two callbacks and the stop signal: `end` fulfils the
  // promise, which ends the wait at once.
  while (stop.wait_for(1ms) == std::future_status::timeout) {
    if (m_callback) m_callback();
  }
}

// Stores and prints any status but success. The message may have one %d, for the status.
bool VNVideoEncoderMFX::failed(int32_t status, const char* message) {
  if (status == MFX_ERR_NONE) return false;
  m_mfxStatus = status;
  VNSDK::print_text(message, status);
  return true;
}

bool VNVideoEncoderMFX::openEncoder() {
  // Runs under the m_sessionMutex of `start`. The probe comes first because the session and the
  // plug-in are asked for with the version that it finds.
  if (!probe() || !openSession()) return false;
  const auto giveUp = [this](const char* message) {
    VNSDK::print_text("%s", message);
    closeSession();
    return false;
  };
  if (!loadPlugin()) return giveUp("MFX Video: Can't load the plugin.\n");
  if (!attachDisplay()) return false;
  // Surfaces made before a failure stay in m_surfaces until the next `end` clears them.
  if (!createBuffers()) return giveUp("MFX Video: Can't careate buffers.\n");
  if (!createEncoder()) return giveUp("MFX Video: Can't careate encoder.\n");
  return true;
}

// Asks a session of its own for the version and the kind of the runtime.
bool VNVideoEncoderMFX::probe() {
  mfxSession session = nullptr;
  if (failed(MFXInit(m_nAcceleration, &m_mfxVersion, &session), kNoSession)) return false;
  // Closes the probing session on every way out.
  const std::unique_ptr<_mfxSession, decltype(&MFXClose)> owner{session, MFXClose};

  mfxVersion version{};
  if (failed(MFXQueryVersion(session, &version), "MFX Video: Can't QueryVersion m_mfxStatus = %d.\n")) return false;
  m_mfxVersion = version;
  VNSDK::print_text("MFX Video: m_mfxVersion.Major = %u, m_mfxVersion.Minor = %u\n", version.Major, version.Minor);
  return !failed(MFXQueryIMPL(session, &m_mfxImpl),
                 "MFX Video: Can't query the mfx implementation m_mfxStatus = %d.\n");
}

bool VNVideoEncoderMFX::openSession() {
  mfxInitParam init{};
  init.Implementation = m_nAcceleration;
  init.Version = m_mfxVersion;
  init.GPUCopy = MFX_GPUCOPY_OFF;
  mfxSession session = nullptr;
  if (failed(MFXInitEx(init, &session), kNoSession)) return false;
  // Set only after success, so a handle that is not null is one that closeSession has to close.
  m_mfxSession = session;
  VNSDK::print_text("MFX Video: nAcceleration = %d m_mfxImpl = %d.\n", m_nAcceleration, m_mfxImpl);

  if (const mfxStatus status = MFXSetPriority(session, MFX_PRIORITY_HIGH)) {
    VNSDK::print_text("MFX Video: Can't set priority MFX_PRIORITY_HIGH, mfxStatus = %d.\n", status);
  }
  return true;
}

bool VNVideoEncoderMFX::loadPlugin() {
  const auto load = [this](const mfxPluginUID& uid) {
    return m_mfxStatus = m_pluginLoader.load(m_mfxSession, uid, m_mfxVersion.Major);
  };
  // The choice goes by the acceleration that was asked for, not by what the runtime picked:
  // anything but exactly MFX_IMPL_SOFTWARE gets the hardware plug-in. HEVC cannot go on without
  // its plug-in, so here a failure counts.
  if (m_mfxParam.mfx.CodecId == MFX_CODEC_HEVC) {
    return load(m_nAcceleration == MFX_IMPL_SOFTWARE ? MFX_PLUGINID_HEVCE_SW : MFX_PLUGINID_HEVCE_HW) == MFX_ERR_NONE;
  }
  // AVC can do without its look-ahead.
  if (m_mfxParam.mfx.CodecId == MFX_CODEC_AVC) load(MFX_PLUGINID_H264LA_HW);
  return true;
}

// The display belongs to the host.
bool VNVideoEncoderMFX::attachDisplay() {
  void* display = nullptr;
  return !failed(CreateVAEnvDRM(&display), "MFX Video: Can't CreateVAEnvDRM.\n") &&
         !failed(MFXVideoCORE_SetHandle(m_mfxSession, MFX_HANDLE_VA_DISPLAY, display),
                 "MFX Video: Can't MFXVideoCORE_SetHandle.\n");
}

bool VNVideoEncoderMFX::createBuffers() {
  mfxFrameAllocRequest request{};
  if (failed(errorOf(MFXVideoENCODE_QueryIOSurf(m_mfxSession, &m_mfxParam, &request)),
             "MFX Video: Can't query the encoder for number of working surfaces m_mfxStatus = %d\n")) {
    return false;
  }
  request.Info = m_mfxParam.mfx.FrameInfo;
  if (failed(m_allocator.Alloc(m_allocator.pthis, &request, &m_mfxAllocResponse),
             "MFX Video: Can't allocate the surfaces m_mfxStatus = %d\n")) {
    return false;
  }
  const int count = m_mfxAllocResponse.NumFrameActual;
  VNSDK::print_text("MFX Video: Try to create m_mfxAllocResponse.NumFrameActual = %d\n", count);
  VNSDK::print_text("MFX Video: Try to create request.NumFrameSuggested = %d\n", request.NumFrameSuggested);

  // There is one output buffer for each surface. They are collected aside and published together
  // at the end, so that after a failure m_outputCount is still 0 and nobody waits for a buffer.
  std::list<BitstreamPtr> outputs;
  for (int i = 0; i < count; ++i) {
    auto record = std::make_shared<sEncoderSurfaceCtrl>();
    record->surface->Info = request.Info;
    if (failed(m_allocator.Lock(m_allocator.pthis, m_mfxAllocResponse.mids[i], &record->surface->Data),
               "MFX Video: Can't lock frames m_mfxStatus = %d\n")) {
      return false;
    }
    m_surfaces.push_back(std::move(record));
    outputs.push_back(std::make_shared<VNBitstream>(kOutputBytesPerPixel * request.Info.Width * request.Info.Height));
  }

  const std::lock_guard output{m_outputMutex};
  m_outputCount = count;
  m_freeBuffers = std::move(outputs);
  return true;
}

// The query corrects the parameter set and explains a refusal, but only the initialisation decides.
bool VNVideoEncoderMFX::createEncoder() {
  // Printed before and after the query, so that the log shows what the runtime changed.
  printVideoParam(m_mfxParam);
  mfxStatus status = MFXVideoENCODE_Query(m_mfxSession, &m_mfxParam, &m_mfxParam);
  if (failed(errorOf(status), "MFX Video: [MFXVideoENCODE_Query] Can't initialize the encoder mfxStatus = %d\n")) {
    // With a null input the query marks the fields that can be configured. The numbers printed
    // here are such marks, not settings.
    mfxVideoParam capabilities{};
    capabilities.mfx.CodecId = m_mfxParam.mfx.CodecId;
    capabilities.mfx.FrameInfo.FourCC = m_mfxParam.mfx.FrameInfo.FourCC;
    capabilities.ExtParam = m_mfxParam.ExtParam;
    capabilities.NumExtParam = m_mfxParam.NumExtParam;
    MFXVideoENCODE_Query(m_mfxSession, nullptr, &capabilities);
    printVideoParam(capabilities);
  } else if (status == MFX_WRN_INCOMPATIBLE_VIDEO_PARAM) {
    VNSDK::print_text("MFX Video: [MFXVideoENCODE_Query] Incompatible the video param.\n");
  }
  printVideoParam(m_mfxParam);

  status = MFXVideoENCODE_Init(m_mfxSession, &m_mfxParam);
  if (status == MFX_WRN_INCOMPATIBLE_VIDEO_PARAM) VNSDK::print_text("MFX Video: Incompatible the video param.\n");
  return !failed(errorOf(status), "MFX Video: Can't initialize the encoder mfxStatus = %d\n");
}

void VNVideoEncoderMFX::closeSession() {
  // The plug-in needs the session that it was loaded into, so it goes first. The exchange leaves
  // null behind, which makes a second call harmless. The caller holds m_sessionMutex.
  m_pluginLoader.unload();
  if (m_mfxSession) MFXClose(std::exchange(m_mfxSession, nullptr));
}

void VNVideoEncoderMFX::destroyBuffer() {
  // Surface i belongs to mids[i]. Taking the records from the back keeps size() - 1 the index of
  // the current one.
  for (; !m_surfaces.empty(); m_surfaces.pop_back()) {
    mfxFrameData& data = m_surfaces.back()->surface->Data;
    if (data.Locked) m_allocator.Unlock(m_allocator.pthis, m_mfxAllocResponse.mids[m_surfaces.size() - 1], &data);
  }
  m_allocator.Free(m_allocator.pthis, &m_mfxAllocResponse);
  m_mfxAllocResponse = {};

  const std::lock_guard output{m_outputMutex};
  // Zero tells waitForOutputBuffer that no buffer will ever come back, so it returns at once.
  m_outputCount = 0;
  m_freeBuffers.clear();
  m_usedBuffers.clear();
  m_headIsLent = false;
  m_headFailures = 0;
}

void VNVideoEncoderMFX::printVideoParam(const mfxVideoParam& param) {
  using Fields = std::initializer_list<std::pair<const char*, unsigned>>;
  const auto print = [](const char* prefix, Fields fields) {
    for (const auto& [name, value] : fields) VNSDK::print_text("mfxVideoParam.%s%s = %u\n", prefix, name, value);
  };
// Label and value come from the same token, so they cannot drift apart.
#define FIELD(record, name) \
  { #name, record.name }
  const mfxInfoMFX& mfx = param.mfx;
  const mfxFrameInfo& frame = mfx.FrameInfo;
  print("", {FIELD(param, AllocId), FIELD(param, AsyncDepth), FIELD(param, Protected), FIELD(param, IOPattern),
             FIELD(param, NumExtParam)});
  VNSDK::print_text("\n");
  // With constant QP, InitialDelayInKB, TargetKbps and MaxKbps share their memory with QPI, QPP
  // and QPB, so these lines then show quantisers.
  print("mfx.", {FIELD(mfx, LowPower), FIELD(mfx, BRCParamMultiplier), FIELD(mfx, CodecId), FIELD(mfx, CodecProfile),
                 FIELD(mfx, CodecLevel), FIELD(mfx, NumThread), FIELD(mfx, TargetUsage), FIELD(mfx, GopPicSize),
                 FIELD(mfx, GopRefDist), FIELD(mfx, GopOptFlag), FIELD(mfx, IdrInterval), FIELD(mfx, RateControlMethod),
                 FIELD(mfx, InitialDelayInKB), FIELD(mfx, TargetKbps), FIELD(mfx, MaxKbps), FIELD(mfx, BufferSizeInKB),
                 FIELD(mfx, NumSlice), FIELD(mfx, NumRefFrame), FIELD(mfx, EncodedOrder)});
  VNSDK::print_text("\n");
  print("mfx.FrameInfo.", {FIELD(frame, BitDepthLuma), FIELD(frame, BitDepthChroma), FIELD(frame, Shift)});
  // BufferSize is put together from Height in the upper and Width in the lower 16 bits: 1920 x
  // 1088 prints 71305088.
  print("mfx.FrameInfo.FrameInfo.", {FIELD(frame, Width),
                                     FIELD(frame, Height),
                                     FIELD(frame, CropX),
                                     FIELD(frame, CropY),
                                     FIELD(frame, CropW),
                                     FIELD(frame, CropH),
                                     {"BufferSize", frame.Width + 0x10000u * frame.Height},
                                     FIELD(frame, FrameRateExtN),
                                     FIELD(frame, FrameRateExtD),
                                     FIELD(frame, AspectRatioW),
                                     FIELD(frame, AspectRatioH),
                                     FIELD(frame, PicStruct),
                                     FIELD(frame, ChromaFormat)});
#undef FIELD
}
