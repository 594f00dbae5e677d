/*
 * Checks how an output pool is agreed with the peer downstream and how buffers are taken from it.
 * A table pairs a codec's or a source's rule with the peer's answer and states the resulting size,
 * minimum and maximum. The second test takes the single buffer of a small pool and follows how a
 * refusal is explained as the pool's state changes.
 */
#include "gst_support/output_pool.h"

#include <gtest/gtest.h>

#include "support/allocation_peer.h"

namespace {

using namespace vn_gst;

TEST(OutputPool, FollowsTheAnswerAndNeverHasAMinimumAboveItsMaximum) {
  // Figures read size, minimum, maximum, and a maximum of 0 means no limit. This rule's own pool
  // stays unlimited, but a peer's pool without a maximum gets 30.
  constexpr PoolRule kCodec{.size = 5000};
  constexpr PoolRule kSource{
      .size = 5000, .raises_peer_size = false, .default_min_buffers = 30, .default_max_buffers = 40};
  const struct {
    const char* name;
    PoolRule rule;
    bool peer_has_pool;
    PoolFigures answered, expected;
  } cases[] = {
      {"codec defaults", kCodec, false, {0, 0, 0}, {5000, 20, 0}},
      {"source defaults", kSource, false, {0, 0, 0}, {5000, 30, 40}},
      {"maximum raised to the minimum", kSource, false, {4096, 2, 0}, {5000, 2, 2}},
      {"default minimum lowered", kSource, false, {0, 0, 10}, {5000, 10, 10}},
      {"larger size kept", kCodec, false, {9000, 0, 25}, {9000, 20, 25}},
      {"peer's size raised", kCodec, true, {100, 2, 0}, {5000, 2, 30}},
      {"peer's size kept", kSource, true, {100, 0, 4}, {100, 0, 4}},
      {"peer's default maximum raised", kCodec, true, {100, 50, 0}, {5000, 50, 50}},
  };
  const CapsPtr caps{gst_caps_new_empty_simple("video/mpegts")};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Owned<GstBufferPool> peer_pool{c.peer_has_pool ? gst_buffer_pool_new() : nullptr};
    const PadPtr pad{GST_PAD(gst_object_ref_sink(gst_pad_new("src", GST_PAD_SRC)))};
    gst_pad_set_active(pad.get(), TRUE);
    test::answer_allocation(pad.get(), peer_pool.get(), c.answered);

    PoolPtr pool = negotiate_pool(pad.get(), caps.get(), c.rule);
    // Without a peer's pool this demands a new one, since a null result would equal the null
    // peer_pool.
    EXPECT_EQ(pool.get() == peer_pool.get(), c.peer_has_pool);
    EXPECT_EQ(test::figures_of(pool.get()), c.expected);
    EXPECT_TRUE(get_free_buffer(pool));

    pool.reset();
    // Letting go of the pool must also deactivate it when it is the peer's.
    EXPECT_FALSE(peer_pool && gst_buffer_pool_is_active(peer_pool.get()));
  }
}

TEST(OutputPool, TellsAnExhaustedPoolFromOneThatRefusesWithoutWaiting) {
  PoolPtr pool = create_own_pool({.size = 16, .min_buffers = 1, .max_buffers = 1}, {});
  // Starts as the opposite of the expected value, so the call has to write it.
  bool exhausted = true;
  BufferPtr taken = get_free_buffer_now(pool, exhausted);
  EXPECT_TRUE(taken);
  EXPECT_FALSE(exhausted);

  EXPECT_FALSE(get_free_buffer_now(pool, exhausted));
  EXPECT_TRUE(exhausted);

  gst_buffer_pool_set_flushing(pool.get(), TRUE);
  EXPECT_FALSE(get_free_buffer_now(pool, exhausted));
  EXPECT_FALSE(exhausted);
  gst_buffer_pool_set_flushing(pool.get(), FALSE);

  // The buffer goes back first, so that deactivation finds none outstanding.
  taken.reset();
  gst_buffer_pool_set_active(pool.get(), FALSE);
  EXPECT_FALSE(get_free_buffer_now(pool, exhausted));
  EXPECT_FALSE(exhausted);
  EXPECT_FALSE(get_free_buffer_now(nullptr, exhausted));
  EXPECT_FALSE(exhausted);
}

}  // namespace
