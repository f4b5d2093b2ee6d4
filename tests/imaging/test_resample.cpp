// Resampling. Pixel-centre convention: output pixel i samples the source at
// i / scale with source pixel j at j (first pixels aligned). ImageMagick
// samples at (i' + ½) / scale − ½; with an integer scale of 3 both agree when
// i' = i + 1, which is how the peer comparison lines the pictures up.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "PrimTestUtil.h"
#include <vexora/imaging/Resample.h>

using namespace vx;
using namespace vx::algo;

namespace {

// rfNone is left out because its support is 0, which leaves it no kernel to filter with.
constexpr TResampleFilter kFilters[] = {rfTriangle, rfHermite, rfBell, rfBSpline, rfLanczos3, rfMitchell};

// The two passes written out plainly in doubles: normalised weights, the
// single mirror, then clamping.
std::vector<double> RefWeights(int src, int dst, TResampleFilter f, std::vector<std::vector<int>>& idx) {
  // The weights of all output pixels are returned in one flat list, while idx keeps a separate
  // list of source positions per pixel. Callers walk both in step, so the two must have matching
  // order and length.
  std::vector<double> all;
  idx.assign(static_cast<size_t>(dst), {});
  std::vector<std::vector<double>> w(static_cast<size_t>(dst));
  const double s = FilterSupport(f), scale = static_cast<double>(dst) / src;
  for (int i = 0; i < dst; ++i) {
    const double c = i / scale;
    // When reducing, the kernel is stretched to cover the source pixels that fall on one output
    // pixel. Halving gives scale = 0.5, so width doubles and fs is 2. When enlarging, the kernel
    // keeps its natural width.
    const double width = scale >= 1 ? s : s / scale, fs = scale >= 1 ? 1 : 1 / scale;
    double sum = 0;
    for (int j = static_cast<int>(std::floor(c - width)); j <= static_cast<int>(std::ceil(c + width)); ++j) {
      double v = FilterKernel(f, (c - j) / fs) / fs;
      // Skipping zero weights drops the position and the weight together, so the lists stay the
      // same length.
      if (v == 0) continue;
      int m = j < 0 ? -j : j;
      // The two edges mirror differently. On the left, -1 maps to 1 and pixel 0 is not repeated;
      // on the right, with src = 10, position 10 maps to 9 and the last pixel is repeated. One
      // fold may not be enough for a tiny source: with src = 1, j = -3 becomes 3, then -2, and
      // only the clamp brings it to 0.
      if (m >= src) m = 2 * src - 1 - m;
      m = std::clamp(m, 0, src - 1);
      idx[static_cast<size_t>(i)].push_back(m);
      w[static_cast<size_t>(i)].push_back(v);
      sum += v;
    }
    // Dividing by the sum makes the weights of an output pixel add up to 1, which is what keeps
    // flat areas at their level.
    for (double& v : w[static_cast<size_t>(i)]) all.push_back(v / sum);
  }
  return all;
}

// Filters horizontally into a bitmap of target width and source height, then vertically from that.
// The intermediate result is rounded to 8 bits, so it must stay that way here for the comparison
// to hold within one level.
std::unique_ptr<TBitmap> RefResample(TBitmap& S, int tw, int th, TResampleFilter f) {
  const int sw = S.Width(), sh = S.Height();
  std::vector<std::vector<int>> ih, iv;
  auto wh = RefWeights(sw, tw, f, ih), wv = RefWeights(sh, th, f, iv);
  TBitmap work(tw, sh, pf24bit);
  auto out = std::make_unique<TBitmap>(tw, th, pf24bit);
  // Kernels with negative lobes, such as Lanczos3, can overshoot near edges. The clamp comes
  // before the narrowing cast, so 260 becomes 255 instead of wrapping to 4.
  auto clampRound = [](double v) { return static_cast<uint8_t>(std::clamp(Round(v), 0, 255)); };
  for (int y = 0; y < sh; ++y) {
    size_t k = 0;
    for (int x = 0; x < tw; ++x)
      for (int c = 0; c < 3; ++c) {
        double acc = 0;
        // k marks the first weight of column x. The three channels reread the same weights from
        // there, and k moves on only after the last channel.
        size_t kk = k;
        for (int j : ih[static_cast<size_t>(x)]) acc += wh[kk++] * S.Scanline(y)[3 * j + c];
        work.Scanline(y)[3 * x + c] = clampRound(acc);
        if (c == 2) k = kk;
      }
  }
  size_t k = 0;
  for (int y = 0; y < th; ++y) {
    size_t kk = k;
    for (int x = 0; x < 3 * tw; ++x) {
      double acc = 0;
      // Every byte of an output row uses the same vertical weights, so kk restarts at k for each
      // byte and k advances once the row is finished.
      kk = k;
      for (int j : iv[static_cast<size_t>(y)]) acc += wv[kk++] * work.Scanline(j)[x];
      out->Scanline(y)[x] = clampRound(acc);
    }
    k = kk;
  }
  return out;
}

// Takes its limits from a, so b must be at least as large. Only the 3 * Width pixel bytes of a row
// are compared, not the padding.
int MaxDiff(TBitmap& a, TBitmap& b) {
  int m = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < 3 * a.Width(); ++x) m = std::max(m, std::abs(a.Scanline(y)[x] - b.Scanline(y)[x]));
  return m;
}

