// The one rule by which every element finds the pool for its output buffers.
#pragma once

#include <gst/gst.h>

#include <memory>

#include "gst_support/owned.h"

namespace vn_gst {

// The pool is deactivated when its last owner lets go.
using PoolPtr = std::shared_ptr<GstBufferPool>;

struct PoolFigures {
  guint size = 0;
  guint min_buffers = 0;
  guint max_buffers = 0;  // 0 is unlimited.

  bool operator==(const PoolFigures&) const = default;
};

// What an element asks of its pool. The defaults are those of the encoders and decoders.
struct PoolRule {
  guint size = 0;                  // The least buffer size of a pool of the element's own ...
  bool raises_peer_size = true;    // ... and, when set, of the peer's pool too.
  guint default_min_buffers = 20;  // For an own pool, where the answer has 0.
  guint default_max_buffers = 0;
  guint capacity = 0;  // What a buffer must be able to grow to.
};

// Sends an ALLOCATION query to the peer of `src_pad` and configures and activates the pool that it answers, or one of
// our own. Never null; a pool that refused to start gives no buffers.
// Let go of the previous pool first: the peer may answer the same one again.
PoolPtr negotiate_pool(GstPad* src_pad, GstCaps* caps, const PoolRule& rule);

// An active pool of our own for the figures that a peer answered.
PoolPtr create_own_pool(PoolFigures answered, const PoolRule& rule);

// A writable buffer, or null without a pool or when it is inactive or flushing. Waits while all buffers are in use.
BufferPtr get_free_buffer(const PoolPtr& pool);

// For a thread that must not wait on downstream: a writable buffer when one is free at once, else null with
// `exhausted` telling whether all were in use (false when there is no pool or it refuses, being inactive or flushing).
BufferPtr get_free_buffer_now(const PoolPtr& pool, bool& exhausted);

void buffer_pool_deleter(GstBufferPool* pool);

}  // namespace vn_gst
