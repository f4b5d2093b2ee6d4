/*
 * Checks 3x3 filtering of a picture region in place, and the saving and loading of filter records.
 * Results are held against ImageMagick run on the same picture, quotients worked out by hand, and
 * a plain 64-bit loop over the neighbourhood. Because the filter overwrites its input, a test that
 * needs the source afterwards filters a copy. Kernel values are indexed by row, then column, and a
 * neighbour outside the picture is taken from the nearest edge pixel.
 */
#include <algorithm>
#include <climits>
#include <fstream>

#include "ProcTestUtil.h"
#include <vexora/proc/Convolution.h>

using namespace vx;
using namespace vxt;

namespace {
// Writes the nine values row by row, so k = 5 reads Values[1][2]. The divisor is not part of the
// text, which limits the comparison to presets that divide by one.
std::string KernelText(const TGraphFilter& f) {
  std::string s = "3x3:";
  for (int k = 0; k < 9; ++k) s += (k ? "," : "") + std::to_string(f.Values[k / 3][k % 3]);
  return s;
}
}  // namespace

TEST(ApplyFilter, DivisorOnePresetsEqualImageMagickCorrelate) {
  TBitmap src;
  RandomPicture(src, 13, 9, 11);
  for (TVXFilterPresets p : {fpNone, fpEdge, fpEmboss, fpHighPass1, fpHighPass2, fpHighPass3}) {
    TBitmap ours;
    ours.Assign(&src);
    TProgressRec pr;
    // The region's corners are inclusive: 12 and 8 are the last column and row of the 13 × 9
    // picture.
    algo::ApplyFilter(&ours, VXFiltPres[p], 0, 0, 12, 8, pr);
    TBitmap peer;
    // The edge setting repeats border pixels as the filter does; another border rule would change
    // the outermost rows and columns.
    ImageMagick(src, "-virtual-pixel edge -morphology Correlate '" + KernelText(VXFiltPres[p]) + "'", peer);
    EXPECT_TRUE(SamePixels(ours, peer)) << "preset " << p;
  }
}

TEST(ApplyFilter, DivisionTruncatesTowardZeroThenClamps) {
  // One channel per case: value v everywhere and a kernel whose sum is k × v.
  struct Case { int centre, divisor, v, expect; };
  const Case cases[] = {
      {-7, 2, 1, 0},     // −7 / 2 = −3, then 0
      {515, 2, 1, 255},  // 257, then 255
      {3, 0, 20, 60},    // divisor 0 is 1
      {5, 3, 10, 16},    // 50 / 3 = 16
  };
  for (const Case& c : cases) {
    TBitmap b(3, 3);
    b.Fill(RGB2TColor(c.v, c.v, c.v));
    TGraphFilter f;
    // Only the centre is set, so the expected numbers count on the other eight values starting at
    // zero.
    f.Values[1][1] = c.centre;
    f.Divisor = c.divisor;
    TProgressRec pr;
    algo::ApplyFilter(&b, f, 0, 0, 2, 2, pr);
    EXPECT_EQ(c.expect, Px(b, 1, 1).r) << c.centre << "/" << c.divisor;
  }
}

TEST(ApplyFilter, BlurOfAUniformPictureAndOfAOnePixelColumn) {
  TBitmap b(5, 4);
  b.Fill(RGB2TColor(77, 78, 79));
  TProgressRec pr;
  algo::ApplyFilter(&b, VXFiltPres[fpBlur], 0, 0, 4, 3, pr);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) ASSERT_EQ(CreateRGB(77, 78, 79), Px(b, x, y));
  TBitmap col(1, 3);
  for (int y = 0; y < 3; ++y) Px(col, 0, y) = CreateRGB(static_cast<uint8_t>(y * 90), 0, 0);
  algo::ApplyFilter(&col, VXFiltPres[fpBlur], 0, 0, 0, 2, pr);
  // Both side neighbours clamp to the same column, so each row counts three times, and the row
  // above the first repeats row 0. The results are 270 / 9 = 30, 810 / 9 = 90 and 1350 / 9 = 150.
  EXPECT_EQ((3 * 0 + 3 * 0 + 3 * 90) / 9, Px(col, 0, 0).r);
  EXPECT_EQ((3 * 0 + 3 * 90 + 3 * 180) / 9, Px(col, 0, 1).r);
  EXPECT_EQ((3 * 90 + 6 * 180) / 9, Px(col, 0, 2).r);
}

TEST(ApplyFilter, ProgressPerRowOfTheRegion) {
  struct Log : TObject {
    std::vector<int> per;
    void On(TObject*, int p) { per.push_back(p); }
  } log;
  TBitmap b;
  RandomPicture(b, 6, 6, 2);
  TProgressRec pr;
  pr.ProgressEvent = TProgressEvent(&log, &Log::On);
  algo::ApplyFilter(&b, VXFiltPres[fpEdge], 1, 1, 4, 4, pr);
  // Rows 1 to 4 give four calls. The last value is 114, so a handler cannot take 100 as the upper
  // limit.
  EXPECT_EQ((std::vector<int>{28, 57, 85, 114}), log.per);
}

