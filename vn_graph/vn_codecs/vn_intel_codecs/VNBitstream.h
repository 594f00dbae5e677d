// One output buffer of the Intel encoder core.
#pragma once

#include <mfxvideo.h>

#include <cstdint>

#include "vnsdk/VNAlignMemory.h"

struct VNBitstream {
  explicit VNBitstream(mfxU32 capacity) { allocate(capacity); }

  void allocate(mfxU32 capacity) {
    memory.alloc(capacity, 8);
    bs = {};
    bs.Data = memory.data();
    bs.MaxLength = capacity;
    bs.DecodeTimeStamp = MFX_TIMESTAMP_UNKNOWN;
  }

  void clear() {
    bs.DecodeTimeStamp = MFX_TIMESTAMP_UNKNOWN;
    bs.DataOffset = bs.DataLength = 0;
    sync = nullptr;
    duration = 0;
  }

  mfxBitstream bs{};
  mfxSyncPoint sync = nullptr;  // Null while the buffer is free.
  VNSDK::VNAlignMemory<> memory;
  int64_t duration = 0;
};
