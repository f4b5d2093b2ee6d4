// Text through the installed faces: mapping, extents, rotation, styles.
#include <gtest/gtest.h>

#include <cstring>

#include <vexora/platform/graphics/Canvas.h>
#include <vexora/platform/graphics/FontEngine.h>
#include <vexora/platform/core/Streams.h>

using namespace vx;

namespace {
struct Ink {
  // The box is inclusive and starts inverted, so the first inked pixel sets all four sides. With
  // no ink W() and H() are meaningless, so check count first.
  int l = 1 << 30, t = 1 << 30, r = -1, b = -1, count = 0;
  int W() const { return r - l + 1; }
  int H() const { return b - t + 1; }
};
Ink InkOf(TBitmap& bm) {
  Ink k;
  for (int y = 0; y < bm.Height(); ++y)
    for (int x = 0; x < bm.Width(); ++x)
      if (bm.GetPixel(x, y) != clWhite) {
        k.l = std::min(k.l, x); k.r = std::max(k.r, x); k.t = std::min(k.t, y); k.b = std::max(k.b, y);
        ++k.count;
      }
  return k;
}
}  // namespace

TEST(Text, DocumentFaceNamesMapToInstalledFiles) {
  for (const char* face : {"Arial", "MS Sans Serif", "Times New Roman", "Courier New", "NoSuchFace 123"}) {
    // Even the invented name has to resolve to an existing file, so callers get a fallback face
    // instead of an empty path.
    std::string file = FontFileFor(face, false, false);
    ASSERT_FALSE(file.empty()) << face;
    EXPECT_TRUE(FileExists(file)) << face << " -> " << file;
  }
  EXPECT_NE(MapFaceName("Arial"), "Arial");
  EXPECT_NE(FontFileFor("Courier New", false, false), FontFileFor("Times New Roman", false, false));
  EXPECT_NE(FontFileFor("Arial", true, false), FontFileFor("Arial", false, false));
}

TEST(Text, ExtentsGrowWithHeightAndFollowTheConvention) {
  TBitmap b(10, 10);
  TCanvas c(&b);
  c.Font()->SetName("Arial");
  int lastW = 0, lastH = 0;
  // Sizes run from small to large because each extent must strictly exceed the one before it.
  for (int h : {-8, -12, -20, -40}) {
    c.Font()->SetHeight(h);
    TSize s = c.TextExtent("Hello");
    EXPECT_GT(s.cx, lastW) << h;
    EXPECT_GT(s.cy, lastH) << h;
    // Negative: the character height; the cell is taller by the internal leading.
    EXPECT_GE(s.cy, -h);
    // The upper bound leaves room for leading: at -20 the cell may be 20 to 32 pixels high.
    EXPECT_LE(s.cy, -h * 3 / 2 + 2);
    lastW = s.cx;
    lastH = s.cy;
  }
  // Positive: the cell height itself.
  c.Font()->SetHeight(30);
  EXPECT_NEAR(c.TextHeight("x"), 30, 1);
  EXPECT_EQ(c.TextWidth(""), 0);
  // An empty string has no advance but still reports a line height.
  EXPECT_GT(c.TextHeight(""), 0);
  // Size in points at 96 dpi.
  c.Font()->SetSize(12);
  // 12 points × 96 / 72 = 16 pixels, negative because a point size sets the character height, not
  // the cell height.
  EXPECT_EQ(c.Font()->Height(), -16);
}

TEST(Text, TextOutDrawsInsideItsExtentAndOpaqueBackground) {
  TBitmap b(120, 40);
  b.Fill(clWhite);
  TCanvas c(&b);
  c.Font()->SetName("Arial");
  c.Font()->SetHeight(-20);
  c.Font()->SetColor(clBlack);
  // A clear brush leaves the background white, so InkOf sees the glyphs alone.
  c.Brush()->SetStyle(bsClear);
  c.TextOut(10, 5, "Hxg");
  Ink k = InkOf(b);
  TSize s = c.TextExtent("Hxg");
  ASSERT_GT(k.count, 20);
  EXPECT_GE(k.l, 10);
  EXPECT_LE(k.r, 10 + s.cx);
  EXPECT_GE(k.t, 5);
  EXPECT_LE(k.b, 5 + s.cy);
  // With a solid brush the whole cell is painted.
  b.Fill(clWhite);
  // Setting a colour must also end the clear style chosen above, or the cell would stay unpainted.
  c.Brush()->SetColor(clYellow);
  c.TextOut(10, 5, "Hxg");
  EXPECT_EQ(b.GetPixel(10, 5), clYellow);
  EXPECT_EQ(b.GetPixel(10 + s.cx - 1, 5 + s.cy - 1), clYellow);
  // The painted cell is half-open: its last column is 10 + s.cx - 1, and the next one stays white.
  EXPECT_EQ(b.GetPixel(10 + s.cx, 5), clWhite);
}

