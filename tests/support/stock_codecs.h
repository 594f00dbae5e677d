// Coded streams from encoders that are not ours, and a way to run any other stock elements over some buffers.
#pragma once

#include <string>
#include <vector>

#include "support/test_pictures.h"

namespace test {

// An access unit, an audio frame, or any other piece of a stream.
struct Piece {
  Bytes bytes;
  GstClockTime pts = GST_CLOCK_TIME_NONE;
};
using Stream = std::vector<Piece>;

Bytes join(const Stream& stream);

// What `elements` (in gst-launch syntax) make of the input. Throws when they fail.
Stream run_elements(const std::string& elements, const std::string& input_caps, const Stream& input);

// The moving pattern through x264enc, in coding order. The picture shown n-th has the PTS `n * kFrameDuration`.
// `sampling` is the raw format that the encoder is given, `properties` come on top of closed GOPs of 12 with B-frames.
Stream stock_h264(const VideoFormat& format, int frames, const std::string& sampling = "I420",
                  const std::string& properties = "");

struct AudioFormat {
  int layer = 2;
  int rate = 48000;
  int channels = 2;

  int frame_samples() const { return layer == 1 ? 384 : layer == 3 && rate < 32000 ? 576 : 1152; }
  GstClockTime frame_duration() const { return frame_samples() * GST_SECOND / rate; }
  std::string caps() const;  // As a parser gives them.
};

// Exactly `frames` frames, stamped from 0 on. Layers II and III hold tones. Layer I, for which there is no stock
// encoder, holds random subband samples. Layers I and II keep one bit rate, Layer III only when it is to be constant.
Stream stock_mpeg_audio(const AudioFormat& format, int frames, bool constant_bit_rate = false);

}  // namespace test
