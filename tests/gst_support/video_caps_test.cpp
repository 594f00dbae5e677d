/*
 * Builds H.264 caps from raw video caps by way of GstVideoInfo and compares them with the expected
 * set, to show which picture properties an encoder passes on.
 */
#include "gst_support/video_caps.h"

#include <gtest/gtest.h>

namespace {

using namespace vn_gst;

// Input without an interlace mode comes out as progressive. Interleaved and mixed input comes out
// with no interlace-mode field at all, while a given field order is kept.
TEST(VideoCaps, AnEncoderPassesOnWhatDescribesThePicture) {
  const struct {
    const char* input;
    const char* output;
  } cases[] = {
      {"framerate=25/1", "framerate=25/1, interlace-mode=progressive"},
      {"framerate=0/1, max-framerate=50/1", "framerate=0/1, max-framerate=50/1, interlace-mode=progressive"},
      {"framerate=25/1, interlace-mode=interleaved, field-order=bottom-field-first",
       "framerate=25/1, field-order=bottom-field-first"},
      {"framerate=25/1, interlace-mode=mixed, multiview-mode=mono",
       "framerate=25/1, multiview-mode=mono, multiview-flags=(GstVideoMultiviewFlagsSet)0:ffffffff"},
  };
  const std::string picture = "width=720, height=576, pixel-aspect-ratio=64/45, colorimetry=bt601, chroma-site=mpeg2, ";
  for (const auto& c : cases) {
    const CapsPtr input{gst_caps_from_string(("video/x-raw, format=UYVY, " + picture + c.input).c_str())};
    GstVideoInfo info;
    ASSERT_TRUE(gst_video_info_from_caps(&info, input.get()));

    const CapsPtr caps = create_h264_caps(info, 1000, 2000);
    const std::string coding =
        "video/x-h264, stream-format=byte-stream, alignment=au, nominal-bitrate=(uint)1000, "
        "maximum-bitrate=(uint)2000, ";
    const CapsPtr expected{gst_caps_from_string((coding + picture + c.output).c_str())};
    // The comparison ignores the order of fields but fails on one that is missing, extra or of
    // another type, hence the explicit (uint) in the expected text.
    EXPECT_TRUE(gst_caps_is_equal(caps.get(), expected.get())) << TextPtr{gst_caps_to_string(caps.get())}.get();
  }
}

}  // namespace
