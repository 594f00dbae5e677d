#include "vn_net_source/vn_data_provider.h"

#include <algorithm>
#include <cstring>

#include "gst_support/pads.h"

namespace {

constexpr uint8_t kSyncByte[] = {0x47};
constexpr uint64_t kPacketBytes = 188;
constexpr uint64_t packets_per_buffer = 7;
constexpr uint64_t kPushThreshold = packets_per_buffer * kPacketBytes;

// Room for `fill` bytes and for pieces of `size` bytes up to the threshold: exact when the pieces are all alike.
uint64_t capacity_for(uint64_t fill, uint64_t size) {
  const uint64_t missing = fill < kPushThreshold ? kPushThreshold - fill : 1;
  return fill + (size >= missing ? size : (missing + size - 1) / size * size);
}

vn_gst::BufferPtr new_buffer(uint64_t size) {
  return vn_gst::BufferPtr{gst_buffer_new_allocate(nullptr, size, nullptr)};
}

}  // namespace

vn_data_provider::vn_data_provider(_vn_net_pad& output, vn_gst::PoolPtr output_pool,
                                   vn_net_statistics& owner_statistics)
    : net_pad(output), pool(std::move(output_pool)), statistics(owner_statistics) {}

bool vn_data_provider::push_data(uint64_t pts, const uint8_t* data, uint64_t size, bool raw) {
  const bool taken =
      raw ? append(pts, {data, size}) : append(pts, kSyncByte) && append(pts, {data, std::min(size, kPacketBytes)});
  if (fill >= kPushThreshold) push_buffer();
  return taken;
}

bool vn_data_provider::append(uint64_t pts, std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    if (net_pad.ended()) return false;
    if (!buffer && !begin_buffer(pts, bytes.size())) return false;
    if (!buffer->pool && map->size() - fill < bytes.size()) grow(bytes.size());
    const size_t count = std::min(bytes.size(), map->size() - fill);
    std::memcpy(map->data() + fill, bytes.data(), count);
    fill += count;
    bytes = bytes.subspan(count);
    // A peer's buffers may be small; the rest goes on in the next one.
    if (fill == map->size()) push_buffer();
  }
  return true;
}

void vn_data_provider::push_gathered() {
  if (buffer && fill > 0) push_buffer();
}

bool vn_data_provider::begin_buffer(uint64_t pts, uint64_t size) {
  bool exhausted = false;
  buffer = vn_gst::get_free_buffer_now(pool, exhausted);
  // Downstream may hold every buffer of the pool for as long as it likes: a filesink does until it has 64 KiB.
  if (exhausted) buffer = new_buffer(capacity_for(0, size));
  if (map.emplace(buffer.get(), GST_MAP_WRITE).size() == 0) {
    map.reset();
    buffer.reset();
    // Stopping flushes the pool, which is no fault of the stream.
    if (!net_pad.stop.stop_requested()) statistics.set_last_error("No free buffers in the buffer pool");
    return false;
  }

  GST_BUFFER_FLAG_SET(buffer.get(), GST_BUFFER_FLAG_LIVE);
  buffer->pts = buffer->dts = pts;
  buffer->duration = GST_CLOCK_TIME_NONE;
  buffer->offset = offset;
  offset += kPushThreshold;
  buffer->offset_end = offset;
  return true;
}

// Only for a buffer of our own, which is sized for what it gathers; a pool's buffer is pushed when full.
void vn_data_provider::grow(uint64_t size) {
  vn_gst::BufferPtr larger = new_buffer(capacity_for(fill, size));
  gst_buffer_copy_into(larger.get(), buffer.get(), GST_BUFFER_COPY_METADATA, 0, -1);
  gst_buffer_fill(larger.get(), 0, map->data(), fill);
  map.reset();
  buffer = std::move(larger);
  map.emplace(buffer.get(), GST_MAP_WRITE);
}

void vn_data_provider::push_buffer() {
  map.reset();
  gst_buffer_resize(buffer.get(), 0, static_cast<gssize>(fill));
  fill = 0;
  const GstFlowReturn flow = gst_pad_push(net_pad.pad.get(), buffer.release());
  if (flow == GST_FLOW_OK) return;
  statistics.set_last_error("Can't push buffer, err = " + std::to_string(flow));
  // Downstream will take nothing more, or cannot: a source that goes on would only hide it.
  if (vn_gst::ends_stream(flow) && !net_pad.ended()) {
    net_pad.end_flow = flow;
    GST_ELEMENT_FLOW_ERROR(GST_PAD_PARENT(net_pad.pad.get()), flow);
  }
}
