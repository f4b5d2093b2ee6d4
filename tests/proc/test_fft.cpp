/*
 * Checks the Fourier image class: building a spectrum from a picture, editing it, and turning it
 * back into a picture. BuildFT comes first; edits then change the stored spectrum in place, and
 * BuildBitmap works from what is left. The picture sits centred in a square whose side N is a
 * power of two, and zero frequency lies at N div 2 in both directions. The reference spectrum
 * comes from a Python script that uses numpy.
 */
#include <sstream>

#include "ProcTestUtil.h"
#include <vexora/proc/VexoraProc.h>
#include <vexora/proc/VxFft.h>

using namespace vx;
using namespace vxt;

namespace {
// The spectrum numpy gives for one plane: samples divided by their largest
// value, placed centred in the N × N square, unitary transform, zero
// frequency moved to N div 2.
void CompareWithNumpy(TBitmap& pic, TVXFtImageType type) {
  // The picture goes to Python as a PPM file, and the script prints N and then the N × N
  // coefficients row by row, the order in which the loops below read them. For vxitRGB only the
  // red plane is compared. A failed ASSERT returns from this helper alone, so the calling test
  // carries on.
  TempDir d;
  WritePPM(d / "p.ppm", pic);
  std::string out = Python(R"(
import numpy as np
from PIL import Image
a = np.asarray(Image.open(')" + d / "p.ppm" + R"(')).astype(np.int64)
v = a[:, :, 0] if )" + std::string(type == vxitRGB ? "True" : "False") + R"( else (a[:, :, 0] * 21 + a[:, :, 1] * 71 + a[:, :, 2] * 7) // 100
h, w = v.shape
n = 1
while n < max(w, h): n *= 2
s = np.zeros((n, n))
oy, ox = (n - h) // 2, (n - w) // 2
s[oy:oy + h, ox:ox + w] = v / max(v.max(), 1)
f = np.fft.fftshift(np.fft.fft2(s, norm='ortho'))
print(n)
for y in range(n):
  for x in range(n):
    print(repr(f[y, x].real), repr(f[y, x].imag))
)");
  std::istringstream in(out);
  int n = 0;
  in >> n;
  TVXFtImage ft;
  ASSERT_TRUE(ft.BuildFT(&pic, type));
  ASSERT_EQ(n, ft.N());
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      double re, im;
      in >> re >> im;
      TFtPixelRefs r = ft.GetComplexImage(x, y);
      float* pr = type == vxitRGB ? r.RedRe : r.GrayRe;
      float* pi = type == vxitRGB ? r.RedIm : r.GrayIm;
      ASSERT_NE(nullptr, pr);
      EXPECT_NEAR(re, *pr, 1e-5) << x << "," << y;
      EXPECT_NEAR(im, *pi, 1e-5) << x << "," << y;
    }
}
}  // namespace

TEST(FFT, SpectrumEqualsNumpy) {
  TBitmap pic;
  // 6 × 5 gives N = 8 with the picture starting at column 1 and row 1, so there is padding on both
  // axes.
  RandomPicture(pic, 6, 5, 21);
  CompareWithNumpy(pic, vxitRGB);
  CompareWithNumpy(pic, vxitGrayscale);
  TBitmap two;
  RandomPicture(two, 2, 2, 4);  // N = 2: no quarter-turn table index exists
  CompareWithNumpy(two, vxitRGB);
}

