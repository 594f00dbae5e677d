/*
 * Checks compute_frame_layout and the table behind it, g_ColorSpaceBaseInfoMap, against a second
 * description of the formats written as lists of names. names_of expands the lists, fourcc_of
 * gives each name its code, and independent_table joins both into rows. One test compares those
 * rows with the real table in order; another lays out every row at one size and compares the
 * result with literal text. The remaining tests cover broadcast sizes, codes that differ from
 * their names, and sizes that must give an empty layout.
 */
#include "vn_mc_codecs/frame_layout.h"

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <iomanip>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Exactly the first four characters count, so a code may begin with a space or end in a byte that
// is no letter.
frame_layout layout_of(const char* fourcc, uint32_t width, uint32_t height) {
  return compute_frame_layout(GST_STR_FOURCC(fourcc), width, height);
}

// The frame size, then each plane as offset:stride/width/height.
std::string text_of(const frame_layout& layout) {
  // I420 at 40 x 20 reads "1200 0:40/40/20 800:20/20/10 1000:20/20/10".
  std::ostringstream text;
  text << layout.frame_size;
  for (uint32_t i = 0; i < layout.planes; ++i) {
    text << ' ' << layout.plane_offset[i] << ':' << layout.stride[i] << '/' << layout.plane_width[i] << '/'
         << layout.plane_height[i];
  }
  return text.str();
}

// The format table as the decoder library's interface lists it, written apart from the code's rows.
struct Row {
  std::string name;
  uint32_t fourcc;
  ColourModel colour_model;
  ChromaClass chroma_class;
  // The width has to be a multiple of this: Y41P, with a group of 8, has no layout at a width of
  // 20.
  uint32_t pixel_group;
  std::string second_name;
};

// Names in table order; "W009-W016" stands for the names between, numbered as the first one is.
std::vector<std::string> names_of(const std::string& list) {
  std::vector<std::string> names;
  std::istringstream words{list};
  for (std::string word; words >> word;) {
    const size_t dash = word.find('-');
    if (dash == std::string::npos) {
      names.push_back(word);
      continue;
    }
    // For "Y09-Y16" the prefix is "Y" and the width 2, which gives Y09, Y10 and so on to Y16. The
    // width only pads and never cuts, so "PLXYZ8-PLXYZ16" with its width of 1 still yields
    // PLXYZ10.
    const std::string first = word.substr(0, dash), last = word.substr(dash + 1);
    const size_t digits = first.find_first_of("0123456789");
    const std::string prefix = first.substr(0, digits);
    const int width = static_cast<int>(first.size() - digits);
    for (int number = std::stoi(first.substr(digits)); number <= std::stoi(last.substr(digits)); ++number) {
      std::ostringstream name;
      name << prefix << std::setw(width) << std::setfill('0') << number;
      names.push_back(name.str());
    }
  }
  return names;
}

// Compares whole names after expansion, and case counts: W012 is found in "W009-W016", while YUYV
// and YuYv stay two formats. A plain text search would miss the first.
bool is_in(const std::string& list, const std::string& name) { return std::ranges::count(names_of(list), name) > 0; }

// The code has the first character in its lowest byte. Names of four characters are their own code
// and reach the last line; every shorter or longer name needs a case above it.
uint32_t fourcc_of(const std::string& name) {
  const auto code = [](const char* characters, uint32_t last) {
    return uint32_t(uint8_t(characters[0])) | uint32_t(uint8_t(characters[1])) << 8 |
           uint32_t(uint8_t(characters[2])) << 16 | last << 24;
  };
  // A space fills the missing fourth character: Y09 becomes " Y09", with the name's last digit in
  // the top byte.
  if (is_in("Y09-Y16", name)) return code((" " + name).c_str(), name[2]);
  if (name == "BGRA32F") return GST_STR_FOURCC("B32F");
  if (name == "VUYA32F") return GST_STR_FOURCC("Y32F");
  if (name == "DPX10") return 0x0A585044;
  if (name == "XYZ8") return 0x085A5958;
  if (name == "XYZ12") return 0x0C5A5958;
  // The number goes into the top byte as a value, not as digits: PLXYZ16 is "PXY" followed by
  // 0x10.
  if (name.starts_with("PLXYZ")) return 0x00595850 | uint32_t(std::stoi(name.substr(5))) << 24;
  if (name == "PLAYUV16") return 0x10594150;
  return code(name.c_str(), uint8_t(name[3]));
}

