// The services that a caller lends to a codec library: memory and message output.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

using context_t = void*;

// A library may call these from any thread. The messages are printf formats without a line end.
struct codec_callbacks {
  context_t context;  // The first argument of every callback.
  void* (*allocate)(context_t context, size_t size);
  void (*release)(context_t context, void* memory);
  void* (*reallocate)(context_t context, void* memory, size_t size);
  void* reserved_32[2];
  void (*error)(context_t context, const char* format, ...);
  void (*progress)(context_t context, int32_t value, const char* format, ...);
  void (*warning)(context_t context, const char* format, ...);
  void (*information)(context_t context, const char* format, ...);
  void (*statistics)(context_t context, const char* format, ...);
  void* reserved_88[17];
};

}  // extern "C"

static_assert(sizeof(codec_callbacks) == 224);
static_assert(offsetof(codec_callbacks, allocate) == 8 && offsetof(codec_callbacks, reallocate) == 24);
static_assert(offsetof(codec_callbacks, error) == 48 && offsetof(codec_callbacks, statistics) == 80);
