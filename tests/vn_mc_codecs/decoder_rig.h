// A decoder element between two test pads, with a record of all that leaves it.
#pragma once

#include <gst/video/video.h>

#include <string>
#include <vector>

#include "support/stock_codecs.h"

namespace test {

inline constexpr const char* kAvcDecoder = "vnmcavcdecoder";
inline constexpr const char* kMpaDecoder = "vnmcmpadecoder";
// As a demultiplexer gives them.
inline constexpr const char* kBareAvcCaps = "video/x-h264,stream-format=byte-stream";
inline constexpr const char* kBareMpaCaps = "audio/mpeg,mpegversion=1";

struct Output {
  Bytes bytes;
  GstClockTime pts, dts, duration;
  guint flags;
  std::shared_ptr<GstCaps> caps;

  // Whether the caps have these fields, given as in "width=720,height=576".
  bool has(const std::string& fields) const;
};

class DecoderRig {
 public:
  // Sends STREAM_START, CAPS and SEGMENT. Without `peer_caps` the peer takes anything.
  DecoderRig(const char* factory, const std::string& caps, const char* peer_caps = nullptr);

  // With a PTS the piece also carries an original PTS, original_of(PTS).
  GstFlowReturn push(const Piece& piece, bool with_original_pts = true);
  void push_all(const Stream& stream);  // Each piece must be taken.
  static GstClockTime original_of(GstClockTime pts) { return pts + 1000 * GST_SECOND; }

  void send(GstEvent* event);
  void send_marker(const char* name);  // A serialized event that `log` shows by this name.
  void send_caps(const std::string& caps);
  void start_stream() { send(gst_event_new_stream_start("test")); }
  void end_stream() { send(gst_event_new_eos()); }
  // What a flushing seek sends: FLUSH_START, FLUSH_STOP and a new segment.
  void flush();
  // Through READY and back, then the three opening events again.
  void restart();

  GstHarness* harness() const { return harness_.get(); }
  GstPad* src_pad() const { return GST_PAD(harness_->element->srcpads->data); }
  std::vector<GstClockTime> times() const;

  std::vector<Output> output;
  std::vector<std::string> log;  // The events by name and the buffers by their PTS in milliseconds.
  std::string posted_error;
  std::vector<std::string> warnings;

 private:
  void open_stream();
  void send_segment();
  GstPadProbeReturn record(GstPadProbeInfo* info);
  GstBusSyncReply record(GstMessage* message);

  std::string caps_;
  HarnessPtr harness_;
};

// Cuts a stream anywhere, into pieces of at most `max_size` bytes in none of which two units begin. As in a PES
// packet, a piece has the PTS of the unit that begins in it.
Stream cut_anywhere(const Stream& units, size_t max_size);
Stream shifted(Stream stream, GstClockTime offset);
Bytes random_bytes(size_t size, unsigned seed);

}  // namespace test
