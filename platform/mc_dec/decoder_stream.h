// The bufstream record through which a caller drives a decoder.
#pragma once

#include <cstdint>
#include <exception>
#include <span>

#include "mc/bufstream.h"
#include "mc/codec_callbacks.h"

namespace mc_dec {

inline constexpr uint32_t kDone = 0;
inline constexpr uint32_t kRefused = 1;

// Answers a request for the address of one of the decoder's records.
template <class Record>
uint32_t lend(Record* record, void* destination) {
  if (!record || !destination) return kRefused;
  *static_cast<Record**>(destination) = record;
  return kDone;
}

// Decoder has `size_t decode(std::span<const uint8_t>)` and `uint32_t answer(uint32_t id, void* info)`.
// What it throws goes to the error callback.
template <class Decoder>
class DecoderStream {
 public:
  static bufstream* create(const codec_callbacks* callbacks) {
    if (!callbacks) return nullptr;
    return guarded<bufstream*>(*callbacks, nullptr, [&] { return &(new DecoderStream{*callbacks})->record_; });
  }

 private:
  explicit DecoderStream(const codec_callbacks& callbacks) : callbacks_(callbacks) {
    record_.object = this;
    record_.copybytes = [](bufstream* stream, const uint8_t* data, uint32_t count) {
      DecoderStream& self = of(stream);
      return guarded<uint32_t>(self.callbacks_, 0, [&] { return self.decoder_.decode({data, count}); });
    };
    record_.auxinfo = [](bufstream* stream, uint32_t, uint32_t id, void* info, uint32_t) {
      DecoderStream& self = of(stream);
      return guarded(self.callbacks_, kRefused, [&] { return self.decoder_.answer(id, info); });
    };
    record_.done = [](bufstream*, int32_t) {};
    record_.free = [](bufstream* stream) { delete &of(stream); };
  }

  static DecoderStream& of(bufstream* stream) { return *static_cast<DecoderStream*>(stream->object); }

  template <class Result, class Work>
  static Result guarded(const codec_callbacks& callbacks, Result on_failure, Work work) {
    try {
      return work();
    } catch (const std::exception& failure) {
      if (callbacks.error) callbacks.error(callbacks.context, "%s", failure.what());
      return on_failure;
    }
  }

  const codec_callbacks callbacks_;
  bufstream record_{};
  Decoder decoder_;
};

}  // namespace mc_dec
