// The codec-library elements among stock elements, as a user puts them together: rewinds, flushing seeks,
// demultiplexers and refusals. Each result is held against what stock elements do in the same pipeline.
#include <gmock/gmock.h>

#include <atomic>

#include "support/printed_by.h"
#include "support/recorder.h"

namespace test {
namespace {

using testing::HasSubstr;

// Plays a file to the end, seeks back to its start and plays it again.
void expect_every_frame_again_after_a_rewind(const std::string& source, const std::string& element) {
  const ScratchFile file;
  file.written_by(source);
  const Pipeline pipeline{"filesrc location=" + file.path() + " ! " + element + " name=codec ! fakesink"};
  const Recorder recorder{pipeline["codec"], false};
  ASSERT_EQ(pipeline.play_to_end(), "");
  // As a player's loop does it, and a rewind.
  ASSERT_TRUE(gst_element_seek_simple(pipeline.get(), GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH, 0));
  ASSERT_EQ(pipeline.play_to_end(), "");

  const auto rounds = recorder.rounds();
  ASSERT_EQ(rounds.size(), 2u);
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
  for (const auto& [source, element] : kCases) {
    SCOPED_TRACE(element);
    expect_every_frame_again_after_a_rewind(source, element);
  }
}

// Stops the stream in the middle, at the picture after `count`, until a flush begins. That picture is dropped.
class Hold {
 public:
  Hold(GstElement* element, int count) : pad_(gst_element_get_static_pad(element, "src")), left_(count) {
    probe_ = gst_pad_add_probe(
        pad_.get(), GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_FLUSH),
        [](GstPad*, GstPadProbeInfo* info, gpointer self) { return static_cast<Hold*>(self)->pass(info); }, this,
        nullptr);
  }
  ~Hold() { release(); }

  bool holding() const { return holding_; }
  void release() {
    if (probe_ != 0) gst_pad_remove_probe(pad_.get(), std::exchange(probe_, 0));
  }

 private:
  GstPadProbeReturn pass(GstPadProbeInfo* info) {
    if (!(info->type & GST_PAD_PROBE_TYPE_BUFFER)) {
      flushing_ = flushing_ || GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_FLUSH_START;
      return GST_PAD_PROBE_OK;
    }
    if (--left_ >= 0 || flushing_) return GST_PAD_PROBE_OK;
    holding_ = true;
    EXPECT_TRUE(wait_until([&] { return flushing_.load(); }));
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
  EXPECT_TRUE(wait_until([&] { return hold.holding(); }));
  EXPECT_TRUE(gst_element_seek_simple(pipeline.get(), GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH, 0));
  hold.release();
  EXPECT_EQ(pipeline.play_to_end(), "");
  const auto rounds = recorder.rounds();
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
  ASSERT_EQ(stock.size(), 50u);
  ASSERT_EQ(Recorder::times_of(ours), Recorder::times_of(stock));
  for (size_t i = 0; i < ours.size(); ++i) {
    ASSERT_EQ(psnr(ours[i].planes, stock[i].planes), INFINITY) << "picture " << i;
  }
}

TEST(StockPipelines, TheAvcDecoderBehindADemultiplexerOffersOnlyTheCapsOfItsPictures) {
  load_plugin("vnmccodecs");
  std::vector<std::string> offers;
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
          static_cast<std::vector<std::string>*>(offered)->push_back(vn_gst::TextPtr{gst_caps_to_string(caps)}.get());
          return GST_PAD_PROBE_OK;
        },
        &offers, nullptr);
    EXPECT_EQ(pipeline.play_to_end(), "");
  });
  EXPECT_THAT(printed, testing::Not(HasSubstr("error")));
  ASSERT_THAT(offers, testing::SizeIs(1));
  EXPECT_THAT(offers[0], HasSubstr("width=(int)176, height=(int)144"));
  EXPECT_THAT(offers[0], HasSubstr("framerate=(fraction)25/1"));
}

TEST(StockPipelines, CapsRefusedBehindAnyCodecElementEndTheStreamAsBehindStockOnes) {
  load_plugin("vnmccodecs");
  const std::string pictures = "videotestsrc num-buffers=60 ! video/x-raw,width=176,height=144,framerate=25/1";
  const std::string few_pictures = "videotestsrc num-buffers=2 ! video/x-raw,width=176,height=144,framerate=25/1";
  const std::string sound = "audiotestsrc num-buffers=60 ! audio/x-raw,rate=48000,channels=2";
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
    for (const char* element : {stock, ours}) {
      const std::string description = upstream + element + " ! " + refusal + " ! fakesink";
      EXPECT_THAT(Pipeline{description}.play_to_end(), HasSubstr("reason not-negotiated")) << description;
    }
  }
}

}  // namespace
}  // namespace test