struct Log : TObject {
  std::vector<int> per;
  void On(TObject*, int p) { per.push_back(p); }
};

}  // namespace

TEST(ResampleKernels, CaseLimitsFallIntoTheNextCase) {
  EXPECT_DOUBLE_EQ(FilterKernel(rfBSpline, 1.0), 1.0 / 6);
  EXPECT_DOUBLE_EQ(FilterKernel(rfBSpline, 0.0), 2.0 / 3);
  EXPECT_DOUBLE_EQ(FilterKernel(rfTriangle, 1.0), 0);
  // The Hermite cubic (2|x| - 3)x² + 1 gives -2 * 0.25 + 1 = 0.5 here, and the negative argument
  // shows that the kernel is symmetric.
  EXPECT_DOUBLE_EQ(FilterKernel(rfHermite, -0.5), 0.5);
  EXPECT_DOUBLE_EQ(FilterKernel(rfBell, 1.5), 0);
  EXPECT_NEAR(FilterKernel(rfMitchell, 1.0), 1.0 / 18, 1e-14);
  // At 0 the sinc formula would divide 0 by 0, so the kernel has to return the limit 1 itself.
  EXPECT_DOUBLE_EQ(FilterKernel(rfLanczos3, 0.0), 1.0);
  // The sine of a multiple of pi is not exactly 0 in doubles, hence the tolerance.
  EXPECT_NEAR(FilterKernel(rfLanczos3, 2.0), 0.0, 1e-15);
  EXPECT_EQ(FilterSupport(rfNone), 0);
}

TEST(Resample, MatchesThePlainDefinitionWithinOneLevel) {
  // Each entry is a source size followed by a target size. They cover single pixels, unchanged
  // size, and cases such as 20 × 15 to 33 × 7 that enlarge one axis while reducing the other.
  const std::pair<int, int> sizes[][2] = {{{1, 1}, {5, 3}},   {{2, 1}, {1, 1}},  {{3, 2}, {17, 9}},
                                          {{10, 4}, {1, 2}},  {{13, 11}, {6, 5}}, {{20, 15}, {33, 7}},
                                          {{7, 19}, {7, 19}}, {{9, 8}, {4, 24}}};
  for (auto& sz : sizes)
    for (TResampleFilter f : kFilters) {
      TBitmap s(sz[0].first, sz[0].second, pf24bit), t(sz[1].first, sz[1].second, pf24bit);
      vxtest::FillRandom(s, static_cast<uint32_t>(sz[0].first * 31 + f));
      // The target's existing size sets the scale, so t must be created with the wanted dimensions
      // before the call.
      Resample(&s, &t, f, {}, nullptr);
      auto ref = RefResample(s, t.Width(), t.Height(), f);
      ASSERT_LE(MaxDiff(t, *ref), 1) << "filter " << f << " " << sz[0].first << "x" << sz[0].second << " -> "
                                    << sz[1].first << "x" << sz[1].second;
    }
}

TEST(Resample, OnePixelAndFlatPicturesStayUniform) {
  for (TResampleFilter f : kFilters)
    for (bool quick : {false, true}) {
      TBitmap one(1, 1, pf24bit);
      // Three different channel values make a mix-up between channels visible. With a single
      // source pixel every tap lands on it and the weights add up to 1, so the values must come
      // back exactly.
      one.Scanline(0)[0] = 200, one.Scanline(0)[1] = 17, one.Scanline(0)[2] = 255;
      TBitmap big(9, 7, pf24bit);
      if (quick) QuickResample(&one, &big, f, {}, nullptr);
      else Resample(&one, &big, f, {}, nullptr);
      for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x) {
          const uint8_t* p = big.Scanline(y) + 3 * x;
          ASSERT_EQ(p[0], 200) << f;
          ASSERT_EQ(p[1], 17);
          ASSERT_EQ(p[2], 255);
        }
      // Reducing by 1.5 alternates raw weight sums between columns; the
      // normalised lists keep a flat grey flat.
      TBitmap flat(30, 21, pf24bit), small(20, 14, pf24bit);
      std::memset(flat.Bits(), 131, flat.ByteSize());
      if (quick) QuickResample(&flat, &small, f, {}, nullptr);
      else Resample(&flat, &small, f, {}, nullptr);
      for (int y = 0; y < 14; ++y)
        for (int x = 0; x < 60; ++x) ASSERT_EQ(small.Scanline(y)[x], 131) << f << " " << quick;
    }
}

