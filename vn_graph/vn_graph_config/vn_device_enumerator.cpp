/*
 * Finds boards through libudev and describes each in a vn_device_info. A public lookup takes
 * udev_mutex, gets its device from scan or open_node, and passes it to device_info_from_udev,
 * which reads the board's attributes and scans the devices below it for video, VBI and sound
 * nodes. The helpers expect the mutex to be held already. The two attribute functions take no
 * lock, since the helpers call one of them while the lookup holds the mutex, which is not
 * recursive.
 */
#include "vn_graph_config/vn_device_enumerator.h"

#include <glib.h>
#include <libudev.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <initializer_list>
#include <limits>
#include <map>
#include <mutex>
#include <stdexcept>

// The numbers suppose 32-byte strings and 24-byte vectors: 24 + 2 * 32 = 88, and 104 + 3 * 24 =
// 176. A moved or resized member stops the build instead of breaking hosts at run time.
static_assert(offsetof(vn_device_info, type) == 16 && offsetof(vn_device_info, devnode) == 24 &&
              offsetof(vn_device_info, software_id) == 88 && offsetof(vn_device_info, video_nodes) == 104 &&
              sizeof(vn_device_info) == 176);

namespace vn_config {
namespace {

using Device = std::shared_ptr<udev_device>;
using Paths = std::vector<std::string>;

constexpr const char* kBoardSubsystem = "kestrin";
constexpr const char* kVideoSubsystem = "video4linux";
constexpr const char* kSoundSubsystem = "sound";

// Keyed by the "device" attribute of the board's PCI parent, which board_type looks up.
const std::map<uint16_t, vn_device_info::device_type> KESTRIN_PCI_IDS = {
    {0x19, vn_device_info::KS320},
    {0x1a, vn_device_info::KS340},
    {0x1b, vn_device_info::KS310},
    {0x1c, vn_device_info::KS360},
};

// Held for each lookup. Besides the context it guards tables that libudev sets up, unlocked, on first use.
std::mutex udev_mutex;

// The context of the process. When it cannot be made, the next call tries again.
std::shared_ptr<::udev> udev() {
  // The language guards the initialisation of the static, but the test and the reset after it rely
  // on udev_mutex.
  static std::shared_ptr<::udev> context;
  if (!context) context.reset(udev_new(), udev_unref);
  return context;
}

// Takes over one reference, which the last copy gives back. A borrowed pointer needs
// udev_device_ref first.
Device adopt(udev_device* device) { return device ? Device{device, udev_device_unref} : nullptr; }

std::string or_empty(const char* text) { return text ? text : ""; }

// Turns a null from libudev into an exception before a std::string is built from it.
std::string required(const char* text, const char* what) {
  if (!text) throw std::logic_error(std::string{"udev gives no "} + what);
  return text;
}

// The devices of the subsystems, below `parent` if there is one. A device that cannot be opened is null.
std::vector<Device> scan(std::initializer_list<const char*> subsystems, udev_device* parent = nullptr) {
  const auto context = udev();
  const std::unique_ptr<udev_enumerate, decltype(&udev_enumerate_unref)> search{udev_enumerate_new(context.get()),
                                                                                udev_enumerate_unref};
  // This matches the whole subtree with the parent itself; the subsystem filter is what keeps a
  // board out of its own children.
  if (parent) udev_enumerate_add_match_parent(search.get(), parent);
  // Several subsystems widen the search: a device has to be in just one of them.
  for (const char* subsystem : subsystems) udev_enumerate_add_match_subsystem(search.get(), subsystem);
  udev_enumerate_scan_devices(search.get());

  std::vector<Device> devices;
  udev_list_entry* entry = nullptr;
  udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(search.get())) {
    // A device can vanish between the scan and this call, which leaves a null in the list.
    devices.push_back(adopt(udev_device_new_from_syspath(context.get(), udev_list_entry_get_name(entry))));
  }
  return devices;
}

// Goes by the device number and not by the name. As stat follows links, a symbolic link to a node
// finds the same device.
Device open_node(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return nullptr;
  return adopt(udev_device_new_from_devnum(udev().get(), 'c', status.st_rdev));
}

constexpr const char* kVideoNode = "/dev/video([0-9]+)";
constexpr const char* kVbiNode = "/dev/vbi([0-9]+)";
constexpr const char* kPcmNode = "/dev/snd/pcmC([0-9]+)D([0-9]+)";

// What a group of the pattern matches in the path; empty when the pattern is not found.
std::string group_of(const std::string& path, const char* pattern, guint group) {
  // The text before the match comes first, then the groups.
  const std::unique_ptr<gchar*, decltype(&g_strfreev)> pieces{
      g_regex_split_simple(pattern, path.c_str(), G_REGEX_RAW, GRegexMatchFlags{}), g_strfreev};
  // For "/dev/snd/pcmC1D0p" and kPcmNode the pieces are "", "1", "0" and "p", so group 1 is the
  // card and group 2 the device. Without a match the only piece is the whole path, at index 0, so
  // groups from 1 on come out empty.
  return group < g_strv_length(pieces.get()) ? pieces.get()[group] : "";
}

// Paths without the pattern go last.
void sort_by_number(Paths& paths, const char* pattern, guint group) {
  const auto number_in = [&](const std::string& path) {
    const std::string digits = group_of(path, pattern, group);
    return digits.empty() ? std::numeric_limits<unsigned long>::max() : std::strtoul(digits.c_str(), nullptr, 10);
  };
  // Comparing numbers puts /dev/video2 before /dev/video10, which text order would not. Equal
  // numbers keep the order of the scan.
  std::stable_sort(paths.begin(), paths.end(),
                   [&](const auto& a, const auto& b) { return number_in(a) < number_in(b); });
}

void sort_video(Paths& paths) { sort_by_number(paths, kVideoNode, 1); }
void sort_vbi(Paths& paths) { sort_by_number(paths, kVbiNode, 1); }
// Sorts by the device number; the card number plays no part.
void sort_sound(Paths& paths) { sort_by_number(paths, kPcmNode, 2); }

// "/dev/snd/pcmC1D0c" becomes "plughw:1,0"; a path of another form is returned as it is.
std::string alsa_name(const std::string& node) {
  const std::string card = group_of(node, kPcmNode, 1);
  return card.empty() ? node : "plughw:" + card + "," + group_of(node, kPcmNode, 2);
}

// The list of the record in which a child of the board belongs, if any.
Paths* list_for(const Device& child, vn_device_info& info) {
  const std::string subsystem = required(udev_device_get_subsystem(child.get()), "subsystem for a board's child");
  const std::string name = required(udev_device_get_sysname(child.get()), "name for a board's child");
  // Cards and control nodes belong to the sound subsystem too; the pcm_class attribute singles out
  // the PCM streams.
  if (subsystem == kSoundSubsystem && !vn_device_get_attribute(child, "pcm_class").empty()) return &info.sound_devices;
  if (subsystem == kVideoSubsystem && name.starts_with("vbi")) return &info.vbi_nodes;
  if (subsystem == kVideoSubsystem && name.starts_with("video")) return &info.video_nodes;
  return nullptr;
}

vn_device_info::device_type board_type(udev_device* board) {
  udev_device* pci = udev_device_get_parent(board);
  const std::string id = required(pci ? udev_device_get_sysattr_value(pci, "device") : nullptr, "PCI id for a board");
  // Base 0 accepts the 0x prefix that sysfs writes: "0x001a" is 26 and gives KS340. Text that is
  // no number throws std::invalid_argument, a std::logic_error.
  const auto known = KESTRIN_PCI_IDS.find(static_cast<uint16_t>(std::stoul(id, nullptr, 0)));
  return known == KESTRIN_PCI_IDS.end() ? vn_device_info::Unknown : known->second;
}

vn_device_info device_info_from_udev(Device device) {
  vn_device_info info;
  // A null device becomes the empty record, which is how the lookups report that there is no
  // board.
  if (!device) return info;

  info.device = device;
  info.type = board_type(device.get());
  info.syspath = or_empty(udev_device_get_syspath(device.get()));
  info.devnode = or_empty(udev_device_get_devnode(device.get()));
  // Parsed as 64 bits and then narrowed, so "4294967295" becomes -1, where std::stoi would throw.
  // A missing attribute reads as empty text, which makes stoll throw.
  info.software_id = static_cast<int32_t>(std::stoll(vn_device_get_attribute(device, "software_id")));
  info.hardware_id = std::stoull(vn_device_get_attribute(device, "hardware_id"), nullptr, 16);

  for (const Device& child : scan({kVideoSubsystem, kSoundSubsystem}, device.get())) {
    if (Paths* list = list_for(child, info)) {
      list->push_back(required(udev_device_get_devnode(child.get()), "device node for a board's child"));
    }
  }
  // The sort has to come before the renaming, as kPcmNode does not match the "plughw:" names.
  sort_sound(info.sound_devices);
  for (std::string& node : info.sound_devices) node = alsa_name(node);
  sort_vbi(info.vbi_nodes);
  sort_video(info.video_nodes);
  return info;
}

}  // namespace
}  // namespace vn_config