std::vector<Row> independent_table() {
  const std::string order =
      "AYUV VUYA YUY2 YUYV YuYv UYVY UyVy YVYU VYUY Y41P Y411 Y211 CLJR YVU9 YUV9 YV12 IYUV I420 YV16 I422 YV24 NV24 "
      "I444 BGRA32F VUYA32F NV12 NV21 IMC1 IMC2 IMC3 IMC4 v210 v216 Y210 Y216 Y410 Y416 010P P010 P016 210P P210 "
      "P216 W009-W016 W209-W216 W409-W416 X009-X016 X209-X216 X409-X416 GRAY Y09-Y16 410P 411P 211P PLAYUV16 ARGB "
      "argb BGRA RGBA BGR4 BGR3 R565 R555 RGB3 R24C R32C b64a A64L R24P R27P R30P R33P R36P R39P R42P R45P R48P AR10 "
      "AB10 DPX10 XYZ8 XYZ12 PLXYZ8-PLXYZ16";
  const std::string rgb =
      "BGRA32F ARGB argb BGRA RGBA BGR4 BGR3 R565 R555 RGB3 R24C R32C b64a A64L R24P R27P R30P R33P R36P R39P R42P "
      "R45P R48P AR10 AB10 DPX10";
  const std::string xyz = "XYZ8 XYZ12 PLXYZ8-PLXYZ16";
  const std::pair<ChromaClass, std::string> kChroma[] = {
      {ChromaClass::kGrey, "GRAY Y09-Y16"},
      {ChromaClass::k420, "YV12 IYUV I420 NV12 NV21 IMC1 IMC2 IMC3 IMC4 010P P010 P016 W009-W016 X009-X016"},
      {ChromaClass::k422,
       "YUY2 YUYV YuYv UYVY UyVy YVYU VYUY YV16 I422 v210 v216 Y210 Y216 210P P210 P216 W209-W216 "
       "X209-X216"},
      {ChromaClass::k211, "Y211 211P"},
      {ChromaClass::k410, "410P"},
      {ChromaClass::k411, "Y41P Y411 CLJR 411P"},
      {ChromaClass::kYvu9, "YVU9 YUV9"},
  };
  // All other formats have a pixel group of 1. v210 has a rule of its own, and its group is not read.
  const std::pair<uint32_t, std::string> kPixelGroups[] = {
      {2,
       "v210 v216 Y210 Y216 YUY2 YUYV YuYv UYVY UyVy YVYU VYUY Y09-Y16 GRAY YV12 IYUV I420 YV16 I422 NV12 NV21 IMC1 "
       "IMC2 IMC3 IMC4 010P P010 P016 210P P210 P216 W009-W016 X009-X016 W209-W216 X209-X216"},
      {4, "Y211 CLJR 410P 411P 211P YVU9 YUV9"},
      {8, "Y41P Y411"},
  };
  const std::map<std::string, std::string> kSecondNames = {
      {"YuYv", "YUYVC"},      {"UyVy", "UYVYC"},         {"v210", "V210"},        {"v216", "V216"},
      {"BGRA32F", "BGRAFP"},  {"VUYA32F", "VUYAFP"},     {"410P", "yvu410"},      {"411P", "yvu411"},
      {"211P", "yvu211"},     {"PLAYUV16", "PL_AYUV16"}, {"BGRA", "ARGB32"},      {"BGR4", "RGB32"},
      {"BGR3", "RGB24"},      {"R565", "RGB565"},        {"R555", "RGB555"},      {"R24P", "rgb444"},
      {"R48P", "R16G16B16P"}, {"AR10", "A2R10G10B10"},   {"AB10", "A2B10G10R10"}, {"DPX10", "DPXA"},
      {"XYZ12", "XYZC"},
  };

  std::vector<Row> rows;
  for (const std::string& name : names_of(order)) {
    // What the lists don't mention keeps these defaults, so AYUV stays YUV 4:4:4 with a group of
    // 1. NV12 gets 4:2:0 and a group of 2 from the loops below. No name is in two lists of a kind,
    // so their order has no effect.
    Row row{name, fourcc_of(name), ColourModel::kYuv, ChromaClass::k444, 1, ""};
    if (is_in(rgb, name)) row.colour_model = ColourModel::kRgb;
    if (is_in(xyz, name)) row.colour_model = ColourModel::kXyz;
    for (const auto& [chroma, names] : kChroma) {
      if (is_in(names, name)) row.chroma_class = chroma;
    }
    for (const auto& [group, names] : kPixelGroups) {
      if (is_in(names, name)) row.pixel_group = group;
    }
    if (kSecondNames.contains(name)) row.second_name = kSecondNames.at(name);
    if (name.starts_with("PLXYZ")) row.second_name = "PL_XYZ" + name.substr(5);
    rows.push_back(row);
  }
  return rows;
}

