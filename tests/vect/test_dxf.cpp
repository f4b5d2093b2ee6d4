// DXF import: drawings written by ezdxf (R12 and R2000, extents set and
// unset, negative coordinates, CR LF copies) land where the fitting
// formulas put them; damaged drawings never swallow entities, crash or
// depend on the locale.
#include <clocale>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "VectFixture.h"
#include "support/Shell.h"
#include <vexora/platform/core/Exceptions.h>
#include <vexora/vect/DxfImport.h>

namespace fs = std::filesystem;
using namespace vx;
using namespace vxtest;

namespace {
std::string Slurp(const std::string& f) {
  std::ifstream in(f, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool HaveEzdxf() {
  int st = 0;
  ShellOutput("/usr/bin/python3 -c 'import ezdxf' 2>/dev/null", &st);
  return ExitCodeOf(st) == 0;
}

// Writes a drawing with ezdxf; Extents "" leaves them as ezdxf sets them.
std::string Ezdxf(const fs::path& dir, const std::string& name, const std::string& version, const std::string& extents,
                  const std::string& entities) {
  std::string file = (dir / name).string();
  std::string py = "import ezdxf,sys\n"
                   "doc=ezdxf.new('" + version + "'); msp=doc.modelspace()\n" + entities + extents +
                   "doc.saveas(sys.argv[1])\n";
  std::ofstream(dir / (name + ".py")) << py;
  int st = 0;
  ShellOutput("/usr/bin/python3 " + ShellQuote((dir / (name + ".py")).string()) + " " + ShellQuote(file), &st);
  return ExitCodeOf(st) == 0 ? file : "";
}

// The line spans less than the extents, so the header decides the fitting.
const char* kEntities =
    "msp.add_line((0,0),(99,49))\n"
    "msp.add_line((30,20),(40,21))\n"
    "msp.add_circle((50,25),10)\n"
    "msp.add_arc((20,20),5,0,90)\n";
// ezdxf writes the model space's extents into the header when saving.
const char* kExtents =
    "msp.dxf.extmin=(0,0,0)\n"
    "msp.dxf.extmax=(99,49,0)\n";
}  // namespace

class Dxf : public VectForm {
 protected:
  void SetUp() override {
    VectForm::SetUp();
    dir = fs::temp_directory_path() / ("vx_dxf_" + std::to_string(getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override {
    fs::remove_all(dir);
    VectForm::TearDown();
  }
  fs::path dir;
};

TEST_F(Dxf, EzdxfDrawingsWithExtents) {
  if (!HaveEzdxf()) GTEST_SKIP() << "python3-ezdxf is not installed";
  for (const char* version : {"R12", "R2000"}) {
    std::string f = Ezdxf(dir, std::string("ext_") + version + ".dxf", version, kExtents, kEntities);
    ASSERT_FALSE(f.empty()) << version;
    // The same drawing with CR LF line ends.
    std::string crlf = f + ".crlf.dxf", t = Slurp(f), u;
    for (char c : t) {
      if (c == '\n' && (u.empty() || u.back() != '\r')) u += '\r';
      u += c;
    }
    std::ofstream(crlf, std::ios::binary) << u;
    TDXFImport parsed;
    algo::ImportDXFText(Slurp(f), 200, 100, TVXVObject{}, parsed);
    EXPECT_TRUE(parsed.HasExtents);
    EXPECT_FALSE(parsed.ExtentsFromEntities) << "the header's extents are the ones used";
    for (const std::string& file : {f, crlf}) {
      TVexoraVect* v = MakeVect(300, 200, 200, 100);
      v->ImportDXF(file);
      ASSERT_EQ(v->ObjectsCount(), 4) << file;
      // s = min(100 / 50, 200 / 100) = 2, k = 100 − Trunc(49 × 2) = 2.
      EXPECT_EQ(v->GetObjKind(0), vxkLINE);
      EXPECT_EQ(v->GetObjRect(0), (TRect{0, 98, 198, 0})) << file;
      EXPECT_EQ(v->GetObjRect(1), (TRect{60, 58, 80, 56})) << file;
      EXPECT_EQ(v->GetObjKind(2), vxkELLIPSE);
      EXPECT_EQ(v->GetObjRect(2), (TRect{80, 28, 120, 68})) << file;
      EXPECT_EQ(v->GetObjKind(3), vxkARC);
      EXPECT_EQ(v->GetObjRect(3), (TRect{30, 48, 50, 68})) << file;
      EXPECT_NEAR(v->GetObjStartAngle(3), 2 * std::numbers::pi, 1e-12);
      EXPECT_NEAR(v->GetObjEndAngle(3), 1.5 * std::numbers::pi, 1e-12);
      EXPECT_EQ(v->GetObjPenWidth(0), 1);
      EXPECT_EQ(v->GetObjBeginShape(0), vxsNONE);
      delete v;
    }
  }
}

TEST_F(Dxf, UnsetExtentsComeFromTheEntities) {
  if (!HaveEzdxf()) GTEST_SKIP() << "python3-ezdxf is not installed";
  // ezdxf leaves $EXTMIN at 1e20 and $EXTMAX at −1e20 in a new drawing.
  const char* ents =
      "msp.add_line((-50,-20),(50,30))\n"
      "msp.add_circle((0,0),10)\n";
  for (const char* version : {"R12", "R2000"}) {
    std::string f = Ezdxf(dir, std::string("unset_") + version + ".dxf", version, "", ents);
    ASSERT_FALSE(f.empty());
    ASSERT_NE(Slurp(f).find("1e+20"), std::string::npos) << "ezdxf no longer writes unset extents this way";
    TVexoraVect* v = MakeVect(300, 200, 200, 100);
    v->ImportDXF(f);
    ASSERT_EQ(v->ObjectsCount(), 2);
    // Extents (−50, −20)–(50, 30): s = min(100 / 51, 200 / 101), k = 100 − Trunc(50 s).
    double s = std::min(100.0 / 51, 200.0 / 101);
    int k = 100 - static_cast<int>(50 * s);
    auto X = [&](double x) { return static_cast<int>((x + 50) * s); };
    auto Y = [&](double y) { return 100 - static_cast<int>((y + 20) * s) - k; };
    EXPECT_EQ(v->GetObjRect(0), (TRect{X(-50), Y(-20), X(50), Y(30)}));
    EXPECT_EQ(v->GetObjRect(0), (TRect{0, 98, 196, 0}));
    EXPECT_EQ(v->GetObjRect(1), (TRect{X(-10), Y(10), X(10), Y(-10)}));
    delete v;
  }
}

TEST_F(Dxf, HandWrittenCases) {
  TVXVObject t;
  auto run = [&](const std::string& text, TDXFImport& out) { algo::ImportDXFText(text, 200, 100, t, out); };
  auto pair = [](int code, const std::string& v) { return std::to_string(code) + "\n" + v + "\n"; };
  std::string ents = pair(0, "SECTION") + pair(2, "ENTITIES");
  std::string end = pair(0, "ENDSEC") + pair(0, "EOF");
  TDXFImport r;
  // Without header extents: scale 1, no shift, y flipped.
  run(ents + pair(0, "LINE") + pair(8, "0") + pair(10, "10") + pair(20, "20") + pair(11, "30") + pair(21, "40") + end, r);
  ASSERT_EQ(r.Objects.size(), 1u);
  EXPECT_FALSE(r.HasExtents);
  EXPECT_EQ(TRect({r.Objects[0].X1, r.Objects[0].Y1, r.Objects[0].X2, r.Objects[0].Y2}), (TRect{10, 80, 30, 60}));
  // A line without its end point does not swallow the circle after it.
  run(ents + pair(0, "LINE") + pair(10, "1") + pair(20, "2") + pair(0, "CIRCLE") + pair(10, "50") + pair(20, "50") +
          pair(40, "5") + end,
      r);
  ASSERT_EQ(r.Objects.size(), 1u);
  EXPECT_EQ(r.Objects[0].Kind, vxkELLIPSE);
  EXPECT_EQ(r.Skipped, 1);
  // Ends of file in the middle of an entity, at every cut.
  std::string full = ents + pair(0, "ARC") + pair(10, "5") + pair(20, "5") + pair(40, "2") + pair(50, "10") +
                     pair(51, "20") + pair(0, "LWPOLYLINE") + pair(90, "3") + pair(70, "1") + pair(10, "0") +
                     pair(20, "0") + pair(10, "10") + pair(20, "0") + pair(10, "10") + pair(20, "10") + end;
  for (size_t n = 0; n <= full.size(); ++n) {
    run(full.substr(0, n), r);
    EXPECT_LE(r.Objects.size(), 4u);
  }
  run(full, r);
  EXPECT_EQ(r.Objects.size(), 4u);  // the arc and the closed polyline's three sides
  EXPECT_EQ(r.Polylines, 1);
  // A value that is not a number: the objects before it stay, the error is told.
  run(ents + pair(0, "LINE") + pair(10, "1") + pair(20, "2") + pair(11, "3") + pair(21, "4") + pair(0, "LINE") +
          pair(10, "1,5") + pair(20, "2") + pair(11, "3") + pair(21, "4") + end,
      r);
  EXPECT_EQ(r.Objects.size(), 1u);
  EXPECT_FALSE(r.ConversionError.empty());
  // Coordinates past 32 bits saturate; inverted, empty and non-finite extents fall back to the entities.
  run(ents + pair(0, "LINE") + pair(10, "1e300") + pair(20, "-1e300") + pair(11, "0") + pair(21, "0") + end, r);
  ASSERT_EQ(r.Objects.size(), 1u);
  EXPECT_EQ(r.Objects[0].X1, 2147483647);
  EXPECT_EQ(r.Objects[0].Y1, 2147483647);
  auto header = [&](const std::string& minx, const std::string& maxx) {
    return pair(0, "SECTION") + pair(2, "HEADER") + pair(9, "$EXTMIN") + pair(10, minx) + pair(20, "0") +
           pair(9, "$EXTMAX") + pair(10, maxx) + pair(20, "49") + pair(0, "ENDSEC");
  };
  std::string line = ents + pair(0, "LINE") + pair(10, "0") + pair(20, "0") + pair(11, "99") + pair(21, "49") + end;
  for (auto [mn, mx] : {std::pair<const char*, const char*>{"100", "-1"}, {"0", "-1"}, {"nan", "99"}, {"0", "inf"}}) {
    run(header(mn, mx) + line, r);
    EXPECT_TRUE(r.ExtentsFromEntities) << mn << " " << mx;
    EXPECT_DOUBLE_EQ(r.S, 2.0) << mn << " " << mx;
    EXPECT_EQ(r.K, 2);
  }
  run(header("0", "99") + line, r);
  EXPECT_FALSE(r.ExtentsFromEntities);
  EXPECT_EQ(TRect({r.Objects[0].X1, r.Objects[0].Y1, r.Objects[0].X2, r.Objects[0].Y2}), (TRect{0, 98, 198, 0}));
  // Numbers read the same under a locale with a decimal comma.
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") || std::setlocale(LC_ALL, "fr_FR.UTF-8")) {
    run(ents + pair(0, "LINE") + pair(10, "10.75") + pair(20, "20.5") + pair(11, "30.25") + pair(21, "40") + end, r);
    std::setlocale(LC_ALL, "C");
    ASSERT_EQ(r.Objects.size(), 1u);
    EXPECT_EQ(r.Objects[0].X1, 10);
    EXPECT_EQ(r.Objects[0].X2, 30);
  }
}

TEST_F(Dxf, ImportAddsToTheObjectsAndReportsBadNumbers) {
  std::string f = (dir / "bad.dxf").string();
  std::ofstream(f) << "0\nSECTION\n2\nENTITIES\n0\nCIRCLE\n10\n5\n20\n5\n40\n2\n0\nLINE\n10\nabc\n0\nEOF\n";
  TVexoraVect* v = MakeVect(300, 200, 200, 100);
  v->AddNewObject();
  EXPECT_THROW(v->ImportDXF(f), EConvertError);
  EXPECT_EQ(v->ObjectsCount(), 2);
  EXPECT_EQ(v->GetObjKind(1), vxkELLIPSE);
  EXPECT_THROW(v->ImportDXF((dir / "missing.dxf").string()), EStreamError);
}

TEST_F(Dxf, RenderingResemblesEzdxfsOwn) {
  int st = 0;
  ShellOutput("/usr/bin/python3 -c 'import ezdxf.addons.drawing.matplotlib, numpy, PIL' 2>/dev/null", &st);
  if (ExitCodeOf(st) != 0) GTEST_SKIP() << "ezdxf's matplotlib rendering is not available";
  // ezdxf draws the file with matplotlib (antialiased, its own margins and
  // scale); both pictures are cropped to their ink and brought to one size,
  // then compared as the other peer renderings are: each of our pixels
  // against the closest reference pixel within one pixel, mean at most 12
  // of 255 and 95 % within 48. The same drawing without two circles and a
  // line must be told apart.
  std::string py =
      "import sys, ezdxf, numpy as np, subprocess\n"
      "from PIL import Image\n"
      "from ezdxf.addons.drawing import matplotlib as m\n"
      "d=sys.argv[1]; tool=sys.argv[2]\n"
      "def make(name, full):\n"
      "  doc=ezdxf.new('R2000'); msp=doc.modelspace()\n"
      "  msp.add_line((0,0),(99,49)); msp.add_arc((20,20),5,0,90); msp.add_line((60,40),(95,5))\n"
      "  if full: msp.add_circle((50,25),10); msp.add_circle((80,35),8); msp.add_line((5,45),(45,30))\n"
      "  msp.dxf.extmin=(0,0,0); msp.dxf.extmax=(99,49,0)\n"
      "  doc.saveas(d+'/'+name+'.dxf'); return msp\n"
      "msp=make('full', True); make('part', False)\n"
      "m.qsave(msp, d+'/ref.png', bg='#FFFFFF', fg='#000000', dpi=100, size_inches=(6,3))\n"
      "for n in ('full','part'):\n"
      "  subprocess.check_call([tool,'convert',d+'/'+n+'.dxf',d+'/'+n+'.png','--size','400x200'])\n"
      "def ink(path, size=(300,150)):\n"
      "  a=np.asarray(Image.open(path).convert('L'), dtype=np.float64)\n"
      "  ys,xs=np.nonzero(a<160)\n"
      "  box=(xs.min(), ys.min(), xs.max()+1, ys.max()+1)\n"
      "  im=Image.open(path).convert('L').crop(box).resize(size, Image.BILINEAR)\n"
      "  # thin lines: a little darkening so both are equally solid after resizing\n"
      "  return np.minimum(np.asarray(im, dtype=np.float64)*1.0, 255)\n"
      "def compare(a, b):\n"
      "  h,w=a.shape; best=np.full(a.shape, 255.0)\n"
      "  pb=np.pad(b, 1, mode='edge')\n"
      "  for dy in (-1,0,1):\n"
      "    for dx in (-1,0,1):\n"
      "      best=np.minimum(best, np.abs(a-pb[1+dy:1+dy+h,1+dx:1+dx+w]))\n"
      "  return best.mean(), (best<=48).mean()\n"
      "def near(a, b, r=2):\n"
      "  # share of a's ink with b's ink within r pixels\n"
      "  ia=a<200; ib=np.pad(b<200, r); h,w=a.shape; hit=np.zeros(a.shape, bool)\n"
      "  for dy in range(-r,r+1):\n"
      "    for dx in range(-r,r+1): hit|=ib[r+dy:r+dy+h,r+dx:r+dx+w]\n"
      "  return (ia&hit).sum()/max(ia.sum(),1)\n"
      "ref=ink(d+'/ref.png')\n"
      "for n in ('full','part'):\n"
      "  o=ink(d+'/'+n+'.png'); mean,within=compare(o, ref)\n"
      "  print('%s %f %f %f %f' % (n, mean, within, near(ref,o), near(o,ref)))\n";
  std::ofstream(dir / "cmp.py") << py;
  std::string out = ShellOutput("/usr/bin/python3 " + ShellQuote((dir / "cmp.py").string()) + " " +
                                    ShellQuote(dir.string()) + " " + ShellQuote(VX_TOOL_PATH) + " 2>&1",
                                &st);
  ASSERT_EQ(ExitCodeOf(st), 0) << out;
  double fm = -1, fw = -1, fr = -1, fp = -1, pm = -1, pw = -1, pr = -1, pp = -1;
  ASSERT_EQ(std::sscanf(out.c_str(), "full %lf %lf %lf %lf part %lf %lf %lf %lf", &fm, &fw, &fr, &fp, &pm, &pw, &pr,
                        &pp),
            8)
      << out;
  std::printf("vs ezdxf: mean %.2f within %.4f, their ink near ours %.3f, ours near theirs %.3f\n", fm, fw, fr, fp);
  std::printf("without three shapes: mean %.2f within %.4f, %.3f, %.3f\n", pm, pw, pr, pp);
  EXPECT_LE(fm, 12.0);
  EXPECT_GE(fw, 0.95);
  // Line drawings are mostly white, so the ink itself is compared too: the
  // reference's strokes must be found in ours and ours in the reference.
  EXPECT_GE(fr, 0.95);
  EXPECT_GE(fp, 0.95);
  EXPECT_LT(pr, 0.8) << "a drawing missing shapes must be told apart";
}

TEST_F(Dxf, PolylinesOfBothForms) {
  if (!HaveEzdxf()) GTEST_SKIP() << "python3-ezdxf is not installed";
  // R12 keeps polylines as POLYLINE with VERTEX entities, R2000 as LWPOLYLINE.
  for (const char* version : {"R12", "R2000"}) {
    std::string ents = std::string(version) == "R12"
                           ? "msp.add_polyline2d([(0,0),(99,0),(99,49)], close=True)\nmsp.add_line((0,49),(10,49))\n"
                           : "msp.add_lwpolyline([(0,0),(99,0),(99,49)], close=True)\nmsp.add_line((0,49),(10,49))\n";
    std::string f = Ezdxf(dir, std::string("poly_") + version + ".dxf", version, kExtents, ents);
    ASSERT_FALSE(f.empty());
    TVexoraVect* v = MakeVect(300, 200, 200, 100);
    v->ImportDXF(f);
    ASSERT_EQ(v->ObjectsCount(), 4) << version;  // three sides, then the line
    EXPECT_EQ(v->GetObjRect(0), (TRect{0, 98, 198, 98})) << version;
    EXPECT_EQ(v->GetObjRect(1), (TRect{198, 98, 198, 0})) << version;
    EXPECT_EQ(v->GetObjRect(2), (TRect{198, 0, 0, 98})) << version;
    EXPECT_EQ(v->GetObjRect(3), (TRect{0, 0, 20, 0})) << version;
    delete v;
  }
}
