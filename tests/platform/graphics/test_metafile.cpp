// Metafiles written by an office suite (tests/data/metafile, made from the
// SVG files beside them) against that suite's own rendering of them, plus
// hand-built records the suite never writes and hostile variants.
//
// Tolerance: the suite renders antialiased, into a box one or two pixels
// smaller than the natural size, and with its own glyph hinting, so edges
// land up to a pixel apart and carry partial coverage. We stretch our
// rendering to the reference size and compare every pixel with the closest
// reference pixel within one pixel (largest channel difference): the mean
// must stay at or below 12 of 255 and at least 95 % of pixels within 48. A
// missing shape, a wrong colour, a flipped axis or a frame shifted by more
// than a pixel breaks both bounds by far (the blank picture is checked to be
// well outside), while antialiasing and hinting differences stay inside.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include <vexora/platform/graphics/Metafile.h>

using namespace vx;

namespace {

std::string DataFile(const std::string& name) { return std::string(VX_SOURCE_DIR) + "/tests/data/metafile/" + name; }

struct Rgb {
  int w = 0, h = 0;
  std::vector<uint8_t> px;  // r, g, b
};

// Decodes a PNG through ImageMagick into a binary PPM and reads it.
bool ReadReference(const std::string& png, Rgb& out) {
  char tmpl[] = "/tmp/vx_mf_XXXXXX";
  int fd = mkstemp(tmpl);
  if (fd < 0) return false;
  close(fd);
  std::string ppm = std::string(tmpl) + ".ppm";
  std::string cmd = "convert-im6.q16 '" + png + "' -depth 8 ppm:'" + ppm + "' 2>/dev/null";
  bool ok = std::system(cmd.c_str()) == 0;
  std::remove(tmpl);
  if (!ok) return false;
  FILE* f = std::fopen(ppm.c_str(), "rb");
  if (!f) return false;
  int maxv = 0;
  ok = std::fscanf(f, "P6 %d %d %d", &out.w, &out.h, &maxv) == 3 && maxv == 255 && out.w > 0 && out.h > 0;
  if (ok) {
    std::fgetc(f);
    out.px.resize(static_cast<size_t>(out.w) * out.h * 3);
    ok = std::fread(out.px.data(), 1, out.px.size(), f) == out.px.size();
  }
  std::fclose(f);
  std::remove(ppm.c_str());
  return ok;
}

struct Diff {
  double mean = 0;
  double within = 0;  // share of pixels whose channels all lie within 48
};

// Each of our pixels is compared with the closest of the reference pixels
// within one pixel of it, so a one-pixel difference in edge placement costs
// nothing while a missing or miscoloured area costs its full difference.
Diff Compare(TBitmap& ours, const Rgb& ref) {
  Diff d;
  double sum = 0;
  size_t close = 0;
  // The outermost ring is left out: the suite paints what lies just outside the frame there.
  for (int y = 1; y + 1 < ref.h; ++y)
    for (int x = 1; x + 1 < ref.w; ++x) {
      TColor c = ours.GetPixel(x, y);
      int best = 1 << 30;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          int rx = x + dx, ry = y + dy;
          if (rx < 0 || ry < 0 || rx >= ref.w || ry >= ref.h) continue;
          const uint8_t* r = &ref.px[(static_cast<size_t>(ry) * ref.w + rx) * 3];
          int dr = std::abs(GetRValue(c) - r[0]), dg = std::abs(GetGValue(c) - r[1]), db = std::abs(GetBValue(c) - r[2]);
          best = std::min(best, std::max({dr, dg, db}));
        }
      sum += best;
      if (best <= 48) ++close;
    }
  double n = static_cast<double>(ref.w - 2) * (ref.h - 2);
  d.mean = sum / n;
  d.within = close / n;
  return d;
}

// Little-endian record builder for hand-made metafiles.
struct Bytes {
  std::vector<uint8_t> b;
  void W(int v) { b.push_back(static_cast<uint8_t>(v)); b.push_back(static_cast<uint8_t>(v >> 8)); }
  void D(uint32_t v) { W(static_cast<int>(v & 0xFFFF)); W(static_cast<int>(v >> 16)); }
  void Rec(int fn, std::initializer_list<int> words) {
    D(static_cast<uint32_t>(3 + words.size()));
    W(fn);
    for (int w : words) W(w);
  }
};

