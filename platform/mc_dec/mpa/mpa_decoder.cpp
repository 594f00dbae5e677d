// The stand-in for libmc_dec_mpa.so.13, on libmpg123.
#include <mpg123.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>

#include "mc/mpa_decoder.h"
#include "mc_dec/decoder_stream.h"
#include "mc_dec/mpa/frame_splitter.h"

namespace mc_dec {
namespace {

// Encoders put a frame of Layer III at the start of a file that holds the file's length and table of contents in place
// of sound: the tag stands behind the side information, or 32 bytes behind the header.
bool is_information_frame(const AudioFrame& frame) {
  const uint32_t word = frame.header.header_word;
  if (frame.header.layer_code != kMpaLayerCode3) return false;
  const bool mono = (word >> 6 & 3) == 3;
  const size_t side_information =
      frame.header.version_code == kMpaVersionCodeMpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
  const size_t tag_at = 4 + ((word >> 16 & 1) == 0 ? 2 : 0) + side_information;
  const auto has_tag = [&](size_t at, std::string_view tag) {
    return frame.bytes.size() >= at + tag.size() &&
           std::equal(tag.begin(), tag.end(), frame.bytes.begin() + at, [](char a, uint8_t b) { return a == char(b); });
  };
  return has_tag(tag_at, "Xing") || has_tag(tag_at, "Info") || has_tag(4 + 32, "VBRI");
}

class MpaDecoder {
 public:
  MpaDecoder() {
    // One frame in, one frame out, at the stream's own rate.
    constexpr long kFlags = MPG123_QUIET | MPG123_NO_READAHEAD | MPG123_IGNORE_INFOFRAME;
    if (!codec_ || mpg123_param(codec_.get(), MPG123_FLAGS, kFlags, 0) != MPG123_OK ||
        mpg123_format_none(codec_.get()) != MPG123_OK ||
        mpg123_format2(codec_.get(), 0, MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16) != MPG123_OK) {
      throw std::runtime_error("the MPEG audio decoder cannot set up libmpg123");
    }
  }

  size_t decode(std::span<const uint8_t> input) {
    ready_ = false;
    std::span<const uint8_t> rest = input;
    for (bool more = true; more && !ready_;) {
      const std::optional<AudioFrame> frame = splitter_.read(rest);
      if (frame) ready_ = decode_frame(*frame);
      more = !rest.empty() || (frame && input.empty());
    }
    return input.size() - rest.size();
  }

  uint32_t answer(uint32_t id, void* info) {
    switch (id) {
      case kMpaRequestSetOutput:
        output_ = static_cast<audio_out_desc*>(info);
        return kDone;
      case kMpaRequestStatus:
        return ready_ ? kMpaStatusFrame : 0;
      case kMpaRequestFrameHeader:
        return lend(ready_ ? &header_ : nullptr, info);
      case kMpaRequestConfigure:
      case kMpaRequestStart:
        return kDone;  // This decoder has one way to work.
      default:
        return kRefused;
    }
  }

 private:
  // A frame that does not decode, or does not fit the output area, is lost.
  bool decode_frame(const AudioFrame& frame) {
    // The filter bank and the bit reservoir of Layer III must not carry anything across a break. libmpg123 takes the
    // length of free-format frames only as it opens a stream, and would otherwise wait for the next frame to learn it.
    if (!frame.continues || !running_ || frame.free_size != free_size_) {
      // It counts the bytes behind the header.
      mpg123_param(codec_.get(), MPG123_FREEFORMAT_SIZE, frame.free_size != 0 ? long(frame.free_size - 4) : -1, 0);
      mpg123_open_feed(codec_.get());
      free_size_ = frame.free_size;
    }
    const bool starts_stream = !frame.continues;
    running_ = false;
    if (starts_stream && is_information_frame(frame)) return false;  // It has no sound, and the next frame does.

    const size_t size = sizeof(int16_t) * frame.header.channels * frame.header.samples_per_channel;
    if (!output_ || output_->size < size) return false;
    if (mpg123_feed(codec_.get(), frame.bytes.data(), frame.bytes.size()) != MPG123_OK) return false;
    unsigned char* samples = nullptr;
    size_t written = 0;
    int result = mpg123_decode_frame(codec_.get(), nullptr, &samples, &written);
    if (result == MPG123_NEW_FORMAT) result = mpg123_decode_frame(codec_.get(), nullptr, &samples, &written);
    if (result != MPG123_OK || written != size) return false;

    std::copy_n(samples, size, output_->data);
    running_ = true;
    header_ = frame.header;
    output_->size = size;
    return true;
  }

  FrameSplitter splitter_;
  std::unique_ptr<mpg123_handle, decltype(&mpg123_delete)> codec_{mpg123_new(nullptr, nullptr), mpg123_delete};
  bool running_ = false;  // The codec has decoded the previous frame.
  size_t free_size_ = 0;  // What the codec's stream was opened with.
  audio_out_desc* output_ = nullptr;
  bool ready_ = false;
  aud_frame_hdr header_{};
};

}  // namespace
}  // namespace mc_dec

bufstream* createDecoderMpegAudio(codec_callbacks* callbacks, int64_t, int64_t) {
  return mc_dec::DecoderStream<mc_dec::MpaDecoder>::create(callbacks);
}
