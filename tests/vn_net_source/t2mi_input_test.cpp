/*
 * Builds a T2-MI stream that carries two PLPs of random packets, sends it to the source over UDP
 * and compares what comes out with the packets that went in. Feed makes the outer stream and notes
 * where each frame lies in it and in its PLP. Gateway sends it piece by piece, in step with the
 * source's byte counter. The tests pull only after everything has been sent, so all the output
 * waits in the harness until then.
 */
#include <algorithm>

#include "support/t2mi_builder.h"
#include "vn_net_source/source_harness.h"

namespace {

using namespace test;

constexpr size_t kBufferSize = 7 * kTsPacketSize;
// A multiple of seven, so that each PLP fills exactly 35 buffers and leaves no rest behind.
constexpr size_t kInnerPackets = 7 * 35;  // The element's pool has buffers for all of them.

// Two PLPs whose frames take turns.
struct Feed {
  explicit Feed(bool packed) {
    T2miBuilder builder{{.packed = packed, .on_frame = [this](const T2miFrame& frame) { frames.push_back(frame); }}};
    for (size_t at = 0; at < inner[0].size(); at += kBufferSize) {
      for (const uint8_t plp : {0, 1}) append(outer, builder.add(ByteView{inner[plp]}.subspan(at, kBufferSize), plp));
    }
    // Without this, what the builder still holds would be missing from the end of `outer`.
    append(outer, builder.flush());
  }

  const Bytes inner[2] = {random_packets(0x100, kInnerPackets, 1), random_packets(0x200, kInnerPackets, 2)};
  Bytes outer;
  std::vector<T2miFrame> frames;
};

// Waits for each datagram to be taken, so that none is lost whatever the size of the socket's buffer.
class Gateway {
 public:
  explicit Gateway(const SourceHarness& source) : source_(source) {}

  void send(ByteView datagram) {
    sender_.send(datagram);
    // The counter must equal the sum exactly and starts at zero in each run, so each run needs a
    // new Gateway. A failed ASSERT leaves only this function, which is why callers wrap it.
    ASSERT_TRUE(source_.has_counted(sent_ += datagram.size()));
  }

 private:
  const SourceHarness& source_;
  const UdpSender sender_{kSourcePort};
  size_t sent_ = 0;
};

TEST(T2miInput, GivesTheChosenPlpByteForByteFromDatagramsCutAnywhere) {
  const SourceHarness source{"input_type=1"};
  std::mt19937 random{3};
  for (const bool packed : {true, false}) {
    const Feed feed{packed};
    for (const int plp : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "packed " << packed << ", PLP " << plp);
      g_object_set(source.element(), "plp", plp, nullptr);
      source.play();
      g_object_set(source.element(), "plp", 1 - plp, nullptr);  // Counts from the next run.

      Gateway gateway{source};
      for (ByteView rest = feed.outer; !rest.empty();) {
        // About one datagram in four has at most 100 bytes, the others up to 3000, so cuts fall
        // inside headers as well as payloads.
        const size_t size = std::min<size_t>(rest.size(), 1 + random() % (random() % 4 ? 3000 : 100));
        ASSERT_NO_FATAL_FAILURE(gateway.send(rest.first(size)));
        rest = rest.subspan(size);
      }

      // Starts at 1 so that a first timestamp of 0 fails too.
      GstClockTime previous_pts = 1;
      for (auto at = feed.inner[plp].begin(); at != feed.inner[plp].end(); at += kBufferSize) {
        const auto buffer = source.pull();
        ASSERT_TRUE(buffer);
        ASSERT_EQ(bytes_of(buffer.get()), Bytes(at, at + kBufferSize));
        EXPECT_GE(buffer->pts, std::exchange(previous_pts, buffer->pts));
      }
      source.pause();
      EXPECT_EQ(gst_harness_buffers_in_queue(source.get()), 0u);
    }
  }
}

TEST(T2miInput, LosesOnlyTheFramesThatALostOrDamagedDatagramTouched) {
  for (const bool packed : {true, false}) {
    Feed feed{packed};
    // Rounds down to the start of the datagram in which frame 3 begins: an offset of 5000 would
    // give 3948.
    const size_t lost = feed.frames[3].outer_begin / kBufferSize * kBufferSize;
    const size_t damaged = feed.frames[11].outer_begin + 1000;
    feed.outer[damaged] ^= 1;

    Bytes expected = feed.inner[1];
    size_t frames_hit = 0;
    // From the back, so that erasing a frame leaves the offsets of those before it valid.
    for (auto frame = feed.frames.rbegin(); frame != feed.frames.rend(); ++frame) {
      const auto touches = [&](size_t at, size_t size) {
        return at < frame->outer_end && frame->outer_begin < at + size;
      };
      if (frame->plp != 1 || !(touches(lost, kBufferSize) || touches(damaged, 1))) continue;
      expected.erase(expected.begin() + frame->inner_begin, expected.begin() + frame->inner_end);
      ++frames_hit;
    }
    // Makes sure that the loss and the damage each cost the chosen PLP something, or the
    // comparison would prove little.
    ASSERT_EQ(frames_hit, 2u);
    // The source pushes whole buffers while the stream runs, so a shorter rest does not come out.
    expected.resize(expected.size() / kBufferSize * kBufferSize);

    const SourceHarness source{"input_type=1 plp=1"};
    source.play();
    Gateway gateway{source};
    for (size_t at = 0; at < feed.outer.size(); at += kBufferSize) {
      if (at == lost) continue;
      const size_t size = std::min(kBufferSize, feed.outer.size() - at);
      ASSERT_NO_FATAL_FAILURE(gateway.send(ByteView{feed.outer}.subspan(at, size)));
    }
    EXPECT_TRUE(source.pull_bytes(expected.size()) == expected) << "packed " << packed;
  }
}

}  // namespace