Bytes PlainWmfHeader(int objects) {
  Bytes m;
  m.W(1); m.W(9); m.W(0x300); m.D(0); m.W(objects); m.D(0); m.W(0);
  return m;
}

Bytes Placeable(int w, int h, int inch) {
  Bytes m;
  m.D(0x9AC6CDD7u); m.W(0); m.W(0); m.W(0); m.W(w); m.W(h); m.W(inch); m.D(0); m.W(0);
  return m;
}

bool Load(TMetafile& mf, const std::vector<uint8_t>& bytes) {
  TReadOnlyMemoryStream s(bytes.data(), bytes.size());
  return mf.LoadFromStream(&s);
}

}  // namespace

TEST(Metafile, SuiteFilesLoadWithTheirNaturalSize) {
  struct Case { const char* file; bool enhanced; const char* ref; };
  const Case cases[] = {
      {"shapes.emf", true, "shapes_emf.png"}, {"shapes.wmf", false, "shapes_wmf.png"},
      {"text.emf", true, "text_emf.png"},     {"text.wmf", false, "text_wmf.png"},
      {"picture.emf", true, "picture_emf.png"}, {"picture.wmf", false, "picture_wmf.png"},
  };
  for (const Case& k : cases) {
    TMetafile mf;
    ASSERT_TRUE(mf.LoadFromFile(DataFile(k.file))) << k.file;
    EXPECT_EQ(mf.Enhanced(), k.enhanced) << k.file;
    Rgb ref;
    ASSERT_TRUE(ReadReference(DataFile(k.ref), ref)) << k.ref;
    // The reference is trimmed to the drawn area: at most a few pixels smaller.
    EXPECT_GE(mf.Width(), ref.w) << k.file;
    EXPECT_LE(mf.Width(), ref.w + 3) << k.file;
    EXPECT_GE(mf.Height(), ref.h) << k.file;
    EXPECT_LE(mf.Height(), ref.h + 3) << k.file;
  }
  // Without the placeable header the size is the window extent in logical units.
  TMetafile plain;
  ASSERT_TRUE(plain.LoadFromFile(DataFile("shapes_noplaceable.wmf")));
  EXPECT_FALSE(plain.Enhanced());
  EXPECT_EQ(plain.Width(), 4972);
  EXPECT_EQ(plain.Height(), 2855);
}

TEST(Metafile, PlaybackResemblesTheSuiteRendering) {
  const char* cases[][2] = {{"shapes.emf", "shapes_emf.png"},
                            {"shapes.wmf", "shapes_wmf.png"},
                            {"shapes_noplaceable.wmf", "shapes_wmf.png"},
                            {"text.emf", "text_emf.png"},
                            {"text.wmf", "text_wmf.png"},
                            {"picture.emf", "picture_emf.png"},
                            {"picture.wmf", "picture_wmf.png"}};
  for (auto& k : cases) {
    TMetafile mf;
    ASSERT_TRUE(mf.LoadFromFile(DataFile(k[0]))) << k[0];
    Rgb ref;
    ASSERT_TRUE(ReadReference(DataFile(k[1]), ref));
    TBitmap bmp(ref.w, ref.h);
    bmp.Fill(clWhite);
    bmp.Canvas()->StretchDraw(Rect(0, 0, ref.w, ref.h), &mf);
    Diff d = Compare(bmp, ref);
    EXPECT_LE(d.mean, 12.0) << k[0] << " within " << d.within;
    EXPECT_GE(d.within, 0.95) << k[0];
    std::printf("%s: mean %.2f within %.3f\n", k[0], d.mean, d.within);
    // A blank picture would be far off: the tolerance separates real drawings.
    TBitmap blank(ref.w, ref.h);
    blank.Fill(clWhite);
    EXPECT_GT(Compare(blank, ref).mean, 2 * d.mean + 5) << k[0];
  }
}