TEST(FFT, ForwardAndInverseRestoreThePicture) {
  TBitmap pic, back;
  RandomPicture(pic, 37, 21, 8);
  // Every channel spans 0..255, so the stretch back is the identity.
  Px(pic, 0, 0) = CreateRGB(0, 0, 0);
  Px(pic, 1, 0) = CreateRGB(255, 255, 255);
  TVXFtImage ft;
  ASSERT_TRUE(ft.BuildFT(&pic, vxitRGB));
  EXPECT_EQ(64, ft.N());
  // The offsets are (64 − 37) div 2 = 13 and (64 − 21) div 2 = 21.
  EXPECT_EQ(13, ft.OffsetX());
  EXPECT_EQ(21, ft.OffsetY());
  ASSERT_TRUE(ft.BuildBitmap(&back));
  ASSERT_EQ(37, back.Width());
  int worst = 0;
  for (int y = 0; y < 21; ++y)
    for (int x = 0; x < 37; ++x) {
      TRGB a = Px(pic, x, y), b = Px(back, x, y);
      worst = std::max({worst, std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
    }
  EXPECT_LE(worst, 1);
}

TEST(FFT, FlatResultsGiveFlatPictures) {
  // A uniform picture that fills its square comes back as it was; a spectrum
  // cleared whole gives black; neither divides 0 by 0.
  TBitmap pic(8, 8), back;
  pic.Fill(RGB2TColor(90, 30, 200));
  TVXFtImage ft;
  ASSERT_TRUE(ft.BuildFT(&pic, vxitRGB));
  ASSERT_TRUE(ft.BuildBitmap(&back));
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) ASSERT_EQ(CreateRGB(90, 30, 200), Px(back, x, y));
  TBitmap spectrum;
  // The corners are inclusive, so 7, 7 takes in the last row and column of the 8 × 8 spectrum.
  ft.ClearZone(0, 0, 7, 7);
  ASSERT_TRUE(ft.GetFTImage(&spectrum));
  ASSERT_TRUE(ft.BuildBitmap(&back));
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      ASSERT_EQ(CreateRGB(0, 0, 0), Px(back, x, y));
      ASSERT_EQ(CreateRGB(0, 0, 0), Px(spectrum, x, y));
    }
}

TEST(FFT, SpectrumEdits) {
  TBitmap pic;
  RandomPicture(pic, 16, 16, 3);
  TVXFtImage ft, copy;
  ASSERT_TRUE(ft.BuildFT(&pic, vxitGrayscale));
  copy.Assign(ft);
  ft.HiPass(0);
  int changed = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) changed += *ft.GetComplexImage(x, y).GrayRe != *copy.GetComplexImage(x, y).GrayRe;
  EXPECT_EQ(1, changed);
  // With N = 16 zero frequency is at (8, 8), and radius 0 removes just that coefficient. It is the
  // scaled sum of samples that are not negative, so it was above zero before and counts as
  // changed.
  EXPECT_EQ(0.f, *ft.GetComplexImage(8, 8).GrayRe);
  ft.Assign(copy);
  // The farthest coefficient, (0, 0), is 8 × √2 ≈ 11.31 from the centre, so radius 12 keeps them
  // all.
  ft.LoPass(12);  // ≥ N × 0.71
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) ASSERT_EQ(*ft.GetComplexImage(x, y).GrayRe, *copy.GetComplexImage(x, y).GrayRe);
  TFtPixelRefs r = ft.GetComplexImage(1, 1);
  // A greyscale spectrum has no colour planes, so code that handles both types must check these
  // pointers before using them.
  EXPECT_EQ(nullptr, r.RedRe);
  EXPECT_EQ(nullptr, r.BlueIm);
}

TEST(FFT, RefusesSizesItCannotHold) {
  TBitmap wide(TVXFtImage::kMaxN + 1, 1);
  TVXFtImage ft;
  EXPECT_FALSE(ft.BuildFT(&wide, vxitGrayscale));
  EXPECT_EQ(vxitUnknown, ft.ImageType());
  TVexoraProc p;
  p.SetAttachedBitmap(&wide);
  EXPECT_EQ(nullptr, p.FTCreateImage(vxitRGB, -1, -1));
  TBitmap one(1, 1, pf1bit);
  p.SetAttachedBitmap(&one);
  EXPECT_EQ(nullptr, p.FTCreateImage(vxitRGB, -1, -1));
}

TEST(FFT, ComponentCreatesAndShows) {
  TBitmap pic;
  RandomPicture(pic, 300, 200, 1);
  TVexoraProc p;
  p.SetAttachedBitmap(&pic);
  // The caller owns the returned object. A height of −1 follows the picture's proportions: 200 ×
  // 30 / 300 = 20.
  std::unique_ptr<TVXFtImage> ft(p.FTCreateImage(vxitGrayscale, 30, -1));
  ASSERT_NE(nullptr, ft);
  EXPECT_EQ(32, ft->N());
  EXPECT_EQ(30, ft->Width());
  EXPECT_EQ(20, ft->Height());
  p.FTDisplayFrom(ft.get());
  // Displaying replaces the attached picture with the N × N spectrum. The conversion after it
  // still gives 30 × 20, because it works from ft and not from the bitmap just overwritten.
  EXPECT_EQ(32, pic.Width());
  p.FTConvertFrom(ft.get());
  EXPECT_EQ(30, pic.Width());
  EXPECT_EQ(20, pic.Height());
}
