// The descriptors of ETSI EN 300 468 for events and local time.
// Texts are the bytes received, and times keep their coding (MJD and BCD, Annex C).
#pragma once

#include <list>
#include <memory>
#include <vector>

#include "mpegcore/descriptors/base_descriptor.h"

namespace mpegcore {

struct short_event_descriptor : typed_descriptor<short_event_descriptor, 0x4D> {
  char ISO_639_language_code[3]{};
  uint8_t event_name_length = 0;
  // The 8-bit length allows at most 255 bytes, so the array has one to spare. The length, not a
  // zero byte, marks the end of the name.
  char event_name[256]{};
  uint8_t text_length = 0;
  char text[256]{};

  template <class Io>
  void syntax(Io& io) {
    io.bytes(3, ISO_639_language_code);
    // Each length must be read before its text, because it says where the next field starts. Names
    // of 5 and texts of 20 bytes need a descriptor_length of 3 + 1 + 5 + 1 + 20 = 30.
    io.field(8, event_name_length).bytes(event_name_length, event_name);
    io.field(8, text_length).bytes(text_length, text);
  }
};

struct extended_event_descriptor : typed_descriptor<extended_event_descriptor, 0x4E> {
  struct item {
    uint8_t item_description_length = 0;
    std::vector<uint8_t> item_description_char;
    uint8_t item_length = 0;
    std::vector<uint8_t> item_char;

    template <class Io>
    void syntax(Io& io) {
      io.field(8, item_description_length).bytes(item_description_length, item_description_char);
      io.field(8, item_length).bytes(item_length, item_char);
    }
  };

  // Both numbers have 4 bits, so a long text can be spread over at most 16 descriptors, numbered 0
  // to 15.
  uint8_t descriptor_number = 0;
  uint8_t last_descriptor_number = 0;
  char ISO_639_language_code[3]{};
  // Counts bytes, not items. One item with a description of 4 and a text of 6 bytes makes it 1 + 4
  // + 1 + 6 = 12. Whoever changes the items must set it again.
  uint8_t length_of_items = 0;
  std::vector<item> items;
  uint8_t text_length = 0;
  std::vector<uint8_t> text;

  template <class Io>
  void syntax(Io& io) {
    io.field(4, descriptor_number).field(4, last_descriptor_number).bytes(3, ISO_639_language_code);
    io.field(8, length_of_items).loop(length_of_items, kNoRemainder, items);
    io.field(8, text_length).bytes(text_length, text);
  }
};

struct parental_rating_descriptor : typed_descriptor<parental_rating_descriptor, 0x55> {
  struct parental {
    char country_code[3]{};
    uint8_t rating = 0;

    template <class Io>
    void syntax(Io& io) {
      io.bytes(3, country_code).field(8, rating);
    }
  };
  // Copying replaces these entries, whereas local_time_offset_descriptor adds to those of the
  // destination.
  std::vector<parental> entries;

  template <class Io>
  void syntax(Io& io) {
    io.loop(descriptor_length, kNoRemainder, entries);
  }
};

struct local_time_offset_descriptor : appending_descriptor<local_time_offset_descriptor, 0x58> {
  struct local_time_offset_entry {
    // 3 bytes of country code, 1 of region and polarity, then 2 + 5 + 2 bytes of times.
    static constexpr int kSize = 13;
    char country_code[3]{};
    uint8_t country_region_id = 0;
    uint8_t reserved = 0;
    uint8_t local_time_offset_polarity = 0;
    // Four BCD digits, hours then minutes, so 0x0530 is 5 h 30 min and not 1328 minutes. The sign
    // is apart, in the polarity: 1 means behind UTC.
    uint16_t local_time_offset = 0;
    // 40 bits: the MJD in the upper 16 and six BCD digits of hours, minutes and seconds in the
    // lower 24.
    uint64_t time_of_change = 0;
    uint64_t next_time_offset = 0;

    template <class Io>
    void syntax(Io& io) {
      io.bytes(3, country_code).field(6, country_region_id).field(1, reserved).field(1, local_time_offset_polarity);
      io.field(16, local_time_offset).field(40, time_of_change).field(16, next_time_offset);
    }
  };
  std::list<std::shared_ptr<local_time_offset_entry>> entries;

  template <class Io>
  void syntax(Io& io) {
    io.loop(descriptor_length, local_time_offset_entry::kSize, entries);
  }
};

}  // namespace mpegcore
