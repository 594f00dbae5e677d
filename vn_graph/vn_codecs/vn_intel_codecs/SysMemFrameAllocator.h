// A Media SDK frame allocator for NV12 surfaces in system memory.
#pragma once

#include <mfxvideo.h>

#include <list>
#include <vector>

#include "vnsdk/VNAlignMemory.h"

// It owns the frames of every response until that is freed. One thread at a time may use it.
class SysMemFrameAllocator : public mfxFrameAllocator {
 public:
  SysMemFrameAllocator() : mfxFrameAllocator{} {}
  SysMemFrameAllocator(const SysMemFrameAllocator&) = delete;
  SysMemFrameAllocator& operator=(const SysMemFrameAllocator&) = delete;

  // Fills the function table. There are no parameters to give.
  mfxStatus Init(const void* parameters);

 private:
  struct Frame {
    VNSDK::VNAlignMemory<> pixels;
    size_t pitch;
    size_t height;
  };
  struct Allocation {
    std::vector<Frame> frames;
    std::vector<mfxMemId> ids;  // The addresses of `frames`.
  };

  static mfxStatus allocFrames(mfxHDL self, mfxFrameAllocRequest* request, mfxFrameAllocResponse* response);
  static mfxStatus lockFrame(mfxHDL self, mfxMemId id, mfxFrameData* data);
  static mfxStatus unlockFrame(mfxHDL self, mfxMemId id, mfxFrameData* data);
  static mfxStatus freeFrames(mfxHDL self, mfxFrameAllocResponse* response);

  std::list<Allocation> m_allocations;
};
