// The codec-library elements among stock elements, as a user puts them together: rewinds, flushing seeks,
// demultiplexers and refusals. Each result is held against what stock elements do in the same pipeline.
#include <gmock/gmock.h>
#include <gst/app/gstappsrc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>

#include "decoder_rig.h"
#include "mc/h264_v_settings.h"
#include "support/h264_reader.h"
#include "support/printed_by.h"
#include "support/recorder.h"
#include "support/ts_builder.h"
#include "vnsdk/VNText.h"

namespace test {
namespace {

using testing::HasSubstr;

// Plays a file to the end, seeks back to its start and plays it again.
void expect_every_frame_again_after_a_rewind(const std::string& source, const std::string& element) {
  const ScratchFile file;
  file.written_by(source);
  const Pipeline pipeline{"filesrc location=" + file.path() + " ! " + element + " name=codec ! fakesink"};
  // The recorder has to be in place before the first run, as it splits what it sees into rounds,
  // one before the seek and one after it.
  const Recorder recorder{pipeline["codec"], false};
  ASSERT_EQ(pipeline.play_to_end(), "");
  // As a player's loop does it, and a rewind.
  ASSERT_TRUE(gst_element_seek_simple(pipeline.get(), GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH, 0));
  ASSERT_EQ(pipeline.play_to_end(), "");

  const auto rounds = recorder.rounds();
  ASSERT_EQ(rounds.size(), 2u);
  // The floor lets a codec give slightly fewer than the 20 buffers of the source, while a round
  // that is nearly empty still fails. Without it two empty rounds would pass as equal.
  EXPECT_GE(rounds[0].size(), 18u);
  EXPECT_EQ(Recorder::times_of(rounds[1]), Recorder::times_of(rounds[0]));
}

TEST(StockPipelines, EachCodecElementGivesEveryFrameAgainAfterARewindFromTheEnd) {
  load_plugin("vnmccodecs");
  const std::string pictures = "videotestsrc num-buffers=20 ! video/x-raw,width=176,height=144,framerate=25/1";
  const std::string sound = "audiotestsrc num-buffers=20 samplesperbuffer=1152 ! audio/x-raw,rate=48000,channels=2";
  const struct {
    std::string source;  // Into the file that `element` reads.
    std::string element;
  } kCases[] = {
      {pictures + ",format=UYVY", "rawvideoparse format=uyvy width=176 height=144 ! vnmcavcencoder"},
      {sound + ",format=S16LE", "rawaudioparse sample-rate=48000 num-channels=2 ! vnmcmpaencoder"},
      {pictures + " ! x264enc ! mpegtsmux", "tsdemux ! vnmcavcdecoder"},
      {sound + " ! avenc_mp2", "mpegaudioparse ! vnmcmpadecoder"},
  };
  // Each source is first coded into a file, and only the second pipeline, which reads that file,
  // contains the element under test. A file can be sought, which the live test sources would not
  // prove for the parsers and demultiplexers in front.
  for (const auto& [source, element] : kCases) {
    SCOPED_TRACE(element);
    expect_every_frame_again_after_a_rewind(source, element);
  }
}

// Stops the stream in the middle, at the picture after `count`, until a flush begins. That picture is dropped.
class Hold {
 public:
  // The probe asks for flush events explicitly, because GStreamer leaves them out of the general
  // event probes. With a count of 20, pictures 1 to 20 pass and the 21st blocks the streaming
  // thread.
  Hold(GstElement* element, int count) : pad_(gst_element_get_static_pad(element, "src")), left_(count) {
    probe_ = gst_pad_add_probe(
        pad_.get(), GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_FLUSH),
        [](GstPad*, GstPadProbeInfo* info, gpointer self) { return static_cast<Hold*>(self)->pass(info); }, this,
        nullptr);
  }
  ~Hold() { release(); }

  bool holding() const { return holding_; }
  // May be called more than once: the exchange clears the id, so the destructor does nothing after
  // an explicit release.
  void release() {
    if (probe_ != 0) gst_pad_remove_probe(pad_.get(), std::exchange(probe_, 0));
  }

