// The order of buffers and events through the coders among stock elements, each beside the stock element that does
// the same job in the same test.
#include <gmock/gmock.h>
#include <gst/app/gstappsrc.h>

#include <future>
#include <map>
#include <mutex>

#include "support/pipeline.h"
#include "support/recorder.h"
#include "support/stock_codecs.h"

namespace {

using test::Pipeline;
using testing::ElementsAreArray;
using vn_gst::EventPtr;

constexpr const char* kPictures = "video/x-raw,format=UYVY,width=176,height=144,framerate=25/1";
constexpr GstClockTime kFrame = GST_SECOND / 25;

void load_plugins() {
  test::load_plugin("vnmccodecs");
  test::load_plugin("vn_intel_codecs");
}

// What passed a pad: a buffer, with its running time in the segment of its time, or an event, by name.
struct Item {
  std::string event;  // Empty for a buffer.
  GstClockTime running_time = GST_CLOCK_TIME_NONE;
  bool outside = false;  // Of a buffer wholly outside its segment; for one without a duration, the next tells its end.
  GstClockTime pts = GST_CLOCK_TIME_NONE, end = GST_CLOCK_TIME_NONE;
  GstSegment segment{};
};

// Everything that goes downstream through an element's pad, in order.
class Trace {
 public:
  Trace(GstElement* element, const char* pad_name) : pad_(gst_element_get_static_pad(element, pad_name)) {
    gst_segment_init(&segment_, GST_FORMAT_TIME);
    probe_ = gst_pad_add_probe(
        pad_.get(), GstPadProbeType(GST_PAD_PROBE_TYPE_DATA_DOWNSTREAM | GST_PAD_PROBE_TYPE_EVENT_FLUSH),
        [](GstPad*, GstPadProbeInfo* info, gpointer self) {
          static_cast<Trace*>(self)->record(GST_PAD_PROBE_INFO_DATA(info));
          return GST_PAD_PROBE_OK;
        },
        this, nullptr);
  }
  ~Trace() { gst_pad_remove_probe(pad_.get(), probe_); }

  std::vector<Item> items() const {
    const std::lock_guard lock{mutex_};
    return items_;
  }
  std::vector<Item> buffers() const {
    std::vector<Item> found = items();
    std::erase_if(found, [](const Item& item) { return !item.event.empty(); });
    for (size_t i = 0; i < found.size(); ++i) {
      Item& buffer = found[i];
      if (!GST_CLOCK_TIME_IS_VALID(buffer.end)) buffer.end = i + 1 < found.size() ? found[i + 1].pts : buffer.pts;
      const GstSegment& segment = buffer.segment;
      buffer.outside = GST_CLOCK_TIME_IS_VALID(buffer.pts) &&
                       ((GST_CLOCK_TIME_IS_VALID(segment.stop) && buffer.pts >= segment.stop) ||
                        (buffer.end > buffer.pts ? buffer.end <= segment.start : buffer.pts < segment.start));
    }
    return found;
  }
  std::vector<std::string> events() const {
    std::vector<std::string> names;
    for (const Item& item : items()) {
      if (!item.event.empty()) names.push_back(item.event);
    }
    return names;
  }
  // How many buffers passed before the first event of that name; -1 when none came.
  int buffers_before(const std::string& event) const {
    int count = 0;
    for (const Item& item : items()) {
      if (item.event == event) return count;
      count += item.event.empty();
    }
    return -1;
  }

