#include "support/stock_codecs.h"

#include <gst/app/app.h>

#include <cmath>
#include <random>
#include <stdexcept>

#include "vnsdk/VNBitStream.h"

namespace test {
namespace {

using std::to_string;

// ISO/IEC 11172-3, 2.4.1.5: every subband gets 4-bit samples, which fill a frame of 224 kbit/s a channel at 48 kHz.
Bytes layer_1_frame(const AudioFormat& format, std::minstd_rand& random) {
  // The header words below state 48 kHz, and the frame size depends on it.
  if (format.rate != 48000) throw std::invalid_argument("Layer I is made at 48 kHz only");
  const int subbands = 24 * format.channels;
  // 384 samples last 8 ms, in which 224 kbit/s make 1792 bits, or 224 bytes a channel. Only 24 of
  // the 32 subbands carry samples, so mono uses 182 bytes and stereo 360 of its 448.
  Bytes frame(224 * format.channels);
  VNSDK::VNBSWriterT<> bits{frame.data(), frame.size()};
  bits.putBits(format.channels == 1 ? 0xFFFF74C0 : 0xFFFFE400, 32);
  for (int i = 0; i < 32 * format.channels; ++i) bits.putBits(i < subbands ? 3 : 0, 4);
  for (int i = 0; i < subbands; ++i) bits.putBits(18 + random() % 12, 6);
  // The value 15 is left out because four ones are not a valid sample code in Layer I.
  for (int i = 0; i < 12 * subbands; ++i) bits.putBits(random() % 15, 4);
  bits.flush();
  return frame;
}

Bytes tones(const AudioFormat& format, int samples) {
  Bytes pcm;
  for (int i = 0; i < samples; ++i) {
    for (int channel = 0; channel < format.channels; ++channel) {
      const int sample = std::lround(9000 * std::sin(i * (0.0571 + 0.07 * channel)) + 3000 * std::sin(i * 0.713));
      pcm.push_back(sample);
      pcm.push_back(sample >> 8);
    }
  }
  return pcm;
}

}  // namespace

Bytes join(const Stream& stream) {
  Bytes all;
  for (const Piece& piece : stream) all.insert(all.end(), piece.bytes.begin(), piece.bytes.end());
  return all;
}

Stream run_elements(const std::string& elements, const std::string& input_caps, const Stream& input) {
  // Nobody pulls samples while the pipeline plays, so the sink must not hold back the end of the
  // stream until it is drained, hence wait-on-eos=false.
  const Pipeline pipeline{"appsrc name=in format=time caps=\"" + input_caps + "\" ! " + elements +
                          " ! appsink name=out sync=false wait-on-eos=false"};
  // An appsrc takes buffers only in PAUSED or PLAYING, so this comes before the pushes.
  pipeline.set_state(GST_STATE_PAUSED);
  GstAppSrc* source = GST_APP_SRC(pipeline["in"]);
  for (const Piece& piece : input) gst_app_src_push_buffer(source, make_buffer(piece.bytes, piece.pts).release());
  gst_app_src_end_of_stream(source);
  if (const std::string error = pipeline.play_to_end(); !error.empty()) throw std::runtime_error(error);

  Stream output;
  // The stream has ended by now, so a zero timeout is enough: the queued samples come out, then
  // null ends the loop.
  while (const vn_gst::Owned<GstSample> sample{gst_app_sink_try_pull_sample(GST_APP_SINK(pipeline["out"]), 0)}) {
    GstBuffer* buffer = gst_sample_get_buffer(sample.get());
    const GstSegment* segment = gst_sample_get_segment(sample.get());
    // Running time removes an offset that an encoder puts on both its segment and its timestamps,
    // as x264enc does.
    output.push_back({bytes_of(buffer), gst_segment_to_running_time(segment, GST_FORMAT_TIME, buffer->pts)});
  }
  return output;
}

Stream stock_h264(const VideoFormat& format, int frames, const std::string& sampling, const std::string& properties) {
  Stream pictures;
  for (int i = 0; i < frames; ++i) pictures.push_back({moving_pattern(format, i), i * kFrameDuration});
  // Scene cuts and adaptive B-frames are off, so that the GOP pattern does not depend on the
  // pictures.
  return run_elements("videoconvert ! video/x-raw,format=" + sampling +
                          " ! x264enc threads=1 speed-preset=veryfast pass=quant key-int-max=12 bframes=2 b-adapt=false"
                          " option-string=scenecut=0 interlaced=" +
                          (format.scan == Scan::kProgressive ? "false " : "true ") + properties +
                          " ! capsfilter caps=video/x-h264,stream-format=byte-stream",
                      format.caps(), pictures);
}

std::string AudioFormat::caps() const {
  return "audio/mpeg,mpegversion=1,parsed=true,mpegaudioversion=" + to_string(rate < 32000 ? 2 : 1) +
         ",layer=" + to_string(layer) + ",rate=" + to_string(rate) + ",channels=" + to_string(channels);
}

Stream stock_mpeg_audio(const AudioFormat& format, int frames, bool constant_bit_rate) {
  Stream stream;
  if (format.layer == 1) {
    // One generator serves all frames: they differ from each other but repeat in each run.
    std::minstd_rand random;
    for (int i = 0; i < frames; ++i) stream.push_back({layer_1_frame(format, random)});
  } else {
    const std::string encoder = format.layer == 2 ? "twolamemp2enc bitrate=128"
                                                  : std::string{"lamemp3enc target=bitrate bitrate=96"} +
                                                        (constant_bit_rate ? " cbr=true" : "");
    const std::string layout = ",rate=" + to_string(format.rate) + ",channels=" + to_string(format.channels);
    // Two frames' worth of extra samples go in, and the surplus output is cut off below. Ten
    // stereo Layer II frames are made from 12 * 1152 samples a channel.
    stream = run_elements(encoder + " ! audio/mpeg" + layout + " ! mpegaudioparse",
                          "audio/x-raw,format=S16LE,layout=interleaved" + layout +
                              (format.channels == 2 ? ",channel-mask=(bitmask)3" : ""),
                          {{tones(format, (frames + 2) * format.frame_samples()), 0}});
    if (std::ssize(stream) < frames) throw std::runtime_error("the stock encoder gave too few frames");
    stream.resize(frames);
  }
  // Replaces the parser's times. At 48 kHz a Layer II frame lasts 24 ms, so frame 3 starts at 72
  // ms.
  for (int i = 0; i < frames; ++i) stream[i].pts = i * format.frame_duration();
  return stream;
}

}  // namespace test