 private:
  GstPadProbeReturn pass(GstPadProbeInfo* info) {
    if (!(info->type & GST_PAD_PROBE_TYPE_BUFFER)) {
      // The flush start arrives on the thread that seeks while the streaming thread waits below,
      // hence the atomic members. A flush stop passes here too and leaves the flag as it is.
      flushing_ = flushing_ || GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_FLUSH_START;
      return GST_PAD_PROBE_OK;
    }
    // Once a flush has begun every buffer passes, however far the count has fallen, so that the
    // pictures after the seek are not held.
    if (--left_ >= 0 || flushing_) return GST_PAD_PROBE_OK;
    // Tells the waiting test that the stream has stopped, before this thread blocks.
    holding_ = true;
    EXPECT_TRUE(wait_until([&] { return flushing_.load(); }));
    // The picture belongs to the time before the seek, so it must not go on once the flush has
    // freed this thread.
    return GST_PAD_PROBE_DROP;
  }

  vn_gst::PadPtr pad_;
  gulong probe_ = 0;
  std::atomic<int> left_;
  std::atomic<bool> holding_ = false, flushing_ = false;
};

// Seeks back to the start while pictures are still inside the decoder, and gives the pictures that follow.
std::vector<Picture> pictures_after_a_seek(const std::string& file, const std::string& decoder) {
  const Pipeline pipeline{"filesrc location=" + file + " ! tsdemux ! " + decoder +
                          " name=decoder ! fakesink sync=false"};
  const Recorder recorder{pipeline["decoder"], true};
  Hold hold{pipeline["decoder"], 20};
  pipeline.set_state(GST_STATE_PLAYING);
  // Waiting for the hold makes the seek hit the stream at the same picture in each run, instead of
  // wherever the decoder happens to be.
  EXPECT_TRUE(wait_until([&] { return hold.holding(); }));
  // The flush start that this sends downstream is what ends the wait in the hold.
  EXPECT_TRUE(gst_element_seek_simple(pipeline.get(), GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH, 0));
  hold.release();
  EXPECT_EQ(pipeline.play_to_end(), "");
  const auto rounds = recorder.rounds();
  // Anything but one round before the seek and one after it gives an empty list, which the
  // caller's comparison then reports.
  return rounds.size() == 2 ? rounds[1] : std::vector<Picture>{};
}

TEST(StockPipelines, AFlushingSeekThroughTheAvcDecoderGivesThePicturesOfTheStockDecoder) {
  load_plugin("vnmccodecs");
  const ScratchFile file;
  file.written_by(
      "videotestsrc pattern=ball animation-mode=frames num-buffers=50 ! "
      "video/x-raw,format=I420,width=720,height=576,framerate=25/1 ! x264enc interlaced=true bframes=2 key-int-max=12 "
      "! mpegtsmux");
  // Without a parser, as behind the deployment's demultiplexer.
  const std::vector<Picture> ours = pictures_after_a_seek(file.path(), "vnmcavcdecoder");
  const std::vector<Picture> stock = pictures_after_a_seek(file.path(), "h264parse ! avdec_h264");
  // The stock result is checked against the source's 50 pictures first; otherwise two lists that
  // are both empty or both cut short would count as equal.
  ASSERT_EQ(stock.size(), 50u);
  ASSERT_EQ(Recorder::times_of(ours), Recorder::times_of(stock));
  for (size_t i = 0; i < ours.size(); ++i) {
    // An infinite PSNR means no difference in any sample, so the pictures must be identical and
    // not just similar.
    ASSERT_EQ(psnr(ours[i].planes, stock[i].planes), INFINITY) << "picture " << i;
  }
}

TEST(StockPipelines, TheAvcDecoderBehindADemultiplexerOffersOnlyTheCapsOfItsPictures) {
  load_plugin("vnmccodecs");
  std::vector<std::string> offers;
  // The pipeline lives and ends inside the capture, so messages from its shutdown are checked as
  // well. The list of offers is declared outside, because the probe writes to it and it is read
  // afterwards.
  const std::string printed = printed_by([&] {
    const Pipeline pipeline{
        "videotestsrc num-buffers=10 ! video/x-raw,format=I420,width=176,height=144,framerate=25/1 ! x264enc ! "
        "mpegtsmux ! tsdemux ! vnmcavcdecoder ! vnmcavcencoder name=encoder ! fakesink"};
    const vn_gst::PadPtr pad{gst_element_get_static_pad(pipeline["encoder"], "sink")};
    gst_pad_add_probe(
        pad.get(), GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM,
        [](GstPad*, GstPadProbeInfo* info, gpointer offered) {
          GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
          if (GST_EVENT_TYPE(event) != GST_EVENT_CAPS) return GST_PAD_PROBE_OK;
          GstCaps* caps = nullptr;
          gst_event_parse_caps(event, &caps);
          // The string from gst_caps_to_string belongs to the caller; the smart pointer frees it
          // after the vector has made its copy.
          static_cast<std::vector<std::string>*>(offered)->push_back(vn_gst::TextPtr{gst_caps_to_string(caps)}.get());
          return GST_PAD_PROBE_OK;
        },
        &offers, nullptr);
    EXPECT_EQ(pipeline.play_to_end(), "");
  });
  EXPECT_THAT(printed, testing::Not(HasSubstr("error")));
  // Exactly one caps event may reach the encoder. Caps guessed before the first picture was
  // decoded, and corrected later, would show up as a second one.
  ASSERT_THAT(offers, testing::SizeIs(1));
  EXPECT_THAT(offers[0], HasSubstr("width=(int)176, height=(int)144"));
  EXPECT_THAT(offers[0], HasSubstr("framerate=(fraction)25/1"));
}

TEST(StockPipelines, CapsRefusedBehindAnyCodecElementEndTheStreamAsBehindStockOnes) {
  load_plugin("vnmccodecs");
  const std::string pictures = "videotestsrc num-buffers=60 ! video/x-raw,width=176,height=144,framerate=25/1";
  const std::string few_pictures = "videotestsrc num-buffers=2 ! video/x-raw,width=176,height=144,framerate=25/1";
  const std::string sound = "audiotestsrc num-buffers=60 ! audio/x-raw,rate=48000,channels=2";
  // Without the zerolatency tuning x264enc would hold many pictures back, and the refusal would
  // come late in the stream.
  const std::string coded = pictures + ",format=I420 ! x264enc tune=zerolatency ! ";
  // The stock audio encoder does not pass on what its pushes meet, so the audio decoders read a file.
  const ScratchFile mpeg_audio;
  mpeg_audio.written_by(sound + " ! avenc_mp2");
  const struct {
    std::string upstream;
    const char* ours;
    const char* stock;
    const char* refusal;
  } kCases[] = {
      {pictures + ",format=UYVY ! ", "vnmcavcencoder", "videoconvert ! x264enc", "video/x-h264,width=100"},
      // The library holds these until the stream ends, when no buffer is left to take the refusal upstream.
      {few_pictures + ",format=UYVY ! ", "vnmcavcencoder", "videoconvert ! x264enc", "video/x-h264,width=100"},
      {sound + " ! ", "vnmcmpaencoder", "avenc_mp2", "audio/mpeg,rate=44100"},
      {coded, "vnmcavcdecoder", "avdec_h264", "video/x-raw,width=100"},
      {coded + "mpegtsmux ! tsdemux ! ", "vnmcavcdecoder", "h264parse ! avdec_h264", "video/x-raw,width=100"},
      {"filesrc location=" + mpeg_audio.path() + " ! mpegaudioparse ! ", "vnmcmpadecoder", "avdec_mp2float",
       "audio/x-raw,rate=44100"},
  };
  for (const auto& [upstream, ours, stock, refusal] : kCases) {
    // The stock element runs first with the same refusal, which shows that the expected message is
    // what GStreamer itself gives in this pipeline.
    for (const char* element : {stock, ours}) {
      // The caps after the element become a filter that its output cannot meet, such as a width of
      // 100 for pictures 176 wide.
      const std::string description = upstream + element + " ! " + refusal + " ! fakesink";
      EXPECT_THAT(Pipeline{description}.play_to_end(), HasSubstr("reason not-negotiated")) << description;
    }
  }
}

const char* const kStockAndOurAvcEncoders[] = {"videoconvert ! x264enc key-int-max=33", "vnmcavcencoder gop-length=33"};

// Muxers find their random access points by the flag, and segmenters where they may cut.
TEST(StockPipelines, TheAvcEncoderFlagsAllButItsKeyUnitsAsDeltaUnitsAsTheStockEncoder) {
  load_plugin("vnmccodecs");
  for (const char* encoder : kStockAndOurAvcEncoders) {
    const Pipeline pipeline{
        "videotestsrc num-buffers=40 ! video/x-raw,format=UYVY,width=176,height=144,framerate=25/1 ! " +
        std::string{encoder} + " name=codec ! fakesink"};
    std::string flags;  // In coding order.
    const vn_gst::PadPtr pad{gst_element_get_static_pad(pipeline["codec"], "src")};
    gst_pad_add_probe(
        pad.get(), GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad*, GstPadProbeInfo* info, gpointer record) {
          // The flag marks units that depend on others, so a key unit is one where it is missing.
          const bool delta = GST_BUFFER_FLAG_IS_SET(GST_PAD_PROBE_INFO_BUFFER(info), GST_BUFFER_FLAG_DELTA_UNIT);
          *static_cast<std::string*>(record) += delta ? '.' : 'K';
          return GST_PAD_PROBE_OK;
        },
        &flags, nullptr);
    ASSERT_EQ(pipeline.play_to_end(), "") << encoder;
    EXPECT_EQ(flags.size(), 40u) << encoder;
    // With 40 pictures and a key unit every 33, the key units are pictures 0 and 33.
    EXPECT_EQ(std::ranges::count(flags, 'K'), 2) << encoder << ": " << flags;
    EXPECT_EQ(flags.front(), 'K') << encoder;
  }
}