 private:
  void record(gpointer data) {
    const std::lock_guard lock{mutex_};
    if (GST_IS_EVENT(data)) {
      auto* event = static_cast<GstEvent*>(data);
      if (GST_EVENT_TYPE(event) == GST_EVENT_SEGMENT) gst_event_copy_segment(event, &segment_);
      if (GST_EVENT_TYPE(event) == GST_EVENT_FLUSH_STOP) return items_.clear();
      const GstStructure* structure = gst_event_get_structure(event);
      std::string name = GST_EVENT_TYPE(event) == GST_EVENT_CUSTOM_DOWNSTREAM ? gst_structure_get_name(structure)
                                                                              : GST_EVENT_TYPE_NAME(event);
      // The stock encoders send tags of their own.
      if (GST_EVENT_TYPE(event) == GST_EVENT_TAG) {
        GstTagList* tags = nullptr;
        gst_event_parse_tag(event, &tags);
        const gchar* title = nullptr;
        if (gst_tag_list_peek_string_index(tags, GST_TAG_TITLE, 0, &title) && std::string_view{title} == "News") {
          name = "ours";
        }
      }
      items_.push_back({name});
      return;
    }
    if (!GST_IS_BUFFER(data)) return;
    const auto* buffer = static_cast<GstBuffer*>(data);
    const GstClockTime pts = GST_BUFFER_PTS(buffer);
    const GstClockTime end =
        GST_BUFFER_DURATION_IS_VALID(buffer) ? pts + GST_BUFFER_DURATION(buffer) : GST_CLOCK_TIME_NONE;
    items_.push_back({"", gst_segment_to_running_time(&segment_, GST_FORMAT_TIME, pts), false, pts, end, segment_});
  }

  vn_gst::PadPtr pad_;
  gulong probe_ = 0;
  mutable std::mutex mutex_;
  GstSegment segment_;
  std::vector<Item> items_;
};

// Sends events out of an element ahead of its n-th buffer (from 0) or, for kAtEnd, ahead of its EOS. The element
// passes on what comes on its sink pad, as identity does.
class Injector {
 public:
  static constexpr int kAtEnd = -1;

  Injector(GstElement* element, std::map<int, std::vector<GstEvent*>> events)
      : sink_(gst_element_get_static_pad(element, "sink")), src_(gst_element_get_static_pad(element, "src")) {
    for (auto& [at, list] : events) {
      for (GstEvent* event : list) events_[at].emplace_back(event);
    }
    gst_pad_add_probe(
        sink_.get(), GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
        [](GstPad*, GstPadProbeInfo* info, gpointer self) {
          static_cast<Injector*>(self)->pass(info);
          return GST_PAD_PROBE_OK;
        },
        this, nullptr);
  }

 private:
  void pass(GstPadProbeInfo* info) {
    int at = kAtEnd;
    if (info->type & GST_PAD_PROBE_TYPE_BUFFER) {
      at = buffers_++;
    } else if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) != GST_EVENT_EOS) {
      return;
    }
    const auto due = events_.find(at);
    if (due == events_.end()) return;
    for (EventPtr& event : due->second) gst_pad_push_event(src_.get(), event.release());
    events_.erase(due);
  }

  vn_gst::PadPtr sink_, src_;
  int buffers_ = 0;
  std::map<int, std::vector<EventPtr>> events_;
};

GstEvent* tag_event() { return gst_event_new_tag(gst_tag_list_new(GST_TAG_TITLE, "News", nullptr)); }
GstEvent* cue_event() { return gst_event_new_custom(GST_EVENT_CUSTOM_DOWNSTREAM, gst_structure_new_empty("cue")); }
GstEvent* segment_event(GstClockTime start, GstClockTime stop, GstClockTime base) {
  GstSegment segment;
  gst_segment_init(&segment, GST_FORMAT_TIME);
  segment.start = segment.time = start;
  segment.stop = stop;
  segment.base = base;
  return gst_event_new_segment(&segment);
}

// A source pad of the test's own that feeds an element of a pipeline, for streams that no stock source sends.
class Feeder {
 public:
  explicit Feeder(GstElement* element)
      : sink_(gst_element_get_static_pad(element, "sink")), src_(gst_pad_new("feed", GST_PAD_SRC)) {
    gst_pad_set_active(src_.get(), TRUE);
    EXPECT_EQ(gst_pad_link(src_.get(), sink_.get()), GST_PAD_LINK_OK);
  }
  ~Feeder() { gst_pad_unlink(src_.get(), sink_.get()); }

