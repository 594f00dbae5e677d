// The installed capture and playout boards, as udev shows them at the time of each call.
// A board whose attributes are missing or malformed makes a call throw std::logic_error or a class derived from it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct udev_device;

// One board. Hosts receive it by value, so its members and their order are fixed.
struct vn_device_info {
  enum device_type : uint32_t { Unknown = 0, KS320 = 1, KS340 = 2, KS310 = 3, KS360 = 4 };

  std::shared_ptr<udev_device> device;  // Null in the empty record.
  device_type type = Unknown;
  std::string devnode;
  std::string syspath;
  int32_t software_id = 0;
  uint64_t hardware_id = 0;
  // Each in channel order.
  std::vector<std::string> video_nodes;
  std::vector<std::string> vbi_nodes;
  std::vector<std::string> sound_devices;  // As ALSA names them: plughw:CARD,DEVICE.
};

// The boards grouped by type; groups and boards stand in the order in which udev lists them.
std::vector<std::pair<vn_device_info::device_type, std::vector<vn_device_info>>> vn_device_enumerate();

// The board whose own device node is `path`, or the empty record.
vn_device_info vn_device_info_from_devnode(const std::string& path);

// The board that owns the video, VBI or sound node `path`, or the empty record.
vn_device_info vn_device_info_from_child(const std::string& path);

// A sysfs attribute; empty when the device lacks it.
std::string vn_device_get_attribute(std::shared_ptr<udev_device> device, const std::string& name);

// Returns 0, or a negative error number.
int vn_device_set_attribute(std::shared_ptr<udev_device> device, const std::string& name, const std::string& value);

std::string type_to_string(vn_device_info::device_type type);
