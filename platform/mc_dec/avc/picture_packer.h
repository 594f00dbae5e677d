// Writes decoded pictures of any sampling and depth as packed 8-bit 4:2:2.
#pragma once

#include <cstdint>
#include <vector>

#include "mc/avc_decoder.h"
#include "mc_dec/avc/libav.h"

namespace mc_dec {

// Packed 4:2:2 holds pairs of pixels, so an odd last column is left out.
inline int packed_width(const AVFrame& picture) { return picture.width & ~1; }

class PicturePacker {
 public:
  // Writes nothing but the rows of `area`. False unless that is UYVY or YUY2 of the picture's size.
  bool pack(const AVFrame& picture, const frame_desc& area);

 private:
  bool convert(const AVFrame& picture, AVPixelFormat packing, uint8_t* rows, int stride);

  AvOwned<SwsContext> scaler_;
  std::vector<uint8_t> padded_rows_;
};

}  // namespace mc_dec