  // Stream start, caps and a segment from 0.
  void start(const std::string& caps) const {
    push(gst_event_new_stream_start("fed"));
    const vn_gst::CapsPtr parsed{gst_caps_from_string(caps.c_str())};
    push(gst_event_new_caps(parsed.get()));
    push(segment_event(0, GST_CLOCK_TIME_NONE, 0));
  }
  bool push(GstEvent* event) const { return gst_pad_push_event(src_.get(), event); }
  GstFlowReturn push(vn_gst::BufferPtr buffer) const { return gst_pad_push(src_.get(), buffer.release()); }

 private:
  vn_gst::PadPtr sink_, src_;
};

struct Coder {
  const char* name;
  std::string elements;  // The last is named "codec".
};

const Coder kVideoEncoders[] = {
    {"stock", "videoconvert ! x264enc name=codec"},
    {"vnmcavcencoder", "vnmcavcencoder name=codec"},
    {"vn_intel_avc_encoder", "vn_intel_avc_encoder name=codec"},
};

// A tag and a cue sent between frames 10 and 11 leave between the outputs made from them: ahead of the first output
// of a later frame, behind all others before it.
TEST(CoderEvents, EventsBetweenTwoFramesLeaveEachEncoderAheadOfTheFirstUnitOfTheLater) {
  load_plugins();
  for (const char* pace : {"", "is-live=true "}) {
    for (const Coder& encoder : kVideoEncoders) {
      SCOPED_TRACE(std::string{encoder.name} + " " + pace);
      const Pipeline pipeline{"videotestsrc " + std::string{pace} + "num-buffers=20 ! " + kPictures +
                              " ! identity name=feed ! " + encoder.elements + " ! fakesink"};
      const Injector injector{pipeline["feed"], {{10, {tag_event(), cue_event()}}}};
      const Trace input{pipeline["codec"], "sink"}, output{pipeline["codec"], "src"};
      ASSERT_EQ(pipeline.play_to_end(), "");

      const GstClockTime later = input.buffers().at(10).running_time;
      const std::vector<Item> units = output.buffers();
      ASSERT_EQ(units.size(), 20u);
      const auto first_later =
          std::ranges::find_if(units, [&](const Item& unit) { return unit.running_time >= later; });
      EXPECT_EQ(output.buffers_before("cue"), first_later - units.begin());
      // The stock encoder merges the tag into tags of its own, which it also sends ahead of its first output.
      const std::vector<std::string> events = output.events();
      const auto cue = std::ranges::find(events, "cue");
      ASSERT_NE(cue, events.begin());
      ASSERT_NE(cue, events.end());
      EXPECT_EQ(*std::prev(cue), "ours");
    }
  }
}

// The running times of what leaves each element, fed a clip twice: the second time in a new segment, without a new
// stream, as a player that loops it or a segment seek sends it.
std::vector<GstClockTime> running_times_of_a_loop(const test::Stream& clip, const std::string& caps,
                                                  const std::string& coder, GstClockTime clip_duration) {
  const Pipeline pipeline{"appsrc name=source format=time max-bytes=0 caps=" + caps + " ! identity name=feed ! " +
                          coder + " name=codec ! fakesink"};
  const Injector injector{pipeline["feed"],
                          {{static_cast<int>(clip.size()), {segment_event(0, GST_CLOCK_TIME_NONE, clip_duration)}}}};
  const Trace output{pipeline["codec"], "src"};
  auto* source = GST_APP_SRC(pipeline["source"]);
  for (int pass = 0; pass < 2; ++pass) {
    for (const test::Piece& piece : clip)
      gst_app_src_push_buffer(source, test::make_buffer(piece.bytes, piece.pts).release());
  }
  gst_app_src_end_of_stream(source);
  EXPECT_EQ(pipeline.play_to_end(), "");
  std::vector<GstClockTime> times;
  for (const Item& item : output.buffers()) times.push_back(item.running_time);
  return times;
}

