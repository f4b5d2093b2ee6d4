/*
 * Checks how TVexoraProc moves pictures to and from the clipboard: whole, by rectangle, by
 * polygon, stretched and at a point. Most tests copy or Put a picture, read it back through Held
 * or a paste, and compare it pixel by pixel with a copy taken beforehand. The clipboard is shared
 * by all the tests, so the fixture empties it before and after each one. One test wraps the
 * clipboard block in a file header for ImageMagick to read, and the last checks the preview
 * settings.
 */
#include "FakeView.h"
#include "ProcTestUtil.h"
#include <vexora/platform/ui/Clipboard.h>
#include <vexora/imaging/DibDecode.h>
#include <vexora/proc/VexoraProc.h>

using namespace vx;
using namespace vxt;

namespace {

// The view stand-in; its selection may carry a polygon.
using PolyView = FakeView;

// Even-odd test of a pixel centre, independent of the library's rasterizer.
bool CentreInside(const std::vector<TPoint>& p, int x, int y) {
  double cx = x + 0.5, cy = y + 0.5;
  bool in = false;
  // j trails i by one and starts at the last point, so the closing edge is tested too.
  for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
    double xi = p[i].X, yi = p[i].Y, xj = p[j].X, yj = p[j].Y;
    // Counts the edges crossed to the right of the centre. Vertices are whole numbers and centres
    // end in .5, so no vertex lies on the scan line, and the first condition rules out a zero
    // divisor. In the triangle (2,1), (14,3), (5,12), pixel (5,5) has crossings at x = 3.23 and
    // 11.5; just the second is right of 5.5, so it is inside.
    if ((yi > cy) != (yj > cy) && cx < (xj - xi) * (cy - yi) / (yj - yi) + xi) in = !in;
  }
  return in;
}

void Random1bit(TBitmap& b, int w, int h, unsigned seed) {
  b.SetPixelFormat(pf1bit);
  b.SetSize(w, h);
  std::mt19937 rng(seed);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.SetPixel(x, y, (rng() & 1) ? clWhite : clBlack);
}

// Goes through GetPixel and so also serves the 1-bit and 8-bit pictures, which Px cannot read.
TColor At(const TBitmap& b, int x, int y) { return b.GetPixel(x, y); }

class ClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    // Must come before Open, which fails while the block is set.
    Clipboard().SetOpenBlocked(false);
    // A failure here leaves Reset at once; when it happens in SetUp, gtest also skips the test
    // body.
    ASSERT_TRUE(Clipboard().Open());
    Clipboard().Clear();
    Clipboard().Close();
  }
  // The clipboard's picture; false when it holds none.
  static bool Held(TBitmap& out) {
    // A zero handle ends the test before any decoding. The block belongs to the clipboard, so it
    // is not freed here.
    HGLOBAL h = Clipboard().GetAsHandle(cfDIB);
    return h && algo::CopyDIB2Bitmap(h, &out) != 0;
  }
  static void Put(TBitmap& b) {
    // The component is gone when Put returns, but its copy stays on the clipboard.
    TVexoraProc p;
    p.SetAttachedBitmap(&b);
    p.CopyToClipboard();
  }
};

TEST_F(ClipboardTest, CopyThenPasteRoundTripsBothDepthsAndUndoes) {
  for (bool mono : {false, true}) {
    SCOPED_TRACE(mono ? "1-bit" : "24-bit");
    TBitmap src;
    // Both widths give rows that need padding in a DIB: 13 bits fill 4 bytes, and 7 pixels take 21
    // bytes padded to 24.
    if (mono) Random1bit(src, 13, 4, 5);
    else RandomPicture(src, 7, 5, 3);
    TVexoraProc from;
    from.SetAttachedBitmap(&src);
    from.CopyToClipboard();
    // The clipboard keeps one block per format: copying again frees the old one.
    const size_t alive = GlobalBlocksAlive();
    from.CopyToClipboard();
    EXPECT_EQ(alive, GlobalBlocksAlive());

    TBitmap dst, before;
    // Another size, and 24-bit in both passes, so the paste has to replace the dimensions and, for
    // the mono source, the depth. Undo has to bring both back.
    RandomPicture(dst, 3, 9, 11);
    before.Assign(&dst);
    TVexoraProc to;
    to.SetAttachedBitmap(&dst);
    to.PasteFromClipboard();
    EXPECT_EQ(mono ? pf1bit : pf24bit, dst.PixelFormat());
    EXPECT_TRUE(SamePixels(src, dst));
    to.Undo();
    EXPECT_TRUE(SamePixels(before, dst));
  }
}

