/*
 * Sets up what the discovery code looks at and takes it away again. BoardTree describes each board
 * as umockdev records, from the PCI device to the board below it and then its channels, and
 * add_device is the one way into the testbed. Veth and ScratchDirectory make their changes in the
 * constructor and undo them in the destructor, so they must stay alive while the tested code runs.
 */
#include "vn_graph_config/machine.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

namespace test {
namespace {

// The fixed zero leaves room for one digit, so the form holds for boards 1 to 9.
std::string pci_path(int board) { return "/devices/pci0000:00/0000:00:0" + std::to_string(board) + ".0"; }
std::string board_name(int board) { return "kestrin" + std::to_string(board); }
std::string board_path(int board) { return pci_path(board) + "/" + board_name(board); }

// Ends in a line feed, like those of a real driver.
std::string attribute(const std::string& name, const std::optional<std::string>& value) {
  // Without a value there is no line, so the attribute is absent rather than empty. The escaped
  // line feed belongs to the value, and the real one ends the record's line.
  return value ? "A: " + name + "=" + *value + "\\n\n" : "";
}

void run_ip(const std::string& commands) {
  EXPECT_EQ(std::system(("ip -batch - <<END\n" + commands + "\nEND").c_str()), 0) << commands;
}

}  // namespace

BoardTree::BoardTree(const std::vector<Board>& boards) {
  int number = 0;
  for (const Board& board : boards) add_board(++number, board);
}

void BoardTree::add_board(int number, const Board& board) {
  add_device(pci_path(number), "pci", "", attribute("device", board.pci_id));
  add_device(board_path(number), "kestrin", board.has_node ? board_name(number) : "",
             attribute("software_id", board.software_id) + attribute("hardware_id", board.hardware_id) +
                 attribute("io_config", board.io_config));
  for (int channel = 0; channel < board.channels; ++channel) {
    // Each board has ten numbers: channel 1 of board 2 is video21, and an eleventh channel on
    // board 1 would collide with video20.
    const std::string video = "video" + std::to_string(10 * number + channel);
    const std::string pcm = "pcmC" + std::to_string(number) + "D" + std::to_string(channel) + "c";
    add_child(number, video, "video4linux", video);
    add_child(number, pcm, "sound", "snd/" + pcm, attribute("pcm_class", "generic"));
  }
}

void BoardTree::add_child(int board, const std::string& name, const std::string& subsystem, const std::string& node,
                          const std::string& more_lines) {
  add_device(board_path(board) + "/" + name, subsystem, node, more_lines);
}

void BoardTree::add_device(const std::string& path, const std::string& subsystem, const std::string& node,
                           const std::string& more_lines) {
  std::string record = "P: " + path + "\n";
  if (!node.empty()) {
    // A lookup by device number needs the properties as well as the attribute.
    const std::string minor = std::to_string(++last_minor_);
    record += "N: " + node + "\nE: DEVNAME=/dev/" + node + "\nE: MAJOR=240\nE: MINOR=" + minor +
              "\nA: dev=240:" + minor + "\n";
  }
  record += "E: SUBSYSTEM=" + subsystem + "\n" + more_lines;
  if (!umockdev_testbed_add_from_string(testbed_.get(), record.c_str(), nullptr)) throw std::runtime_error(record);
}

Veth::Veth(const std::string& commands) { run_ip("link add v0 type veth peer name v1\n" + commands); }

// Deleting one end of a veth pair removes the other too.
Veth::~Veth() { run_ip("link delete v0"); }

ScratchDirectory::ScratchDirectory() : path_{vn_gst::TextPtr{g_dir_make_tmp(nullptr, nullptr)}.get()} {
  std::filesystem::current_path(path_);
}

ScratchDirectory::~ScratchDirectory() {
  // The process has to leave the directory before it is deleted, or it would be left without a
  // valid working directory.
  std::filesystem::current_path(previous_);
  std::filesystem::remove_all(path_);
}

void ScratchDirectory::write(const std::string& name, const std::string& content) const {
  // The temporary stream is closed at the end of the statement, so the content can be read once
  // this returns.
  std::ofstream{path_ / name} << content;
}

}  // namespace test
