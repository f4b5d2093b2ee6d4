// vexora draw against an independent rasterizer: ImageMagick writes the
// picture, our tool draws shapes onto it, Pillow's ImageDraw draws the same
// shapes onto the same picture, and the two renderings must agree.
//
// Tolerance (the one the metafile tests use): Pillow places the ends of wide
// lines and the steps of ellipses a pixel apart from us, so every pixel of
// ours is compared with the closest reference pixel within one pixel (largest
// channel difference); the mean must stay at or below 12 of 255 and at least
// 95 % of pixels within 48. The untouched picture is checked to be far off.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/Shell.h"

namespace fs = std::filesystem;
using namespace vxtest;

namespace {
struct Rgb {
  int w = 0, h = 0;
  std::vector<unsigned char> px;
  int At(int x, int y, int c) const { return px[(static_cast<size_t>(y) * w + x) * 3 + c]; }
};

bool ReadRgb(const std::string& file, int w, int h, Rgb& out) {
  std::string raw = file + ".rgb";
  int st = 0;
  ShellOutput("convert-im6.q16 " + ShellQuote(file) + " -depth 8 rgb:" + ShellQuote(raw), &st);
  if (ExitCodeOf(st) != 0) return false;
  std::ifstream f(raw, std::ios::binary);
  out.w = w;
  out.h = h;
  out.px.resize(static_cast<size_t>(w) * h * 3);
  f.read(reinterpret_cast<char*>(out.px.data()), static_cast<std::streamsize>(out.px.size()));
  return static_cast<size_t>(f.gcount()) == out.px.size();
}

struct Diff {
  double mean = 0, within = 0;
};

Diff Compare(const Rgb& ours, const Rgb& ref) {
  double sum = 0;
  size_t ok = 0, n = 0;
  for (int y = 0; y < ours.h; ++y)
    for (int x = 0; x < ours.w; ++x) {
      int best = 255;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          int rx = x + dx, ry = y + dy;
          if (rx < 0 || ry < 0 || rx >= ref.w || ry >= ref.h) continue;
          int d = 0;
          for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(ours.At(x, y, c) - ref.At(rx, ry, c)));
          best = std::min(best, d);
        }
      sum += best;
      ok += best <= 48;
      ++n;
    }
  return Diff{sum / static_cast<double>(n), static_cast<double>(ok) / static_cast<double>(n)};
}
}  // namespace

