// The part of the Media SDK's API that an H.264 encoder on system memory needs, as the dispatcher calls it.
// The dispatcher exports the same names, so none of these functions calls another.
#include <mfxplugin.h>
#include <mfxvideo.h>

#include <algorithm>
#include <memory>
#include <new>

#include "mfx_runtime/encoder.h"
#include "mfx_runtime/video_param.h"

struct _mfxSession {
  std::unique_ptr<mfx_runtime::Encoder> encoder;
};

// An access unit is complete when its sync point is handed out, so one serves for all.
struct _mfxSyncPoint {};

namespace {

_mfxSyncPoint completed;

template <class Call>
mfxStatus without_throwing(Call&& call) {
  try {
    return call();
  } catch (const std::bad_alloc&) {
    return MFX_ERR_MEMORY_ALLOC;
  }
}

template <class... Arguments>
mfxStatus check(mfxSession session, const Arguments*... required) {
  if (!session) return MFX_ERR_INVALID_HANDLE;
  return (required && ...) ? MFX_ERR_NONE : MFX_ERR_NULL_PTR;
}

template <class... Arguments>
mfxStatus check_encoding(mfxSession session, const Arguments*... required) {
  return session && !session->encoder ? MFX_ERR_NOT_INITIALIZED : check(session, required...);
}

// Stands in for any implementation that is asked for.
mfxStatus open_session(const mfxVersion* version, mfxSession* session) {
  if (!session) return MFX_ERR_NULL_PTR;
  if (version && version->Version > (MFX_VERSION_MAJOR << 16 | MFX_VERSION_MINOR)) return MFX_ERR_UNSUPPORTED;
  *session = new (std::nothrow) _mfxSession;
  return *session ? MFX_ERR_NONE : MFX_ERR_MEMORY_ALLOC;
}

}  // namespace

mfxStatus MFXInit(mfxIMPL, mfxVersion* version, mfxSession* session) { return open_session(version, session); }

mfxStatus MFXInitEx(mfxInitParam param, mfxSession* session) { return open_session(&param.Version, session); }

mfxStatus MFXClose(mfxSession session) {
  if (const mfxStatus error = check(session)) return error;
  delete session;
  return MFX_ERR_NONE;
}

mfxStatus MFXQueryIMPL(mfxSession session, mfxIMPL* implementation) {
  if (const mfxStatus error = check(session, implementation)) return error;
  *implementation = MFX_IMPL_SOFTWARE;
  return MFX_ERR_NONE;
}

mfxStatus MFXQueryVersion(mfxSession session, mfxVersion* version) {
  if (const mfxStatus error = check(session, version)) return error;
  version->Major = MFX_VERSION_MAJOR;
  version->Minor = MFX_VERSION_MINOR;
  return MFX_ERR_NONE;
}

// Priority ranks sessions that are joined, and these never are.
mfxStatus MFXSetPriority(mfxSession session, mfxPriority) { return check(session); }

// The dispatcher has made the plug-in's object by now, and leaves it to the runtime to release it.
mfxStatus MFXVideoUSER_Register(mfxSession, mfxU32, const mfxPlugin* plugin) {
  if (plugin && plugin->PluginClose) plugin->PluginClose(plugin->pthis);
  return MFX_ERR_UNSUPPORTED;
}

mfxStatus MFXVideoCORE_SetHandle(mfxSession session, mfxHandleType, mfxHDL handle) { return check(session, handle); }

mfxStatus MFXVideoCORE_SyncOperation(mfxSession session, mfxSyncPoint sync, mfxU32) { return check(session, sync); }

mfxStatus MFXVideoENCODE_Query(mfxSession session, mfxVideoParam* in, mfxVideoParam* out) {
  if (const mfxStatus error = check(session, out)) return error;
  if (in) {
    *out = *in;
    return mfx_runtime::correct(*out);
  }
  if (out->mfx.CodecId != MFX_CODEC_AVC) return MFX_ERR_UNSUPPORTED;
  mfx_runtime::describe_capabilities(*out);
  return MFX_ERR_NONE;
}

mfxStatus MFXVideoENCODE_QueryIOSurf(mfxSession session, mfxVideoParam* param, mfxFrameAllocRequest* request) {
  if (const mfxStatus error = check(session, param, request)) return error;
  mfxVideoParam corrected = *param;
  if (mfx_runtime::correct(corrected) < MFX_ERR_NONE) return MFX_ERR_INVALID_VIDEO_PARAM;
  request->Info = corrected.mfx.FrameInfo;
  request->Type = MFX_MEMTYPE_EXTERNAL_FRAME | MFX_MEMTYPE_FROM_ENCODE | MFX_MEMTYPE_SYSTEM_MEMORY;
  request->NumFrameMin = 1;
  request->NumFrameSuggested = std::max<mfxU16>(corrected.AsyncDepth, 1);
  return MFX_ERR_NONE;
}

mfxStatus MFXVideoENCODE_Init(mfxSession session, mfxVideoParam* param) {
  if (const mfxStatus error = check(session, param)) return error;
  if (session->encoder) return MFX_ERR_UNDEFINED_BEHAVIOR;
  mfxVideoParam corrected = *param;
  const mfxStatus status = mfx_runtime::correct(corrected);
  if (status < MFX_ERR_NONE) return MFX_ERR_INVALID_VIDEO_PARAM;

  return without_throwing([&] {
    auto encoder = std::make_unique<mfx_runtime::Encoder>(corrected);
    if (!encoder->is_open()) return MFX_ERR_INVALID_VIDEO_PARAM;
    session->encoder = std::move(encoder);
    return status;
  });
}

mfxStatus MFXVideoENCODE_Close(mfxSession session) {
  if (const mfxStatus error = check_encoding(session)) return error;
  session->encoder.reset();
  return MFX_ERR_NONE;
}

mfxStatus MFXVideoENCODE_GetEncodeStat(mfxSession session, mfxEncodeStat* stat) {
  if (const mfxStatus error = check_encoding(session, stat)) return error;
  *stat = session->encoder->statistics();
  return MFX_ERR_NONE;
}

mfxStatus MFXVideoENCODE_EncodeFrameAsync(mfxSession session, mfxEncodeCtrl* control, mfxFrameSurface1* surface,
                                          mfxBitstream* bitstream, mfxSyncPoint* sync) {
  if (const mfxStatus error = check_encoding(session, bitstream, sync)) return error;
  const mfxStatus status = without_throwing([&] { return session->encoder->encode(control, surface, *bitstream); });
  *sync = status == MFX_ERR_NONE ? &completed : nullptr;
  return status;
}
