// The descriptors of ISO/IEC 13818-1, clause 2.6.
#pragma once

#include <algorithm>
#include <list>

#include "mpegcore/descriptors/base_descriptor.h"

namespace mpegcore {

struct video_stream_descriptor : typed_descriptor<video_stream_descriptor, 0x02> {
  uint8_t multiple_frame_rate_flag = 0;
  uint8_t frame_rate_code = 0;
  uint8_t MPEG_1_only_flag = 0;
  uint8_t constrained_parameter_flag = 0;
  uint8_t still_picture_flag = 0;
  uint8_t profile_and_level_indication = 0;
  uint8_t chroma_format = 0;
  uint8_t frame_rate_extension_flag = 0;
  uint8_t reserved = 0;

  template <class Io>
  void syntax(Io& io) {
    io.field(1, multiple_frame_rate_flag).field(4, frame_rate_code);
    io.field(1, MPEG_1_only_flag).field(1, constrained_parameter_flag).field(1, still_picture_flag);
    // The MPEG-1 form is a single byte, the other one three. The members below are not read in the
    // short form and keep what they held.
    if (MPEG_1_only_flag) return;
    io.field(8, profile_and_level_indication);
    io.field(2, chroma_format).field(1, frame_rate_extension_flag).field(5, reserved);
  }
};

struct audio_stream_descriptor : typed_descriptor<audio_stream_descriptor, 0x03> {
  uint8_t free_format_flag = 0;
  uint8_t ID = 0;
  // The code runs backwards, as in the audio frame header: 3 is Layer I, 2 is Layer II and 1 is
  // Layer III.
  uint8_t layer = 0;
  uint8_t variable_rate_audio_indicator = 0;
  uint8_t reserved = 0;

  template <class Io>
  void syntax(Io& io) {
    // All five fields share one byte. 0x67 gives free_format_flag 0, ID 1, layer 2,
    // variable_rate_audio_indicator 0 and reserved 7.
    io.field(1, free_format_flag).field(1, ID).field(2, layer);
    io.field(1, variable_rate_audio_indicator).field(3, reserved);
  }
};

struct CA_descriptor : typed_descriptor<CA_descriptor, 0x09> {
  uint16_t CA_system_ID = 0;
  uint8_t reserved = 0;
  uint16_t CA_PID = 0;
  uint8_t private_data_byte[188]{};  // Any more are in `trailing_bytes`.

  template <class Io>
  void syntax(Io& io) {
    io.field(16, CA_system_ID).field(3, reserved).field(13, CA_PID);
    // The fields above take 4 bytes. The lower bound keeps a shorter descriptor_length from giving
    // a negative count, and the upper one keeps the copy inside the array. A descriptor_length of
    // 200 leaves 196 bytes: 188 go to the array and 8 to trailing_bytes.
    io.bytes(std::clamp<int>(descriptor_length - 4, 0, sizeof private_data_byte), private_data_byte);
  }
};

struct ISO_639_language_descriptor : appending_descriptor<ISO_639_language_descriptor, 0x0A> {
  struct language_entry {
    char ISO_639_language_code[3]{};
    uint8_t audio_type = 0;

    template <class Io>
    void syntax(Io& io) {
      io.bytes(3, ISO_639_language_code).field(8, audio_type);
    }
  };
  std::list<language_entry> entries;

  template <class Io>
  void syntax(Io& io) {
    // An entry is 4 bytes, so a descriptor_length of 8 gives two languages, and one of 6 fails.
    // Copying into a descriptor that has entries adds to them but takes over the source's length.
    io.loop(descriptor_length, kNoRemainder, entries);
  }
};

struct multiplex_buffer_utilization_descriptor : typed_descriptor<multiplex_buffer_utilization_descriptor, 0x0C> {
  uint8_t bound_valid_flag = 0;
  uint16_t LTW_offset_lower_bound = 0;
  uint8_t reserved = 0;
  uint16_t LTW_offset_upper_bound = 0;

  template <class Io>
  void syntax(Io& io) {
    // The bounds are present whatever the flag says, so callers must test bound_valid_flag before
    // they use them.
    io.field(1, bound_valid_flag).field(15, LTW_offset_lower_bound);
    io.field(1, reserved).field(15, LTW_offset_upper_bound);
  }
};

struct smoothing_buffer_descriptor : typed_descriptor<smoothing_buffer_descriptor, 0x10> {
  uint8_t reserved_1 = 0;
  // In units of 400 bit/s, so 2500 stands for 1 Mbit/s. The size below is in bytes.
  uint32_t sb_leak_rate = 0;
  uint8_t reserved_2 = 0;
  uint32_t sb_size = 0;

  template <class Io>
  void syntax(Io& io) {
    io.field(2, reserved_1).field(22, sb_leak_rate);
    io.field(2, reserved_2).field(22, sb_size);
  }
};

struct STD_descriptor : typed_descriptor<STD_descriptor, 0x11> {
  uint8_t reserved = 0;
  uint8_t leak_valid_flag = 0;

  template <class Io>
  void syntax(Io& io) {
    // The flag is the lowest bit of the byte, and the seven above it are kept for writing back.
    io.field(7, reserved).field(1, leak_valid_flag);
  }
};

}  // namespace mpegcore