TEST(DrawTool, MatchesAnIndependentRasterizer) {
  if (ExitCodeOf([] { int s; ShellOutput("/usr/bin/python3 -c 'import PIL.ImageDraw' 2>/dev/null", &s); return s; }()) != 0)
    GTEST_SKIP() << "Pillow is not installed";
  fs::path dir = fs::temp_directory_path() / ("vx_draw_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::string in = (dir / "in.png").string(), ours = (dir / "ours.png").string(), ref = (dir / "ref.png").string();
  const int W = 240, H = 160;
  int st = 0;
  ShellOutput("convert-im6.q16 -size 240x160 gradient:'#f0f0d0-#c0d0f0' -type TrueColor " + ShellQuote(in), &st);
  ASSERT_EQ(ExitCodeOf(st), 0);
  const std::vector<std::string> objects = {
      "LINE 10 150 230 10 pen=red width=3",
      "BOX 20 20 90 70 pen=blue fill=solid brush=#40c040",
      "BOX 110 90 200 140 pen=#800080",
      "ELLIPSE 120 20 220 80 pen=black width=2",
      "ELLIPSE 30 100 70 140 pen=navy brush=yellow",
      "LINE 20 90 100 130 pen=black end=out brush=black shape=12x24",
      "LINE 150 150 230 150 pen=maroon begin=out brush=maroon",
  };
  std::string cmd = ShellQuote(VX_TOOL_PATH) + " draw " + ShellQuote(in) + " " + ShellQuote(ours);
  for (const auto& o : objects) cmd += " " + ShellQuote(o);
  ShellOutput(cmd, &st);
  ASSERT_EQ(ExitCodeOf(st), 0) << cmd;
  // The same shapes by Pillow: rectangles and ellipses take inclusive
  // corners as ours do; arrowheads are worked out here from the line's own
  // direction, tip at the line end and base H back, W wide.
  std::string py =
      "import math,sys\n"
      "from PIL import Image, ImageDraw\n"
      "im=Image.open(sys.argv[1]).convert('RGB'); d=ImageDraw.Draw(im)\n"
      "d.line([(10,150),(230,10)], fill=(255,0,0), width=3)\n"
      "d.rectangle([20,20,90,70], outline=(0,0,255), fill=(0x40,0xc0,0x40))\n"
      "d.rectangle([110,90,200,140], outline=(0x80,0,0x80))\n"
      "d.ellipse([120,20,220,80], outline=(0,0,0), width=2)\n"
      "d.ellipse([30,100,70,140], outline=(0,0,0x80), fill=(255,255,0))\n"
      "def arrow(tip, frm, w, h, col):\n"
      "  dx,dy=frm[0]-tip[0],frm[1]-tip[1]; n=math.hypot(dx,dy); ux,uy=dx/n,dy/n\n"
      "  bx,by=tip[0]+ux*h,tip[1]+uy*h\n"
      "  d.polygon([(bx-uy*w/2,by+ux*w/2),(bx+uy*w/2,by-ux*w/2),tip], fill=col, outline=col)\n"
      "d.line([(20,90),(100,130)], fill=(0,0,0)); arrow((100,130),(20,90),12,24,(0,0,0))\n"
      "d.line([(150,150),(230,150)], fill=(0x80,0,0)); arrow((150,150),(230,150),10,20,(0x80,0,0))\n"
      "im.save(sys.argv[2])\n";
  std::ofstream(dir / "ref.py") << py;
  ShellOutput("/usr/bin/python3 " + ShellQuote((dir / "ref.py").string()) + " " + ShellQuote(in) + " " +
                  ShellQuote(ref),
              &st);
  ASSERT_EQ(ExitCodeOf(st), 0);
  Rgb a, b, blank;
  ASSERT_TRUE(ReadRgb(ours, W, H, a));
  ASSERT_TRUE(ReadRgb(ref, W, H, b));
  ASSERT_TRUE(ReadRgb(in, W, H, blank));
  Diff d = Compare(a, b);
  EXPECT_LE(d.mean, 12.0) << "within " << d.within;
  EXPECT_GE(d.within, 0.95);
  std::printf("draw vs Pillow: mean %.2f, within %.4f\n", d.mean, d.within);
  // Exact checks where both must agree to the pixel: fills and box outlines.
  EXPECT_EQ(a.At(50, 45, 1), 0xc0);
  EXPECT_EQ(a.At(20, 45, 2), 0xff);
  EXPECT_EQ(a.At(110, 115, 0), 0x80);
  EXPECT_EQ(a.At(50, 120, 0), 0xff);
  Diff none = Compare(blank, b);
  EXPECT_GT(none.mean, 2 * d.mean + 0.5) << "the untouched picture must be told apart";
  EXPECT_LT(none.within, d.within);
  fs::remove_all(dir);
}

TEST(DrawTool, RefusesBadObjects) {
  fs::path dir = fs::temp_directory_path() / ("vx_drawbad_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::string in = (dir / "in.png").string(), out = (dir / "out.png").string();
  int st = 0;
  ShellOutput("convert-im6.q16 -size 20x20 xc:white " + ShellQuote(in), &st);
  ASSERT_EQ(ExitCodeOf(st), 0);
  struct Case {
    std::string obj;
    int rc;
  } cases[] = {{"CIRCLE 1 2 3 4", 2},          {"LINE 1 2 3", 2},       {"LINE 1 2 3 x", 2},
               {"BOX 1 2 3 4 pen=purplish", 2}, {"BOX 1 2 3 4 fill=dots", 2}, {"TEXT 1 2 'open", 2},
               {"LINE 1 2 3 4 frobnicate=1", 2}, {"BITMAP 0 0 5 5 /nonexistent.png", 1},
               {"TEXT 1 1 'ok' height=-8 align=center", 0}};
  for (const auto& c : cases) {
    ShellOutput(ShellQuote(VX_TOOL_PATH) + " draw " + ShellQuote(in) + " " + ShellQuote(out) + " " +
                    ShellQuote(c.obj) + " 2>/dev/null",
                &st);
    EXPECT_EQ(ExitCodeOf(st), c.rc) << c.obj;
  }
  ShellOutput(ShellQuote(VX_TOOL_PATH) + " draw " + ShellQuote(dir.string() + "/missing.png") + " " + ShellQuote(out) +
                  " 'LINE 0 0 1 1' 2>/dev/null",
              &st);
  EXPECT_EQ(ExitCodeOf(st), 1);
  std::string list = ShellOutput(ShellQuote(VX_TOOL_PATH) + " draw --list", &st);
  EXPECT_EQ(ExitCodeOf(st), 0);
  for (const char* k : {"LINE", "BOX", "ELLIPSE", "ARC", "TEXT", "BITMAP"}) EXPECT_NE(list.find(k), std::string::npos);
  fs::remove_all(dir);
}

TEST(VectTool, InfoAndConvertOfDrawingsAndObjects) {
  fs::path dir = fs::temp_directory_path() / ("vx_vecttool_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string tool = ShellQuote(VX_TOOL_PATH), corpus = std::string(VX_SOURCE_DIR) + "/fuzz/corpus/";
  int st = 0;
  std::string info = ShellOutput(tool + " info --json " + ShellQuote(corpus + "vxv/kinds.vxv"), &st);
  EXPECT_EQ(ExitCodeOf(st), 0);
  EXPECT_NE(info.find("\"version\":4"), std::string::npos) << info;
  EXPECT_NE(info.find("\"objects\":6"), std::string::npos) << info;
  EXPECT_NE(info.find("\"frame\":1"), std::string::npos) << info;
  info = ShellOutput(tool + " info " + ShellQuote(corpus + "dxf/ext_R2000.dxf") + " " +
                         ShellQuote(corpus + "dxf/unset_R12.dxf"),
                     &st);
  EXPECT_EQ(ExitCodeOf(st), 0);
  EXPECT_NE(info.find("LINE 1, CIRCLE 1, ARC 1, polylines 1"), std::string::npos) << info;
  EXPECT_NE(info.find("(header)"), std::string::npos) << info;
  EXPECT_NE(info.find("(entities)"), std::string::npos) << info;
  // The drawing fitted into 200 x 100: its diagonal runs from (0, 98) to (198, 0).
  std::string png = (dir / "d.png").string();
  ShellOutput(tool + " convert " + ShellQuote(corpus + "dxf/ext_R2000.dxf") + " " + ShellQuote(png) +
                  " --size 200x100",
              &st);
  ASSERT_EQ(ExitCodeOf(st), 0);
  Rgb r;
  ASSERT_TRUE(ReadRgb(png, 200, 100, r));
  EXPECT_LT(r.At(0, 98, 0), 64);
  EXPECT_LT(r.At(190, 4, 0), 64);  // lines leave out their last pixel
  EXPECT_EQ(r.At(150, 90, 0), 255);
  // Objects over a picture of their own.
  std::string bg = (dir / "bg.png").string(), out = (dir / "o.png").string();
  ShellOutput("convert-im6.q16 -size 64x48 xc:'#102030' " + ShellQuote(bg), &st);
  ShellOutput(tool + " convert " + ShellQuote(corpus + "vxv/line.vxv") + " " + ShellQuote(out) + " --over " +
                  ShellQuote(bg),
              &st);
  ASSERT_EQ(ExitCodeOf(st), 0);
  ASSERT_TRUE(ReadRgb(out, 64, 48, r));
  EXPECT_EQ(r.At(60, 45, 0), 0x10);  // the picture where no object is
  // Refusals: a damaged block, a number that is not one, a bad size.
  std::string bad = (dir / "bad.vxv").string();
  std::ofstream(bad) << "VXV4garbage";
  ShellOutput(tool + " convert " + ShellQuote(bad) + " " + ShellQuote(out) + " 2>/dev/null", &st);
  EXPECT_EQ(ExitCodeOf(st), 1);
  std::string baddxf = (dir / "bad.dxf").string();
  std::ofstream(baddxf) << "0\nSECTION\n2\nENTITIES\n0\nLINE\n10\nx\n0\nEOF\n";
  ShellOutput(tool + " info " + ShellQuote(baddxf) + " >/dev/null 2>&1", &st);
  EXPECT_EQ(ExitCodeOf(st), 1);
  ShellOutput(tool + " convert " + ShellQuote(corpus + "dxf/ext_R12.dxf") + " " + ShellQuote(out) +
                  " --size 0x5 2>/dev/null",
              &st);
  EXPECT_EQ(ExitCodeOf(st), 2);
  fs::remove_all(dir);
}