TEST_F(ClipboardTest, OtherDepthsPasteAs24Bit) {
  TBitmap src(5, 3, pf8bit), dst(2, 2);
  src.Fill(RGB2TColor(10, 20, 30));
  Put(src);
  TVexoraProc p;
  p.SetAttachedBitmap(&dst);
  p.PasteFromClipboard();
  EXPECT_EQ(pf24bit, dst.PixelFormat());
  // Asserted rather than expected, since the next line reads column 4.
  ASSERT_EQ(5, dst.Width());
  EXPECT_EQ(At(src, 4, 2), At(dst, 4, 2));
}

TEST_F(ClipboardTest, SelCopyOfRectanglesIsInclusive) {
  TBitmap src;
  RandomPicture(src, 9, 6, 21);
  // An inner block of 4 × 3, the whole left column, the single bottom right pixel and one full
  // row. Both corners belong to the selection, hence the + 1 in the sizes below.
  struct Case { int x1, y1, x2, y2; } cases[] = {{2, 1, 5, 3}, {0, 0, 0, 5}, {8, 5, 8, 5}, {0, 2, 8, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << "-" << c.x2 << "," << c.y2);
    TVexoraProc p;
    p.SetAttachedBitmap(&src);
    p.Select(c.x1, c.y1, c.x2, c.y2);
    p.SelCopyToClip();
    TBitmap got;
    ASSERT_TRUE(Held(got));
    ASSERT_EQ(c.x2 - c.x1 + 1, got.Width());
    ASSERT_EQ(c.y2 - c.y1 + 1, got.Height());
    for (int y = 0; y < got.Height(); ++y)
      for (int x = 0; x < got.Width(); ++x) ASSERT_EQ(At(src, c.x1 + x, c.y1 + y), At(got, x, y));
  }
  // Without a selection the whole picture goes.
  TVexoraProc p;
  p.SetAttachedBitmap(&src);
  p.SelCopyToClip();
  TBitmap got;
  ASSERT_TRUE(Held(got));
  EXPECT_TRUE(SamePixels(src, got));
}

TEST_F(ClipboardTest, PolygonCopyAndCutKeepTheOutside) {
  PolyView v;
  RandomPicture(v.bmp, 16, 14, 8);
  TBitmap orig;
  orig.Assign(&v.bmp);
  // Set through the fields because the view's Select takes no polygon.
  v.sel = true;
  v.sx1 = 2; v.sy1 = 1; v.sx2 = 14; v.sy2 = 12;
  v.poly = {Point(2, 1), Point(14, 3), Point(5, 12)};
  v.bg = RGB2TColor(1, 2, 250);
  TVexoraProc p;
  p.SetAttachedVexora(&v);
  // Pixels of the copy outside the polygon are expected to have this colour, not the view's
  // background.
  TBitmap blank(1, 1);  // what a newly sized bitmap holds

  p.SelCopyToClip();
  TBitmap got;
  ASSERT_TRUE(Held(got));
  // A polygon copy is x2 - x1 by y2 - y1, here 14 - 2 = 12 by 12 - 1 = 11, one less each way than
  // a rectangle copy with the same corners.
  ASSERT_EQ(12, got.Width());
  ASSERT_EQ(11, got.Height());
  std::vector<TPoint> shifted = v.poly;
  // Moves the polygon by the corner of its box, since pixel (0, 0) of the copy is (2, 1) of the
  // picture.
  for (TPoint& q : shifted) { q.X -= 2; q.Y -= 1; }
  int inside = 0;
  for (int y = 0; y < got.Height(); ++y)
    for (int x = 0; x < got.Width(); ++x) {
      bool in = CentreInside(shifted, x, y);
      inside += in;
      ASSERT_EQ(in ? At(orig, x + 2, y + 1) : At(blank, 0, 0), At(got, x, y)) << x << "," << y;
    }
  // Keeps the loop from passing on a polygon that covers next to nothing.
  EXPECT_GT(inside, 20);

  // Emptied so that the picture found below can come only from the cut.
  Reset();
  p.SelCutToClip();
  TBitmap cut;
  ASSERT_TRUE(Held(cut));
  EXPECT_TRUE(SamePixels(got, cut));
  // In the picture itself the polygon takes the background colour and the rest of its box stays as
  // it was.
  for (int y = 0; y < v.bmp.Height(); ++y)
    for (int x = 0; x < v.bmp.Width(); ++x)
      ASSERT_EQ(CentreInside(v.poly, x, y) ? v.bg : At(orig, x, y), At(v.bmp, x, y)) << x << "," << y;
  p.Undo();
  EXPECT_TRUE(SamePixels(orig, v.bmp));
}

