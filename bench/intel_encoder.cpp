// The Intel AVC encoder on the software runtime against the stock encoder, which uses the same libx264.
#include "bench/support/encoding.h"
#include "vn_codecs/vn_intel_codecs/vn_intel_avc_encoder_params.h"

namespace {

constexpr char kComponent[] = "Intel encoder";

bench::Chain intel_encoder(uint16_t kbps) {
  return {"vn_intel_avc_encoder name=encoder", [kbps](const test::Pipeline& pipeline) {
            test::property_of<vn_intel_avc_encoder_params*>(pipeline["encoder"], "params")->average_bitrate = kbps;
          }};
}

// What the software runtime makes of the element's default record at 8000 kbit/s: as a device with its asynchronous
// depth of 6, it holds no more than 6 frames beside its B-frames.
constexpr char kSameSettings[] =
    "speed-preset=faster bitrate=8000 vbv-buf-capacity=1000 key-int-max=24 bframes=3 b-adapt=false b-pyramid=false "
    "ref=3 threads=7 rc-lookahead=0 sync-lookahead=0 mb-tree=false dct8x8=true "
    "option-string=scenecut=0:open-gop=1:min-keyint=1:slices=1:nal-hrd=cbr:vbv-init=1:force-cfr=1";

}  // namespace

int main() {
  gst_init(nullptr, nullptr);
  // First, because the kernel goes on filling the heap that 1080p leaves behind with huge pages.
  const bench::Clip small = bench::moving_clip({.width = 352, .height = 288});
  bench::report(kComponent, "memory growth over 10,000 frames, MB", bench::memory_growth(intel_encoder(1000), small),
                bench::at_most(1));

  const bench::Clip hd = bench::moving_clip({.width = 1920, .height = 1080});
  bench::report(kComponent, "1080p speed against `videoconvert ! x264enc`",
                bench::speed_ratio(intel_encoder(8000), bench::stock_h264_encoder(kSameSettings), hd, 150, 9),
                bench::at_least(0.9));
}
