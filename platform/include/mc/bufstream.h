// The stream record of the codec libraries. An encoder writes into one that its caller provides; a decoder is one.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

struct bufstream {
  uint32_t (*usable_bytes)(bufstream* stream);
  // Memory for at least `count` bytes, or null. `confirm` says how many of them were written.
  uint8_t* (*request)(bufstream* stream, uint32_t count);
  uint32_t (*confirm)(bufstream* stream, uint32_t count);
  // Returns the number of bytes taken.
  uint32_t (*copybytes)(bufstream* stream, const uint8_t* data, uint32_t count);
  uint32_t (*chunksize)(bufstream* stream);
  // A report or request; `id` says what `info` points at.
  uint32_t (*auxinfo)(bufstream* stream, uint32_t flags, uint32_t id, void* info, uint32_t info_size);
  uint32_t (*split)(bufstream* stream);
  void (*done)(bufstream* stream, int32_t abort);
  void (*free)(bufstream* stream);
  void* reserved_72;
  void* object;  // Belongs to whoever implements the stream.
  uint64_t reserved_88;
  uint32_t reserved_96;
  uint64_t reserved_104;
};

}  // extern "C"

static_assert(sizeof(bufstream) == 112);
static_assert(offsetof(bufstream, copybytes) == 24 && offsetof(bufstream, auxinfo) == 40);
static_assert(offsetof(bufstream, free) == 64 && offsetof(bufstream, object) == 80);
