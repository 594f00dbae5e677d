/*
 * Splits PCM samples into the 32 equally wide subbands of MPEG audio. Each call to analyse shifts
 * 32 new samples into a history of 512, windows it, folds it into 64 sums and transforms those
 * with a cosine table. The history carries over from call to call, so each channel needs its own
 * FilterBank and its samples in order. The tables are constant and shared by all instances.
 */
#include "mc_enc_mpa/filter_bank.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace mc_enc_mpa {
namespace {

// The low-pass prototype h[0..256] of the window of ISO/IEC 11172-3, times 65536. h[512 - n] equals h[n].
constexpr int kPrototype[257] = {
    0,     -1,    -1,    -1,    -1,    -1,    -1,    -2,    -2,    -2,    -2,    -3,    -3,    -4,    -4,    -5,
    -5,    -6,    -7,    -7,    -8,    -9,    -10,   -11,   -13,   -14,   -16,   -17,   -19,   -21,   -24,   -26,
    -29,   -31,   -35,   -38,   -41,   -45,   -49,   -53,   -58,   -63,   -68,   -73,   -79,   -85,   -91,   -97,
    -104,  -111,  -117,  -125,  -132,  -139,  -147,  -154,  -161,  -169,  -176,  -183,  -190,  -196,  -202,  -208,
    -213,  -218,  -222,  -225,  -227,  -228,  -228,  -227,  -224,  -221,  -215,  -208,  -200,  -189,  -177,  -163,
    -146,  -127,  -106,  -83,   -57,   -29,   2,     36,    72,    111,   153,   197,   244,   294,   347,   401,
    459,   519,   581,   645,   711,   779,   848,   919,   991,   1064,  1137,  1210,  1283,  1356,  1428,  1498,
    1567,  1634,  1698,  1759,  1817,  1870,  1919,  1962,  2001,  2032,  2057,  2075,  2085,  2087,  2080,  2063,
    2037,  2000,  1952,  1893,  1822,  1739,  1644,  1535,  1414,  1280,  1131,  970,   794,   605,   402,   185,
    -45,   -288,  -545,  -814,  -1095, -1388, -1692, -2006, -2330, -2663, -3004, -3351, -3705, -4063, -4425, -4788,
    -5153, -5517, -5879, -6237, -6589, -6935, -7271, -7597, -7910, -8209, -8491, -8755, -8998, -9219, -9416, -9585,
    -9727, -9838, -9916, -9959, -9966, -9935, -9863, -9750, -9592, -9389, -9139, -8840, -8492, -8092, -7640, -7134,
    -6574, -5959, -5288, -4561, -3776, -2935, -2037, -1082, -70,   998,   2122,  3300,  4533,  5818,  7154,  8540,
    9975,  11455, 12980, 14548, 16155, 17799, 19478, 21189, 22929, 24694, 26482, 28289, 30112, 31947, 33791, 35640,
    37489, 39336, 41176, 43006, 44821, 46617, 48390, 50137, 51853, 53534, 55178, 56778, 58333, 59838, 61289, 62684,
    64019, 65290, 66494, 67629, 68692, 69679, 70590, 71420, 72169, 72835, 73415, 73908, 74313, 74630, 74856, 74992,
    75038};

// The cosines repeat with the opposite sign every 64 taps, so the windowed samples are first summed into 64.
constexpr int kFolded = 64;

// Both run from the oldest sample to the newest, which is tap 0.
struct Tables {
  float window[FilterBank::kTaps];
  float cosines[kFolded][kSubbands];

  Tables() {
    for (int i = 0; i < FilterBank::kTaps; ++i) {
      const int tap = FilterBank::kTaps - 1 - i;
      // Mirrors the half prototype: tap 256 reads its peak, 75038, and tap 511 reads entry 1. Odd
      // blocks of 64 taps are negated, which takes the changing sign of the cosines into the
      // window.
      window[i] = kPrototype[256 - std::abs(tap - 256)] / (tap / kFolded % 2 ? -65536.f : 65536.f) / kSubbands;
    }
    for (int i = 0; i < kFolded; ++i) {
      const int tap = kFolded - 1 - i;
      // 64 taps further on, the angle has grown by an odd multiple of pi, which only flips the
      // sign. One block of 64 therefore serves the whole window.
      for (int k = 0; k < kSubbands; ++k) cosines[i][k] = std::cos((2 * k + 1) * (tap - 16) * std::numbers::pi / 64);
    }
  }
};

}  // namespace

Subbands FilterBank::analyse(const int16_t* samples, int stride) {
  // Built on the first call; the language makes that initialisation thread-safe.
  static const Tables tables;
  // The ranges overlap, which std::copy permits because the destination starts before the source.
  std::copy(history_.begin() + kSubbands, history_.end(), history_.begin());
  // The stride steps over the other channels of interleaved input. Dividing by 32768 brings
  // samples into the range from -1 to just below 1.
  for (int i = 0; i < kSubbands; ++i) history_[kTaps - kSubbands + i] = samples[i * stride] / 32768.f;

  float folded[kFolded] = {};
  for (int start = 0; start < kTaps; start += kFolded) {
    for (int i = 0; i < kFolded; ++i) folded[i] += history_[start + i] * tables.window[start + i];
  }
  Subbands subbands{};
  // Folding first leaves 64 * 32 multiplications here instead of 512 * 32.
  for (int i = 0; i < kFolded; ++i) {
    for (int k = 0; k < kSubbands; ++k) subbands[k] += folded[i] * tables.cosines[i][k];
  }
  return subbands;
}

}  // namespace mc_enc_mpa