void expect_rising(const std::vector<GstClockTime>& times, size_t count) {
  EXPECT_EQ(times.size(), count);
  for (size_t i = 1; i < times.size(); ++i) {
    EXPECT_TRUE(GST_CLOCK_TIME_IS_VALID(times[i])) << "output " << i;
    EXPECT_GT(times[i], times[i - 1]) << "output " << i;
  }
}

TEST(CoderEvents, ANewSegmentWithoutANewStreamOvertakesNothingThatIsInside) {
  load_plugins();
  {
    SCOPED_TRACE("pictures of 1080 lines");
    const test::Stream clip = test::stock_h264({.width = 1920, .height = 1080}, 25);
    const std::string caps = "video/x-h264,stream-format=byte-stream,alignment=au";
    for (const char* decoder : {"avdec_h264", "vnmcavcdecoder"}) {
      SCOPED_TRACE(decoder);
      expect_rising(running_times_of_a_loop(clip, caps, decoder, 25 * kFrame), 50);
    }
  }
  {
    SCOPED_TRACE("sound in buffers shorter than a frame");
    test::Stream clip;
    constexpr int kSamples = 1000;
    for (int i = 0; i < 25; ++i) {
      clip.push_back(
          {test::Bytes(4 * kSamples, static_cast<uint8_t>(i)), gst_util_uint64_scale(i * kSamples, GST_SECOND, 48000)});
    }
    const std::string caps = "audio/x-raw,format=S16LE,layout=interleaved,rate=48000,channels=2";
    const GstClockTime duration = gst_util_uint64_scale(25 * kSamples, GST_SECOND, 48000);
    for (const char* encoder : {"avenc_mp2", "vnmcmpaencoder"}) {
      SCOPED_TRACE(encoder);
      const std::vector<GstClockTime> times = running_times_of_a_loop(clip, caps, encoder, duration);
      // Each pass has 21 frames and some samples over. The stock encoder keeps them, ours drops them as at the end.
      EXPECT_GE(times.size(), 42u);
      expect_rising(times, times.size());
    }
  }
}

// Caps, a segment and a long GAP, as a demultiplexer sends them for a stream that has not begun.
bool prerolls_on_a_gap(const std::string& caps, const std::string& decoder) {
  const Pipeline pipeline{decoder + " name=codec ! fakesink"};
  const Feeder feeder{pipeline["codec"]};
  EXPECT_EQ(pipeline.set_state(GST_STATE_PAUSED), GST_STATE_CHANGE_ASYNC);
  // A prerolled sink holds the thread that feeds it until the pipeline plays or stops.
  const auto feeding = std::async(std::launch::async, [&] {
    feeder.start(caps);
    feeder.push(gst_event_new_gap(0, 5 * GST_SECOND));
  });
  const GstClockTime deadline = GST_SECOND * test::kDeadline.count();
  const bool prerolled = gst_element_get_state(pipeline.get(), nullptr, nullptr, deadline) == GST_STATE_CHANGE_SUCCESS;
  pipeline.set_state(GST_STATE_NULL);
  feeding.wait();
  return prerolled;
}

TEST(CoderEvents, EachDecoderPrerollsOnAGapAheadOfAnyData) {
  load_plugins();
  const std::string pictures =
      "video/x-h264,stream-format=byte-stream,alignment=au,width=176,height=144,framerate=25/1";
  const std::string sound = "audio/mpeg,mpegversion=1,layer=2,rate=48000,channels=2,parsed=true";
  for (const auto& [caps, decoder] : {std::pair{pictures, "avdec_h264"},
                                      {pictures, "vnmcavcdecoder"},
                                      {sound, "mpg123audiodec"},
                                      {sound, "vnmcmpadecoder"}}) {
    EXPECT_TRUE(prerolls_on_a_gap(caps, decoder)) << decoder;
  }
}

