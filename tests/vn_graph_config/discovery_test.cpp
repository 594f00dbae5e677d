/*
 * Checks how boards, their capture and renderer channels and the local network addresses are
 * discovered, using made-up device trees and virtual links. The board and channel tests build a
 * BoardTree, whose boards count from 1 in the order given, before they query the library. Channel
 * names are fed back through find_v4l2_alsa_by_name, which ties a name to its devices. The
 * expected paths encode their origin: /dev/video12 and plughw:1,2 are channel 2, counted from 0,
 * of the tree's first board.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <typeinfo>

#include "support/process_usage.h"
#include "support/scoped_variable.h"
#include "vn_graph_config/machine.h"
#include "vn_graph_config/vn_config_tools.h"
#include "vn_graph_config/vn_device_enumerator.h"

namespace test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::Pair;
using Texts = std::vector<std::string>;

constexpr const char* kKs320 = "0x0019";
constexpr const char* kKs340 = "0x001a";
constexpr const char* kKs310 = "0x001b";
constexpr const char* kKs360 = "0x001c";

// Each name with the devices that it resolves to.
Texts resolved(const Texts& names) {
  Texts lines;
  for (const std::string& name : names) {
    // Recognisable texts go in, so a failed lookup that writes to the pair shows up in the line.
    std::pair<std::string, std::string> devices{"left", "alone"};
    const bool found = find_v4l2_alsa_by_name(name, devices);
    lines.push_back(name + (found ? ": " : " not found: ") + devices.first + " " + devices.second);
  }
  return lines;
}

TEST(Boards, AreGroupedByTypeInTheOrderMet) {
  // The identifier may be hexadecimal, decimal or octal, and bits above the low 16 are dropped:
  // "26" is 0x1a, "031" is 0x19 and "0x1001b" ends up as 0x001b. Boards 1 and 4 therefore share
  // the KS320 group, which stays where its first member put it.
  const BoardTree tree{{{kKs320}, {"26"}, {"0x001d"}, {"031"}, {"0x1001b"}, {kKs360}}};
  Texts groups;
  for (const auto& [type, boards] : vn_device_enumerate()) {
    groups.push_back(std::to_string(type) + " " + type_to_string(type));
    for (const vn_device_info& board : boards) groups.back() += " " + board.devnode;
  }
  EXPECT_THAT(groups, ElementsAre("1 KS320 /dev/kestrin1 /dev/kestrin4", "2 KS340 /dev/kestrin2",
                                  "0 Unknown /dev/kestrin3", "3 KS310 /dev/kestrin5", "4 KS360 /dev/kestrin6"));
  EXPECT_EQ(type_to_string(vn_device_info::device_type{5}), "Unknown");
}

TEST(Boards, ListTheirDevicesByNumberWithOddPathsLast) {
  // 4294967294 is 2^32 - 2 and wraps to -2 in the signed field; the hardware identifier is read as
  // hexadecimal without a prefix and fills all 64 bits.
  BoardTree tree{{{.channels = 0, .software_id = "4294967294", .hardware_id = "fedcba9876543210", .has_node = false}}};
  for (const char* name : {"video10", "video2", "video3", "vbi11", "vbi9", "radio0"}) {
    tree.add_child(1, name, "video4linux", name);
  }
  // The number is taken from the node's path, not the device's name: video1 with the path odd/a
  // sorts behind video10.
  tree.add_child(1, "video1", "video4linux", "odd/a");
  tree.add_child(1, "video25", "video4linux", "odd/b");
  // Sound devices sort by device number, not by card, so card 1 device 0 precedes card 0 devices 2
  // and 10. A name that does not parse keeps its path and goes last.
  for (const std::string name : {"odd", "pcmC0D10p", "pcmC0D2p", "pcmC1D0c"}) {
    tree.add_child(1, name, "sound", "snd/" + name, "A: pcm_class=generic\n");
  }
  tree.add_child(1, "controlC0", "sound", "snd/controlC0");
  tree.add_child(1, "card0", "sound", "");

  const vn_device_info board = vn_device_enumerate().at(0).second.at(0);
  EXPECT_EQ(board.syspath, "/sys/devices/pci0000:00/0000:00:01.0/kestrin1");
  EXPECT_EQ(board.devnode, "");
  EXPECT_EQ(board.software_id, -2);
  EXPECT_EQ(board.hardware_id, 0xfedcba9876543210);
  EXPECT_THAT(board.video_nodes, ElementsAre("/dev/video2", "/dev/video3", "/dev/video10", "/dev/odd/a", "/dev/odd/b"));
  EXPECT_THAT(board.vbi_nodes, ElementsAre("/dev/vbi9", "/dev/vbi11"));
  EXPECT_THAT(board.sound_devices, ElementsAre("plughw:1,0", "plughw:0,2", "plughw:0,10", "/dev/snd/odd"));
}

TEST(Boards, OneWithAMalformedAttributeFailsTheWholeEnumeration) {
  // Too large for 64 bits both as a decimal number and as a hexadecimal one, where 21 digits need
  // 84 bits.
  const std::string too_long(21, '9');
  const std::pair<Board, const std::type_info&> cases[] = {
      {{.pci_id = std::nullopt}, typeid(std::logic_error)},
      {{.pci_id = "none"}, typeid(std::invalid_argument)},
      {{.pci_id = too_long}, typeid(std::out_of_range)},
      {{.software_id = std::nullopt}, typeid(std::invalid_argument)},
      {{.software_id = "ab"}, typeid(std::invalid_argument)},
      {{.software_id = too_long}, typeid(std::out_of_range)},
      {{.hardware_id = ""}, typeid(std::invalid_argument)},
      {{.hardware_id = too_long}, typeid(std::out_of_range)},
  };
  for (const auto& [board, exception] : cases) {
    // A well-formed board comes first and does not save the call.
    const BoardTree tree{{{.channels = 0}, board}};
    try {
      get_captures();
      ADD_FAILURE() << "no " << exception.name();
    } catch (const std::exception& error) {
      // Compares the exact type, because invalid_argument and out_of_range derive from logic_error
      // and EXPECT_THROW would let them pass for it.
      EXPECT_STREQ(typeid(error).name(), exception.name()) << error.what();
    }
  }

  BoardTree tree{{Board{}}};
  // Unlike the sound card without a node above, a video device without one is an error.
  tree.add_child(1, "video0", "video4linux", "");
  EXPECT_THROW(vn_device_enumerate(), std::logic_error);
}

TEST(Boards, AreFoundFromTheirOwnNodeOrAChildsNode) {
  BoardTree tree{{{kKs320}, {kKs360}}};
  tree.add_child(2, "card2", "sound", "");
  tree.add_child(2, "card2/controlC2", "sound", "snd/controlC2");

  EXPECT_EQ(vn_device_info_from_devnode("/dev/kestrin2").type, vn_device_info::KS360);
  EXPECT_EQ(vn_device_info_from_child("/dev/video11").devnode, "/dev/kestrin1");
  EXPECT_EQ(vn_device_info_from_child("/dev/snd/controlC2").devnode, "/dev/kestrin2");
  // The search starts above the given node, so a board does not count as its own child.
  EXPECT_FALSE(vn_device_info_from_child("/dev/kestrin1").device);
  for (const char* stranger : {"/dev/missing", "/dev/null"}) {
    EXPECT_FALSE(vn_device_info_from_devnode(stranger).device);
    EXPECT_FALSE(vn_device_info_from_child(stranger).device);
  }
}

TEST(Boards, AttributesAreReadAndWrittenThroughARecord) {
  const BoardTree tree{{{kKs340, "IIII"}}};
  const auto device = vn_device_info_from_child("/dev/video10").device;
  EXPECT_EQ(vn_device_get_attribute(device, "io_config"), "IIII");
  EXPECT_EQ(vn_device_get_attribute(device, "missing"), "");
  EXPECT_EQ(vn_device_set_attribute(device, "io_config", "OOOI"), 0);
  EXPECT_THAT(get_captures(), ElementsAre("KS340 Board 1 Capture 1"));
  EXPECT_EQ(vn_device_set_attribute(device, "missing/too", "1"), -ENOENT);
  EXPECT_EQ(vn_device_get_attribute(nullptr, "io_config"), "");
}

TEST(Channels, OfTheFixedBoardsAreNumberedWithinEachType) {
  // The third board is of unknown type and gets no names. The last is the tree's fifth but the
  // second KS320, hence Board 2 with /dev/video50; with three channels it lacks the node of its
  // second renderer, whose name is still listed.
  const BoardTree tree{{{kKs320}, {kKs310}, {"0x001d"}, {kKs360}, {.pci_id = kKs320, .channels = 3}}};
  EXPECT_EQ(resolved(get_captures()), (Texts{
                                          "KS320 Board 1 Capture 1: /dev/video10 plughw:1,0",
                                          "KS320 Board 1 Capture 2: /dev/video11 plughw:1,1",
                                          "KS320 Board 2 Capture 1: /dev/video50 plughw:5,0",
                                          "KS320 Board 2 Capture 2: /dev/video51 plughw:5,1",
                                          "KS310 Board 1 Capture 1: /dev/video20 plughw:2,0",
                                          "KS310 Board 1 Capture 2: /dev/video21 plughw:2,1",
                                          "KS360 Board 1 Capture 1: /dev/video40 plughw:4,0",
                                          "KS360 Board 1 Capture 2: /dev/video41 plughw:4,1",
                                      }));
  EXPECT_EQ(resolved(get_renderers()), (Texts{
                                           "KS320 Board 1 Renderer 1: /dev/video12 plughw:1,2",
                                           "KS320 Board 1 Renderer 2: /dev/video13 plughw:1,3",
                                           "KS320 Board 2 Renderer 1: /dev/video52 plughw:5,2",
                                           "KS320 Board 2 Renderer 2 not found: left alone",
                                           "KS310 Board 1 Renderer 1 not found: left alone",
                                           "KS310 Board 1 Renderer 2 not found: left alone",
                                           "KS360 Board 1 Renderer 1: /dev/video42 plughw:4,2",
                                           "KS360 Board 1 Renderer 2: /dev/video43 plughw:4,3",
                                       }));
  EXPECT_THAT(resolved({"", "ks320 board 1 capture 1", "KS320 Board 1 Capture 1 ", "KS360 Board 2 Capture 1"}),
              testing::Each(testing::EndsWith("not found: left alone")));
}

TEST(Channels, OfAKs340FollowItsIoConfig) {
  // A letter stands for the channel at its position: in IxOII, channels 0, 3 and 4 are captures, 2
  // is a renderer and x is skipped. Captures and renderers are counted separately, so channel 3 is
  // Capture 2. The second board is given no io_config and yields no names.
  BoardTree tree{{{kKs340, "OIO"}, {kKs340}, {kKs340, "IxOII"}}};
  tree.add_child(3, "video34", "video4linux", "video34");  // The fifth channel has a picture, but no sound.
  EXPECT_EQ(resolved(get_captures()), (Texts{
                                          "KS340 Board 1 Capture 1: /dev/video11 plughw:1,1",
                                          "KS340 Board 3 Capture 1: /dev/video30 plughw:3,0",
                                          "KS340 Board 3 Capture 2: /dev/video33 plughw:3,3",
                                          "KS340 Board 3 Capture 3 not found: left alone",
                                      }));
  EXPECT_EQ(resolved(get_renderers()), (Texts{
                                           "KS340 Board 1 Renderer 1: /dev/video10 plughw:1,0",
                                           "KS340 Board 1 Renderer 2: /dev/video12 plughw:1,2",
                                           "KS340 Board 3 Renderer 1: /dev/video32 plughw:3,2",
                                       }));
}

TEST(Interfaces, EachAddressGoesWithThePlainNameOfItsDevice) {
  // The label v0:studio must come back as v0, and of the address with a peer only the local end is
  // listed.
  const Veth veth{R"(address add 10.0.0.1/24 dev v0
                     address add 10.0.1.1/24 dev v0
                     address add 10.0.2.1/24 dev v0 label v0:studio
                     address add 10.0.3.1 peer 10.0.3.2 dev v1)"};
  // Taken after the links are set up, so that the comparison at the end shows only what the calls
  // leave open.
  const size_t descriptors = open_descriptors();
  EXPECT_THAT(get_local_interfaces_ex(),
              ElementsAre(Pair("", ""), Pair("127.0.0.1", "lo"), Pair("10.0.3.1", "v1"), Pair("10.0.0.1", "v0"),
                          Pair("10.0.1.1", "v0"), Pair("10.0.2.1", "v0")));
  EXPECT_THAT(get_local_interfaces(), ElementsAre("", "127.0.0.1", "10.0.3.1", "10.0.0.1", "10.0.1.1", "10.0.2.1"));
  EXPECT_THAT(get_local_iface(), ElementsAre("", "lo", "v1", "v0"));
  EXPECT_EQ(open_descriptors(), descriptors);
}

TEST(Interfaces, WithoutTheToolsOnlyTheEmptyEntryIsListed) {
  // The addresses come from a program found through PATH; without it, the failure must stay silent
  // and leave just the empty entry.
  const ScopedVariable path{"PATH", "/nonexistent"};
  testing::internal::CaptureStderr();
  const auto interfaces = get_local_interfaces_ex();
  EXPECT_THAT(testing::internal::GetCapturedStderr(), IsEmpty());
  EXPECT_THAT(interfaces, ElementsAre(Pair("", "")));
}

}  // namespace
}  // namespace test
