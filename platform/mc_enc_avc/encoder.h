// An encoder instance: frames go to libx264, and its access units and their reports to the caller's stream.
#pragma once

#include <chrono>
#include <deque>
#include <map>
#include <optional>
#include <span>

#include "mc/avc_encoder.h"
#include "mc_enc_avc/input_picture.h"
#include "x264_support/x264_support.h"

// All calls into the stream are made on the caller's thread, during put_frame and drain.
struct h264_v_encoder {
 public:
  // For usable, corrected settings.
  h264_v_encoder(const codec_callbacks& callbacks, const h264_v_settings& settings);

  bool open(bufstream* stream);
  bool put_frame(const uint8_t* pixels, int pitch, int width, int height, uint32_t fourcc, const h264_option* options);
  bool drain();

 private:
  struct Frame {
    int64_t pts;
    enc_user_data* handed_back;
  };

  bool encode(x264_picture_t* picture);
  void deliver(std::span<const x264_nal_t> units, uint32_t size, const Frame& frame);
  int64_t next_dts(int64_t pts);
  void report_statistics();

  codec_callbacks callbacks_;
  x264_param_t settings_;
  int profile_idc_;
  double frame_rate_;
  mc_enc_avc::InputPicture input_;
  bufstream* stream_ = nullptr;
  x264_support::EncoderPtr x264_;

  // Times are in 27 MHz ticks.
  std::map<int64_t, Frame> frames_inside_;  // By their number in the input.
  std::deque<int64_t> decoding_times_;      // The input's times, behind one earlier time for each reordered frame.
  int64_t next_pts_ = 0;                    // For a frame that brings none.
  std::optional<int64_t> last_dts_;

  int64_t frames_in_ = 0;
  int64_t frames_out_ = 0;
  int64_t bytes_out_ = 0;
  std::chrono::steady_clock::time_point first_frame_time_;
};
