/*
 * Answers the Media SDK calls and CreateVAEnvDRM from a script that the test writes, without any
 * device. Most entry points go through `call`, which checks the session, counts the call, takes
 * the next scripted answer and then applies the effect of a successful call. The script and the
 * list of open sessions are shared by the whole program under one mutex, so a test can change or
 * read them while encoder threads are calling. ScriptedRuntime is only a handle to that state, and
 * constructing it wipes the script.
 */
#include "vn_intel_codecs/scripted_runtime.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "vn_va_env.h"

// Completes the SDK's opaque session type, so it has to stay in the global namespace. The
// statistics belong to the session, so frame numbers start again from 0 after a restart.
struct _mfxSession {
  bool has_plugin = false;
  mfxEncodeStat stat{};
};
struct _mfxSyncPoint {};

namespace {

// This mutex is not recursive: an effect runs while it is held and must not lock it again, for
// instance through state().
std::mutex mutex;
test::ScriptedRuntime::State script;
// Not part of the script, so a session that a test leaks is still counted after the next runtime
// is constructed.
std::vector<mfxSession> sessions;
_mfxSyncPoint sync_point;

// The caller holds the mutex. Queued answers go first, then the standing one, which is 0, or
// success, if none was set. With {-3} queued, the calls give -3, 0, 0 and so on.
int next_answer(const std::string& function) {
  ++script.calls[function];
  std::deque<int>& answers = script.next_answers[function];
  if (answers.empty()) return script.standing_answers[function];
  const int answer = answers.front();
  answers.pop_front();
  return answer;
}

// `effect` takes place unless the answer is an error.
template <class Effect = void (*)()>
mfxStatus call(
    const char* function, mfxSession session, Effect effect = [] {}) {
  const std::lock_guard lock{mutex};
  // A null session returns before the call is counted or an answer is used up.
  if (!session) return MFX_ERR_INVALID_HANDLE;
  EXPECT_EQ(std::count(sessions.begin(), sessions.end(), session), 1) << function << " on a closed session";
  const auto status = static_cast<mfxStatus>(next_answer(function));
  // Errors are negative and warnings positive, so an answer of 5 still has its effect and -1 has
  // none.
  if (status >= MFX_ERR_NONE) effect();
  return status;
}

mfxStatus open_session(const char* function, const mfxInitParam& init, mfxSession* session) {
  const std::lock_guard lock{mutex};
  script.init = init;
  const auto status = static_cast<mfxStatus>(next_answer(function));
  // Unlike in `call`, a warning opens nothing here. `init` is recorded even when opening fails.
  if (status == MFX_ERR_NONE) sessions.push_back(*session = new _mfxSession);
  return status;
}

void note_frame(const mfxEncodeCtrl* control, const mfxFrameSurface1& surface, const mfxBitstream& bitstream) {
  const std::lock_guard lock{mutex};
  auto& frame = script.frames.emplace_back(test::ScriptedRuntime::Frame{surface, {}, {}, bitstream.MaxLength});
  if (!control) return;
  frame.forced_type = control->FrameType;
  if (control->NumPayload == 0) return;
  const mfxPayload& payload = *control->Payload[0];
  // The bytes are copied because the test reads them after the call, when the caller may have
  // reused its buffer.
  frame.payload.assign(payload.Data, payload.Data + payload.NumBit / 8);
}

}  // namespace

namespace test {

ScriptedRuntime::ScriptedRuntime() { script = {}; }
ScriptedRuntime::~ScriptedRuntime() { EXPECT_EQ(state().open_sessions, 0); }

void ScriptedRuntime::answer(const std::string& function, std::deque<int> statuses) {
  const std::lock_guard lock{mutex};
  // Replaces what is still queued for this function and does not append to it.
  script.next_answers[function] = std::move(statuses);
}

void ScriptedRuntime::always_answer(const std::string& function, int status) {
  const std::lock_guard lock{mutex};
  script.standing_answers[function] = status;
}

void ScriptedRuntime::set_unit_size(size_t size) {
  const std::lock_guard lock{mutex};
  script.unit_size = size;
}

void ScriptedRuntime::keep_surfaces() {
  const std::lock_guard lock{mutex};
  script.keeps_surfaces = true;
}

ScriptedRuntime::State ScriptedRuntime::state() const {
  const std::lock_guard lock{mutex};
  // The count is brought up to date only here, so read it through state().
  script.open_sessions = sessions.size();
  return script;
}

}  // namespace test

