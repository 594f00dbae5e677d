// The MPEG audio decoder library on any bytes, cut anywhere: it makes progress and stays inside the output area.
#include "mc/mpa_decoder.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // Pieces are 1 to 4081 bytes long, never empty, while the output area is 0 to 8160 bytes and may
  // be too small for a frame.
  const size_t piece_size = 1 + 16 * data[0];
  std::vector<uint8_t> area(32 * data[1]);

  codec_callbacks callbacks{};
  bufstream* decoder = createDecoderMpegAudio(&callbacks, 0, 0);
  audio_out_desc output{};
  decoder->auxinfo(decoder, 0, kMpaRequestSetOutput, &output, sizeof output);
  for (size_t position = 2;;) {
    const size_t offered = std::min(piece_size, size - position);
    // Set again before each call, because the size is read back afterwards.
    output = {area.data(), area.size()};
    const size_t taken = decoder->copybytes(decoder, data + position, offered);
    const bool has_frame = decoder->auxinfo(decoder, 0, kMpaRequestStatus, nullptr, 0) & kMpaStatusFrame;
    // At the end of the input, empty pieces go on being offered until no frame is left.
    if (offered == 0 && !has_frame) break;
    // Taking nothing is allowed only while a frame is ready. Otherwise the loop would never end.
    if (taken > offered || (taken == 0 && !has_frame) || output.size > area.size()) std::abort();
    position += taken;
  }
  decoder->done(decoder, 0);
  decoder->free(decoder);
  return 0;
}
