/*
 * Works out where the planes of an uncompressed picture lie in one buffer, from its fourcc and
 * size. A row of kFormats leads from the fourcc to a PlaneFamily, which gives strides, rows and
 * widths as ratios of the picture's size. compute_frame_layout finds the row, checks that the size
 * suits the format, and then places the planes in order, each from the end of those before it. A
 * request it cannot meet gives a default layout, not an exception. Formats with planes of the same
 * shape share a family, and all the tables are constant.
 */
#include "vn_mc_codecs/frame_layout.h"

#include <algorithm>

// The formats whose planes have the same shapes.
struct PlaneFamily {
  struct Ratio {
    uint32_t numerator;
    // With this default, {2} reads as twice and {1, 2} as half.
    uint32_t denominator = 1;

    // Multiplying first keeps the fraction: 3/2 of 8 is 24 / 2 = 12, while dividing first would
    // give 8. The result is rounded down. With 64 bits, a 32-bit width times the largest numerator
    // here, 128, cannot overflow.
    uint64_t of(uint64_t value) const { return value * numerator / denominator; }
  };
  // Stride and width as parts of the picture's width, rows as a part of its height.
  struct Shape {
    // The stride is in bytes, but the width of a planar chroma plane is in samples: in kWide420 a
    // chroma plane of a picture 1920 wide has 960 samples and a stride of 1920 bytes. Packed
    // families keep the picture's width, whatever a pixel takes.
    Ratio stride;
    Ratio rows{1};
    Ratio width{1};
  };
  // kBackToBack starts a plane where the last one ends. kOn16Rows moves each start up to a
  // multiple of 16 strides. kChromaSideBySide puts the third plane into the right half of the
  // second plane's rows.
  enum class Placement { kBackToBack, kOn16Rows, kChromaSideBySide };

  uint32_t planes;
  Shape first;
  // Shared by every plane after the first. Families with one plane leave it at zero, and it is not
  // read for them.
  Shape others{{0}};
  Placement placement = Placement::kBackToBack;
  // In bytes. The default of 1 leaves the stride as the ratio gives it.
  uint32_t stride_alignment = 1;
};

