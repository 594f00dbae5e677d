/*
 * Sends real UDP datagrams to the network source and checks what comes out downstream: bytes,
 * stamps, offsets, events and statistics. A SourceHarness owns the element and stands in as its
 * downstream peer, holding what was pushed until a test pulls it, while a UdpSender plays the
 * network. The source opens its socket when it plays, so a test calls play() before it sends, and
 * peer answers or property changes come before the play that is to use them. Data arrives on its
 * own time, so tests wait on a blocking pull, the byte counter or a polled statistic before they
 * change state or judge a result.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <sys/resource.h>

#include "support/allocation_peer.h"
#include "support/printed_by.h"
#include "vn_net_source/source_harness.h"

namespace {

using namespace std::chrono_literals;
using namespace test;
using testing::HasSubstr;

TEST(NetSource, StartsWithItsDefaultsAndTakesNullForEmpty) {
  const SourceHarness source{"address=239.1.1.1 interface=127.0.0.1"};
  // The null after each name is its value; only the last one ends the argument list.
  g_object_set(source.element(), "address", nullptr, "interface", nullptr, nullptr);
  for (const char* name : {"address", "interface"}) {
    EXPECT_STREQ(vn_gst::TextPtr{property_of<gchar*>(source.element(), name)}.get(), "");
  }
  EXPECT_EQ(property_of<guint>(source.element(), "port"), 20000u);
  EXPECT_EQ(source.statistic("System time"), "000:00:00.000");

  g_object_set(source.element(), "port", 65535, "plp", 255, "input_type", 1, nullptr);
  EXPECT_EQ(property_of<guint>(source.element(), "port"), 65535u);
  EXPECT_EQ(property_of<gint>(source.element(), "plp"), 255);
  EXPECT_EQ(property_of<gint>(source.element(), "input_type"), 1);
}

// Datagrams of these sizes, and the buffer that they make.
const struct Gathering {
  // Sizes in sending order. A row ends with the datagram that first brings the total to 1316 or
  // more, so one row makes exactly one buffer: three of 376 give 1128, which is short, and the
  // fourth gives 1504. Empty datagrams add nothing and must not end the gathering.
  std::vector<size_t> datagrams;
  // The sum of the row's sizes. It can pass 1316 because a datagram is never split here: after
  // 1315 bytes, one of 64000 still goes whole into the same buffer.
  size_t buffer;
} kGatherings[] = {
    {{1316}, 1316},
    {{188, 188, 188, 188, 188, 188, 188}, 1316},
    {{376, 376, 376, 376}, 1504},
    {{0, 1, 0, 1314, 1}, 1316},
    {{1315, 64000}, 65315},
};

TEST(NetSource, GathersWholeDatagramsIntoBuffersOfAtLeastSevenPackets) {
  const SourceHarness source;
  source.play();
  const UdpSender sender{kSourcePort};

  uint64_t offset = 0;
  GstClockTime previous_pts = 0;
  for (const auto& c : kGatherings) {
    const Bytes bytes = random_bytes(c.buffer, offset);
    size_t at = 0;
    // std::exchange hands out the old position and moves on by the size. The sizes 0, 1, 0, 1314,
    // 1 are cut at 0, 0, 1, 1 and 1315.
    for (const size_t size : c.datagrams) sender.send(std::span{bytes}.subspan(std::exchange(at, at + size), size));

    const auto buffer = source.pull();
    ASSERT_TRUE(buffer);
    EXPECT_EQ(bytes_of(buffer.get()), bytes);
    EXPECT_TRUE(GST_BUFFER_FLAG_IS_SET(buffer.get(), GST_BUFFER_FLAG_LIVE));
    // Compares with the stamp before and stores the new one in the same step. The first buffer is
    // compared with 0, so its stamp must already be above zero.
    EXPECT_GT(buffer->pts, std::exchange(previous_pts, buffer->pts));
    EXPECT_EQ(buffer->dts, buffer->pts);
    EXPECT_EQ(buffer->offset, offset);
    // Offsets advance by 1316 for a buffer, whatever it holds: the third row has 1504 bytes but
    // runs from 2632 to 3948. The addition belongs here, after the line above has used the old
    // value.
    EXPECT_EQ(buffer->offset_end, offset += 1316);
    EXPECT_EQ(figures_of(buffer->pool), (vn_gst::PoolFigures{829440, 30, 40}));
  }
}

// A resume goes on with the stream, as udpsrc's does; only READY ends it, with what it had gathered.
TEST(NetSource, GoesOnWithItsStreamAfterAPauseAndAnnouncesANewOneAfterReady) {
  const SourceHarness source;
  const UdpSender sender{kSourcePort};
  GstClockTime segment_start = GST_CLOCK_TIME_NONE;
  // Drains the events queued so far without waiting and returns their names in order, each
  // followed by a space. An empty string therefore means that nothing was announced since the last
  // call.
  const auto pending_events = [&] {
    std::string names;
    while (const vn_gst::EventPtr event{gst_harness_try_pull_event(source.get())}) {
      names += std::string{GST_EVENT_TYPE_NAME(event.get())} + " ";
      const GstSegment* segment = nullptr;
      if (GST_EVENT_TYPE(event.get()) == GST_EVENT_SEGMENT) gst_event_parse_segment(event.get(), &segment);
      // The parsed segment belongs to the event, which is released at the end of this turn, so its
      // start is copied out now.
      if (segment) segment_start = segment->start;
    }
    return names;
  };
  for (unsigned stream = 0; stream < 2; ++stream) {
    source.play();
    const Bytes whole = random_bytes(1316, stream), gathered = random_bytes(1316, stream + 10);
    sender.send(whole);
    // Too little for a buffer, so these bytes stay gathered in the source across the pause. The
    // 816 sent after the resume complete them to 1316.
    sender.send(std::span{gathered}.first(500));
    // Waits for 1316 + 500 bytes. Without it the pause could come before the source has read the
    // second datagram.
    ASSERT_TRUE(source.has_counted(1816));
    const auto first = source.pull();
    ASSERT_TRUE(first);
    EXPECT_EQ(bytes_of(first.get()), whole);
    EXPECT_EQ(first->offset, 0u);
    EXPECT_EQ(pending_events(), "stream-start caps segment ") << "stream " << stream;
    EXPECT_EQ(segment_start, first->pts);

    source.pause();
    source.play();
    sender.send(std::span{gathered}.subspan(500));
    const auto next = source.pull();
    ASSERT_TRUE(next) << "stream " << stream;
    EXPECT_EQ(bytes_of(next.get()), gathered);
    EXPECT_EQ(next->offset, 1316u);
    EXPECT_GT(next->pts, first->pts);
    EXPECT_EQ(pending_events(), "") << "stream " << stream;

    // The byte counter starts again at a resume, so the wait below covers the 816 bytes since then
    // and these 500. Were they to survive READY, the first buffer of the next turn would begin
    // with them and differ from what was sent.
    sender.send(std::span{whole}.first(500));
    // Gathered, and dropped at READY.
    ASSERT_TRUE(source.has_counted(816 + 500));
    source.stop();
  }
  EXPECT_EQ(source.statistic("Last error"), "");
}

// Properties are read when the element plays; a resume with others is a new stream on a new socket.
TEST(NetSource, StartsANewStreamWhenItsPropertiesChangedDuringAPause) {
  const SourceHarness source;
  source.play();
  UdpSender{kSourcePort}.send(random_bytes(1316, 1));
  ASSERT_TRUE(source.pull());
  source.pause();
  g_object_set(source.element(), "port", 20003, nullptr);
  while (vn_gst::EventPtr{gst_harness_try_pull_event(source.get())}) continue;
  source.play();

  // Goes to the old port first, so a source still listening there would deliver these bytes ahead
  // of the expected ones.
  UdpSender{kSourcePort}.send(random_bytes(1316, 2));
  UdpSender{20003}.send(random_bytes(1316, 3));
  const auto buffer = source.pull();
  ASSERT_TRUE(buffer);
  EXPECT_EQ(bytes_of(buffer.get()), random_bytes(1316, 3));
  EXPECT_EQ(buffer->offset, 0u);
  // The first stream's events were drained during the pause, so this one can only belong to the
  // new stream.
  const vn_gst::EventPtr event{gst_harness_pull_event(source.get())};
  EXPECT_EQ(GST_EVENT_TYPE(event.get()), GST_EVENT_STREAM_START);
}

TEST(NetSource, EachSourceOnAPortGetsOnlyWhatIsSentToIt) {
  const struct {
    const char* properties;
    // Where the data is sent: the group for a multicast address, otherwise the interface. The
    // fourth row's address lies just above the multicast range, so it must not be joined as a
    // group.
    const char* destination;
  } cases[] = {
      {"address=224.0.1.0", "224.0.1.0"},
      {"address=239.255.255.255", "239.255.255.255"},
      {"address=239.1.1.1 interface=127.0.0.1", "239.1.1.1"},
      {"address=240.0.0.0 interface=127.0.0.2", "127.0.0.2"},
      {"interface=127.0.0.3", "127.0.0.3"},
  };
  // The vector grows while earlier sources already play, so a SourceHarness has to stay usable
  // after being moved.
  std::vector<SourceHarness> sources;
  for (const auto& c : cases) sources.emplace_back(c.properties).play();

  // One round would miss a stray datagram that arrives after a source's own. With two, source 0
  // would get 0, then the stray 1, and its second pull would fail.
  for (int round = 0; round < 2; ++round) {
    for (unsigned i = 0; i < sources.size(); ++i)
      UdpSender{kSourcePort, cases[i].destination}.send(random_bytes(1316, i));
  }
  for (int round = 0; round < 2; ++round) {
    for (unsigned i = 0; i < sources.size(); ++i) {
      EXPECT_EQ(sources[i].pull_bytes(1316), random_bytes(1316, i)) << cases[i].properties;
    }
  }
}

TEST(NetSource, SpreadsDataOverThePeersSmallBuffers) {
  const vn_gst::Owned<GstBufferPool> pool{gst_buffer_pool_new()};
  const SourceHarness source;
  // Must be in place before play, when the source settles its pool.
  answer_allocation(source.pad(), pool.get(), {1000, 0, 0});
  source.play();

  const Bytes bytes = random_bytes(65000);
  const UdpSender sender{kSourcePort};
  // Neither datagram fits a buffer of 1000 bytes: 1500 needs two of them, and the other 63500 need
  // at least 64.
  sender.send(std::span{bytes}.first(1500));
  sender.send(std::span{bytes}.subspan(1500));
  EXPECT_EQ(source.pull_bytes(bytes.size()), bytes);
  // The peer's size stays, while its maximum of 0 comes out as 30.
  EXPECT_EQ(figures_of(pool.get()), (vn_gst::PoolFigures{1000, 0, 30}));

  source.stop();
  EXPECT_TRUE(wait_until([&] { return !gst_buffer_pool_is_active(pool.get()); }));
}

TEST(NetSource, KeepsABurstThatArrivesWhileDownstreamHoldsEveryBuffer) {
  const SourceHarness source;
  source.play();
  // The pool has 40 buffers; the others go out in buffers of the source's own.
  const Bytes bytes = random_bytes(200 * 1316);
  const UdpSender sender{kSourcePort};
  for (size_t at = 0; at < bytes.size(); at += 1316) {
    sender.send(std::span{bytes}.subspan(at, 1316));
    // This is the 41st datagram, the first with no pool buffer left, since nothing has been pulled
    // yet. Waiting for it shows that the source reads on; the other 159 then follow without a
    // pause.
    if (at == 40 * 1316) {
      ASSERT_TRUE(source.has_counted(41 * 1316));
    }
  }
  EXPECT_EQ(source.pull_bytes(bytes.size()), bytes);
}

TEST(NetSource, GathersIntoBuffersSizedForTheDataWhileDownstreamHoldsThePool) {
  const vn_gst::Owned<GstBufferPool> pool{gst_buffer_pool_new()};
  const SourceHarness source;
  answer_allocation(source.pad(), pool.get(), {2000, 1, 1});
  source.play();
  const UdpSender sender{kSourcePort};
  sender.send(random_bytes(1316));
  // Held to the end of the test. Letting go would return the pool's only buffer, and later data
  // could land in it instead of in the source's own.
  const auto held = source.pull();
  ASSERT_EQ(held->pool, pool.get());

  uint64_t offset = 0;
  GstClockTime previous_pts = held->pts;
  for (const auto& c : kGatherings) {
    const Bytes bytes = random_bytes(c.buffer, c.buffer);
    size_t at = 0;
    for (const size_t size : c.datagrams) sender.send(std::span{bytes}.subspan(std::exchange(at, at + size), size));
    const auto buffer = source.pull();
    ASSERT_TRUE(buffer);
    EXPECT_EQ(bytes_of(buffer.get()), bytes);
    EXPECT_EQ(buffer->pool, nullptr);
    EXPECT_TRUE(GST_BUFFER_FLAG_IS_SET(buffer.get(), GST_BUFFER_FLAG_LIVE));
    EXPECT_GT(buffer->pts, std::exchange(previous_pts, buffer->pts));
    // The held buffer took offset 0, so the first one here starts at 1316; hence the addition
    // before the comparison.
    EXPECT_EQ(buffer->offset, offset += 1316);
    gsize capacity = 0;
    // The third argument receives the full allocated size, not the size of the data. It shows that
    // 1316 bytes do not occupy a buffer made for the largest datagram.
    gst_buffer_get_sizes(buffer.get(), nullptr, &capacity);
    // The allocator keeps a few bytes for alignment.
    EXPECT_LT(capacity, c.buffer + 64);
  }
  EXPECT_EQ(source.statistic("Last error"), "");
}

TEST(NetSource, ReceivesOnADescriptorAbove1023) {
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  // The usual soft limit of 1024 would leave no descriptor for the socket, so it is raised to the
  // hard one. As the system hands out the lowest free number, 1024 open files push the socket
  // above 1023, the highest that select() can handle.
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
  std::vector<int> taken;
  while (taken.size() < 1024) taken.push_back(open("/dev/null", O_RDONLY));

  const SourceHarness source;
  source.play();
  UdpSender{kSourcePort}.send(random_bytes(1316));
  EXPECT_EQ(source.pull_bytes(1316), random_bytes(1316));
  for (const int descriptor : taken) close(descriptor);
}

TEST(NetSource, MeasuresTheBitRateWhileDataFlows) {
  const SourceHarness source;
  source.play();
  const UdpSender sender{kSourcePort};

  std::vector<GstClockTime> times;
  // Sends and pulls one datagram a turn, so times has one stamp for each datagram, until the first
  // measuring window closes and the rate leaves zero.
  ASSERT_TRUE(wait_until([&] {
    sender.send(Bytes(1316));
    EXPECT_NE(source.statistic("System time"), "");
    times.push_back(source.pull()->pts);
    // The window is measured apart from the stamps, and may close a little after a stamp of 2 s.
    return source.statistic("Bit rate [bit/sec]") != "0";
  }));
  // The datagram that closes the window counts in the next one.
  const uint64_t expected = (times.size() - 1) * 1316 * 8 / (times.back() / GST_SECOND);
  // The last stamp is cut to whole seconds. With 1001 datagrams and a last stamp of 2.0004 s, 1000
  // * 1316 * 8 / 2 gives 5264000.
  EXPECT_EQ(source.statistic("Bit rate [bit/sec]"), std::to_string(expected));
  // Compares text, which orders times correctly because the fields have fixed widths with leading
  // zeros.
  EXPECT_GE(source.statistic("System time"), "000:00:02.000");

  source.pause();
  source.play();
  EXPECT_EQ(source.statistic("Bit rate [bit/sec]"), "0");
  EXPECT_EQ(source.statistic("Data counter [byte]"), "0");
}

TEST(NetSource, PlaysOnAndSaysWhyWhenItsSocketCannotBeOpened) {
  // Sets no SO_REUSEADDR, so another bind to this port fails even if that socket sets it. The
  // zeroed address below takes the port on all interfaces, which makes the multicast row collide
  // too.
  const int occupant = socket(AF_INET, SOCK_DGRAM, 0);
  const sockaddr_in port{AF_INET, htons(20001), {}, {}};
  ASSERT_EQ(bind(occupant, reinterpret_cast<const sockaddr*>(&port), sizeof port), 0);

  const struct {
    const char* properties;
    const char* call;
    // The errno whose text must follow the call. The last row's interface is from a block reserved
    // for documentation, so no device has it and the join fails with ENODEV.
    int error;
  } cases[] = {
      {"port=20001", "2: 0 > ::bind(", EADDRINUSE},
      {"port=20001 address=239.1.1.1", "1: 0 > ::bind(", EADDRINUSE},
      {"address=239.1.1.1 interface=192.0.2.1", "IP_ADD_MEMBERSHIP", ENODEV},
  };
  for (const auto& c : cases) {
    const SourceHarness source{c.properties};
    EXPECT_THAT(printed_by([&] { source.play(); }), HasSubstr(c.call));
    EXPECT_THAT(source.statistic("Last error"), AllOf(HasSubstr(c.call), HasSubstr(g_strerror(c.error))));
  }
  close(occupant);
}

TEST(NetSource, ReportsWhatKeepsDataFromGoingDownstream) {
  const UdpSender sender{kSourcePort};
  // Sends one datagram to provoke the failure, then polls until the statistic matches the whole
  // text.
  const auto expect_error = [&](const SourceHarness& source, const std::string& text) {
    sender.send(Bytes(1316));
    EXPECT_TRUE(wait_until([&] { return source.statistic("Last error") == text; })) << text;
  };
  {
    const SourceHarness source;
    source.play();
    sender.send(Bytes(1316));
    ASSERT_TRUE(source.pull());
    // Makes the harness pad flush, so the next push returns GST_FLOW_FLUSHING, which is -2. The
    // pull before it proves that data was flowing until then.
    gst_pad_send_event(source.get()->sinkpad, gst_event_new_flush_start());
    expect_error(source, "Can't push buffer, err = -2");
  }
  {
    const vn_gst::Owned<GstBufferPool> pool_of_empty_buffers{gst_buffer_pool_new()};
    const SourceHarness source;
    // All figures are zero, so the pool's buffers have no room for data, and the source reports
    // that as having none free.
    answer_allocation(source.pad(), pool_of_empty_buffers.get(), {});
    source.play();
    expect_error(source, "No free buffers in the buffer pool");
  }
}

TEST(NetSource, CountsNothingWhileUnlinkedAndHasNoPoolWhenLinkedLate) {
  const SourceHarness source;
  GstPad* pad = source.pad();
  gst_pad_unlink(pad, source.get()->sinkpad);
  source.play();
  const UdpSender sender{kSourcePort};
  // Once the system time has moved, the source is running, so the zero count below is not that of
  // a source yet to start.
  ASSERT_TRUE(wait_until([&] {
    sender.send(Bytes(1316));
    return source.statistic("System time") != "000:00:00.000";
  }));
  EXPECT_EQ(source.statistic("Data counter [byte]"), "0");

  // Linking now brings no pool, as that was settled at play without a peer. The next datagram
  // therefore ends in the pool error.
  gst_pad_link(pad, source.get()->sinkpad);
  sender.send(Bytes(1316));
  EXPECT_TRUE(wait_until([&] { return source.statistic("Last error") == "No free buffers in the buffer pool"; }));
}

}  // namespace
