// The machine's IPv4 addresses and their devices, as `ip` lists them.
#include <algorithm>
#include <cstdio>
#include <memory>

#include "vn_graph_config/vn_config_tools.h"

namespace {

// With -o each address has a line of its own, which begins with the device's plain name: no "@peer", no label.
//   3: eth0    inet 10.0.0.2/24 scope global secondary eth0:1
constexpr const char* kListAddresses =
    R"(exec 2>/dev/null; ip -4 -o address show | awk '$3 == "inet" { sub("/.*", "", $4); print $4, $2 }')";

struct ClosePipe {
  void operator()(FILE* pipe) const { pclose(pipe); }
};

}  // namespace

std::vector<std::pair<std::string, std::string>> get_local_interfaces_ex() {
  std::vector<std::pair<std::string, std::string>> interfaces{{"", ""}};
  const std::unique_ptr<FILE, ClosePipe> pipe{popen(kListAddresses, "re")};
  char address[256];
  char device[256];
  while (pipe && std::fscanf(pipe.get(), "%255s %255s", address, device) == 2) interfaces.emplace_back(address, device);
  return interfaces;
}

std::vector<std::string> get_local_interfaces() {
  std::vector<std::string> addresses;
  for (const auto& [address, device] : get_local_interfaces_ex()) addresses.push_back(address);
  return addresses;
}

std::vector<std::string> get_local_iface() {
  std::vector<std::string> devices;
  for (const auto& [address, device] : get_local_interfaces_ex()) {
    if (std::find(devices.begin(), devices.end(), device) == devices.end()) devices.push_back(device);
  }
  return devices;
}
