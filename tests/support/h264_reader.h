// An independent reader of H.264 byte streams: libavcodec for the pictures, and a walk over NAL units and SEI.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "support/test_pictures.h"

namespace test {

struct H264Picture {
  int width = 0;
  int height = 0;
  Planes planes;    // Cut to 8 bits; the chroma lines of 4:2:0 are doubled, within each field where there are fields.
  char type = '?';  // 'I', 'P' or 'B'.
  bool key = false;
  Scan scan = Scan::kProgressive;
  std::pair<int, int> pixel_aspect;  // 0:1 when the stream has none.
  int profile_idc = 0;
  int level_idc = 0;
  int reference_frames = 0;
  std::string pixel_format;  // As libavutil names it: "yuv420p", "yuv422p10le".
  int colour_primaries = 0;
  int transfer_characteristics = 0;
  int matrix_coefficients = 0;
  int mean_quantizer = 0;
  std::optional<int> active_format;  // The AFD.
  Bytes captions;                    // The cc_data triplets of ATSC A/53.
};

// All pictures in display order. Throws when the decoder finds any damage.
std::vector<H264Picture> read_h264(std::span<const uint8_t> stream);
// The pictures' types as one text, such as "IBBP".
std::string types_of(const std::vector<H264Picture>& pictures);

struct NalUnit {
  int type;
  int ref_idc;
  Bytes payload;  // Behind the header byte, without emulation prevention.
};
std::vector<NalUnit> nal_units_of(std::span<const uint8_t> stream);

struct SeiMessage {
  int type;
  Bytes payload;

  bool operator==(const SeiMessage&) const = default;
};
std::vector<SeiMessage> sei_messages_of(std::span<const uint8_t> stream);

}  // namespace test