TEST_F(ClipboardTest, CutFillsTheRectangleWithBackgroundOnlyWithASelection) {
  TBitmap b, orig;
  RandomPicture(b, 8, 6, 4);
  orig.Assign(&b);
  TVexoraProc p;
  p.SetAttachedBitmap(&b);
  p.SetBackground(RGB2TColor(200, 100, 50));

  // No selection: no copy, no change, no undo state.
  TBitmap marker(2, 2);
  marker.Fill(clWhite);
  // A cut that copied by mistake would replace this marker.
  Put(marker);
  p.SelCutToClip();
  TBitmap held;
  ASSERT_TRUE(Held(held));
  EXPECT_TRUE(SamePixels(marker, held));
  EXPECT_TRUE(SamePixels(orig, b));
  // Has to be checked before the real cut below, which does save a state.
  EXPECT_FALSE(p.CanUndo());

  p.Select(1, 2, 4, 4);
  p.SelCutToClip();
  ASSERT_TRUE(Held(held));
  // Columns 1 to 4 and rows 2 to 4 inclusive make 4 × 3; the two corner pixels then pin the
  // position.
  ASSERT_EQ(4, held.Width());
  ASSERT_EQ(3, held.Height());
  EXPECT_EQ(At(orig, 1, 2), At(held, 0, 0));
  EXPECT_EQ(At(orig, 4, 4), At(held, 3, 2));
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) {
      bool in = x >= 1 && x <= 4 && y >= 2 && y <= 4;
      ASSERT_EQ(in ? RGB2TColor(200, 100, 50) : At(orig, x, y), At(b, x, y)) << x << "," << y;
    }
  p.Undo();
  EXPECT_TRUE(SamePixels(orig, b));
}

TEST_F(ClipboardTest, StretchPasteFillsTheSelectionByNearestPixel) {
  TBitmap small(2, 2);
  small.SetPixel(0, 0, RGB2TColor(255, 0, 0));
  small.SetPixel(1, 0, RGB2TColor(0, 255, 0));
  small.SetPixel(0, 1, RGB2TColor(0, 0, 255));
  small.SetPixel(1, 1, RGB2TColor(9, 9, 9));
  Put(small);

  TBitmap b, orig;
  RandomPicture(b, 7, 7, 6);
  orig.Assign(&b);
  TVexoraProc p;
  p.SetAttachedBitmap(&b);
  p.Select(1, 2, 4, 5);  // 4 × 4: each pasted pixel becomes a 2 × 2 block
  p.SelPasteFromClipStretch();
  ASSERT_EQ(7, b.Width());
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 7; ++x) {
      bool in = x >= 1 && x <= 4 && y >= 2 && y <= 5;
      // Halving the offset inside the selection finds the source pixel: (4, 5) has offset (3, 3)
      // and reads (1, 1), while (2, 3) has offset (1, 1) and reads (0, 0).
      TColor want = in ? At(small, (x - 1) / 2, (y - 2) / 2) : At(orig, x, y);
      ASSERT_EQ(want, At(b, x, y)) << x << "," << y;
    }
  p.Undo();
  EXPECT_TRUE(SamePixels(orig, b));

  // Without a selection it is a plain paste.
  p.SelectAll();
  p.SelPasteFromClipStretch();
  EXPECT_TRUE(SamePixels(small, b));
}

TEST_F(ClipboardTest, PointPasteIsClippedAndFollowsViewCoordinates) {
  TBitmap piece(3, 3);
  piece.Fill(RGB2TColor(7, 8, 9));
  Put(piece);
  PolyView v;
  RandomPicture(v.bmp, 6, 5, 2);
  TBitmap orig;
  orig.Assign(&v.bmp);
  v.dx = 2;
  v.dy = 1;
  TVexoraProc p;
  p.SetAttachedVexora(&v);
  // The 3 × 3 piece would reach (6, 5), but the picture ends at (5, 4), so only 2 × 2 of its
  // pixels land and the size stays.
  p.PointPasteFromClip(2, 2);  // bitmap (4, 3)
  ASSERT_EQ(6, v.bmp.Width());
  ASSERT_EQ(5, v.bmp.Height());
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x)
      ASSERT_EQ(x >= 4 && y >= 3 ? RGB2TColor(7, 8, 9) : At(orig, x, y), At(v.bmp, x, y)) << x << "," << y;
}

