// The descriptors of ETSI EN 300 468 for networks, bouquets and services.
// Texts are the bytes received, character-table byte included, with no terminator.
#pragma once

#include <list>
#include <vector>

#include "mpegcore/descriptors/base_descriptor.h"

namespace mpegcore {

struct network_name_descriptor : typed_descriptor<network_name_descriptor, 0x40> {
  char network_name[256]{};

  template <class Io>
  void syntax(Io& io) {
    // The name has no length field of its own: descriptor_length is its length, and must be set
    // along with a new name before writing.
    io.bytes(descriptor_length, network_name);
  }
};

struct service_list_descriptor : typed_descriptor<service_list_descriptor, 0x41> {
  struct service_entry {
    static constexpr int kSize = 3;
    uint16_t service_id = 0;
    uint8_t service_type = 0;

    template <class Io>
    void syntax(Io& io) {
      io.field(16, service_id).field(8, service_type);
    }
  };
  // Copying replaces this list, while the channel list of logical_channel_descriptor grows by the
  // copied entries.
  std::list<service_entry> entries;

  template <class Io>
  void syntax(Io& io) {
    io.loop(descriptor_length, service_entry::kSize, entries);
  }
};

struct bouquet_name_descriptor : typed_descriptor<bouquet_name_descriptor, 0x47> {
  std::vector<char> bouquet_name;

  template <class Io>
  void syntax(Io& io) {
    io.rest(bouquet_name);
  }
};

struct service_descriptor : typed_descriptor<service_descriptor, 0x48> {
  uint8_t service_type = 0;
  uint8_t service_provider_name_length = 0;
  char service_provider_name[256]{};
  uint8_t service_name_length = 0;
  char service_name[256]{};

  template <class Io>
  void syntax(Io& io) {
    io.field(8, service_type);
    // Each name follows its own length byte, so the fields take 3 bytes plus both names. Names of
    // 5 and 7 bytes need a descriptor_length of 15.
    io.field(8, service_provider_name_length).bytes(service_provider_name_length, service_provider_name);
    io.field(8, service_name_length).bytes(service_name_length, service_name);
  }
};

// Private, but used alike by most terrestrial networks.
struct logical_channel_descriptor : appending_descriptor<logical_channel_descriptor, 0x83> {
  struct channel_entry {
    static constexpr int kSize = 4;
    uint16_t service_id = 0;
    uint8_t visible_service_flag = 0;
    uint8_t reserved = 0;
    // Written with 10 bits, so the range is 0 to 1023.
    uint16_t logical_channel_number = 0;

    template <class Io>
    void syntax(Io& io) {
      io.field(16, service_id);
      io.field(1, visible_service_flag).field(5, reserved).field(10, logical_channel_number);
    }
  };
  std::list<channel_entry> entries;

  template <class Io>
  void syntax(Io& io) {
    io.loop(descriptor_length, channel_entry::kSize, entries);
  }
};

struct extension_descriptor : typed_descriptor<extension_descriptor, 0x7F> {
  uint8_t descriptor_tag_extension = 0;
  std::vector<unsigned char> selector_byte;

  template <class Io>
  void syntax(Io& io) {
    // The first byte tells which extension this is, and the rest stays uninterpreted in
    // selector_byte.
    io.field(8, descriptor_tag_extension).rest(selector_byte);
  }
};

// The cell loop is not interpreted: it is in `trailing_bytes`.
struct T2_delivery_system_descriptor : typed_descriptor<T2_delivery_system_descriptor, extension_descriptor::kTag> {
  // This class and extension_descriptor have the same tag, so the tag alone cannot tell which one
  // fits. The byte after the header does.
  static constexpr uint8_t kTagExtension = 0x04;

  uint8_t descriptor_tag_extension = kTagExtension;
  uint8_t plp_id = 0;
  uint16_t T2_system_id = 0;
  uint8_t SISO_MISO = 0;
  uint8_t bandwidth = 0;
  uint8_t reserved_future_use = 0;
  uint8_t guard_interval = 0;
  uint8_t transmission_mode = 0;
  uint8_t other_frequency_flag = 0;
  uint8_t tfs_flag = 0;

  template <class Io>
  void syntax(Io& io) {
    io.field(8, descriptor_tag_extension).field(8, plp_id).field(16, T2_system_id);
    // The short form ends here, after 1 + 1 + 2 = 4 bytes. The members below then keep their
    // earlier values, so a bandwidth of 0 counts as received only if descriptor_length is above 4.
    if (descriptor_length <= 4) return;
    // These two lines fill one byte each, 2 + 4 + 2 and 3 + 3 + 1 + 1 bits. With a
    // descriptor_length of 10, the 4 bytes after them go to trailing_bytes.
    io.field(2, SISO_MISO).field(4, bandwidth).field(2, reserved_future_use);
    io.field(3, guard_interval).field(3, transmission_mode).field(1, other_frequency_flag).field(1, tfs_flag);
  }
};

}  // namespace mpegcore
