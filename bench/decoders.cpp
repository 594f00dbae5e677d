// The two decoder elements beside GStreamer's own.
#include "bench/support/encoding.h"
#include "support/stock_codecs.h"

namespace {

// Whole GOPs or frames, so that the clip can be played in a loop.
bench::Clip clip_of(const std::string& caps, GstClockTime duration, const test::Stream& stream) {
  // Only the bytes of each piece are kept, because play() stamps every buffer anew from its index
  // and this duration.
  bench::Clip clip{caps, duration, {}};
  for (const test::Piece& piece : stream) clip.buffers.push_back(test::make_buffer(piece.bytes));
  return clip;
}

// The moving pattern with grain, at a broadcast rate.
bench::Clip video_clip(const test::VideoFormat& format, int kilobits_per_second) {
  test::Stream pictures;
  for (int i = 0; i < 25; ++i) {
    test::Bytes pixels = test::moving_pattern(format, i);
    const test::Bytes grain = test::noise(format, i);
    // Halving the noise and taking 64 off turns 0..255 into -64..63, so the grain is centred near
    // zero. The sum wraps in a byte: 250 + 63 is stored as 57.
    for (size_t k = 0; k < pixels.size(); ++k) pixels[k] += grain[k] / 2 - 64;
    pictures.push_back({std::move(pixels), i * test::kFrameDuration});
  }
  const std::string caps = "video/x-h264,stream-format=byte-stream,alignment=au";
  // The B-frames make the decoder reorder pictures, and I420 keeps the stream in 4:2:0.
  const std::string encoder = "videoconvert ! video/x-raw,format=I420 ! x264enc speed-preset=veryfast bframes=2";
  return clip_of(caps, test::kFrameDuration,
                 test::run_elements(encoder + " bitrate=" + std::to_string(kilobits_per_second) + " ! " + caps,
                                    format.caps(), pictures));
}

}  // namespace

int main() {
  gst_init(nullptr, nullptr);
  const bench::Chain avc{"vnmcavcdecoder ! video/x-raw,format=UYVY"};
  const bench::Chain stock_avc{"avdec_h264 ! videoconvert ! video/x-raw,format=UYVY"};
  // The clip is encoded once, before any timing, so both chains decode the same stream.
  const bench::Clip full_hd = video_clip({.width = 1920, .height = 1080}, 10'000);
  bench::report("vnmcavcdecoder", "1080p to UYVY, speed against avdec_h264 ! videoconvert",
                bench::speed_ratio(avc, stock_avc, full_hd, 500), bench::at_least(1));
  // The count is left at its default of 10,000 buffers, which follow a warm-up of 1000.
  bench::report("vnmcavcdecoder", "memory growth over 10,000 pictures of 720p, MB",
                bench::memory_growth(avc, video_clip({.width = 1280, .height = 720}, 2000)), bench::at_most(1));

  const test::AudioFormat format;
  const bench::Clip sound = clip_of(format.caps(), format.frame_duration(), test::stock_mpeg_audio(format, 100));
  const bench::Chain mpa{"vnmcmpadecoder"};
  const bench::Chain stock_mpa{"mpg123audiodec ! audio/x-raw,format=S16LE"};
  // The 100 frames are looped to make 20,000 buffers for each run. A bound of 0.9 lets the decoder
  // take about 11 % longer than the stock one.
  bench::report("vnmcmpadecoder", "Layer II, speed against mpg123audiodec",
                bench::speed_ratio(mpa, stock_mpa, sound, 20'000), bench::at_least(0.9));
  bench::report("vnmcmpadecoder", "memory growth over 100,000 frames, MB", bench::memory_growth(mpa, sound, 100'000),
                bench::at_most(1));
}