// As text, one comparison covers every field, and a failure prints both rows in full.
std::string text_of(const Row& row) {
  std::ostringstream text;
  text << row.name << " " << std::hex << row.fourcc << std::dec << " model " << static_cast<int>(row.colour_model)
       << " chroma " << static_cast<int>(row.chroma_class) << " group " << row.pixel_group << " " << row.second_name;
  return text.str();
}

TEST(FrameLayout, HasTheRowsOfTheFormatTableInItsOrder) {
  const std::vector<Row> expected = independent_table();
  // Guards the lists themselves, since a name lost from the order string would otherwise look like
  // a fault of the real table. The next check must be fatal too, because the loop indexes both
  // tables with one count.
  ASSERT_EQ(expected.size(), 140u);
  ASSERT_EQ(g_ColorSpaceBaseInfoMap.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const ColorSpaceBaseInfo& format = g_ColorSpaceBaseInfoMap[i];
    EXPECT_EQ(text_of({format.name, format.fourcc, format.colour_model, format.chroma_class, format.pixel_group,
                       format.second_name}),
              text_of(expected[i]))
        << "row " << i;
  }
}

TEST(FrameLayout, PlacesThePlanesOfEveryFormat) {
  // For 40 x 20 pixels.
  const std::pair<const char*, const char*> kFamilies[] = {
      {"AYUV VUYA v216 Y210 Y216 Y410 ARGB argb BGRA RGBA BGR4 R32C AR10 AB10 DPX10", "3200 0:160/40/20"},
      {"YUY2 YUYV YuYv UYVY UyVy YVYU VYUY Y09 Y10 Y11 Y12 Y13 Y14 Y15 Y16 R565 R555", "1600 0:80/40/20"},
      {"Y211 CLJR GRAY", "800 0:40/40/20"},
      {"BGR3 RGB3 R24C XYZ8", "2400 0:120/40/20"},
      {"XYZ12", "4800 0:240/40/20"},
      {"Y416 b64a A64L", "6400 0:320/40/20"},
      {"BGRA32F VUYA32F", "12800 0:640/40/20"},
      {"Y41P Y411", "1200 0:60/40/20"},
      {"v210", "2560 0:128/40/20"},
      {"YV12 IYUV I420", "1200 0:40/40/20 800:20/20/10 1000:20/20/10"},
      {"YV16 I422", "1600 0:40/40/20 800:20/20/20 1200:20/20/20"},
      {"YV24 I444 R24P PLXYZ8", "2400 0:40/40/20 800:40/40/20 1600:40/40/20"},
      {"NV24", "2400 0:40/40/20 800:80/80/20"},
      {"NV12 NV21", "1200 0:40/40/20 800:40/40/10"},
      {"IMC1 IMC3", "2320 0:40/40/20 1280:40/20/10 1920:40/20/10"},
      {"IMC2 IMC4", "1200 0:40/40/20 800:40/20/10 820:40/20/10"},
      {"010P P010 P016", "2400 0:80/40/20 1600:80/40/10"},
      {"210P P210 P216", "3200 0:80/40/20 1600:80/40/20"},
      {"W009 W010 W011 W012 W013 W014 W015 W016 X009 X010 X011 X012 X013 X014 X015 X016",
       "2400 0:80/40/20 1600:40/20/10 2000:40/20/10"},
      {"W209 W210 W211 W212 W213 W214 W215 W216 X209 X210 X211 X212 X213 X214 X215 X216",
       "3200 0:80/40/20 1600:40/20/20 2400:40/20/20"},
      {"W409 W410 W411 W412 W413 W414 W415 W416 X409 X410 X411 X412 X413 X414 X415 X416 R27P R30P R33P R36P R39P "
       "R42P R45P R48P PLXYZ9 PLXYZ10 PLXYZ11 PLXYZ12 PLXYZ13 PLXYZ14 PLXYZ15 PLXYZ16",
       "4800 0:80/40/20 1600:80/40/20 3200:80/40/20"},
      {"410P", "1000 0:40/40/20 800:10/10/10 900:10/10/10"},
      {"411P", "1200 0:40/40/20 800:10/10/20 1000:10/10/20"},
      {"211P", "800 0:20/40/20 400:10/10/20 600:10/10/20"},
      {"YVU9 YUV9", "900 0:40/40/20 800:10/10/5 850:10/10/5"},
      {"PLAYUV16", "6400 0:80/40/20 1600:80/40/20 3200:80/40/20 4800:80/40/20"},
  };
  // Comparing whole maps also catches a format that has a row but no family here, or the reverse.
  // A width of 40 suits every pixel group, and a height of 20 suits chroma at a quarter of the
  // rows.
  std::map<std::string, std::string> expected, computed;
  for (const auto& [names, layout] : kFamilies) {
    std::istringstream list{names};
    for (std::string name; list >> name;) expected[name] = layout;
  }
  for (const Row& row : independent_table()) computed[row.name] = text_of(compute_frame_layout(row.fourcc, 40, 20));
  EXPECT_EQ(computed, expected);
}

