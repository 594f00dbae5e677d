/*
 * Turns a decoded picture into packed UYVY or YUY2 rows through libswscale. pack() checks the
 * caller's area against the picture, then has convert() write straight into it or into
 * padded_rows_, from which only the visible bytes are copied. The scaler and the buffer are kept
 * between pictures, so calls on one object must not overlap.
 */
#include "mc_dec/avc/picture_packer.h"

#include <algorithm>

namespace mc_dec {
namespace {

// libswscale writes whole blocks of this many pixels, whatever the width.
constexpr int kBlockWidth = 16;
constexpr int kRowAlignment = 64;

AVPixelFormat packing_of(uint32_t fourcc) {
  if (fourcc == MKTAG('U', 'Y', 'V', 'Y')) return AV_PIX_FMT_UYVY422;
  if (fourcc == MKTAG('Y', 'U', 'Y', '2')) return AV_PIX_FMT_YUYV422;
  return AV_PIX_FMT_NONE;
}

// libswscale would squeeze the samples of a full-range format into the limited range. They are to stay as coded.
AVPixelFormat sampling_of(const AVFrame& picture) {
  switch (picture.format) {
    case AV_PIX_FMT_YUVJ420P:
      return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P:
      return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P:
      return AV_PIX_FMT_YUV444P;
    default:
      return static_cast<AVPixelFormat>(picture.format);
  }
}

}  // namespace

bool PicturePacker::pack(const AVFrame& picture, const frame_desc& area) {
  const AVPixelFormat packing = packing_of(area.fourcc);
  const int width = packed_width(picture);
  const int row_size = 2 * width;
  // A picture 721 wide packs to 720, so its area must state 720 and a stride of at least 1440
  // bytes.
  if (packing == AV_PIX_FMT_NONE || !area.plane[0] || area.stride[0] < row_size ||
      area.width != static_cast<uint32_t>(width) || area.height != static_cast<uint32_t>(picture.height)) {
    return false;
  }

  const AVPixelFormat sampling = sampling_of(picture);
  const bool only_interleaves = sampling == AV_PIX_FMT_YUV420P || sampling == AV_PIX_FMT_YUV422P;
  if (only_interleaves && width % kBlockWidth == 0) return convert(picture, packing, area.plane[0], area.stride[0]);

  // A width of 722 gives rows of 1444 bytes, aligned to 1472, plus 64 for the overshoot: 1536.
  const int stride = FFALIGN(row_size, kRowAlignment) + kRowAlignment;
  padded_rows_.resize(static_cast<size_t>(stride) * picture.height);
  if (!convert(picture, packing, padded_rows_.data(), stride)) return false;
  for (ptrdiff_t y = 0; y < picture.height; ++y) {
    std::copy_n(&padded_rows_[y * stride], row_size, area.plane[0] + y * area.stride[0]);
  }
  return true;
}

bool PicturePacker::convert(const AVFrame& picture, AVPixelFormat packing, uint8_t* rows, int stride) {
  // In interlaced 4:2:0 the chroma lines belong to the two fields in turn.
  const AVPixelFormat sampling = sampling_of(picture);
  // Each field needs an even number of lines: 1080 lines give two fields of 540 with 270 chroma
  // lines each, while 486 lines are converted as one picture.
  const bool by_field =
      picture.interlaced_frame && av_pix_fmt_desc_get(sampling)->log2_chroma_h > 0 && picture.height % 4 == 0;
  const int fields = by_field ? 2 : 1;
  const int width = packed_width(picture);
  const int height = picture.height / fields;
  // The call takes over the old context and returns it if the parameters match, else frees it and
  // makes another. Hence release(): get() would leave two owners.
  scaler_.reset(sws_getCachedContext(scaler_.release(), width, height, sampling, width, height, packing, SWS_POINT,
                                     nullptr, nullptr, nullptr));
  if (!scaler_) return false;

  for (int field = 0; field < fields; ++field) {
    const uint8_t* source[4] = {};
    int source_stride[4] = {};
    for (int plane = 0; plane < 4 && picture.data[plane]; ++plane) {
      // The second field starts one line down, and doubled strides step over the lines of the
      // other.
      source[plane] = picture.data[plane] + field * picture.linesize[plane];
      source_stride[plane] = fields * picture.linesize[plane];
    }
    uint8_t* const target[4] = {rows + field * stride};
    const int target_stride[4] = {fields * stride};
    if (sws_scale(scaler_.get(), source, source_stride, 0, height, target, target_stride) != height) return false;
  }
  return true;
}

}  // namespace mc_dec