TEST(Resample, EmptySizesAndWrongFormats) {
  TBitmap e, t(4, 4, pf24bit);
  // The fill value 9 makes sure the black found afterwards was written by the call.
  std::memset(t.Bits(), 9, t.ByteSize());
  Resample(&e, &t, rfLanczos3, {}, nullptr);  // nothing to sample: black
  EXPECT_EQ(t.Bits()[0], 0);
  TBitmap s(5, 5, pf24bit), z(0, 3, pf24bit);
  Resample(&s, &z, rfMitchell, {}, nullptr);
  QuickResample(&s, &z, rfMitchell, {}, nullptr);
  EXPECT_EQ(z.Width(), 0);
  TBitmap m(5, 5, pf1bit), u(3, 3, pf24bit);
  // A 1-bit source is not resampled, so the marker value 7 has to survive.
  std::memset(u.Bits(), 7, u.ByteSize());
  Resample(&m, &u, rfTriangle, {}, nullptr);
  EXPECT_EQ(u.Bits()[0], 7);
}

TEST(Resample, ProgressCoversBothPasses) {
  TBitmap s(10, 6, pf24bit), t(20, 3, pf24bit);
  Log log;
  Resample(&s, &t, rfTriangle, TProgressEvent(&log, &Log::On), &log);
  // The horizontal pass reports once per source row, 6 times, and the vertical pass once per
  // target row, 3 times.
  ASSERT_EQ(log.per.size(), 6u + 3u);
  // The step is 100 / 26.5, about 3.77. The horizontal pass ends at 6 steps, reported as 22, and
  // the vertical pass takes the remaining 20, ending at 98 and not at 100.
  const double f = 100.0 / (20 + 6 + 0.5);
  EXPECT_EQ(log.per[0], Trunc(f));
  EXPECT_EQ(log.per[5], Trunc(6 * f));
  EXPECT_EQ(log.per.back(), Trunc(26 * f));
  EXPECT_TRUE(std::is_sorted(log.per.begin(), log.per.end()));
}

TEST(QuickResample, FilteredEnlargementAndAreaReduction) {
  TBitmap s(12, 9, pf24bit);
  vxtest::FillRandom(s, 3);
  TBitmap a(31, 20, pf24bit), b(31, 20, pf24bit);
  Resample(&s, &a, rfLanczos3, {}, nullptr);
  QuickResample(&s, &b, rfLanczos3, {}, nullptr);
  // When both axes grow, QuickResample must give exactly the bytes of the filtered path.
  EXPECT_EQ(MaxDiff(a, b), 0);
  // Halving both axes: each pixel is the mean of a 2 × 2 block.
  s.SetHeight(8);
  // With the height cut to 8, both 12 to 6 and 8 to 4 are exact halvings, so no source pixel is
  // split between two target pixels.
  TBitmap h(6, 4, pf24bit);
  QuickResample(&s, &h, rfMitchell, {}, nullptr);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 18; ++x) {
      // x counts bytes, not pixels. Byte 7 is channel 1 of target pixel 2, whose source bytes are
      // 6 * 2 + 1 = 13 and 16 in each of the two rows.
      const int c = x % 3, px = x / 3;
      double m = (s.Scanline(2 * y)[6 * px + c] + s.Scanline(2 * y)[6 * px + 3 + c] +
                  s.Scanline(2 * y + 1)[6 * px + c] + s.Scanline(2 * y + 1)[6 * px + 3 + c]) / 4.0;
      ASSERT_NEAR(h.Scanline(y)[x], m, 1.0);
    }
}

TEST(AreaStretch, OneBitAveragesThenThresholds) {
  // 2 × 2 blocks with 0…4 white pixels → white from two up.
  TBitmap m(10, 2, pf1bit);
  const int whites[5] = {0, 1, 2, 3, 4};
  for (int b = 0; b < 5; ++b)
    for (int k = 0; k < whites[b]; ++k) {
      // Block b covers columns 2b and 2b + 1. The white pixels fill its top row first and then the
      // bottom row: k = 3 goes to the right column of row 1.
      int x = 2 * b + (k & 1), y = k >> 1;
      m.Scanline(y)[x >> 3] = static_cast<uint8_t>(m.Scanline(y)[x >> 3] | (0x80 >> (x & 7)));
    }
  TBitmap t(5, 1, pf1bit);
  AreaStretch(&m, &t);
  ASSERT_EQ(t.PixelFormat(), pf1bit);
  std::string bits;
  // One white pixel out of four stays black, while two, exactly half, already give white.
  for (int x = 0; x < 5; ++x) bits += ((t.Scanline(0)[0] >> (7 - x)) & 1) ? '1' : '0';
  EXPECT_EQ(bits, "00111");
  // 24-bit: enlarging by whole factors replicates pixels.
  TBitmap c(3, 2, pf24bit), big(6, 6, pf24bit);
  // The factors differ, 2 across and 3 down. Byte 10 of a target row is channel 1 of source pixel
  // 1, read from byte 4.
  vxtest::FillRandom(c, 4);
  AreaStretch(&c, &big);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 18; ++x) ASSERT_EQ(big.Scanline(y)[x], c.Scanline(y / 3)[(x / 6) * 3 + x % 3]);
}