// Ten buffers, then a tag and a GAP, then the end; and the same without buffers.
TEST(CoderEvents, EventsWaitingAtTheEndGoAheadOfEosAsFromTheStockEncoders) {
  load_plugins();
  const std::string pictures = kPictures;
  const std::string sound = "audio/x-raw,format=S16LE,layout=interleaved,rate=48000,channels=2";
  const auto picture = [](int i) {
    return test::frame_buffer(test::moving_pattern({.width = 176, .height = 144}, i), i);
  };
  const auto sound_frame = [](int i) {
    return test::make_buffer(test::Bytes(4 * 1152), i * 1152 * GST_SECOND / 48000);
  };
  const struct {
    const std::string& caps;
    vn_gst::BufferPtr (*buffer)(int);
    const char* stock;
    const char* ours;
  } kCases[] = {
      {pictures, +picture, "videoconvert ! x264enc", "vnmcavcencoder"},
      {sound, +sound_frame, "avenc_mp2", "vnmcmpaencoder"},
  };
  for (const auto& [caps, buffer, stock, ours] : kCases) {
    for (const int buffers : {10, 0}) {
      for (const char* encoder : {stock, ours}) {
        SCOPED_TRACE(std::string{encoder} + " after " + std::to_string(buffers) + " buffers");
        const Pipeline pipeline{"identity name=feed ! " + std::string{encoder} + " name=codec ! fakesink"};
        const Trace output{pipeline["codec"], "src"};
        const Feeder feeder{pipeline["feed"]};
        pipeline.set_state(GST_STATE_PLAYING);
        feeder.start(caps);
        for (int i = 0; i < buffers; ++i) EXPECT_EQ(feeder.push(buffer(i)), GST_FLOW_OK);
        feeder.push(tag_event());
        feeder.push(gst_event_new_gap(buffers * kFrame, kFrame));
        feeder.push(gst_event_new_eos());
        EXPECT_EQ(pipeline.play_to_end(), "");

        const std::vector<std::string> events = output.events();
        const auto first = [&](const char* name) { return std::ranges::find(events, name) - events.begin(); };
        EXPECT_THAT(events, testing::IsSupersetOf({"segment", "ours", "gap", "eos"}));
        EXPECT_LT(first("segment"), first("gap"));
        EXPECT_LT(first("gap"), first("eos"));
        EXPECT_EQ(events.back(), "eos");
        EXPECT_EQ(output.buffers_before("eos"), buffers);
      }
    }
  }
}

// A tag that waits at the end of a run, with the decoder stopped before EOS, is not sent in the next run.
TEST(CoderEvents, NothingOfARunOfTheAvcDecoderSurvivesAStop) {
  load_plugins();
  const test::Stream clip = test::stock_h264({.width = 176, .height = 144}, 8);
  for (const char* decoder : {"avdec_h264", "vnmcavcdecoder"}) {
    SCOPED_TRACE(decoder);
    const Pipeline pipeline{"appsrc name=feed format=time caps=video/x-h264,stream-format=byte-stream,alignment=au ! " +
                            std::string{decoder} + " name=codec ! fakesink"};
    auto* source = GST_APP_SRC(pipeline["feed"]);
    const vn_gst::PadPtr sink{gst_element_get_static_pad(pipeline["codec"], "sink")};
    pipeline.set_state(GST_STATE_PLAYING);
    for (const test::Piece& piece : clip)
      gst_app_src_push_buffer(source, test::make_buffer(piece.bytes, piece.pts).release());
    ASSERT_TRUE(test::wait_until([&] { return gst_app_src_get_current_level_buffers(source) == 0; }));
    // Serialized with the data, as the source thread has handed over all of it.
    gst_pad_send_event(sink.get(), tag_event());
    ASSERT_EQ(pipeline.set_state(GST_STATE_READY), GST_STATE_CHANGE_SUCCESS);

    const Trace output{pipeline["codec"], "src"};
    pipeline.set_state(GST_STATE_PLAYING);
    for (const test::Piece& piece : clip)
      gst_app_src_push_buffer(source, test::make_buffer(piece.bytes, piece.pts).release());
    gst_app_src_end_of_stream(source);
    ASSERT_EQ(pipeline.play_to_end(), "");
    EXPECT_THAT(output.events(), testing::Not(testing::Contains("ours")));
    EXPECT_EQ(output.buffers().size(), clip.size());
  }
}