TEST(Metafile, PlaybackFollowsTheDestinationRectangle) {
  TMetafile mf;
  ASSERT_TRUE(mf.LoadFromFile(DataFile("shapes.emf")));
  TBitmap b(400, 300);
  b.Fill(clBlack);
  b.Canvas()->StretchDraw(Rect(100, 50, 100 + 188, 50 + 108), &mf);
  EXPECT_EQ(b.GetPixel(99, 100), clBlack);
  EXPECT_EQ(b.GetPixel(100 + 188, 100), clBlack);
  EXPECT_EQ(b.GetPixel(150, 49), clBlack);
  EXPECT_NE(b.GetPixel(102, 52), clBlack);   // the picture's light background
  EXPECT_EQ(b.GetPixel(100 + 35, 50 + 28), clRed);  // inside the red rectangle
  // Drawing at natural size with Draw gives the same as stretching to it.
  TBitmap a(188, 108), c(188, 108);
  a.Canvas()->Draw(0, 0, &mf);
  c.Canvas()->StretchDraw(Rect(0, 0, 188, 108), &mf);
  for (int y = 0; y < 108; y += 7)
    for (int x = 0; x < 188; x += 7) ASSERT_EQ(a.GetPixel(x, y), c.GetPixel(x, y));
}

TEST(Metafile, HandBuiltRecordsPlay) {
  // 100 × 100 logical units at 96 per inch, objects: pen, brush, brush.
  Bytes m = Placeable(100, 100, 96);
  Bytes h = PlainWmfHeader(4);
  m.b.insert(m.b.end(), h.b.begin(), h.b.end());
  m.Rec(0x020B, {0, 0});                       // window origin
  m.Rec(0x020C, {100, 100});                   // window extent
  m.Rec(0x02FA, {5, 0, 0, 0, 0});              // null pen -> slot 0
  m.Rec(0x02FC, {0, 0x00FF, 0x0000, 0});       // red brush -> slot 1
  m.Rec(0x012D, {0});
  m.Rec(0x012D, {1});
  m.Rec(0x041B, {50, 50, 10, 10});             // rectangle (bottom, right, top, left)
  m.Rec(0x01F0, {1});                          // delete the red brush
  m.Rec(0x02FC, {0, 0xFF00, 0x0000, 0});       // green brush reuses slot 1
  m.Rec(0x012D, {1});
  m.Rec(0x001E, {});                           // save
  m.Rec(0x0416, {100, 100, 60, 60});           // intersect clip (b, r, t, l)
  m.Rec(0x0418, {100, 100, 50, 50});           // ellipse clipped to its lower right
  m.Rec(0x0127, {static_cast<int>(0xFFFF)});   // restore -1
  m.Rec(0x02FC, {0, 0x0000, 0x00FF, 0});       // blue brush -> slot 2
  m.Rec(0x012D, {2});
  m.Rec(0x081A, {10, 50, 50, 90, 90, 90, 10, 10});  // pie from 3 o'clock to 12 o'clock
  // A 2 × 1 24-bit DIB stretched over (60, 0)-(100, 20): yellow, then cyan.
  {
    std::vector<uint8_t> dib;
    Bytes d;
    d.D(40); d.D(2); d.D(1); d.W(1); d.W(24); d.D(0); d.D(8); d.D(0); d.D(0); d.D(0); d.D(0);
    dib = d.b;
    uint8_t px[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0, 0};
    dib.insert(dib.end(), px, px + 8);
    Bytes r;
    size_t words = 3 + 11 + dib.size() / 2;
    r.D(static_cast<uint32_t>(words));
    r.W(0x0F43);
    r.D(0x00CC0020); r.W(0);
    r.W(1); r.W(2); r.W(0); r.W(0);          // source h, w, y, x
    r.W(20); r.W(40); r.W(0); r.W(60);       // dest h, w, y, x
    r.b.insert(r.b.end(), dib.begin(), dib.end());
    m.b.insert(m.b.end(), r.b.begin(), r.b.end());
  }
  m.Rec(0x0000, {});
  TMetafile mf;
  ASSERT_TRUE(Load(mf, m.b));
  EXPECT_EQ(mf.Width(), 100);
  EXPECT_EQ(mf.Height(), 100);
  TBitmap b(100, 100);
  b.Fill(clWhite);
  b.Canvas()->Draw(0, 0, &mf);
  EXPECT_EQ(b.GetPixel(20, 20), clRed);
  EXPECT_EQ(b.GetPixel(9, 20), clWhite);
  EXPECT_EQ(b.GetPixel(75, 75), clLime);   // ellipse inside the clip
  EXPECT_EQ(b.GetPixel(55, 75), clWhite);  // ellipse outside the clip
  EXPECT_EQ(b.GetPixel(75, 40), clBlue);   // pie quarter after restore lifted the clip
  EXPECT_EQ(b.GetPixel(25, 65), clWhite);
  EXPECT_EQ(b.GetPixel(65, 5), clYellow);
  EXPECT_EQ(b.GetPixel(95, 5), clAqua);
}