TEST(Text, NinetyDegreeEscapementTurnsTheLine) {
  TBitmap b(80, 120);
  b.Fill(clWhite);
  TCanvas c(&b);
  c.Brush()->SetStyle(bsClear);
  c.Font()->SetName("Arial");
  c.Font()->SetHeight(-20);
  c.Font()->SetColor(clBlack);
  c.TextOut(10, 110, "HHHHH");
  Ink flat = InkOf(b);
  EXPECT_GT(flat.W(), flat.H());
  b.Fill(clWhite);
  // Escapement is in tenths of a degree, counter-clockwise, so 900 is a quarter turn and the flat
  // line's width should return as height.
  c.Font()->SetEscapement(900);
  c.TextOut(10, 110, "HHHHH");
  Ink up = InkOf(b);
  EXPECT_GT(up.H(), up.W());
  EXPECT_NEAR(up.H(), flat.W(), 3);
  EXPECT_LE(up.b, 110);  // runs upwards from the reference point
}

TEST(Text, StylesEmptyStringsAndOneBitTargets) {
  TBitmap b(100, 40);
  b.Fill(clWhite);
  TCanvas c(&b);
  c.Brush()->SetStyle(bsClear);
  c.Font()->SetHeight(-16);
  c.TextOut(0, 0, "");
  c.Font()->SetName("");
  c.TextOut(0, 0, "");
  EXPECT_EQ(InkOf(b).count, 0);
  c.Font()->SetName("NoSuchFace 123");
  c.TextOut(2, 2, "abc");
  EXPECT_GT(InkOf(b).count, 0);
  // Underline reaches across the whole advance.
  b.Fill(clWhite);
  c.Font()->SetStyle(fsUnderline);
  c.TextOut(2, 2, "i i");
  Ink u = InkOf(b);
  // The string has a space in the middle and narrow letters at its ends, so ink this wide has to
  // come from the underline.
  EXPECT_GE(u.W(), c.TextWidth("i i") - 1);
  // Bold is wider than regular.
  c.Font()->SetStyle(0);
  // The style is reset first, so the two widths differ by weight alone.
  int w0 = c.TextWidth("mmmm");
  c.Font()->SetStyle(fsBold);
  EXPECT_GT(c.TextWidth("mmmm"), w0);
  // 1-bit targets get hard-edged glyphs.
  TBitmap m(60, 30, pf1bit);
  m.Fill(clWhite);
  TCanvas cm(&m);
  cm.Brush()->SetStyle(bsClear);
  cm.Font()->SetHeight(-18);
  cm.Font()->SetColor(clBlack);
  cm.TextOut(2, 2, "Ok");
  EXPECT_GT(InkOf(m).count, 10);
  // Invalid UTF-8 does not stop drawing.
  c.TextOut(0, 0, std::string("\xff\xfe\xc3", 3));
}

TEST(Text, TextRectClipsAndFills) {
  TBitmap b(60, 30);
  b.Fill(clWhite);
  TCanvas c(&b);
  c.Font()->SetHeight(-20);
  c.Font()->SetColor(clBlack);
  c.Brush()->SetColor(clAqua);
  // The text starts at x = 8 and is far wider than the rectangle, so it must be cut at the
  // exclusive right edge, 25.
  c.TextRect(Rect(5, 5, 25, 25), 8, 5, "WWWWWW");
  // This corner lies left of the text origin, so the fill has to cover the rectangle and not just
  // the text cell.
  EXPECT_EQ(b.GetPixel(5, 5), clAqua);
  EXPECT_EQ(b.GetPixel(24, 24), clAqua);
  for (int y = 0; y < 30; ++y)
    for (int x = 25; x < 60; ++x) ASSERT_EQ(b.GetPixel(x, y), clWhite) << x << "," << y;
  bool ink = false;
  for (int y = 5; y < 25; ++y)
    for (int x = 5; x < 25; ++x) ink |= b.GetPixel(x, y) != clAqua;
  EXPECT_TRUE(ink);
}

TEST(Text, LogFontRecordIsSixtyBytes) {
  TFont f;
  f.SetName("Times New Roman");
  f.SetHeight(-24);
  f.SetStyle(fsBold | fsItalic | fsStrikeOut);
  f.SetEscapement(450);
  TLogFontA lf = f.ToLogFont();
  uint8_t raw[TLogFontA::kSize];
  lf.ToBytes(raw);
  // The checks follow the LOGFONTA layout: height at 0, escapement at 8, weight at 16, italic,
  // underline and strikeout flags at 20 to 22, face name at 28. -24 is 0xFFFFFFE8, so byte 0 is E8
  // and byte 3 is FF; 450 is 0x1C2, so byte 8 is C2.
  EXPECT_EQ(raw[0], 0xE8);  // -24 little-endian
  EXPECT_EQ(raw[3], 0xFF);
  EXPECT_EQ(raw[8], 0xC2);  // 450
  // Bold has no flag of its own; it travels as weight 700 and must be recovered from that on the
  // way back.
  EXPECT_EQ(raw[16] | (raw[17] << 8), 700);
  EXPECT_EQ(raw[20], 1);
  EXPECT_EQ(raw[21], 0);
  EXPECT_EQ(raw[22], 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(raw + 28)), "Times New Roman");
  // An unterminated stored name is cut at 31 characters.
  std::memset(raw + 28, 'A', 32);
  TFont g;
  g.FromLogFont(TLogFontA::FromBytes(raw));
  // The name field fills bytes 28 to 59, the end of the record, so with no terminator a plain
  // string read would run past the buffer.
  EXPECT_EQ(g.Name().size(), 31u);
  EXPECT_EQ(g.Height(), -24);
  EXPECT_EQ(g.Escapement(), 450);
  EXPECT_EQ(g.Style(), fsBold | fsItalic | fsStrikeOut);
}
