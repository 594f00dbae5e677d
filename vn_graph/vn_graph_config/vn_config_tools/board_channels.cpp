// The display names of the boards' channels, and the devices behind them.
#include <algorithm>
#include <optional>

#include "vn_graph_config/vn_config_tools.h"
#include "vn_graph_config/vn_device_enumerator.h"

namespace {

constexpr char kCapture = 'I';
constexpr char kRenderer = 'O';

// `devices` is empty for a channel that can be listed by name but not opened: its position lies
// beyond the device lists, or no mapping is known.
struct Channel {
  char direction;
  std::string name;
  std::optional<std::pair<std::string, std::string>> devices;
};

// One letter for each position in the board's device lists.
std::string channel_directions(const vn_device_info& board) {
  switch (board.type) {
    case vn_device_info::KS310:
    case vn_device_info::KS320:
    case vn_device_info::KS360:
      return "IIOO";
    case vn_device_info::KS340:
      return vn_device_get_attribute(board.device, "io_config");
    default:
      return "";
  }
}

void append_channels(const vn_device_info& board, int board_number, std::vector<Channel>& channels) {
  const std::string prefix = type_to_string(board.type) + " Board " + std::to_string(board_number);
  const std::string directions = channel_directions(board);
  // The shorter list sets the limit, so one index is valid in both. Channels past it are still
  // offered, without devices.
  const size_t device_count = std::min(board.video_nodes.size(), board.sound_devices.size());
  int captures = 0;
  int renderers = 0;

  // The index counts positions on the board, while the two counters number each direction by
  // itself. "IIOO" gives Capture 1, Capture 2, Renderer 1 and Renderer 2, and Renderer 1 uses the
  // devices at index 2. Skipped letters still advance the index, which keeps it in step with the
  // device lists.
  for (size_t index = 0; index < directions.size(); ++index) {
    Channel channel{directions[index], prefix, std::nullopt};
    if (channel.direction == kCapture) {
      channel.name += " Capture " + std::to_string(++captures);
    } else if (channel.direction == kRenderer) {
      channel.name += " Renderer " + std::to_string(++renderers);
    } else {
      continue;
    }
    // The playout channels of a KS310 are offered, but no devices are known for them.
    const bool unmapped = board.type == vn_device_info::KS310 && channel.direction == kRenderer;
    if (index < device_count && !unmapped) channel.devices = {board.video_nodes[index], board.sound_devices[index]};
    channels.push_back(std::move(channel));
  }
}

// Enumerates the boards on each call and caches nothing, so a stored name is matched against the
// boards present now.
std::vector<Channel> all_channels() {
  std::vector<Channel> channels;
  for (const auto& [type, boards] : vn_device_enumerate()) {
    // Counting restarts for each type: the first KS320 and the first KS340 are both "Board 1". The
    // number follows the order of enumeration, so a stored name can mean another board once that
    // order changes.
    int board_number = 0;
    for (const vn_device_info& board : boards) append_channels(board, ++board_number, channels);
  }
  return channels;
}

std::vector<std::string> channel_names(char direction) {
  std::vector<std::string> names;
  for (const Channel& channel : all_channels()) {
    if (channel.direction == direction) names.push_back(channel.name);
  }
  return names;
}

}  // namespace

std::vector<std::string> get_captures() { return channel_names(kCapture); }

std::vector<std::string> get_renderers() { return channel_names(kRenderer); }

bool find_v4l2_alsa_by_name(const std::string& name, std::pair<std::string, std::string>& devices) {
  for (const Channel& channel : all_channels()) {
    // A channel without devices is passed over even if its name matches, so choosing a KS310
    // renderer ends in false. The comparison is exact, including case and spaces.
    if (channel.name == name && channel.devices) {
      devices = *channel.devices;
      return true;
    }
  }
  return false;
}
