// The descriptors of ETSI EN 300 468 for the elementary streams of a PMT.
#pragma once

#include <list>
#include <vector>

#include "mpegcore/descriptors/base_descriptor.h"

namespace mpegcore {

// Entries vary in size: each takes two bytes plus its data. A descriptor_length of 9 is filled
// exactly by entries with 3 and 2 data bytes, (2 + 3) + (2 + 2).
struct VBI_data_descriptor : appending_descriptor<VBI_data_descriptor, 0x45> {
  struct data_service_entry {
    uint8_t data_service_id = 0;
    uint8_t data_service_descriptor_length = 0;
    // Sized for the largest 8-bit length. Only the first data_service_descriptor_length bytes
    // belong to the entry.
    uint8_t data_service_byte[255]{};

    template <class Io>
    void syntax(Io& io) {
      io.field(8, data_service_id);
      io.field(8, data_service_descriptor_length).bytes(data_service_descriptor_length, data_service_byte);
    }
  };
  std::list<data_service_entry> entries;

  template <class Io>
  void syntax(Io& io) {
    io.loop(descriptor_length, kNoRemainder, entries);
  }
};

struct teletext_descriptor : appending_descriptor<teletext_descriptor, 0x56> {
  // Reading puts the received tag over the one from the constructor, so a descriptor that came
  // with 0x46 is also written with 0x46.
  static constexpr uint8_t kVbiTag = 0x46;  // The VBI teletext descriptor has the same syntax.

  struct teletext_entry {
    char ISO_639_language_code[3]{};
    uint8_t teletext_type = 0;
    uint8_t teletext_magazine_number = 0;
    uint8_t teletext_page_number = 0;

    template <class Io>
    void syntax(Io& io) {
      io.bytes(3, ISO_639_language_code);
      io.field(5, teletext_type).field(3, teletext_magazine_number).field(8, teletext_page_number);
    }
  };
  std::list<teletext_entry> entries;

  template <class Io>
  void syntax(Io& io) {
    // An entry is 3 + 1 + 1 bytes, so a descriptor_length of 10 gives two entries, while 12 leaves
    // two bytes over and fails.
    io.loop(descriptor_length, kNoRemainder, entries);
  }
};

struct stream_identifier_descriptor : typed_descriptor<stream_identifier_descriptor, 0x52> {
  uint8_t component_tag = 0;

  template <class Io>
  void syntax(Io& io) {
    io.field(8, component_tag);
  }
};

struct subtitling_descriptor : appending_descriptor<subtitling_descriptor, 0x59> {
  struct subtitling_entry {
    char ISO_639_language_code[3]{};
    uint8_t subtitling_type = 0;
    uint16_t composition_page_id = 0;
    uint16_t ancillary_page_id = 0;

    template <class Io>
    void syntax(Io& io) {
      io.bytes(3, ISO_639_language_code).field(8, subtitling_type);
      io.field(16, composition_page_id).field(16, ancillary_page_id);
    }
  };
  std::list<subtitling_entry> entries;

  template <class Io>
  void syntax(Io& io) {
    io.loop(descriptor_length, kNoRemainder, entries);
  }
};

// Annex D.
struct ac3_descriptor : typed_descriptor<ac3_descriptor, 0x6A> {
  uint8_t component_type_flag = 0;
  uint8_t bsid_flag = 0;
  uint8_t mainid_flag = 0;
  uint8_t asvc_flag = 0;
  uint8_t reserved = 0;
  uint8_t component_type = 0;
  uint8_t bsid = 0;
  uint8_t mainid = 0;
  uint8_t asvc = 0;
  std::vector<uint8_t> additional_info_byte;

  template <class Io>
  void syntax(Io& io) {
    io.field(1, component_type_flag).field(1, bsid_flag).field(1, mainid_flag).field(1, asvc_flag).field(4, reserved);
    // The flags decide which bytes follow, in this order. With only component_type_flag and
    // bsid_flag set, the fields take 1 + 1 + 1 = 3 bytes. A member whose flag is clear is not
    // read, so test the flag and not the value.
    if (component_type_flag) io.field(8, component_type);
    if (bsid_flag) io.field(8, bsid);
    if (mainid_flag) io.field(8, mainid);
    if (asvc_flag) io.field(8, asvc);
    // Takes all that is left of the body, so trailing_bytes is empty after a read.
    io.rest(additional_info_byte);
  }
};

}  // namespace mpegcore
