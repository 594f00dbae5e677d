/*
 * Finds, configures and starts the buffer pool for an element's output, then takes buffers from
 * it. negotiate_pool asks the peer and uses its pool, or falls back to create_own_pool with
 * whatever figures were answered. Both paths end in activate, which sets the limits and wraps the
 * pool in a PoolPtr whose deleter stops it. The two acquire functions differ in whether they wait
 * for a buffer.
 */
#include "gst_support/output_pool.h"

#include <algorithm>

namespace vn_gst {
namespace {

constexpr guint kDefaultPeerMaxBuffers = 30;

void add_padding(GstStructure* config, gsize padding) {
  GstAllocator* allocator = nullptr;
  GstAllocationParams params;
  gst_allocation_params_init(&params);
  gst_buffer_pool_config_get_allocator(config, &allocator, &params);
  // A larger padding that the pool already asks for is kept.
  params.padding = std::max(params.padding, padding);
  gst_buffer_pool_config_set_allocator(config, allocator, &params);
}

PoolPtr activate(GstBufferPool* pool, GstCaps* caps, PoolFigures figures, guint capacity) {
  // A limit below the minimum would contradict itself. For a peer that answers min 40 and max 0,
  // negotiate_pool sets max to 30 and this line raises it to 40.
  if (figures.max_buffers != 0) figures.max_buffers = std::max(figures.max_buffers, figures.min_buffers);
  GstStructure* config = gst_buffer_pool_get_config(pool);
  gst_buffer_pool_config_set_params(config, caps, figures.size, figures.min_buffers, figures.max_buffers);
  // For a size of 1000 and a capacity of 1500, at least 500 bytes of padding are allocated behind
  // each buffer's visible size.
  if (capacity > figures.size) add_padding(config, capacity - figures.size);
  // A pool that refuses this may still work as it is, or it shows when a buffer is acquired.
  gst_buffer_pool_set_config(pool, config);
  // Activation comes after configuration, since an active pool does not take a new configuration.
  gst_buffer_pool_set_active(pool, TRUE);
  return {pool, buffer_pool_deleter};
}

}  // namespace

PoolPtr negotiate_pool(GstPad* src_pad, GstCaps* caps, const PoolRule& rule) {
  const QueryPtr query{gst_query_new_allocation(caps, TRUE)};
  // The result need not be checked: an unanswered query holds no pools, and that leads to an own
  // pool.
  gst_pad_peer_query(src_pad, query.get());

  GstBufferPool* peer_pool = nullptr;
  PoolFigures figures;
  if (gst_query_get_n_allocation_pools(query.get()) > 0) {
    // Parsing gives a reference of our own, which activate passes to the PoolPtr.
    gst_query_parse_nth_allocation_pool(query.get(), 0, &peer_pool, &figures.size, &figures.min_buffers,
                                        &figures.max_buffers);
  }
  if (!peer_pool) return create_own_pool(figures, rule);

  if (rule.raises_peer_size) figures.size = std::max(figures.size, rule.size);
  if (figures.max_buffers == 0) figures.max_buffers = kDefaultPeerMaxBuffers;
  return activate(peer_pool, caps, figures, rule.capacity);
}

PoolPtr create_own_pool(PoolFigures answered, const PoolRule& rule) {
  PoolFigures figures{std::max(answered.size, rule.size), answered.min_buffers,
                      std::max(answered.max_buffers, answered.min_buffers)};
  if (figures.max_buffers == 0) figures.max_buffers = rule.default_max_buffers;
  if (figures.min_buffers == 0) {
    figures.min_buffers = rule.default_min_buffers;
    // The default minimum must fit under a limit the peer gave: with a default of 20 and an
    // answered max of 5, it becomes 5.
    if (figures.max_buffers != 0) figures.min_buffers = std::min(figures.min_buffers, figures.max_buffers);
  }
  return activate(gst_buffer_pool_new(), nullptr, figures, rule.capacity);
}

BufferPtr get_free_buffer(const PoolPtr& pool) {
  GstBuffer* buffer = nullptr;
  if (!pool || gst_buffer_pool_acquire_buffer(pool.get(), &buffer, nullptr) != GST_FLOW_OK) return nullptr;
  // gst_buffer_make_writable consumes the reference it gets and may return another buffer, so only
  // its result is owned.
  return BufferPtr{gst_buffer_make_writable(buffer)};
}

BufferPtr get_free_buffer_now(const PoolPtr& pool, bool& exhausted) {
  exhausted = false;
  if (!pool) return nullptr;
  GstBufferPoolAcquireParams params{};
  params.flags = GST_BUFFER_POOL_ACQUIRE_FLAG_DONTWAIT;
  GstBuffer* buffer = nullptr;
  // A pool answers EOS when it would have to wait, FLUSHING when it is inactive or flushing.
  const GstFlowReturn flow = gst_buffer_pool_acquire_buffer(pool.get(), &buffer, &params);
  exhausted = flow == GST_FLOW_EOS;
  return flow == GST_FLOW_OK ? BufferPtr{gst_buffer_make_writable(buffer)} : nullptr;
}

void buffer_pool_deleter(GstBufferPool* pool) {
  if (gst_buffer_pool_is_active(pool)) gst_buffer_pool_set_active(pool, FALSE);
  gst_object_unref(pool);
}

}  // namespace vn_gst