namespace {

using enum ColourModel;
using enum ChromaClass;
using enum PlaneFamily::Placement;

constexpr PlaneFamily::Ratio kOnce{1}, kTwice{2}, kHalf{1, 2}, kQuarter{1, 4};

// By bytes per pixel.
constexpr PlaneFamily kPacked1{1, {{1}}};
constexpr PlaneFamily kPacked2{1, {{2}}};
constexpr PlaneFamily kPacked3{1, {{3}}};
constexpr PlaneFamily kPacked4{1, {{4}}};
constexpr PlaneFamily kPacked6{1, {{6}}};
constexpr PlaneFamily kPacked8{1, {{8}}};
constexpr PlaneFamily kPacked16{1, {{16}}};
// Twelve bits a pixel: 8 pixels take 12 bytes.
constexpr PlaneFamily kPacked411{1, {{3, 2}}};
// Each 48 pixels take 128 bytes, and a row fills whole blocks of 128. A width of 1920 gives 5120
// bytes; 1280 gives 3413 after rounding down, which the alignment raises to 3456.
constexpr PlaneFamily kV210{.planes = 1, .first = {{128, 48}}, .stride_alignment = 128};

// "Paired" chroma shares one plane, and "wide" samples take two bytes.
constexpr PlaneFamily kPlanar420{3, {kOnce}, {kHalf, kHalf, kHalf}};
// The members of a shape are stride, rows and width in that order, so here chroma is halved across
// and keeps all its rows.
constexpr PlaneFamily kPlanar422{3, {kOnce}, {kHalf, kOnce, kHalf}};
constexpr PlaneFamily kPlanar444{3, {kOnce}, {kOnce, kOnce, kOnce}};
// Chroma has a quarter of the width and half the rows; kPlanarYvu9 has a quarter of both.
constexpr PlaneFamily kPlanar410{3, {kOnce}, {kQuarter, kHalf, kQuarter}};
constexpr PlaneFamily kPlanar411{3, {kOnce}, {kQuarter, kOnce, kQuarter}};
constexpr PlaneFamily kPlanar211{3, {kHalf}, {kQuarter, kOnce, kQuarter}};
constexpr PlaneFamily kPlanarYvu9{3, {kOnce}, {kQuarter, kQuarter, kQuarter}};
// Each chroma row is as long in memory as a luma row although its samples fill half of it, so the
// stride and the width differ.
constexpr PlaneFamily kImcStacked{3, {kOnce}, {kOnce, kHalf, kHalf}, kOn16Rows};
// The same shapes as kImcStacked, but the two chroma planes share their rows, so the frame is
// smaller: 12 bits a pixel against 16.
constexpr PlaneFamily kImcSideBySide{3, {kOnce}, {kOnce, kHalf, kHalf}, kChromaSideBySide};
// The two chroma components alternate in one plane, so half the samples of each still fill a full
// row.
constexpr PlaneFamily kPaired420{2, {kOnce}, {kOnce, kHalf, kOnce}};
// Full-resolution chroma in one plane doubles both the stride and the width.
constexpr PlaneFamily kPaired444{2, {kOnce}, {kTwice, kOnce, kTwice}};
// Here the stride doubles because of the two-byte samples, and the width in samples stays that of
// the picture.
constexpr PlaneFamily kWidePaired420{2, {kTwice}, {kTwice, kHalf, kOnce}};
constexpr PlaneFamily kWidePaired422{2, {kTwice}, {kTwice, kOnce, kOnce}};
constexpr PlaneFamily kWide420{3, {kTwice}, {kOnce, kHalf, kHalf}};
constexpr PlaneFamily kWide422{3, {kTwice}, {kOnce, kOnce, kHalf}};
constexpr PlaneFamily kWide444{3, {kTwice}, {kTwice, kOnce, kOnce}};
// As kWide444 with a fourth plane of the same shape. It is the family with the greatest number of
// planes.
constexpr PlaneFamily kWide4444{4, {kTwice}, {kTwice, kOnce, kOnce}};

// The first character goes into the lowest byte, so "NV12" is 0x3231564E. The last byte may be a
// number instead of a character, as in fourcc_of("PXY", 16).
constexpr uint32_t fourcc_of(const char* three_characters, uint32_t last_byte) {
  return three_characters[0] | three_characters[1] << 8 | three_characters[2] << 16 | last_byte << 24;
}
// The array type admits literals of exactly four characters, which is why " Y10" is written with a
// leading space.
constexpr uint32_t fourcc_of(const char (&text)[5]) { return fourcc_of(text, text[3]); }

// Each fourcc may stand here once, because the search stops at the first match and a second row
// would not be reached. Case counts: "YUYV" and "YuYv" are separate rows, as are "ARGB" and
// "argb". The layout depends on the chroma class, the pixel group and the family; the depths and
// names of a row have no effect on it.
constexpr ColorSpaceBaseInfo kFormats[] = {
    {fourcc_of("AYUV"), kYuv, 8, k444, 32, 1, "AYUV", "", &kPacked4},
    {fourcc_of("VUYA"), kYuv, 8, k444, 32, 1, "VUYA", "", &kPacked4},
    {fourcc_of("YUY2"), kYuv, 8, k422, 16, 2, "YUY2", "", &kPacked2},
    {fourcc_of("YUYV"), kYuv, 8, k422, 16, 2, "YUYV", "", &kPacked2},
    {fourcc_of("YuYv"), kYuv, 8, k422, 16, 2, "YuYv", "YUYVC", &kPacked2},
    {fourcc_of("UYVY"), kYuv, 8, k422, 16, 2, "UYVY", "", &kPacked2},
    {fourcc_of("UyVy"), kYuv, 8, k422, 16, 2, "UyVy", "UYVYC", &kPacked2},
    {fourcc_of("YVYU"), kYuv, 8, k422, 16, 2, "YVYU", "", &kPacked2},
    {fourcc_of("VYUY"), kYuv, 8, k422, 16, 2, "VYUY", "", &kPacked2},
    {fourcc_of("Y41P"), kYuv, 8, k411, 12, 8, "Y41P", "", &kPacked411},
    {fourcc_of("Y411"), kYuv, 8, k411, 12, 8, "Y411", "", &kPacked411},
    {fourcc_of("Y211"), kYuv, 8, k211, 8, 4, "Y211", "", &kPacked1},
    {fourcc_of("CLJR"), kYuv, 5, k411, 8, 4, "CLJR", "", &kPacked1},
    {fourcc_of("YVU9"), kYuv, 8, kYvu9, 9, 4, "YVU9", "", &kPlanarYvu9},
    {fourcc_of("YUV9"), kYuv, 8, kYvu9, 9, 4, "YUV9", "", &kPlanarYvu9},
    {fourcc_of("YV12"), kYuv, 8, k420, 12, 2, "YV12", "", &kPlanar420},
    {fourcc_of("IYUV"), kYuv, 8, k420, 12, 2, "IYUV", "", &kPlanar420},
    {fourcc_of("I420"), kYuv, 8, k420, 12, 2, "I420", "", &kPlanar420},
    {fourcc_of("YV16"), kYuv, 8, k422, 16, 2, "YV16", "", &kPlanar422},
    {fourcc_of("I422"), kYuv, 8, k422, 16, 2, "I422", "", &kPlanar422},
    {fourcc_of("YV24"), kYuv, 8, k444, 24, 1, "YV24", "", &kPlanar444},
    {fourcc_of("NV24"), kYuv, 8, k444, 24, 1, "NV24", "", &kPaired444},
    {fourcc_of("I444"), kYuv, 8, k444, 24, 1, "I444", "", &kPlanar444},
    {fourcc_of("B32F"), kRgb, 32, k444, 128, 1, "BGRA32F", "BGRAFP", &kPacked16},
    {fourcc_of("Y32F"), kYuv, 32, k444, 128, 1, "VUYA32F", "VUYAFP", &kPacked16},
    {fourcc_of("NV12"), kYuv, 8, k420, 12, 2, "NV12", "", &kPaired420},
    {fourcc_of("NV21"), kYuv, 8, k420, 12, 2, "NV21", "", &kPaired420},
    {fourcc_of("IMC1"), kYuv, 8, k420, 16, 2, "IMC1", "", &kImcStacked},
    {fourcc_of("IMC2"), kYuv, 8, k420, 12, 2, "IMC2", "", &kImcSideBySide},
    {fourcc_of("IMC3"), kYuv, 8, k420, 16, 2, "IMC3", "", &kImcStacked},
    {fourcc_of("IMC4"), kYuv, 8, k420, 12, 2, "IMC4", "", &kImcSideBySide},
    {fourcc_of("v210"), kYuv, 10, k422, 20, 2, "v210", "V210", &kV210},
    {fourcc_of("v216"), kYuv, 16, k422, 32, 2, "v216", "V216", &kPacked4},
    {fourcc_of("Y210"), kYuv, 10, k422, 32, 2, "Y210", "", &kPacked4},
    {fourcc_of("Y216"), kYuv, 16, k422, 32, 2, "Y216", "", &kPacked4},
    {fourcc_of("Y410"), kYuv, 10, k444, 32, 1, "Y410", "", &kPacked4},
    {fourcc_of("Y416"), kYuv, 16, k444, 64, 1, "Y416", "", &kPacked8},
    {fourcc_of("010P"), kYuv, 10, k420, 24, 2, "010P", "", &kWidePaired420},
    {fourcc_of("P010"), kYuv, 10, k420, 24, 2, "P010", "", &kWidePaired420},
    {fourcc_of("P016"), kYuv, 16, k420, 24, 2, "P016", "", &kWidePaired420},
    {fourcc_of("210P"), kYuv, 10, k422, 32, 2, "210P", "", &kWidePaired422},
    {fourcc_of("P210"), kYuv, 10, k422, 32, 2, "P210", "", &kWidePaired422},
    {fourcc_of("P216"), kYuv, 16, k422, 32, 2, "P216", "", &kWidePaired422},
    {fourcc_of("W009"), kYuv, 9, k420, 24, 2, "W009", "", &kWide420},
    {fourcc_of("W010"), kYuv, 10, k420, 24, 2, "W010", "", &kWide420},
    {fourcc_of("W011"), kYuv, 11, k420, 24, 2, "W011", "", &kWide420},
    {fourcc_of("W012"), kYuv, 12, k420, 24, 2, "W012", "", &kWide420},
    {fourcc_of("W013"), kYuv, 13, k420, 24, 2, "W013", "", &kWide420},
    {fourcc_of("W014"), kYuv, 14, k420, 24, 2, "W014", "", &kWide420},
    {fourcc_of("W015"), kYuv, 15, k420, 24, 2, "W015", "", &kWide420},
    {fourcc_of("W016"), kYuv, 16, k420, 24, 2, "W016", "", &kWide420},
    {fourcc_of("W209"), kYuv, 9, k422, 32, 2, "W209", "", &kWide422},
    {fourcc_of("W210"), kYuv, 10, k422, 32, 2, "W210", "", &kWide422},
    {fourcc_of("W211"), kYuv, 11, k422, 32, 2, "W211", "", &kWide422},
    {fourcc_of("W212"), kYuv, 12, k422, 32, 2, "W212", "", &kWide422},
    {fourcc_of("W213"), kYuv, 13, k422, 32, 2, "W213", "", &kWide422},
    {fourcc_of("W214"), kYuv, 14, k422, 32, 2, "W214", "", &kWide422},
    {fourcc_of("W215"), kYuv, 15, k422, 32, 2, "W215", "", &kWide422},
    {fourcc_of("W216"), kYuv, 16, k422, 32, 2, "W216", "", &kWide422},
    {fourcc_of("W409"), kYuv, 9, k444, 48, 1, "W409", "", &kWide444},
    {fourcc_of("W410"), kYuv, 10, k444, 48, 1, "W410", "", &kWide444},
    {fourcc_of("W411"), kYuv, 11, k444, 48, 1, "W411", "", &kWide444},
    {fourcc_of("W412"), kYuv, 12, k444, 48, 1, "W412", "", &kWide444},
    {fourcc_of("W413"), kYuv, 13, k444, 48, 1, "W413", "", &kWide444},
    {fourcc_of("W414"), kYuv, 14, k444, 48, 1, "W414", "", &kWide444},
    {fourcc_of("W415"), kYuv, 15, k444, 48, 1, "W415", "", &kWide444},
    {fourcc_of("W416"), kYuv, 16, k444, 48, 1, "W416", "", &kWide444},
    {fourcc_of("X009"), kYuv, 9, k420, 24, 2, "X009", "", &kWide420},
    {fourcc_of("X010"), kYuv, 10, k420, 24, 2, "X010", "", &kWide420},
    {fourcc_of("X011"), kYuv, 11, k420, 24, 2, "X011", "", &kWide420},
    {fourcc_of("X012"), kYuv, 12, k420, 24, 2, "X012", "", &kWide420},
    {fourcc_of("X013"), kYuv, 13, k420, 24, 2, "X013", "", &kWide420},
    {fourcc_of("X014"), kYuv, 14, k420, 24, 2, "X014", "", &kWide420},
    {fourcc_of("X015"), kYuv, 15, k420, 24, 2, "X015", "", &kWide420},
    {fourcc_of("X016"), kYuv, 16, k420, 24, 2, "X016", "", &kWide420},
    {fourcc_of("X209"), kYuv, 9, k422, 32, 2, "X209", "", &kWide422},
    {fourcc_of("X210"), kYuv, 10, k422, 32, 2, "X210", "", &kWide422},
    {fourcc_of("X211"), kYuv, 11, k422, 32, 2, "X211", "", &kWide422},
    {fourcc_of("X212"), kYuv, 12, k422, 32, 2, "X212", "", &kWide422},
    {fourcc_of("X213"), kYuv, 13, k422, 32, 2, "X213", "", &kWide422},
    {fourcc_of("X214"), kYuv, 14, k422, 32, 2, "X214", "", &kWide422},
    {fourcc_of("X215"), kYuv, 15, k422, 32, 2, "X215", "", &kWide422},
    {fourcc_of("X216"), kYuv, 16, k422, 32, 2, "X216", "", &kWide422},
    {fourcc_of("X409"), kYuv, 9, k444, 48, 1, "X409", "", &kWide444},
    {fourcc_of("X410"), kYuv, 10, k444, 48, 1, "X410", "", &kWide444},
    {fourcc_of("X411"), kYuv, 11, k444, 48, 1, "X411", "", &kWide444},
    {fourcc_of("X412"), kYuv, 12, k444, 48, 1, "X412", "", &kWide444},
    {fourcc_of("X413"), kYuv, 13, k444, 48, 1, "X413", "", &kWide444},
    {fourcc_of("X414"), kYuv, 14, k444, 48, 1, "X414", "", &kWide444},
    {fourcc_of("X415"), kYuv, 15, k444, 48, 1, "X415", "", &kWide444},
    {fourcc_of("X416"), kYuv, 16, k444, 48, 1, "X416", "", &kWide444},
    {fourcc_of("GRAY"), kYuv, 8, kGrey, 8, 2, "GRAY", "", &kPacked1},
    {fourcc_of(" Y09"), kYuv, 9, kGrey, 16, 2, "Y09", "", &kPacked2},
    {fourcc_of(" Y10"), kYuv, 10, kGrey, 16, 2, "Y10", "", &kPacked2},
    {fourcc_of(" Y11"), kYuv, 11, kGrey, 16, 2, "Y11", "", &kPacked2},
    {fourcc_of(" Y12"), kYuv, 12, kGrey, 16, 2, "Y12", "", &kPacked2},
    {fourcc_of(" Y13"), kYuv, 13, kGrey, 16, 2, "Y13", "", &kPacked2},
    {fourcc_of(" Y14"), kYuv, 14, kGrey, 16, 2, "Y14", "", &kPacked2},
    {fourcc_of(" Y15"), kYuv, 15, kGrey, 16, 2, "Y15", "", &kPacked2},
    {fourcc_of(" Y16"), kYuv, 16, kGrey, 16, 2, "Y16", "", &kPacked2},
    {fourcc_of("410P"), kYuv, 8, k410, 10, 4, "410P", "yvu410", &kPlanar410},
    {fourcc_of("411P"), kYuv, 8, k411, 12, 4, "411P", "yvu411", &kPlanar411},
    {fourcc_of("211P"), kYuv, 8, k211, 8, 4, "211P", "yvu211", &kPlanar211},
    {fourcc_of("PAY", 16), kYuv, 16, k444, 64, 1, "PLAYUV16", "PL_AYUV16", &kWide4444},
    {fourcc_of("ARGB"), kRgb, 8, k444, 32, 1, "ARGB", "", &kPacked4},
    {fourcc_of("argb"), kRgb, 8, k444, 32, 1, "argb", "", &kPacked4},
    {fourcc_of("BGRA"), kRgb, 8, k444, 32, 1, "BGRA", "ARGB32", &kPacked4},
    {fourcc_of("RGBA"), kRgb, 8, k444, 32, 1, "RGBA", "", &kPacked4},
    {fourcc_of("BGR4"), kRgb, 8, k444, 32, 1, "BGR4", "RGB32", &kPacked4},
    {fourcc_of("BGR3"), kRgb, 8, k444, 24, 1, "BGR3", "RGB24", &kPacked3},
    {fourcc_of("R565"), kRgb, 6, k444, 16, 1, "R565", "RGB565", &kPacked2},
    {fourcc_of("R555"), kRgb, 5, k444, 16, 1, "R555", "RGB555", &kPacked2},
    {fourcc_of("RGB3"), kRgb, 8, k444, 24, 1, "RGB3", "", &kPacked3},
    {fourcc_of("R24C"), kRgb, 8, k444, 24, 1, "R24C", "", &kPacked3},
    {fourcc_of("R32C"), kRgb, 8, k444, 32, 1, "R32C", "", &kPacked4},
    {fourcc_of("b64a"), kRgb, 16, k444, 64, 1, "b64a", "", &kPacked8},
    {fourcc_of("A64L"), kRgb, 16, k444, 64, 1, "A64L", "", &kPacked8},
    {fourcc_of("R24P"), kRgb, 8, k444, 24, 1, "R24P", "rgb444", &kPlanar444},
    {fourcc_of("R27P"), kRgb, 9, k444, 48, 1, "R27P", "", &kWide444},
    {fourcc_of("R30P"), kRgb, 10, k444, 48, 1, "R30P", "", &kWide444},
    {fourcc_of("R33P"), kRgb, 11, k444, 48, 1, "R33P", "", &kWide444},
    {fourcc_of("R36P"), kRgb, 12, k444, 48, 1, "R36P", "", &kWide444},
    {fourcc_of("R39P"), kRgb, 13, k444, 48, 1, "R39P", "", &kWide444},
    {fourcc_of("R42P"), kRgb, 14, k444, 48, 1, "R42P", "", &kWide444},
    {fourcc_of("R45P"), kRgb, 15, k444, 48, 1, "R45P", "", &kWide444},
    {fourcc_of("R48P"), kRgb, 16, k444, 48, 1, "R48P", "R16G16B16P", &kWide444},
    {fourcc_of("AR10"), kRgb, 10, k444, 32, 1, "AR10", "A2R10G10B10", &kPacked4},
    {fourcc_of("AB10"), kRgb, 10, k444, 32, 1, "AB10", "A2B10G10R10", &kPacked4},
    {fourcc_of("DPX", 10), kRgb, 10, k444, 32, 1, "DPX10", "DPXA", &kPacked4},
    {fourcc_of("XYZ", 8), kXyz, 8, k444, 24, 1, "XYZ8", "", &kPacked3},
    {fourcc_of("XYZ", 12), kXyz, 12, k444, 48, 1, "XYZ12", "XYZC", &kPacked6},
    {fourcc_of("PXY", 8), kXyz, 8, k444, 24, 1, "PLXYZ8", "PL_XYZ8", &kPlanar444},
    {fourcc_of("PXY", 9), kXyz, 9, k444, 48, 1, "PLXYZ9", "PL_XYZ9", &kWide444},
    {fourcc_of("PXY", 10), kXyz, 10, k444, 48, 1, "PLXYZ10", "PL_XYZ10", &kWide444},
    {fourcc_of("PXY", 11), kXyz, 11, k444, 48, 1, "PLXYZ11", "PL_XYZ11", &kWide444},
    {fourcc_of("PXY", 12), kXyz, 12, k444, 48, 1, "PLXYZ12", "PL_XYZ12", &kWide444},
    {fourcc_of("PXY", 13), kXyz, 13, k444, 48, 1, "PLXYZ13", "PL_XYZ13", &kWide444},
    {fourcc_of("PXY", 14), kXyz, 14, k444, 48, 1, "PLXYZ14", "PL_XYZ14", &kWide444},
    {fourcc_of("PXY", 15), kXyz, 15, k444, 48, 1, "PLXYZ15", "PL_XYZ15", &kWide444},
    {fourcc_of("PXY", 16), kXyz, 16, k444, 48, 1, "PLXYZ16", "PL_XYZ16", &kWide444},
};
// A row lost or doubled by an edit stops the build; adding a format means raising the count.
static_assert(std::size(kFormats) == 140);

// The number of rows the height must be a multiple of, so that chroma rows come out whole: 4 for
// kYvu9, 2 for k420 and k410, otherwise 1.
uint32_t row_group_of(ChromaClass chroma) { return chroma == kYvu9 ? 4 : chroma == k420 || chroma == k410 ? 2 : 1; }

// Works for steps that are no power of two, which kOn16Rows needs: a stride of 720 makes a step of
// 11520. The step must not be zero.
uint64_t round_up(uint64_t value, uint64_t step) { return (value + step - 1) / step * step; }

}  // namespace