TEST(FilterFile, RoundTripAndRejectedHeaders) {
  TempDir d;
  TGraphFilter f = VXFiltPres[LowPass2];
  f.Values[0][2] = -123456;
  SaveFilterToFile(d / "a.flt", f);
  // 3 header bytes plus ten 4-byte integers, the nine values and the divisor, make 43.
  EXPECT_EQ(43u, std::filesystem::file_size(d / "a.flt"));
  TGraphFilter g;
  ASSERT_TRUE(LoadFilterFromFile(d / "a.flt", g));
  EXPECT_EQ(0, std::memcmp(&f, &g, sizeof f));
  // Wrong header or a record cut short: the caller's value stays.
  const std::vector<std::vector<uint8_t>> bad = {{2, 3, 3}, {1, 5, 5}, {1, 3, 3, 9, 9}, {}};
  for (const auto& bytes : bad) {
    {
      std::ofstream o(d / "b.flt", std::ios::binary);
      o.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      // Only the three-byte headers get 40 filler bytes, so those files are long enough and fail
      // on the header alone. {1, 3, 3, 9, 9} has a good header but just two bytes of its record.
      std::vector<char> pad(bytes.size() == 3 ? 40 : 0, 1);
      o.write(pad.data(), static_cast<std::streamsize>(pad.size()));
    }
    TGraphFilter h = VXFiltPres[fpBlur];
    EXPECT_FALSE(LoadFilterFromFile(d / "b.flt", h));
    EXPECT_EQ(0, std::memcmp(&h, &VXFiltPres[fpBlur], sizeof h));
  }
  TGraphFilter h;
  EXPECT_THROW(LoadFilterFromFile(d / "missing.flt", h), EFOpenError);
}

TEST(ApplyFilter, ExtremeKernelsFromFilesStayExact) {
  // Sums beyond 32 bits: 2^31 − 1 times 200 less 2^31 times 100, divided.
  TBitmap b(3, 1);
  Px(b, 0, 0) = CreateRGB(200, 0, 0);
  Px(b, 1, 0) = CreateRGB(100, 0, 0);
  Px(b, 2, 0) = CreateRGB(0, 0, 0);
  TGraphFilter f;
  f.Values[1][0] = INT32_MAX;
  f.Values[1][1] = INT32_MIN;
  f.Divisor = 1 << 30;
  TProgressRec pr;
  algo::ApplyFilter(&b, f, 1, 0, 1, 0, pr);
  const int64_t sum = int64_t{INT32_MAX} * 200 + int64_t{INT32_MIN} * 100;
  // The exact sum is 100 × 2^31 − 200, so the quotient falls just short of 200 and truncates to
  // 199.
  EXPECT_EQ(std::min<int64_t>(255, sum / (1 << 30)), Px(b, 1, 0).r);
  f.Divisor = INT32_MIN;
  algo::ApplyFilter(&b, f, 0, 0, 2, 0, pr);  // negative quotients clamp to 0
  // The left neighbour of pixel 0 is pixel 0 itself, so the sum is 200 × (2^31 − 1) − 200 × 2^31 =
  // −200, and dividing that by −2^31 truncates to 0.
  EXPECT_EQ(0, Px(b, 0, 0).r);
}

// Division by every kind of divisor, against the definition: the sum of the
// clamped neighbourhood, truncated toward zero, clamped to 0..255. Kernels
// and divisors on both sides of the fast path's limits (sums below 2^15,
// divisor not above the largest sum).
TEST(ApplyFilter, EveryDivisorMatchesTheDefinition) {
  TBitmap src;
  RandomPicture(src, 23, 11, 5);
  const TGraphFilter kernels[] = {
      VXFiltPres[fpBlur],
      {{{-1, -2, -1}, {3, 9, 3}, {-1, -2, -1}}, 1},
      {{{-14, 0, 14}, {-14, 1, 14}, {-14, 0, 14}}, 1},  // bound 255 × 85 = 21675
      {{{120, -9, 0}, {0, 1, 0}, {0, 9, 0}}, 1},       // bound 255 × 139 ≥ 2^15
  };
  // The blur's largest sum is 255 × 9 = 2295, so 2295 still yields 1 for an all-white
  // neighbourhood while 2296 yields 0 throughout. Negative divisors turn negative sums into
  // positive quotients.
  const int divisors[] = {2, 3, 5, 7, 9, 10, 16, 100, 255, 2295, 2296, 32767, 40000, -1, -3, -9, -255, INT_MIN};
  for (const TGraphFilter& k0 : kernels)
    for (int d : divisors) {
      TGraphFilter k = k0;
      k.Divisor = d;
      TBitmap ours;
      ours.Assign(&src);
      TProgressRec pr;
      algo::ApplyFilter(&ours, k, 0, 0, 22, 10, pr);
      for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 23; ++x)
          for (int c = 0; c < 3; ++c) {
            int64_t sum = 0;
            for (int dy = -1; dy <= 1; ++dy)
              for (int dx = -1; dx <= 1; ++dx) {
                const TRGB& p = Px(src, std::clamp(x + dx, 0, 22), std::clamp(y + dy, 0, 10));
                sum += static_cast<int64_t>(k.Values[dy + 1][dx + 1]) * (c == 0 ? p.b : c == 1 ? p.g : p.r);
              }
            const int64_t q = std::clamp<int64_t>(sum / d, 0, 255);
            const TRGB& o = Px(ours, x, y);
            ASSERT_EQ(q, c == 0 ? o.b : c == 1 ? o.g : o.r) << "divisor " << d << " at " << x << "," << y;
          }
    }
}
