// The mapping of a buffer's memory for as long as this object lives. It borrows the buffer.
#pragma once

#include <gst/gst.h>

#include <cstdint>
#include <span>

namespace vn_gst {

class MappedBuffer {
 public:
  MappedBuffer(GstBuffer* buffer, GstMapFlags flags) {
    if (buffer && gst_buffer_map(buffer, &map_, flags)) buffer_ = buffer;
  }
  MappedBuffer(const MappedBuffer&) = delete;
  MappedBuffer& operator=(const MappedBuffer&) = delete;
  ~MappedBuffer() {
    if (buffer_) gst_buffer_unmap(buffer_, &map_);
  }

  explicit operator bool() const { return buffer_ != nullptr; }
  uint8_t* data() const { return map_.data; }
  size_t size() const { return map_.size; }
  size_t capacity() const { return map_.maxsize; }
  std::span<uint8_t> bytes() const { return {map_.data, map_.size}; }

 private:
  GstBuffer* buffer_ = nullptr;
  GstMapInfo map_{};
};

}  // namespace vn_gst
