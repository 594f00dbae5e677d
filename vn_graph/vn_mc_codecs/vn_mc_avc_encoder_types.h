// The types of the AVC encoder's properties, each registered on first use.
#pragma once

#include <glib-object.h>

GType gst_vn_mc_avc_encoder_get_type();  // The presets.
GType gst_vn_mc_avc_encoder_profile_get_type();
GType gst_vn_mc_avc_encoder_bitrate_mode_get_type();
// A boxed h264_v_settings, whose copies come from malloc.
GType gst_vn_mc_avc_encoder_settings_get_type();
