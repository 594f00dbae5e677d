// Makes stock tsdemux the demultiplexer that the decoders expect.
#pragma once

#include <gst/gst.h>

namespace host {

// The decoders start their segment at 0, so each output buffer of `tsdemux` gets its running time as time stamp, and
// the PTS of its PES packet as "timestamp/x-original-pts" reference meta. H.264 goes to `video_sink` and MPEG audio to
// `audio_sink`, also after the programme has changed, and the end of the stream reaches both also before the first
// programme. Call it once, before `tsdemux` starts, when it is in a pipeline.
void attach_demultiplexer(GstElement* tsdemux, GstPad* video_sink, GstPad* audio_sink);

}  // namespace host
