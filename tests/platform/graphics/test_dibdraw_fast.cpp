// Nearest-pixel stretches: the row shortcuts taken for plain copies (whole-row
// copies at 1:1, pixel replication at whole-number magnifications, mapped
// columns otherwise) must leave every target byte exactly as the
// pixel-by-pixel routine does, for 24- and 1-bit sources stored either way up,
// under clipping and at any offset.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <vexora/platform/graphics/DibDraw.h>

using namespace vx;

namespace {

uint8_t Noise(uint32_t& s) {
  s = s * 1664525u + 1013904223u;
  return static_cast<uint8_t>(s >> 24);
}

void FillNoise(TBitmap& B, uint32_t Seed) {
  for (int y = 0; y < B.Height(); ++y)
    for (size_t i = 0; i < B.RowLen(); ++i) B.Scanline(y)[i] = Noise(Seed);
}

// An uncompressed block with exactly the bytes its rows need (no slack after
// the last row, so a read past it is caught by the sanitizer build).
struct Dib {
  std::vector<uint8_t> Info, Bits;
  Dib(int W, int H, int BitCount, bool BottomUp, std::vector<uint32_t> Palette, uint32_t Seed) {
    auto D = [&](uint32_t v) {
      for (int i = 0; i < 4; ++i) Info.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto Wd = [&](int v) {
      Info.push_back(static_cast<uint8_t>(v));
      Info.push_back(static_cast<uint8_t>(v >> 8));
    };
    D(40);
    D(static_cast<uint32_t>(W));
    D(static_cast<uint32_t>(BottomUp ? H : -H));
    Wd(1);
    Wd(BitCount);
    D(0);
    D(0);
    D(0);
    D(0);
    D(static_cast<uint32_t>(Palette.size()));
    D(0);
    for (uint32_t p : Palette) D(p);
    size_t rowLen = ((static_cast<size_t>(W) * BitCount + 31) / 32) * 4;
    Bits.resize(rowLen * H);
    for (auto& b : Bits) b = Noise(Seed);
  }
};

struct Case {
  int sx, sy, sw, sh, dx, dy, dw, dh;
};

// Source rectangles given as offsets from the source size W × H.
std::vector<Case> Cases(int W, int H) {
  return {
      {0, 0, W, H, 0, 0, W, H},            // 1:1, whole picture
      {3, 2, 9, 5, 10, 4, 9, 5},           // 1:1, odd offsets
      {0, 0, W, H, -5, -3, W, H},          // 1:1 from a negative origin
      {2, 1, W, H, 55, 30, W, H},          // 1:1 past the target's and the source's far edges
      {-4, -2, 10, 6, 1, 1, 10, 6},        // source rectangle starting before the picture
      {5, 3, 1, 1, 2, 2, 17, 11},          // one source pixel
      {W - 1, H - 1, 1, 1, 40, 20, 3, 2},  // the last source pixel
      {1, 1, 7, 4, 3, 5, 14, 8},           // 2×
      {0, 0, W, H, -7, -4, 3 * W, 3 * H},  // 3×, phase cut by a negative origin
      {1, 1, 6, 4, -2, 3, 24, 16},         // 4×, phase cut by a negative origin
      {4, 2, 5, 3, 7, 9, 25, 15},          // 5×
      {1, 0, 9, H, -3, 0, 18, H},          // 2× across, 1:1 down
      {0, 0, 7, 5, 1, 1, 16, 13},          // uneven magnification
      {0, 0, W, H, 2, 2, 5, 4},            // reduction
      {0, 0, W, H, W + 3, 1, -W, H},       // mirrored across
      {W, 0, -W, H, 0, 0, 2 * W, H},       // mirrored source, 2×
      {0, H, W, -H, 0, 0, W, 2 * H},       // upside down, 2× down
      {0, 0, W, H, 0, 0, 61, 37},          // stretched onto the whole target
  };
}

constexpr int kTW = 61, kTH = 37;

// Clips applied before each draw.
const std::vector<std::pair<std::string, std::function<void(TCanvas&)>>>& Clips() {
  static const std::vector<std::pair<std::string, std::function<void(TCanvas&)>>> c = {
      {"none", [](TCanvas&) {}},
      {"rect",
       [](TCanvas& C) {
         C.SetClipRect(TRect{4, 3, 50, 30});
       }},
      {"hole",
       [](TCanvas& C) {
         C.ExcludeClipRect(TRect{8, 6, 20, 14});
       }},
      {"polygon",
       [](TCanvas& C) {
         TPoint p[3] = {{0, 0}, {kTW, 10}, {5, kTH}};
         C.SetClipPolygon(p, 3);
       }},
  };
  return c;
}

std::string Diff(const TBitmap& A, const TBitmap& B) {
  for (int y = 0; y < A.Height(); ++y)
    for (int x = 0; x < A.Width(); ++x)
      if (std::memcmp(A.Scanline(y) + 3 * x, B.Scanline(y) + 3 * x, 3) != 0)
        return "first difference at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
  return "";
}

// Draws every case under every clip and copy mode twice, once through Fast
// and once through the per-pixel routine, onto identical noisy targets.
void Compare(const TPixelBlock& Src, const std::function<void(TCanvas&, const Case&, TCopyMode)>& Fast) {
  for (const Case& k : Cases(Src.Width, Src.Height))
    for (const auto& [clipName, clip] : Clips())
      for (TCopyMode mode : {cmSrcCopy, cmSrcPaint}) {
        SCOPED_TRACE("source (" + std::to_string(k.sx) + "," + std::to_string(k.sy) + " " + std::to_string(k.sw) + "x" +
                     std::to_string(k.sh) + ") target (" + std::to_string(k.dx) + "," + std::to_string(k.dy) + " " +
                     std::to_string(k.dw) + "x" + std::to_string(k.dh) + ") clip " + clipName +
                     (mode == cmSrcCopy ? " copy" : " paint"));
        TBitmap a(kTW, kTH), b(kTW, kTH);
        FillNoise(a, 99);
        FillNoise(b, 99);
        TCanvas ca(&a), cb(&b);
        clip(ca);
        clip(cb);
        Fast(ca, k, mode);
        detail::StretchBlockGeneral(cb, TRect{k.dx, k.dy, k.dx + k.dw, k.dy + k.dh}, Src,
                                    TRect{k.sx, k.sy, k.sx + k.sw, k.sy + k.sh}, mode);
        EXPECT_EQ(Diff(a, b), "");
      }
}

void CompareBitmap(const TBitmap& Src) {
  TPixelBlock blk = BlockOf(Src);
  Compare(blk, [&](TCanvas& C, const Case& k, TCopyMode mode) {
    C.StretchBlock(TRect{k.dx, k.dy, k.dx + k.dw, k.dy + k.dh}, blk, TRect{k.sx, k.sy, k.sx + k.sw, k.sy + k.sh}, mode);
  });
}

void CompareDib(const Dib& D) {
  TPixelBlock blk;
  ASSERT_TRUE(DibToBlock(D.Info.data(), D.Info.size(), D.Bits.data(), D.Bits.size(), blk));
  TDrawDibContext* ctx = DrawDibOpen();
  Compare(blk, [&](TCanvas& C, const Case& k, TCopyMode mode) {
    if (mode != cmSrcCopy) {
      // The drawing service always copies; other modes go through the canvas.
      C.StretchBlock(TRect{k.dx, k.dy, k.dx + k.dw, k.dy + k.dh}, blk, TRect{k.sx, k.sy, k.sx + k.sw, k.sy + k.sh},
                     mode);
      return;
    }
    EXPECT_TRUE(DrawDibDraw(ctx, C, k.dx, k.dy, k.dw, k.dh, D.Info.data(), D.Info.size(), D.Bits.data(), D.Bits.size(),
                            k.sx, k.sy, k.sw, k.sh));
  });
  DrawDibClose(ctx);
}

}  // namespace

TEST(StretchShortcuts, BitmapSourcesMatchPixelByPixel) {
  TBitmap s24(23, 11);
  FillNoise(s24, 1);
  CompareBitmap(s24);
  // Wide enough for whole source bytes between a ragged start and end.
  TBitmap s1(45, 7, pf1bit);
  FillNoise(s1, 2);
  CompareBitmap(s1);
}

TEST(StretchShortcuts, DibBlocksEitherWayUpMatchPixelByPixel) {
  for (bool bottomUp : {true, false}) {
    SCOPED_TRACE(bottomUp ? "bottom-up" : "top-down");
    // 20 pixels make 60-byte rows: no padding after the last pixel.
    CompareDib(Dib(20, 9, 24, bottomUp, {}, 3));
    CompareDib(Dib(23, 9, 24, bottomUp, {}, 4));
    // Coloured two-entry palette, and a one-entry palette whose second index falls back to white.
    CompareDib(Dib(45, 7, 1, bottomUp, {0x00C01020, 0x0030E0A0}, 5));
    CompareDib(Dib(33, 5, 1, bottomUp, {0x00123456}, 6));
  }
}

// A picture drawn over itself reads pixels the copy has already replaced;
// the result follows the pixel-by-pixel order.
TEST(StretchShortcuts, DrawingOntoItselfMatchesPixelByPixel) {
  const Case cases[] = {{0, 0, 20, 15, 5, 3, 40, 30},
                        {2, 1, 30, 20, 0, 0, 30, 20},
                        {0, 0, 30, 20, 3, 2, 30, 20},
                        {0, 0, 30, 20, 4, 0, 30, 20},
                        {0, 0, 20, 15, 0, 0, 40, 30}};
  for (const Case& k : cases) {
    TBitmap a(40, 30), b(40, 30);
    FillNoise(a, 7);
    FillNoise(b, 7);
    TRect d{k.dx, k.dy, k.dx + k.dw, k.dy + k.dh}, s{k.sx, k.sy, k.sx + k.sw, k.sy + k.sh};
    a.Canvas()->StretchBlock(d, BlockOf(a), s, cmSrcCopy);
    detail::StretchBlockGeneral(*b.Canvas(), d, BlockOf(b), s, cmSrcCopy);
    EXPECT_EQ(Diff(a, b), "") << k.dx << "," << k.dy;
  }
}
