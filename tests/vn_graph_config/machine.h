// The machine that discovery finds: boards in a umockdev tree under the real libudev, interfaces, and files.
#pragma once

#include <umockdev.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "gst_support/owned.h"

namespace test {

struct Board {
  std::optional<std::string> pci_id = "0x0019";
  std::optional<std::string> io_config{};
  int channels = 4;  // Board N has /dev/videoN0, /dev/videoN1... and the PCM devices 0, 1... of card N.
  std::optional<std::string> software_id = "7";
  std::optional<std::string> hardware_id = "ab";
  bool has_node = true;  // /dev/kestrinN
};

// While it lives, it is all that this process sees of /sys and /dev.
class BoardTree {
 public:
  // Boards are numbered from 1 and enumerated in that order.
  explicit BoardTree(const std::vector<Board>& boards = {});

  // Adds a device below the board. `node` is relative to /dev, and empty for none.
  void add_child(int board, const std::string& name, const std::string& subsystem, const std::string& node,
                 const std::string& more_lines = "");

 private:
  void add_board(int number, const Board& board);
  void add_device(const std::string& path, const std::string& subsystem, const std::string& node,
                  const std::string& more_lines);

  vn_gst::Owned<UMockdevTestbed> testbed_{umockdev_testbed_new()};
  int last_minor_ = 0;
};

// The pair of devices v0 and v1 in the test's private network, set up by `ip` commands, one to a line.
class Veth {
 public:
  explicit Veth(const std::string& commands);
  ~Veth();
};

// A fresh working directory for as long as it lives.
class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();

  void write(const std::string& name, const std::string& content) const;

 private:
  std::filesystem::path previous_ = std::filesystem::current_path();
  std::filesystem::path path_;
};

}  // namespace test
