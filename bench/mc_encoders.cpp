// The AVC and MPEG audio encoders beside the stock elements that use the same coders.
#include <cmath>
#include <random>

#include "bench/support/encoding.h"

namespace {

constexpr int kSampleRate = 48000;

// Both come to the same libx264 settings: Main profile, "veryfast", three fixed B-frames, 8 Mbit/s in a 2 Mbit buffer.
const bench::Chain kAvc{"vnmcavcencoder level=40 bitrate-mode=cbr bitrate=8000000 perfomance=9"};
const bench::Chain kStockAvc = bench::stock_h264_encoder(
    "speed-preset=veryfast pass=cbr bitrate=8000 vbv-buf-capacity=250 key-int-max=33 "
    "option-string=min-keyint=1:scenecut=0:"
    "bframes=3:b-adapt=0:b-pyramid=none:8x8dct=0:nal-hrd=cbr:vbv-init=0.7:force-cfr=1");

// A chord in noise, in buffers of 20 ms.
bench::Clip stereo_clip() {
  bench::Clip clip{"audio/x-raw,format=S16LE,layout=interleaved,rate=48000,channels=2,channel-mask=(bitmask)3",
                   20 * GST_MSECOND,
                   {}};
  std::minstd_rand random;
  std::vector<int16_t> samples(2 * kSampleRate / 50);
  for (int time = 0; clip.buffers.size() < 50;) {
    for (int16_t& sample : samples) {
      sample = 6000 * (std::sin(time * 0.03) + std::sin(time * 0.11)) + random() % 2000;
      ++time;
    }
    clip.buffers.emplace_back(gst_buffer_new_memdup(samples.data(), samples.size() * sizeof samples[0]));
  }
  return clip;
}

}  // namespace

int main() {
  gst_init(nullptr, nullptr);
  using bench::at_least, bench::at_most, bench::report;

  const bench::Clip sound = stereo_clip();

  // First, while the heap holds nothing that large pictures left behind.
  report("vnmcmpaencoder", "memory growth over 10,000 frames (MB)",
         bench::memory_growth({"vnmcmpaencoder"}, sound, 12'000), at_most(2));
  report("vnmcavcencoder", "memory growth over 10,000 frames (MB)",
         bench::memory_growth({"vnmcavcencoder bitrate=200000"}, bench::moving_clip({.width = 176, .height = 144})),
         at_most(2));

  report("vnmcavcencoder", "1080p speed, relative to `videoconvert ! x264enc`",
         bench::speed_ratio(kAvc, kStockAvc, bench::moving_clip({.width = 1920, .height = 1080}), 150), at_least(0.95));

  constexpr int kSeconds = 100;
  constexpr int kBuffers = 50 * kSeconds;
  report("vnmcmpaencoder", "Layer II speed, relative to `twolamemp2enc`",
         bench::speed_ratio({"vnmcmpaencoder"}, {"twolamemp2enc mode=stereo bitrate=192 psymodel=3"}, sound, kBuffers),
         at_least(0.9));
  const double layer1_seconds =
      bench::seconds_of([&] { bench::play({"vnmcmpaencoder layer=1 bitrate=384000"}, sound, kBuffers); });
  report("vnmcmpaencoder", "Layer I speed at 384 kbit/s, times real time", kSeconds / layer1_seconds, at_least(100));
}