using namespace vn_config;

std::vector<std::pair<vn_device_info::device_type, std::vector<vn_device_info>>> vn_device_enumerate() {
  const std::lock_guard lock{udev_mutex};
  decltype(vn_device_enumerate()) groups;
  for (const Device& device : scan({kBoardSubsystem})) {
    vn_device_info board = device_info_from_udev(device);
    auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == board.type; });
    // insert may move the groups, so the iterator it returns replaces the old one.
    if (group == groups.end()) group = groups.insert(group, {board.type, {}});
    group->second.push_back(std::move(board));
  }
  return groups;
}

vn_device_info vn_device_info_from_devnode(const std::string& path) {
  const std::lock_guard lock{udev_mutex};
  return device_info_from_udev(open_node(path));
}

vn_device_info vn_device_info_from_child(const std::string& path) {
  const std::lock_guard lock{udev_mutex};
  const Device child = open_node(path);
  udev_device* ancestor = child.get();
  // The climb begins at the node's parent, so a board's own node is not taken for its child.
  // Parents are borrowed from `child`, which must outlive the loop.
  while (ancestor && (ancestor = udev_device_get_parent(ancestor))) {
    const std::string subsystem = or_empty(udev_device_get_subsystem(ancestor));
    if (subsystem.empty()) break;
    // adopt will release a reference, and the borrowed ancestor has none to give, so one is added.
    if (subsystem == kBoardSubsystem) return device_info_from_udev(adopt(udev_device_ref(ancestor)));
  }
  return {};
}

// libudev keeps a value it has read in the device object, so a later read through the same pointer
// can miss a change made by the driver.
std::string vn_device_get_attribute(std::shared_ptr<udev_device> device, const std::string& name) {
  return or_empty(udev_device_get_sysattr_value(device.get(), name.c_str()));
}

int vn_device_set_attribute(std::shared_ptr<udev_device> device, const std::string& name, const std::string& value) {
  std::string modifiable = value;  // Older releases of libudev write into it.
  return udev_device_set_sysattr_value(device.get(), name.c_str(), modifiable.data());
}

std::string type_to_string(vn_device_info::device_type type) {
  // Indexed by the enumerator's value, so the order must follow device_type. A value past the end
  // gives "Unknown".
  constexpr const char* kModels[] = {"Unknown", "KS320", "KS340", "KS310", "KS360"};
  return kModels[type < std::size(kModels) ? type : vn_device_info::Unknown];
}
