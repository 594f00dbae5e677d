// The one Media SDK plug-in that is loaded into a session. It must be unloaded before the session closes.
#pragma once

#include <mfxplugin.h>

class VNPluginLoaderMFX {
 public:
  VNPluginLoaderMFX() = default;
  VNPluginLoaderMFX(const VNPluginLoaderMFX&) = delete;
  VNPluginLoaderMFX& operator=(const VNPluginLoaderMFX&) = delete;
  virtual ~VNPluginLoaderMFX() { unload(); }

  mfxStatus load(mfxSession into, const mfxPluginUID& plugin, mfxU32 version) {
    unload();
    const mfxStatus status = MFXVideoUSER_Load(into, &plugin, version);
    if (status == MFX_ERR_NONE) {
      session = into;
      uid = plugin;
    }
    return status;
  }

  void unload() {
    if (session) MFXVideoUSER_UnLoad(session, &uid);
    session = nullptr;
  }

 private:
  mfxSession session = nullptr;
  mfxPluginUID uid{};
};