// Initialised at compile time, so it can already be read while other globals are being
// constructed.
const std::span<const ColorSpaceBaseInfo> g_ColorSpaceBaseInfoMap{kFormats};

// For NV12 at 1920x1080 the luma plane has stride 1920 and 1080 rows and ends at 2073600. The
// chroma plane starts there with the same stride and 540 rows, so the frame takes 3110400 bytes.
frame_layout compute_frame_layout(uint32_t fourcc, uint32_t width, uint32_t height) {
  // No format takes less than a byte per pixel, so this also keeps the sums below within 64 bits.
  if (width == 0 || height == 0 || uint64_t{width} * height > UINT32_MAX) return {};
  const auto format = std::ranges::find(g_ColorSpaceBaseInfoMap, fourcc, &ColorSpaceBaseInfo::fourcc);
  if (format == g_ColorSpaceBaseInfoMap.end()) return {};
  // The size is refused, not rounded: YUY2 at a width of 1919 or NV12 at a height of 1081 gives a
  // default layout. A caller with such a picture has to pad it first.
  if (width % format->pixel_group != 0 || height % row_group_of(format->chroma_class) != 0) return {};

  const PlaneFamily& family = *format->family;
  // Members not given here keep their initial values, so the entries of planes the format lacks
  // are left untouched by the loop. The plane arrays need room for four entries, as kWide4444
  // fills four.
  frame_layout layout{width, height, fourcc, family.planes};
  // The first byte after the planes placed so far. It has 64 bits so that the limits below are
  // tested on the true sum.
  uint64_t end = 0;
  for (uint32_t plane = 0; plane < family.planes; ++plane) {
    const PlaneFamily::Shape& shape = plane == 0 ? family.first : family.others;
    const uint64_t stride = round_up(shape.stride.of(width), family.stride_alignment);
    const uint64_t rows = shape.rows.of(height);

    // For IMC1 at 720x1080 luma ends at row 1080 and the next plane starts at row 1088. That one
    // has 540 rows and ends at 1628, so the third starts at 1632. The first plane stays at 0.
    uint64_t offset = family.placement == kOn16Rows ? round_up(end, 16 * stride) : end;
    if (family.placement == kChromaSideBySide && plane == 2) {
      // The third plane starts half a stride into the second, whose offset an earlier pass has
      // stored. `end` stays, since the second plane already counted these rows. For IMC2 at
      // 640x480 the chroma planes start at 307200 and 307520, and the frame ends at 460800.
      offset = layout.plane_offset[1] + stride / 2;
    } else {
      // Counted from the offset and not from the old end, so that a gap left by the 16-row rule is
      // part of the frame.
      end = offset + stride * rows;
    }
    // Offsets have the lower limit, so a large frame can pass when its last plane starts early. A
    // packed format of 4 bytes at 30000x30000 ends at 3600000000 and passes with its offset of 0.
    // I420 at 50000x50000 fails, as its second plane would start at 2500000000.
    if (offset > INT32_MAX || end > UINT32_MAX) return {};

    layout.stride[plane] = stride;
    layout.plane_offset[plane] = offset;
    layout.plane_height[plane] = rows;
    layout.plane_width[plane] = shape.width.of(width);
  }
  // Nothing is added after the last plane: the IMC1 picture of 720x1080 ends at row 2172, which
  // makes 1563840 bytes.
  layout.frame_size = end;
  return layout;
}