// Feeds `frames` pictures of `source` to an appsrc, one as it asks for each. The appsrc owns the feed, so that the
// feed lives as long as anything can call it.
class PictureFeed {
 public:
  // The feed is made here but never returned. The signal connection owns it, and its destroy
  // function deletes it when the appsrc drops the connection.
  static void attach(GstElement* appsrc, const VideoFormat& format, int frames, decltype(&noise) source) {
    g_object_set(appsrc, "format", GST_FORMAT_TIME, "caps",
                 vn_gst::CapsPtr{gst_caps_from_string(format.caps().c_str())}.get(), nullptr);
    g_signal_connect_data(
        appsrc, "need-data",
        G_CALLBACK(+[](GstAppSrc* self, guint, gpointer feed) { static_cast<PictureFeed*>(feed)->feed(self); }),
        new PictureFeed{format, frames, source},
        [](gpointer feed, GClosure*) { delete static_cast<PictureFeed*>(feed); }, GConnectFlags{});
  }

 private:
  PictureFeed(const VideoFormat& format, int frames, decltype(&noise) source)
      : format_(format), frames_(frames), source_(source) {}

  void feed(GstAppSrc* appsrc) {
    // The request after the last picture ends the stream. The count decides this, so the source
    // function is never asked for a picture beyond the last.
    if (next_ == frames_) {
      gst_app_src_end_of_stream(appsrc);
      return;
    }
    // gst_app_src_push_buffer takes over the reference, so the buffer is released to it. The
    // picture's index also goes into the buffer, from which its time follows.
    gst_app_src_push_buffer(appsrc, frame_buffer(source_(format_, next_), next_).release());
    ++next_;
  }

