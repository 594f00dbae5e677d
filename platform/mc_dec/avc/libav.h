// Owning pointers for the objects of libavcodec and libswscale.
#pragma once

#include <memory>
#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace mc_dec {

struct AvRelease {
  void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
  void operator()(AVCodecParserContext* parser) const { av_parser_close(parser); }
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
  void operator()(SwsContext* scaler) const { sws_freeContext(scaler); }
};

template <class T>
using AvOwned = std::unique_ptr<T, AvRelease>;

template <class T>
AvOwned<T> adopt(T* object) {
  if (!object) throw std::runtime_error("the AVC decoder cannot set up libavcodec");
  return AvOwned<T>{object};
}

// Damage is routine on air, so the context's messages are pushed below every log level. The level itself belongs to
// the whole process.
inline AvOwned<AVCodecContext> create_quiet_context() {
  AvOwned<AVCodecContext> context = adopt(avcodec_alloc_context3(avcodec_find_decoder(AV_CODEC_ID_H264)));
  context->log_level_offset = AV_LOG_TRACE;
  return context;
}

}  // namespace mc_dec