TEST(Resample, AgreesWithImageMagickOnInteriorPixels) {
  auto dir = vxtest::ScratchDir("resample");
  const int w = 16, h = 12, k = 3;
  TBitmap s(w, h, pf24bit);
  vxtest::FillSmooth(s, 8);
  // Soften the noise so both sides compare smooth signals.
  std::vector<uint8_t> ppm;
  std::string head = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  ppm.assign(head.begin(), head.end());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // PPM stores R, G, B, so the bytes of a scanline pixel are appended in reverse.
      const uint8_t* p = s.Scanline(y) + 3 * x;
      ppm.push_back(p[2]);
      ppm.push_back(p[1]);
      ppm.push_back(p[0]);
    }
  vxtest::WriteFile(dir / "s.ppm", ppm);
  // The peer uses other names for two of the kernels: Bell is its Quadratic and BSpline its
  // Spline.
  const std::pair<TResampleFilter, const char*> peers[] = {{rfTriangle, "Triangle"}, {rfHermite, "Hermite"},
                                                           {rfBell, "Quadratic"},    {rfBSpline, "Spline"},
                                                           {rfLanczos3, "Lanczos"},  {rfMitchell, "Mitchell"}};
  for (auto [f, name] : peers) {
    TBitmap t(w * k, h * k, pf24bit);
    Resample(&s, &t, f, {}, nullptr);
    int rc = 0;
    // The exclamation mark makes ImageMagick use the exact size given, without preserving the
    // aspect ratio.
    auto rgb = vxtest::RunCapture("convert-im6.q16 " + (dir / "s.ppm").string() + " -filter " + name + " -resize " +
                                      std::to_string(w * k) + "x" + std::to_string(h * k) + "! -depth 8 rgb:- 2>/dev/null",
                                  &rc);
    ASSERT_EQ(rc, 0);
    ASSERT_EQ(rgb.size(), static_cast<size_t>(w * k * h * k * 3));
    // For h = 12 the rows run from 9 to 24, which are source positions 3 to 8. Three taps either
    // way reach 0 to 11, just inside the picture, so the different edge handling of the two
    // programs plays no part.
    int worst = 0;
    // Interior: every tap of both sides lies inside the source.
    for (int y = 3 * k; y <= k * (h - 4); ++y)
      for (int x = 3 * k; x <= k * (w - 4); ++x) {
        const uint8_t* ours = t.Scanline(y) + 3 * x;
        // The peer is read one pixel further right and down to make up for its half-pixel centres.
        // Its channels are R, G, B, which is why ours are indexed with 2 - c.
        const uint8_t* peer = &rgb[3 * (static_cast<size_t>(y + 1) * (w * k) + static_cast<size_t>(x + 1))];
        for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(ours[2 - c] - peer[c]));
      }
    EXPECT_LE(worst, 2) << name;
  }
  std::filesystem::remove_all(dir);
}

TEST(Resample, EverySmallSizeStaysInsideTheSource) {
  // Run under the address sanitizer in CI: kernels wider than the source
  // (Lanczos3 on one or two pixels, 5 → 1 reductions) must not reach outside.
  for (int sw = 1; sw <= 5; ++sw)
    for (int tw = 1; tw <= 9; ++tw)
      for (TResampleFilter f : kFilters) {
        // The heights are derived from the widths to vary the second axis as well: sources get 1
        // to 3 rows and targets 1 to 5.
        TBitmap s(sw, sw % 3 + 1, pf24bit), t(tw, (tw * 7) % 5 + 1, pf24bit), q(tw, (tw * 7) % 5 + 1, pf24bit);
        vxtest::FillRandom(s, static_cast<uint32_t>(sw * 10 + tw));
        Resample(&s, &t, f, {}, nullptr);
        QuickResample(&s, &q, f, {}, nullptr);
        // A source one pixel wide has 1 % 3 + 1 = 2 rows, so this picks the enlargements of a
        // single column and checks their values too, where nearly every horizontal tap depends on
        // the clamp.
        if (sw == 1 && s.Height() == 2 && tw > 1) {
          auto ref = RefResample(s, t.Width(), t.Height(), f);
          ASSERT_LE(MaxDiff(t, *ref), 1);
        }
      }
}
