#include "vn_codecs/vn_intel_codecs/SysMemFrameAllocator.h"

#include <algorithm>
#include <new>

namespace {

constexpr size_t kAlignment = 64;
constexpr unsigned char kBlackLuma = 16;
constexpr unsigned char kNeutralChroma = 128;

}  // namespace

mfxStatus SysMemFrameAllocator::Init(const void*) {
  pthis = this;
  Alloc = allocFrames;
  Lock = lockFrame;
  Unlock = unlockFrame;
  Free = freeFrames;
  return MFX_ERR_NONE;
}

mfxStatus SysMemFrameAllocator::allocFrames(mfxHDL self, mfxFrameAllocRequest* request,
                                            mfxFrameAllocResponse* response) try {
  if (!request || !response) return MFX_ERR_NULL_PTR;
  if (request->Info.FourCC != MFX_FOURCC_NV12 && request->Info.FourCC != 0) return MFX_ERR_UNSUPPORTED;

  Allocation allocation;
  allocation.frames.resize(std::max(request->NumFrameMin, request->NumFrameSuggested));
  for (Frame& frame : allocation.frames) {
    frame.pitch = (request->Info.Width + kAlignment - 1) / kAlignment * kAlignment;
    frame.height = request->Info.Height;
    const size_t lumaSize = frame.pitch * frame.height;
    const size_t chromaSize = frame.pitch * ((frame.height + 1) / 2);
    frame.pixels.alloc(lumaSize + chromaSize, kAlignment);
    // A hardware encoder also codes what lies outside the crop, which no picture overwrites.
    std::fill_n(frame.pixels.data(), lumaSize, kBlackLuma);
    std::fill_n(frame.pixels.data() + lumaSize, chromaSize, kNeutralChroma);
    allocation.ids.push_back(&frame);
  }

  Allocation& kept = static_cast<SysMemFrameAllocator*>(self)->m_allocations.emplace_back(std::move(allocation));
  response->mids = kept.ids.data();
  response->NumFrameActual = kept.ids.size();
  return MFX_ERR_NONE;
} catch (const std::bad_alloc&) {
  return MFX_ERR_MEMORY_ALLOC;
}

mfxStatus SysMemFrameAllocator::lockFrame(mfxHDL, mfxMemId id, mfxFrameData* data) {
  if (!id || !data) return MFX_ERR_NULL_PTR;
  const Frame& frame = *static_cast<Frame*>(id);
  data->Y = frame.pixels.data();
  data->UV = data->Y + frame.pitch * frame.height;
  data->V = data->UV + 1;
  data->PitchHigh = frame.pitch >> 16;
  data->PitchLow = frame.pitch & 0xFFFF;
  return MFX_ERR_NONE;
}

mfxStatus SysMemFrameAllocator::unlockFrame(mfxHDL, mfxMemId id, mfxFrameData* data) {
  if (!id || !data) return MFX_ERR_NULL_PTR;
  data->Y = data->UV = data->V = nullptr;
  data->PitchHigh = data->PitchLow = 0;
  return MFX_ERR_NONE;
}

mfxStatus SysMemFrameAllocator::freeFrames(mfxHDL self, mfxFrameAllocResponse* response) {
  if (!response) return MFX_ERR_NULL_PTR;
  static_cast<SysMemFrameAllocator*>(self)->m_allocations.remove_if(
      [response](const Allocation& allocation) { return allocation.ids.data() == response->mids; });
  return MFX_ERR_NONE;
}
