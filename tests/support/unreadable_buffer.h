// A buffer whose memory can be neither mapped nor copied, like that of a device.
#pragma once

#include <gst/gst.h>

#include "gst_support/owned.h"

namespace test {

inline vn_gst::BufferPtr unreadable_buffer(size_t size) {
  // A static local, so that later calls reuse the type: GType names are unique in a process and a
  // second registration would fail.
  static const GType type = g_type_register_static_simple(
      GST_TYPE_ALLOCATOR, "UnreadableAllocator", sizeof(GstAllocatorClass),
      [](gpointer allocator_class, gpointer) {
        // Pairs with the new below, which made the memory.
        GST_ALLOCATOR_CLASS(allocator_class)->free = [](GstAllocator*, GstMemory* memory) { delete memory; };
      },
      sizeof(GstAllocator), nullptr, GTypeFlags{});
  const vn_gst::Owned<GstAllocator> allocator{GST_ALLOCATOR(gst_object_ref_sink(g_object_new(type, nullptr)))};
  allocator->mem_type = "Unreadable";
  // A null result makes gst_memory_map fail, and with it the default copy, which maps its source
  // first.
  allocator->mem_map = [](GstMemory*, gsize, GstMapFlags) -> gpointer { return nullptr; };

  auto* memory = new GstMemory;
  gst_memory_init(memory, GstMemoryFlags{}, allocator.get(), nullptr, size, 0, 0, size);
  vn_gst::BufferPtr buffer{gst_buffer_new()};
  gst_buffer_append_memory(buffer.get(), memory);
  return buffer;
}

}  // namespace test
