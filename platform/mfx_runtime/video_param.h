// Which parameter sets the software runtime serves, and the libx264 settings that they stand for.
#pragma once

#include <mfxvideo.h>

#include "x264_support/x264_support.h"

namespace mfx_runtime {

// Sets the fields that can be configured to 1 and all others to 0.
void describe_capabilities(mfxVideoParam& param);

// MFX_ERR_UNSUPPORTED for a set that cannot be served. Otherwise replaces the values that are out of range or at odds
// with each other, and answers MFX_WRN_INCOMPATIBLE_VIDEO_PARAM if there were any. A 0 stays, as "choose for me".
mfxStatus correct(mfxVideoParam& param);

// The following two take a corrected set.
void fill_defaults(mfxInfoMFX& mfx);
// A device works on at most `async_depth` frames at once beside those that it reorders, and so may libx264.
x264_param_t to_x264(mfxInfoMFX mfx, mfxU16 async_depth);

}  // namespace mfx_runtime