TEST_F(ClipboardTest, ClipboardThatCannotOpenChangesNothing) {
  TBitmap marker(2, 3);
  marker.Fill(clWhite);
  Put(marker);
  TBitmap b, orig;
  RandomPicture(b, 5, 4, 9);
  orig.Assign(&b);
  TVexoraProc p;
  p.SetAttachedBitmap(&b);
  // With a selection the cut and the stretched paste would have work to do, so the blocked
  // clipboard is what stops them.
  p.Select(1, 1, 3, 2);
  Clipboard().SetOpenBlocked(true);
  p.CopyToClipboard();
  p.SelCopyToClip();
  p.SelCutToClip();
  p.PasteFromClipboard();
  p.SelPasteFromClipStretch();
  p.PointPasteFromClip(0, 0);
  // Held needs an open clipboard again, and an early exit before this line would be put right by
  // TearDown.
  Clipboard().SetOpenBlocked(false);
  EXPECT_TRUE(SamePixels(orig, b));
  EXPECT_FALSE(p.CanUndo());
  TBitmap held;
  ASSERT_TRUE(Held(held));
  EXPECT_TRUE(SamePixels(marker, held));
}

// The block we hand over is a packed DIB: with a file header in front, a
// peer reads the same pixels.
TEST_F(ClipboardTest, PeerReadsOurBlockAsAFile) {
  for (bool mono : {false, true}) {
    SCOPED_TRACE(mono ? "1-bit" : "24-bit");
    TBitmap src;
    if (mono) Random1bit(src, 11, 3, 17);
    else RandomPicture(src, 5, 4, 13);
    Put(src);
    HGLOBAL h = Clipboard().GetAsHandle(cfDIB);
    ASSERT_NE(0u, h);
    const size_t n = GlobalSize(h);
    const auto* dib = static_cast<const uint8_t*>(GlobalLock(h));
    // Where the pixels start: 14 bytes of file header, 40 of info header and, for 1-bit, two
    // palette entries of 4 bytes. That is 54 or 62.
    const uint32_t offset = 14 + 40 + (mono ? 8 : 0);
    const uint32_t total = static_cast<uint32_t>(14 + n);
    uint8_t fh[14] = {'B', 'M'};
    // Stores the file size at byte 2 and the pixel offset at byte 10, lowest byte first, so 54
    // becomes 54, 0, 0, 0.
    for (int i = 0; i < 4; ++i) {
      fh[2 + i] = static_cast<uint8_t>(total >> (8 * i));
      fh[10 + i] = static_cast<uint8_t>(offset >> (8 * i));
    }
    TempDir d;
    {
      // The scope closes the file before the peer opens it. The write must also come before
      // GlobalUnlock, which ends the use of dib.
      std::ofstream f(d / "x.bmp", std::ios::binary);
      f.write(reinterpret_cast<const char*>(fh), 14);
      f.write(reinterpret_cast<const char*>(dib), static_cast<std::streamsize>(n));
    }
    GlobalUnlock(h);
    // The rgb: output has no header, just three bytes per pixel from the top row down, which gives
    // the index used below.
    std::string cmd = "convert-im6.q16 " + d / "x.bmp" + " -depth 8 rgb:" + d / "x.rgb";
    ASSERT_EQ(0, Shell(cmd)) << cmd;
    std::ifstream f(d / "x.rgb", std::ios::binary);
    std::vector<char> rgb((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    ASSERT_EQ(static_cast<size_t>(3 * src.Width() * src.Height()), rgb.size());
    for (int y = 0; y < src.Height(); ++y)
      for (int x = 0; x < src.Width(); ++x) {
        TColor c = At(src, x, y);
        const auto* q = reinterpret_cast<const uint8_t*>(&rgb[3 * (static_cast<size_t>(y) * src.Width() + x)]);
        ASSERT_EQ(RGB2TColor(q[0], q[1], q[2]), c) << x << "," << y;
      }
  }
}

}  // namespace

namespace {

TEST(ProcPreviewOptions, FontIsCopiedAndPreviewsAreUnavailable) {
  TVexoraProc p;
  TFont f;
  f.SetName("Serif");
  f.SetHeight(-17);
  p.SetPreviewFont(&f);
  // Renaming the caller's font afterwards shows that the component holds its own copy.
  f.SetName("Other");
  EXPECT_EQ("Serif", p.PreviewFont()->Name());
  EXPECT_EQ(-17, p.PreviewFont()->Height());
  EXPECT_EQ(0, p.PreviewsParams());
  EXPECT_EQ(msSystem, p.MsgLanguage());
  TBitmap b;
  RandomPicture(b, 4, 4, 1);
  p.SetAttachedBitmap(&b);
  // Returns false even with a picture attached, so the refusal does not come from a missing
  // bitmap.
  EXPECT_FALSE(p.DoPreviews(1u << peAll));
}

}  // namespace