TEST(Metafile, MalformedInputIsRefusedOrCut) {
  TMetafile mf;
  EXPECT_FALSE(Load(mf, {}));
  EXPECT_FALSE(Load(mf, {1, 2, 3}));
  EXPECT_TRUE(mf.Empty());
  // Wrong header size.
  Bytes bad;
  bad.W(1); bad.W(8); bad.W(0x300); bad.D(0); bad.W(0); bad.D(0); bad.W(0);
  EXPECT_FALSE(Load(mf, bad.b));
  // A record that claims more than the file holds ends the picture there.
  Bytes m = Placeable(50, 50, 96);
  Bytes h = PlainWmfHeader(0);
  m.b.insert(m.b.end(), h.b.begin(), h.b.end());
  m.Rec(0x041B, {40, 40, 0, 0});
  m.D(0x7FFFFFFF); m.W(0x0324); m.W(0xFFFF);
  ASSERT_TRUE(Load(mf, m.b));
  EXPECT_EQ(mf.RecordCount(), 1u);
  TBitmap b(50, 50);
  b.Canvas()->Draw(0, 0, &mf);
  // Point counts beyond the record, objects past the table, deep restores.
  Bytes k = Placeable(50, 50, 96);
  Bytes h2 = PlainWmfHeader(1);
  k.b.insert(k.b.end(), h2.b.begin(), h2.b.end());
  k.Rec(0x0324, {30000, 1, 1});
  k.Rec(0x0538, {3, 100, 100, 100});
  k.Rec(0x012D, {500});
  k.Rec(0x01F0, {500});
  k.Rec(0x02FA, {0, 1, 0, 0, 0});
  k.Rec(0x02FA, {0, 1, 0, 0, 0});  // the table is full: dropped
  k.Rec(0x0127, {static_cast<int>(0x8000)});
  for (int i = 0; i < 3000; ++i) k.Rec(0x001E, {});
  k.Rec(0x0A32, {0, 0, 60000, 6});
  k.Rec(0x0521, {60000});
  k.Rec(0x0F43, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 40, 0x7FFF, 0x7FFF});
  k.Rec(0x020C, {0, 0});  // zero window extent
  k.Rec(0x041B, {40, 40, 0, 0});
  k.Rec(0x0000, {});
  ASSERT_TRUE(Load(mf, k.b));
  b.Canvas()->StretchDraw(Rect(0, 0, 50, 50), &mf);
  // Zero natural size from a placeable header with an empty box.
  Bytes z = Placeable(0, 0, 96);
  Bytes h3 = PlainWmfHeader(0);
  z.b.insert(z.b.end(), h3.b.begin(), h3.b.end());
  z.Rec(0x0000, {});
  ASSERT_TRUE(Load(mf, z.b));
  EXPECT_TRUE(mf.Empty());
  // Enhanced files cut at every length still load or fail cleanly.
  TMemoryStream full;
  full.LoadFromFile(DataFile("text.emf"));
  for (size_t cut = 0; cut < full.Bytes().size(); cut += 37) {
    std::vector<uint8_t> part(full.Bytes().begin(), full.Bytes().begin() + static_cast<ptrdiff_t>(cut));
    if (Load(mf, part)) {
      TBitmap t(40, 20);
      t.Canvas()->StretchDraw(Rect(0, 0, 40, 20), &mf);
    }
  }
}
