// The stand-in for libmc_dec_avc.so.13, on libavcodec.
#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <span>

#include "mc/avc_decoder.h"
#include "mc_dec/avc/access_unit_splitter.h"
#include "mc_dec/avc/libav.h"
#include "mc_dec/avc/picture_packer.h"
#include "mc_dec/decoder_stream.h"

extern "C" {
#include <libavutil/cpu.h>
}

namespace mc_dec {
namespace {

// The frame size limit of level 5.2. It keeps a damaged parameter set from claiming gigabytes.
constexpr int kMaxPixels = 36864 * 256;

// Each thread beyond the first holds back one more picture, which the element reports as latency. Standard definition
// decodes in time on one thread and keeps its delay low. Larger pictures get a thread for each 130,000 pixels, up to
// the machine's cores: seven for 720 lines, fifteen for 1080.
int threads_for(int pixels) {
  constexpr int kStandardPixels = 720 * 576;
  constexpr int kPixelsPerThread = 130'000;
  if (pixels <= kStandardPixels) return 1;
  return std::clamp(pixels / kPixelsPerThread, 1, av_cpu_count());
}

AvOwned<AVCodecContext> open_codec(int threads) {
  AvOwned<AVCodecContext> codec = create_quiet_context();
  codec->thread_count = threads;
  codec->max_pixels = kMaxPixels;
  codec->flags |= AV_CODEC_FLAG_UNALIGNED;  // Crops exactly.
  // Else the reordering depth of a stream that does not state it is learnt by losing pictures.
  codec->strict_std_compliance = FF_COMPLIANCE_STRICT;
  if (avcodec_open2(codec.get(), nullptr, nullptr) < 0) throw std::runtime_error("libavcodec cannot decode H.264");
  return codec;
}

class AvcDecoder {
 public:
  size_t decode(std::span<const uint8_t> input) {
    ready_ = false;
    if (input.empty()) {
      finish_input();
      return 0;
    }
    input_ended_ = false;
    std::span<const uint8_t> rest = input;
    while (!next_picture() && !rest.empty()) queue(splitter_.read(rest));
    return input.size() - rest.size();
  }

  uint32_t answer(uint32_t id, void* info) {
    switch (id) {
      case kAvcRequestSetTimestamps:
        if (!info) return kRefused;
        splitter_.stamp_next_input(*static_cast<const timestamp_pair*>(info));
        return kDone;
      case kAvcRequestStatus:
        return ready_ ? kAvcStatusPicture : 0;
      case kAvcRequestSequenceRecord:
        return lend(ready_ ? &sequence_record_ : nullptr, info);
      case kAvcRequestPictureRecord:
        return lend(ready_ ? &picture_record_ : nullptr, info);
      case kAvcRequestGetTimestamps:
        return lend(ready_ && timestamps_ ? &*timestamps_ : nullptr, info);
      case kAvcRequestCopyPicture:
        return ready_ && info && packer_.pack(*picture_, *static_cast<const frame_desc*>(info)) ? kDone : kRefused;
      case kAvcRequestReset:
      case kAvcRequestStart:
      case kAvcRequestParseOptions:
      case kAvcRequestOptionB3:
      case kAvcRequestOptionB5:
      case kAvcRequestOptionB7:
        return kDone;  // This decoder has one way to work.
      default:
        return kRefused;
    }
  }

 private:
  // What a picture inherits from its access unit. The unit's number travels through the codec as the PTS.
  struct UnitFacts {
    int64_t number = -1;
    std::optional<timestamp_pair> timestamps;
    AVRational frame_rate{0, 1};
  };

  void finish_input() {
    if (next_picture() || input_ended_) return;
    queue(splitter_.flush());
    if (next_picture()) return;
    input_ended_ = true;
    start_draining();
    next_picture();
  }

  void queue(const std::optional<AccessUnit>& unit) {
    if (!unit) return;
    if (av_new_packet(waiting_unit_.get(), static_cast<int>(unit->bytes.size())) < 0) throw std::bad_alloc();
    std::memcpy(waiting_unit_->data, unit->bytes.data(), unit->bytes.size());
    waiting_unit_->pts = unit_count_;
    facts_[unit_count_ % facts_.size()] = {unit_count_, unit->timestamps, unit->frame_rate};
    ++unit_count_;

    // Only a new codec can have other threads, and it can only start from a unit with parameter sets.
    if (unit->sequence_pixels > 0 && threads_for(unit->sequence_pixels) != threads_) {
      threads_ = threads_for(unit->sequence_pixels);
      start_draining();
    }
  }

  void start_draining() { avcodec_send_packet(codec_.get(), nullptr); }

  // Runs the codec until a picture is ready or it needs another unit.
  bool next_picture() {
    while (!ready_) {
      const int result = avcodec_receive_frame(codec_.get(), picture_.get());
      if (result == 0) {
        describe_picture();
        ready_ = sequence_record_.width > 0;
      } else if (result == AVERROR_EOF) {
        restart_codec();
      } else if (result == AVERROR(EAGAIN)) {
        if (waiting_unit_->size == 0) break;
        // A unit that does not decode is lost; the codec finds its own way back in.
        avcodec_send_packet(codec_.get(), waiting_unit_.get());
        av_packet_unref(waiting_unit_.get());
      }
    }
    return ready_;
  }

  void restart_codec() {
    if (codec_->thread_count == threads_) {
      avcodec_flush_buffers(codec_.get());
    } else {
      codec_ = open_codec(threads_);
    }
  }

  void describe_picture() {
    const UnitFacts& facts = facts_[static_cast<uint64_t>(picture_->pts) % facts_.size()];
    const bool known = facts.number == picture_->pts;
    timestamps_ = known ? facts.timestamps : std::nullopt;
    if (known) {
      sequence_record_.frame_rate_numerator = facts.frame_rate.num;
      sequence_record_.frame_rate_denominator = facts.frame_rate.den;
    }

    sequence_record_.width = packed_width(*picture_);
    sequence_record_.height = picture_->height;
    const AVRational pixel = picture_->sample_aspect_ratio;
    sequence_record_.aspect_a = pixel.num > 0 ? sequence_record_.width * pixel.den : 0;
    sequence_record_.aspect_b = pixel.num > 0 ? sequence_record_.height * pixel.num : 0;

    picture_record_.progressive = !picture_->interlaced_frame;
    picture_record_.top_field_first = picture_->top_field_first;
  }

  AccessUnitSplitter splitter_;
  AvOwned<AVPacket> waiting_unit_ = adopt(av_packet_alloc());
  int64_t unit_count_ = 0;
  std::array<UnitFacts, 256> facts_;  // Of the latest units: many more than reordering and threads hold back.
  bool input_ended_ = false;

  int threads_ = 1;
  AvOwned<AVCodecContext> codec_ = open_codec(threads_);

  bool ready_ = false;
  AvOwned<AVFrame> picture_ = adopt(av_frame_alloc());
  SEQ_ParamsEx sequence_record_{};
  PIC_ParamsEx picture_record_{};
  std::optional<timestamp_pair> timestamps_;
  PicturePacker packer_;
};

}  // namespace
}  // namespace mc_dec

bufstream* createDecoderAVC(codec_callbacks* callbacks, int64_t, int64_t) {
  return mc_dec::DecoderStream<mc_dec::AvcDecoder>::create(callbacks);
}
