// The element "vnmcavcdecoder": an H.264 byte stream in, packed 4:2:2 pictures out, on the AVC decoder library.
#pragma once

#include <gst/gst.h>

#include "mc/avc_decoder.h"
#include "vn_mc_codecs/frame_layout.h"
#include "vn_mc_codecs/vn_mc_decoder.h"
#include "vn_mc_codecs/vn_mc_shell.h"

extern "C" {
GType gst_vnmcavcdecoder_get_type();
extern GstDebugCategory* gst_vnmcavcdecoder_debug_category;
}

class vn_mc_avc_decoder final : public vn_mc_decoder {
 public:
  static const vn_mc_element_description kDescription;

  explicit vn_mc_avc_decoder(GstElement* owner);

  GstStateChangeReturn change_state(GstStateChange transition);

 private:
  bool start_decoder() override;
  void offer_caps() override;
  void prepare_output(GstClockTime pts) override;
  GstFlowReturn decode(Bytes data, GstClockTime pts, GstClockTime original_pts) override;
  Step step(Bytes data) override;

  // Either record may be null.
  vn_gst::CapsPtr negotiate_caps(const SEQ_ParamsEx* sequence, const PIC_ParamsEx* picture) const;
  bool check_decoded_header(const SEQ_ParamsEx* sequence, const PIC_ParamsEx* picture) const;
  GstFlowReturn fill_frame(const SEQ_ParamsEx* sequence, const PIC_ParamsEx* picture);

  bool set_output_caps(const vn_gst::CapsPtr& caps);
  vn_gst::PoolPtr negotiate_memory() const;
  bool copy_picture(GstBuffer* buffer) const;

  void push_events_due_at(GstClockTime pts);
  void forget_times();

  frame_layout layout;
  GstClockTime picture_duration = 0;  // Of the output caps; 0 when their rate is not known.
  vn_gst::ImpliedTime picture_times;
  GstClockTime first_input_dts = GST_CLOCK_TIME_NONE;  // Since the decoder started or was flushed.
};

using _GstVnmcavcdecoder = vn_mc_shell<vn_mc_avc_decoder>;