  const VideoFormat format_;
  const int frames_;
  const decltype(&noise) source_;
  int next_ = 0;
};

// How many pictures the stock decoder gets from a piece of a transport stream, read by itself from its start.
size_t pictures_decoded_from(const std::string& piece) {
  const Pipeline pipeline{"filesrc location=" + piece + " ! tsdemux ! h264parse ! avdec_h264 name=decoder ! fakesink"};
  // Only the number of pictures counts here. A piece that begins with a unit no decoder can start
  // at loses pictures, or gives none, and the caller's sum then falls short.
  const Recorder recorder{pipeline["decoder"], false};
  EXPECT_EQ(pipeline.play_to_end(), "") << piece;
  return recorder.rounds().back().size();
}

// Six seconds of pictures, cut after at least a second each. A segmenter may cut only at a key unit, so a unit flagged
// as one that no decoder can start at leaves a piece that nothing decodes.
TEST(StockPipelines, ASegmenterCutsTheAvcEncoderStreamOnlyWhereADecoderCanStartAsWithTheStockEncoder) {
  load_plugin("vnmccodecs");
  // At 25 pictures a second, 150 pictures last 6 s. A key unit every 33 pictures comes every 1.32
  // s, so each one is far enough from the last for a new piece of at least 1 s.
  constexpr int kFrames = 150;
  const struct {
    const char* name;
    VideoFormat format;
    decltype(&noise) source;
    const char* stock;
    const char* ours;
    int min_idr_interval;  // Of ours, where it is not the default.
  } kCases[] = {
      {"a key unit every 1.32 s",
       {.width = 176, .height = 144},
       moving_pattern,
       "videoconvert ! x264enc key-int-max=33",
       "vnmcavcencoder gop-length=33",
       0},
      {"scene cuts inside GOPs of 4 s",
       {},
       scenes,
       "videoconvert ! x264enc key-int-max=100 option-string=min-keyint=100",
       "vnmcavcencoder gop-length=100 vcsd-mode=true",
       100},
  };
  for (const auto& [name, format, source, stock, ours, min_idr_interval] : kCases) {
    std::vector<int> pieces;
    // The order matters for the checks after the loop: the stock encoder's number of pieces is at
    // the front, and ours at the back.
    for (const char* encoder : {stock, ours}) {
      SCOPED_TRACE(std::string{name} + ": " + encoder);
      // Serves for its unique path, which becomes the prefix of the names of the pieces.
      const ScratchFile names;
      struct Coded {
        Bytes stream;
        int key_units = 0;
      } coded;  // Before the pipeline, which may still be streaming when an assertion ends the test.
      const Pipeline pipeline{
          "appsrc name=pictures ! " + std::string{encoder} +
          " name=codec ! splitmuxsink muxer=mpegtsmux max-size-time=1000000000 location=" + names.path() + "-%02d.ts"};
      PictureFeed::attach(pipeline["pictures"], format, kFrames, source);
      // Comparing the pointers is enough, since the loop variable was copied from one of these
      // two. The whole settings structure is read, changed in one field and written back, so that
      // the other fields keep the values the element chose. The structure that was read belongs to
      // the test and is freed with free.
      if (encoder == ours && min_idr_interval != 0) {
        const std::unique_ptr<h264_v_settings, decltype(&free)> settings{
            property_of<h264_v_settings*>(pipeline["codec"], "codec-settings"), free};
        settings->min_idr_interval = min_idr_interval;
        g_object_set(pipeline["codec"], "codec-settings", settings.get(), nullptr);
      }
      const vn_gst::PadPtr pad{gst_element_get_static_pad(pipeline["codec"], "src")};
      gst_pad_add_probe(
          pad.get(), GST_PAD_PROBE_TYPE_BUFFER,
          [](GstPad*, GstPadProbeInfo* info, gpointer record) {
            auto& out = *static_cast<Coded*>(record);
            GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
            // The bytes are copied in front of the muxer, so the flags can be compared with the
            // picture types of the very stream they were set on.
            const Bytes unit = bytes_of(buffer);
            out.stream.insert(out.stream.end(), unit.begin(), unit.end());
            out.key_units += !GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT);
            return GST_PAD_PROBE_OK;
          },
          &coded, nullptr);
      ASSERT_EQ(pipeline.play_to_end(), "");

      const std::vector<H264Picture> pictures = read_h264(coded.stream);
      // The units left without the delta flag must be as many as the key pictures found by reading
      // the stream itself.
      EXPECT_EQ(coded.key_units, std::ranges::count_if(pictures, &H264Picture::key)) << types_of(pictures);
      size_t decoded = 0;
      int written = 0;
      for (;; ++written) {
        // Two digits, as in the %02d of the location, so the first piece ends in "-00.ts". The
        // first name that does not exist ends the loop, and the count is then the number of
        // pieces.
        const std::string piece = names.path() + "-" + VNSDK::number_to_string(2, written) + ".ts";
        if (access(piece.c_str(), F_OK) != 0) break;
        const size_t from_piece = pictures_decoded_from(piece);
        EXPECT_GT(from_piece, 0u) << "piece " << written;
        decoded += from_piece;
        // The pieces have names of their own beside the scratch file, so each is deleted as soon
        // as it is decoded.
        unlink(piece.c_str());
      }
      // Every picture must come out of exactly one piece; a cut in the wrong place would lose
      // those up to the next key unit.
      EXPECT_EQ(decoded, size_t{kFrames});
      pieces.push_back(written);
    }
    // Guards against a stream that is hardly cut at all, for which the checks of the pieces would
    // say little.
    EXPECT_GE(pieces.back(), 3) << name;
    EXPECT_EQ(pieces.back(), pieces.front()) << name;
  }
}