int CreateVAEnvDRM(void** display) {
  const std::lock_guard lock{mutex};
  *display = &script;
  return next_answer(__func__);
}

mfxStatus MFXInit(mfxIMPL, mfxVersion*, mfxSession* session) { return open_session(__func__, {}, session); }
mfxStatus MFXInitEx(mfxInitParam init, mfxSession* session) { return open_session(__func__, init, session); }

mfxStatus MFXClose(mfxSession session) {
  return call(__func__, session, [&] {
    EXPECT_FALSE(session->has_plugin) << "closed with its plug-in loaded";
    std::erase(sessions, session);
    delete session;
  });
}

mfxStatus MFXQueryVersion(mfxSession session, mfxVersion* version) {
  // The minor version comes first, so this is 1.35, or 0x10023 as one number.
  return call(__func__, session, [&] { *version = {{35, 1}}; });
}

mfxStatus MFXQueryIMPL(mfxSession session, mfxIMPL* implementation) {
  return call(__func__, session, [&] { *implementation = MFX_IMPL_HARDWARE; });
}

mfxStatus MFXVideoUSER_Load(mfxSession session, const mfxPluginUID* uid, mfxU32) {
  return call(__func__, session, [&] {
    script.plugin = *uid;
    session->has_plugin = true;
  });
}

mfxStatus MFXVideoUSER_UnLoad(mfxSession session, const mfxPluginUID*) {
  return call(__func__, session, [&] { session->has_plugin = false; });
}

mfxStatus MFXSetPriority(mfxSession session, mfxPriority) { return call(__func__, session); }
mfxStatus MFXVideoCORE_SetHandle(mfxSession session, mfxHandleType, mfxHDL) { return call(__func__, session); }
mfxStatus MFXVideoCORE_SyncOperation(mfxSession session, mfxSyncPoint, mfxU32) { return call(__func__, session); }
mfxStatus MFXVideoENCODE_Query(mfxSession session, mfxVideoParam*, mfxVideoParam*) { return call(__func__, session); }
mfxStatus MFXVideoENCODE_Close(mfxSession session) { return call(__func__, session); }

mfxStatus MFXVideoENCODE_QueryIOSurf(mfxSession session, mfxVideoParam*, mfxFrameAllocRequest* request) {
  return call(__func__, session, [&] { request->NumFrameSuggested = test::ScriptedRuntime::kSurfaces; });
}

mfxStatus MFXVideoENCODE_Init(mfxSession session, mfxVideoParam* param) {
  return call(__func__, session, [&] { script.param = *param; });
}

mfxStatus MFXVideoENCODE_GetEncodeStat(mfxSession session, mfxEncodeStat* stat) {
  return call(__func__, session, [&] { *stat = session->stat; });
}

mfxStatus MFXVideoENCODE_EncodeFrameAsync(mfxSession session, mfxEncodeCtrl* control, mfxFrameSurface1* surface,
                                          mfxBitstream* bitstream, mfxSyncPoint* sync) {
  // Without a surface the caller is draining. No unit is ever held back, so there is nothing left
  // to give.
  if (!surface) return MFX_ERR_MORE_DATA;
  note_frame(control, *surface, *bitstream);
  // No effect is passed, because a busy device answers with a positive warning and would trigger
  // it. The lock below can be taken only once this call has released it.
  const mfxStatus status = call(__func__, session);
  if (status < MFX_ERR_NONE || status == MFX_WRN_DEVICE_BUSY) return status;

  const std::lock_guard lock{mutex};
  // Returning before NumFrame advances lets a retry with a larger buffer get the same number.
  if (script.unit_size > bitstream->MaxLength) return MFX_ERR_NOT_ENOUGH_BUFFER;
  surface->Data.Locked = script.keeps_surfaces;
  // The fill value is the frame's number in its session, cut to one byte.
  std::fill_n(bitstream->Data, script.unit_size, session->stat.NumFrame++);
  bitstream->DataLength = script.unit_size;
  bitstream->TimeStamp = surface->Data.TimeStamp;
  bitstream->FrameType = control && control->FrameType ? control->FrameType : mfxU16{MFX_FRAMETYPE_P};
  session->stat.NumBit += 8 * script.unit_size;
  *sync = &sync_point;
  return status;
}