TEST(FrameLayout, RoundsRowsAndPlanesOfBroadcastSizes) {
  // The whole struct is compared, so the entries of unused planes have to be zero. The frame size
  // is 1440 * 576 = 829440.
  EXPECT_EQ(layout_of("UYVY", 720, 576), (frame_layout{720, 576, 0x59565955, 1, {1440}, {}, 829440, {576}, {720}}));
  // Rows of v210 grow in steps of 48 pixels and 128 bytes: 720 / 48 = 15 steps make 1920 bytes,
  // and 1280 pixels need 27 steps, which make 3456. IMC1 below rounds plane heights up to 16 rows:
  // 1088 * 1920 = 2088960 starts the first chroma plane, and 544 * 1920 more the second, but the
  // last plane ends after its 540 real rows.
  EXPECT_EQ(layout_of("v210", 720, 576).stride[0], 1920u);
  EXPECT_EQ(layout_of("v210", 1280, 720).stride[0], 3456u);
  EXPECT_EQ(text_of(layout_of("IMC1", 1920, 1080)),
            "4170240 0:1920/1920/1080 2088960:1920/960/540 3133440:1920/960/540");
}

TEST(FrameLayout, KnowsTheFourccsThatAreNotNames) {
  // The bytes after the letters are the numbers that fourcc_of puts into the top byte.
  for (const char* fourcc : {" Y09", " Y16", "B32F", "Y32F", "DPX\x0A", "XYZ\x08", "XYZ\x0C", "PXY\x10", "PAY\x10"}) {
    EXPECT_NE(layout_of(fourcc, 16, 16).planes, 0u) << fourcc;
  }
}

// The cases are an unknown code, an empty side, a width or height that the subsampling does not
// divide, and sizes that overflow. UYVY at 65536 x 32768 needs 2^32 bytes, which would wrap to 0
// in 32 bits. B32F takes 16 bytes a pixel, so 2^28 pixels overflow the stride alone, and 2^30 x
// 2^30 pixels need 2^64 bytes, which wraps even in 64 bits.
TEST(FrameLayout, IsZeroForWhatCannotBeLaidOut) {
  const struct {
    const char* fourcc;
    uint32_t width, height;
  } kCases[] = {
      {"none", 16, 16},       {"UYVY", 0, 16},        {"UYVY", 16, 0},       {"UYVY", 721, 576},
      {"v210", 721, 576},     {"I420", 16, 15},       {"410P", 16, 15},      {"YVU9", 16, 18},
      {"Y41P", 20, 16},       {"UYVY", 65536, 32768}, {"B32F", 1u << 28, 1}, {"B32F", 1u << 30, 1u << 30},
      {"I420", 65536, 32768},  // Its size fits, but its chroma offsets are beyond 31 bits.
  };
  for (const auto& [fourcc, width, height] : kCases) {
    EXPECT_EQ(layout_of(fourcc, width, height), frame_layout{}) << fourcc << ' ' << width << 'x' << height;
  }
}

}  // namespace