// Frames wholly outside their segment do not leave: after an accurate seek, and for a segment that upstream gives.
TEST(CoderEvents, NoCoderPutsOutFramesWhollyOutsideTheirSegment) {
  load_plugins();
  const test::ScratchFile file;
  file.written_by(
      "videotestsrc num-buffers=50 ! video/x-raw,format=I420,width=176,height=144,framerate=25/1 ! "
      "x264enc key-int-max=10 ! mpegtsmux");
  for (const char* decoder : {"h264parse ! avdec_h264", "vnmcavcdecoder"}) {
    SCOPED_TRACE(decoder);
    const Pipeline pipeline{"filesrc location=" + file.path() + " ! tsdemux ! " + decoder + " name=codec ! fakesink"};
    const Trace output{pipeline["codec"], "src"};
    ASSERT_EQ(pipeline.set_state(GST_STATE_PAUSED), GST_STATE_CHANGE_ASYNC);
    ASSERT_EQ(gst_element_get_state(pipeline.get(), nullptr, nullptr, GST_CLOCK_TIME_NONE), GST_STATE_CHANGE_SUCCESS);
    ASSERT_TRUE(gst_element_seek_simple(pipeline.get(), GST_FORMAT_TIME,
                                        GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), GST_SECOND));
    ASSERT_EQ(pipeline.play_to_end(), "");
    const std::vector<Item> pictures = output.buffers();
    EXPECT_GE(pictures.size(), 20u);
    for (const Item& picture : pictures) EXPECT_FALSE(picture.outside) << GST_TIME_AS_MSECONDS(picture.running_time);
  }

  // From 1.0 s to 1.6 s of a stream that starts at 0.
  const struct {
    std::string source;
    const char* stock;
    const char* ours;
  } kCases[] = {
      {"videotestsrc num-buffers=40 ! " + std::string{kPictures}, "videoconvert ! x264enc", "vnmcavcencoder"},
      {"videotestsrc num-buffers=40 ! " + std::string{kPictures}, "videoconvert ! x264enc", "vn_intel_avc_encoder"},
      {"audiotestsrc num-buffers=67 samplesperbuffer=1152 ! audio/x-raw,format=S16LE,rate=48000,channels=2",
       "avenc_mp2", "vnmcmpaencoder"},
  };
  for (const auto& [source, stock, ours] : kCases) {
    size_t counts[2] = {};
    for (const bool mine : {false, true}) {
      SCOPED_TRACE(source + " ! " + (mine ? ours : stock));
      const Pipeline pipeline{source + " ! identity name=feed ! " + (mine ? ours : stock) + " name=codec ! fakesink"};
      const vn_gst::PadPtr pad{gst_element_get_static_pad(pipeline["feed"], "src")};
      gst_pad_add_probe(
          pad.get(), GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM,
          [](GstPad*, GstPadProbeInfo* info, gpointer) {
            if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) != GST_EVENT_SEGMENT) return GST_PAD_PROBE_OK;
            gst_event_unref(GST_PAD_PROBE_INFO_EVENT(info));
            GST_PAD_PROBE_INFO_DATA(info) = segment_event(GST_SECOND, GST_SECOND * 8 / 5, 0);
            return GST_PAD_PROBE_OK;
          },
          nullptr, nullptr);
      const Trace output{pipeline["codec"], "src"};
      ASSERT_EQ(pipeline.play_to_end(), "");
      const std::vector<Item> units = output.buffers();
      counts[mine] = units.size();
      EXPECT_GT(units.size(), 0u);
      EXPECT_EQ(std::ranges::count_if(units, &Item::outside), 0);
    }
    EXPECT_EQ(counts[1], counts[0]) << ours;
  }
}

}  // namespace
