// The Media SDK parameter set that the AVC element's record and input caps stand for, and its optional extensions.
#pragma once

#include <gst/video/video.h>
#include <mfxstructures.h>

#include <cstdint>

#include "vn_codecs/vn_intel_codecs/vn_intel_avc_encoder_params.h"

mfxVideoParam make_avc_video_param(const vn_intel_avc_encoder_params& params, const GstVideoInfo& info);

// The pixel aspect that gives a picture of this size the aspect a:b, or the nearest that 16 bits can hold.
void convertPARtoSAR(unsigned a, unsigned b, int width, int height, uint16_t& out_w, uint16_t& out_h);

// Each operation appends one extension buffer to a parameter set, which points into this object from then on.
class avc_param_extensions {
 public:
  void addCodingOption(mfxVideoParam& param);
  void addCodingOption2(mfxVideoParam& param);
  void addCodingOption3(mfxVideoParam& param);
  void addVideoSignalInfo(mfxVideoParam& param);

 private:
  template <class Buffer>
  Buffer& append(mfxVideoParam& param, Buffer& buffer, mfxU32 id);

  mfxExtCodingOption coding_option_{};
  mfxExtCodingOption2 coding_option2_{};
  mfxExtCodingOption3 coding_option3_{};
  mfxExtVideoSignalInfo video_signal_{};
  mfxExtBuffer* table_[5] = {};
};