// The PTS of every picture or frame that leaves `element` in the pipeline that ends with it.
std::vector<GstClockTime> times_out_of(const std::string& pipeline_description, const char* element = "codec") {
  const Pipeline pipeline{pipeline_description + " ! fakesink"};
  const Recorder recorder{pipeline[element], false};
  EXPECT_EQ(pipeline.play_to_end(), "") << pipeline_description;
  // The last round is the whole run here, because nothing seeks in these pipelines.
  return Recorder::times_of(recorder.rounds().back());
}

void expect_one_frame_apart(const std::vector<GstClockTime>& times, GstClockTime frame) {
  // A list of fewer than two times passes without a check, so callers compare the sizes first. The
  // assertion returns from this helper only, and the calling test goes on.
  for (size_t i = 1; i < times.size(); ++i) ASSERT_EQ(times[i] - times[i - 1], frame) << "at " << i;
}

Bytes contents_of(const ScratchFile& file) {
  std::ifstream in{file.path(), std::ios::binary};
  return Bytes{std::istreambuf_iterator<char>{in}, {}};
}

void write(const ScratchFile& file, const Bytes& bytes) {
  std::ofstream{file.path(), std::ios::binary}.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// A multiplexer need not stamp every PES packet. Its header keeps its length, with stuffing where the times were.
Bytes without_every_third_video_time(Bytes ts) {
  int packets = 0;
  for (size_t at = 0; at + kTsPacketSize <= ts.size(); at += kTsPacketSize) {
    uint8_t* packet = &ts[at];
    // Only packets in which a PES packet starts are of interest: 0x47 is the sync byte, and bit
    // 0x40 of the next byte marks such a start.
    if (packet[0] != 0x47 || !(packet[1] & 0x40)) continue;
    // The payload follows the 4 header bytes and, if bit 0x20 is set, an adaptation field with its
    // length byte. With a length of 7 the payload starts at 4 + 1 + 7 = 12.
    const size_t start = 4 + ((packet[3] & 0x20) ? 1 + packet[4] : 0);
    uint8_t* pes = packet + start;
    // 9 bytes of PES header and up to 10 of times must lie within this packet. That is tested
    // before any byte of the PES header is read. The rest looks for the start code and a video
    // stream id, 0xE0 to 0xEF.
    if (start + 19 > kTsPacketSize || pes[0] != 0 || pes[1] != 0 || pes[2] != 1 || (pes[3] & 0xF0) != 0xE0) continue;
    // The counter rises for each video PES header found, so the third, sixth and so on are chosen
    // and the first keeps its time. Headers with other optional fields are left alone, whether or
    // not it is their turn.
    if (packets++ % 3 != 2 || (pes[7] & 0x3F) != 0) continue;
    // The two top bits tell which times are there: 3 means PTS and DTS with 5 bytes each, 2 means
    // PTS alone.
    const int times = pes[7] >> 6 == 3 ? 10 : pes[7] >> 6 == 2 ? 5 : 0;
    pes[7] &= 0x3F;
    std::fill_n(pes + 9, times, 0xFF);
  }
  return ts;
}

// Moves each buffer's PTS to its DTS as it leaves `element`.
void leave_only_decode_times(GstElement* element) {
  const vn_gst::PadPtr pad{gst_element_get_static_pad(element, "src")};
  gst_pad_add_probe(
      pad.get(), GST_PAD_PROBE_TYPE_BUFFER,
      [](GstPad*, GstPadProbeInfo* info, gpointer) {
        // Making the buffer writable may replace it with a copy and gives up the old reference, so
        // the result has to be put back into the probe info below.
        GstBuffer* buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
        GST_BUFFER_DTS(buffer) = GST_BUFFER_PTS(buffer);
        GST_BUFFER_PTS(buffer) = GST_CLOCK_TIME_NONE;
        GST_PAD_PROBE_INFO_DATA(info) = buffer;
        return GST_PAD_PROBE_OK;
      },
      nullptr, nullptr);
}

TEST(StockPipelines, TheAvcDecoderGivesEveryPictureOfAStreamThatLacksSomeTimesAsTheStockDecoder) {
  load_plugin("vnmccodecs");
  constexpr int kPictures = 60;
  const std::string pictures =
      "videotestsrc num-buffers=" + std::to_string(kPictures) +
      " ! video/x-raw,format=I420,width=320,height=240,framerate=25/1 ! x264enc key-int-max=12";
  const ScratchFile raw, stamped, partly_stamped;
  raw.written_by(pictures + " ! video/x-h264,stream-format=byte-stream");  // A parser gives it decode times only.
  stamped.written_by(pictures + " ! mpegtsmux");
  // Made from the same stream as the stamped file, so the missing times are the only difference.
  write(partly_stamped, without_every_third_video_time(contents_of(stamped)));

  for (const std::string& upstream : {"filesrc location=" + partly_stamped.path() + " ! tsdemux",
                                      "filesrc location=" + raw.path() + " ! h264parse"}) {
    SCOPED_TRACE(upstream);
    const auto stock = times_out_of(upstream + " ! h264parse ! avdec_h264 name=codec");
    const auto ours = times_out_of(upstream + " ! vnmcavcdecoder name=codec");
    // Ensures that the stock decoder itself gives all pictures despite the missing times, before
    // it serves as the measure.
    ASSERT_EQ(stock.size(), size_t{kPictures});
    ASSERT_EQ(ours.size(), stock.size());
    // At 25 pictures a second the gap is 40 ms. An even spacing shows that the times left out were
    // filled in, and not repeated or skipped.
    expect_one_frame_apart(ours, 40 * GST_MSECOND);
    EXPECT_EQ(ours, stock);
  }
}

TEST(StockPipelines, TheMpegAudioDecoderGivesEveryFrameOfInputWithDecodeTimesOnlyAsTheStockDecoder) {
  load_plugin("vnmccodecs");
  const ScratchFile file;
  file.written_by("audiotestsrc num-buffers=84 samplesperbuffer=1152 ! audio/x-raw,rate=48000,channels=2 ! avenc_mp2");
  std::vector<GstClockTime> times[2];
  for (const int i : {0, 1}) {
    const Pipeline pipeline{"filesrc location=" + file.path() + " ! mpegaudioparse name=parser ! " +
                            (i == 0 ? "mpg123audiodec" : "vnmcmpadecoder") + " name=codec ! fakesink"};
    // The probe goes on the parser, so both decoders get buffers with the same decode times and no
    // PTS.
    leave_only_decode_times(pipeline["parser"]);
    const Recorder recorder{pipeline["codec"], false};
    ASSERT_EQ(pipeline.play_to_end(), "");
    times[i] = Recorder::times_of(recorder.rounds().back());
  }
  const auto& [stock, ours] = times;
  ASSERT_EQ(stock.size(), 84u);
  EXPECT_EQ(ours, stock);
  // A frame of 1152 samples at 48000 Hz lasts 24 ms.
  expect_one_frame_apart(ours, 24 * GST_MSECOND);
}

// Each PES packet holds the second half of one frame and the first half of the next, with the next one's PTS.
TEST(StockPipelines, TheMpegAudioDecoderRightBehindADemultiplexerTimesFramesAsTheStockParser) {
  load_plugin("vnmccodecs");
  const AudioFormat format{2, 48000, 2};
  const Stream frames = stock_mpeg_audio(format, 84);
  const Bytes bytes = join(frames);
  Stream pes_packets;
  size_t begin = 0, frame_start = 0;
  for (size_t i = 0; i < frames.size(); ++i) {
    // Each packet ends in the middle of frame i, and the last takes all that is left. With frames
    // of 1000 bytes, packet 0 would hold bytes 0 to 499, packet 1 bytes 500 to 1499, and the last
    // one bytes 82500 to 83999.
    const size_t end = i + 1 == frames.size() ? bytes.size() : frame_start + frames[i].bytes.size() / 2;
    // The PTS of a PES packet applies to the first frame that starts in it, which is frame i and
    // not the one whose second half comes first.
    pes_packets.push_back({Bytes(bytes.begin() + begin, bytes.begin() + end), frames[i].pts});
    begin = end;
    frame_start += frames[i].bytes.size();
  }
  const ScratchFile file;
  write(file, join(run_elements("mpegtsmux", format.caps(), pes_packets)));

  const std::string demultiplexed = "filesrc location=" + file.path() + " ! tsdemux ! ";
  // The stock line needs a parser to find the frames, while our decoder gets the packets as the
  // demultiplexer cuts them and has to join the halves itself.
  const auto stock = times_out_of(demultiplexed + "mpegaudioparse ! mpg123audiodec name=codec");
  const auto ours = times_out_of(demultiplexed + "vnmcmpadecoder name=codec");
  ASSERT_EQ(stock.size(), frames.size());
  EXPECT_EQ(ours, stock);
  expect_one_frame_apart(ours, format.frame_duration());
}

TEST(StockPipelines, TheMpegAudioDecoderRefusesTheQuarteredRatesNamingThem) {
  load_plugin("vnmccodecs");
  for (const int rate : {8000, 11025, 12000}) {
    SCOPED_TRACE(rate);
    const ScratchFile file;
    file.written_by("audiotestsrc num-buffers=20 ! audio/x-raw,rate=" + std::to_string(rate) +
                    ",channels=1 ! lamemp3enc");
    const std::string parsed = "filesrc location=" + file.path() + " ! mpegaudioparse ! ";
    // Shows that the file is sound and that the refusal is the decoder's own. 20 buffers of 1024
    // samples make about 35 frames of 576, so 30 leaves some room.
    EXPECT_GE(times_out_of(parsed + "mpg123audiodec name=codec").size(), 30u);
    EXPECT_THAT(Pipeline{parsed + "vnmcmpadecoder ! fakesink"}.play_to_end(),
                HasSubstr(std::to_string(rate) + " Hz is not a rate that this decoder puts out"));

    // Behind a demultiplexer only the frames tell the rate.
    DecoderRig rig{kMpaDecoder, kBareMpaCaps};
    // The whole file goes in as one buffer with a PTS of 0, and already this push has to fail,
    // with the rate named in the posted error.
    EXPECT_EQ(rig.push({contents_of(file), 0}), GST_FLOW_NOT_NEGOTIATED);
    EXPECT_THAT(rig.posted_error, HasSubstr(std::to_string(rate) + " Hz"));
    EXPECT_TRUE(rig.output.empty());
  }
}

// The frame holds the length of the file and a table of contents, and no sound.
TEST(StockPipelines, TheMpegAudioDecoderGivesNothingForTheInformationFrameOfAFile) {
  load_plugin("vnmccodecs");
  const ScratchFile file;
  file.written_by("audiotestsrc num-buffers=40 ! audio/x-raw,rate=44100,channels=2 ! lamemp3enc ! xingmux");
  const std::string parsed = "filesrc location=" + file.path() + " ! mpegaudioparse name=parser ! ";
  // Counts what the parser puts out, including the information frame, with identity only there to
  // pass the buffers on.
  const auto frames = times_out_of(parsed + "identity", "parser");
  const auto stock = times_out_of(parsed + "mpg123audiodec name=codec");
  const auto ours = times_out_of(parsed + "vnmcmpadecoder name=codec");
  // The stock decoder gives one frame fewer than the parser, which shows that the information
  // frame is in the file and is left out. Ours must then match it in number and in times.
  ASSERT_EQ(stock.size() + 1, frames.size());
  EXPECT_EQ(ours, stock);
}

}  // namespace
}  // namespace test
