#include "vn_mc_codecs/frame_layout.h"

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

namespace {

frame_layout layout_of(const char* fourcc, uint32_t width, uint32_t height) {
  return compute_frame_layout(GST_STR_FOURCC(fourcc), width, height);
}

// The frame size, then each plane as offset:stride/width/height.
std::string text_of(const frame_layout& layout) {
  std::ostringstream text;
  text << layout.frame_size;
  for (uint32_t i = 0; i < layout.planes; ++i) {
    text << ' ' << layout.plane_offset[i] << ':' << layout.stride[i] << '/' << layout.plane_width[i] << '/'
         << layout.plane_height[i];
  }
  return text.str();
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
  std::map<std::string, std::string> expected, computed;
  for (const auto& [names, layout] : kFamilies) {
    std::istringstream list{names};
    for (std::string name; list >> name;) expected[name] = layout;
  }
  for (const ColorSpaceBaseInfo& format : g_ColorSpaceBaseInfoMap) {
    computed[format.name] = text_of(compute_frame_layout(format.fourcc, 40, 20));
  }
  EXPECT_EQ(computed, expected);
}

TEST(FrameLayout, RoundsRowsAndPlanesOfBroadcastSizes) {
  EXPECT_EQ(layout_of("UYVY", 720, 576), (frame_layout{720, 576, 0x59565955, 1, {1440}, {}, 829440, {576}, {720}}));
  EXPECT_EQ(layout_of("v210", 720, 576).stride[0], 1920u);
  EXPECT_EQ(layout_of("v210", 1280, 720).stride[0], 3456u);
  EXPECT_EQ(text_of(layout_of("IMC1", 1920, 1080)),
            "4170240 0:1920/1920/1080 2088960:1920/960/540 3133440:1920/960/540");
}

TEST(FrameLayout, KnowsTheFourccsThatAreNotNames) {
  for (const char* fourcc : {" Y09", " Y16", "B32F", "Y32F", "DPX\x0A", "XYZ\x08", "XYZ\x0C", "PXY\x10", "PAY\x10"}) {
    EXPECT_NE(layout_of(fourcc, 16, 16).planes, 0u) << fourcc;
  }
}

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
