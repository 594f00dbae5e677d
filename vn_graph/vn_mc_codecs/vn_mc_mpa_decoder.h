// The element "vnmcmpadecoder": MPEG audio in, interleaved 16-bit samples out, on the MPEG audio decoder library.
#pragma once

#include <gst/gst.h>

#include <deque>
#include <optional>

#include "gst_support/mapped_buffer.h"
#include "mc/mpa_decoder.h"
#include "vn_mc_codecs/vn_mc_decoder.h"
#include "vn_mc_codecs/vn_mc_shell.h"

extern "C" {
GType gst_vnmcmpadecoder_get_type();
extern GstDebugCategory* gst_vnmcmpadecoder_debug_category;
}

class vn_mc_mpa_decoder final : public vn_mc_decoder {
 public:
  // 0 stands for what is not known.
  struct StreamFormat {
    int version = 0;
    int layer = 0;
    int rate = 0;
    int channels = 0;
  };

  static const vn_mc_element_description kDescription;

  explicit vn_mc_mpa_decoder(GstElement* owner);

  GstStateChangeReturn change_state(GstStateChange transition);

 private:
  bool init() { return true; }
  bool start_decoder() override;
  void stop_decoder() override;
  void offer_caps() override;
  void prepare_output(GstClockTime pts) override;
  GstFlowReturn decode(Bytes data, GstClockTime pts, GstClockTime original_pts) override;
  Step step(Bytes data) override;

  // The header may be null.
  vn_gst::CapsPtr negotiate_caps(const aud_frame_hdr* header) const;
  bool check_decoded_header(const aud_frame_hdr* header) const;
  vn_gst::PoolPtr negotiate_memory(const aud_frame_hdr* header) const;
  bool set_output_caps(const vn_gst::CapsPtr& caps);
  bool gives_rate(uint32_t rate) const;  // Whether the source template has it.

  bool open_out_buffer();
  vn_gst::BufferPtr close_out_buffer();
  // What downstream answered, or NOT_NEGOTIATED when it takes no caps for the frame.
  GstFlowReturn push_frame(vn_gst::BufferPtr frame, const aud_frame_hdr& header);
  GstFlowReturn pass_over(uint32_t rate, GstClockTime duration);
  GstFlowReturn refuse_rate();
  void report_end() override;
  void forget_times();

  StreamFormat expected;         // What was negotiated last, read once for all frames.
  vn_gst::BufferPtr out_buffer;  // The library fills it, perhaps over several input buffers.
  std::optional<vn_gst::MappedBuffer> out_map;
  audio_out_desc out_desc{};
  GstClockTime input_original_pts = GST_CLOCK_TIME_NONE;

  // Where each input begins among the bytes given to the library, and its times. A PTS is cleared once a frame takes
  // it.
  struct InputTimes {
    uint64_t begin;
    GstClockTime pts, dts;
  };
  static constexpr size_t kMaxInputs = 4096;  // More than the bytes of a frame, which may each come alone.
  std::deque<InputTimes> input_times;         // From the one in which the next frame may begin.
  uint64_t position = 0;                      // Bytes given to the library since it started.
  uint64_t last_frame_end = 0;
  vn_gst::ImpliedTime frame_times;
  // The input in which a frame began. Its PTS is cleared there, so that no later frame takes it.
  InputTimes input_of_frame(const aud_frame_hdr& header);

  // Since the library started. More frames at a rate that is not ours than a stray could be, and nothing else yet: the
  // stream has nothing for this decoder.
  static constexpr GstClockTime kLongestStray = GST_SECOND;
  bool decoded_any = false;
  GstClockTime passed_over = GST_CLOCK_TIME_NONE;  // The run of such frames in their own time, none outside a run.
  uint32_t refused_rate = 0;                       // Of the last of them.
};

using _GstVnmcmpadecoder = vn_mc_shell<vn_mc_mpa_decoder>;
