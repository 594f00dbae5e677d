/*
 * Fills a few settings, prints them and checks the beginning, the end, the number formats and the
 * absence of one field in the text.
 */
#include <gmock/gmock.h>

#include "vn_mc_codecs/encoder_harness.h"
#include "vn_mc_codecs/vn_mc_avc_encoder.h"

namespace {

using namespace testing;

TEST(AvcEncoder, DumpsItsSettings) {
  h264_v_settings settings{};
  settings.profile_id = 3;
  settings.frame_rate = 29.97;
  // The dump shows the low 32 bits, which are 7.
  settings.bit_rate = 0x1'0000'0007;
  settings.pulse_reduction = -2;
  EXPECT_THAT(
      test::printed_by([&] { vn_mc_avc_encoder::print_settings(settings); }),
      AllOf(StartsWith("h264_v_settings\nprofile_id = 3\nlevel_id = 0\n"), HasSubstr("\nframe_rate = 29.970000\n"),
            HasSubstr("\nbit_rate = 7\n"), Not(HasSubstr("search_range")), EndsWith("\npulse_reduction = -2\n")));
}

}  // namespace
