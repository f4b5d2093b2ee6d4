// The pictures of the controls page (docs/controls-*.png): each control
// drawn on the headless window system in a typical setting, saved from the
// presented frame into the build tree, and read back by ImageMagick to
// check that what was saved is what the window showed.
#include <vexora/controls/HistogramBox.h>
#include <vexora/controls/HsvBox.h>
#include <vexora/controls/RulerBox.h>
#include <vexora/controls/VxGradientBar.h>
#include <vexora/io/VexoraIO.h>
#include <vexora/proc/VexoraProc.h>

#include <unistd.h>

#include <filesystem>

#include "ControlFixture.h"
#include "support/Shell.h"

using namespace vx;
using namespace vxtest;

namespace fs = std::filesystem;

// Tests lay out controls at fixed positions on the form, set their properties and finish with
// Save, which sizes, paints, writes and checks the frame. Since the form takes its size only
// there, the width and height passed must cover the rectangles given to Place. The check compares
// the decoded PNG with the frame in memory pixel by pixel, so it vouches for the file and says
// nothing about whether a control drew the right thing.
class DocsPictures : public ControlForm {
 protected:
  // Saves the form's frame and reads it back through ImageMagick.
  void Save(const std::string& name, int w, int h) {
    form->SetBorderStyle(bsNone);
    form->SetBounds(0, 0, w, h);
    form->SetColor(0xF0F0F0);
    // Painting has to follow the border, size and colour changes, because the file and the
    // comparison both use the frame this leaves behind.
    Pump();
    fs::path dir = fs::path(VX_BINARY_DIR) / "docs";
    fs::create_directories(dir);
    std::string file = (dir / ("controls-" + name + ".png")).string();
    ASSERT_TRUE(hl->SaveFramePNG(form->Handle(), file));
    const TBitmap& frame = hl->Window(form->Handle())->Frame;
    // The rgb: output is bare samples without a header, and -depth 8 makes each one byte, so a 180
    // by 140 picture must give 180 · 140 · 3 = 75600 bytes.
    std::string rgb = ShellOutput("convert-im6.q16 " + ShellQuote(file) + " -depth 8 rgb:-");
    ASSERT_EQ(rgb.size(), static_cast<size_t>(w) * h * 3) << name;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // Rows follow each other from the top without padding: in a picture 180 wide, pixel (2, 1)
        // starts at byte (180 + 2) · 3 = 546. The cast to uint8_t keeps samples above 127 from
        // turning negative where char is signed.
        const auto* p = reinterpret_cast<const uint8_t*>(rgb.data()) + (static_cast<size_t>(y) * w + x) * 3;
        ASSERT_EQ(RGBc(p[0], p[1], p[2]), frame.GetPixel(x, y)) << name << " " << x << "," << y;
      }
  }
};

TEST_F(DocsPictures, HsvBox) {
  auto* box = Place<THSVBox>(160, 120, 10, 10);
  box->SetBackground(0xF0F0F0);
  box->SetColor(RGBc(40, 160, 220));
  Save("hsvbox", 180, 140);
}

TEST_F(DocsPictures, RulerBox) {
  auto* h = Place<TRulerBox>(320, 40, 10, 10);
  h->SetDotPerUnit(2);
  h->SetViewPos(-12);
  h->SetFrequency(5);
  h->SetLabelFreq(20);
  h->SetRulerColor(0xE0F0FF);
  h->SetGripsCount(3);
  const TGripKind kinds[] = {gkTriangle, gkArrow, gkArrow2};
  const TColor cols[] = {0x3030E0, 0x30A030, 0xE07030};
  const double pos[] = {10, 60, 120};
  for (int i = 0; i < 3; ++i) {
    h->SetGripsKind(i, kinds[i]);
    h->SetGripsCol(i, cols[i]);
    h->SetGripsPos(i, pos[i]);
  }
  auto* d = Place<TRulerBox>(320, 40, 10, 60);
  d->SetGripsDir(gdDown);
  d->SetHexLabels(true);
  d->SetFrequency(8);
  d->SetLabelFreq(32);
  d->SetGripsKind(0, gkLeftTriangle);
  d->SetGripsCol(0, 0x00C0FF);
  d->SetGripsPos(0, 200);
  auto* v = Place<TRulerBox>(40, 240, 340, 10);
  v->SetRulerDir(rdVertical);
  v->SetGripsCount(2);
  v->SetGripsPos(0, 50);
  v->SetGripsPos(1, 170);
  v->SetGripsCol(0, 0xC000C0);
  v->SetGripsKind(1, gkRightTriangle);
  v->SetGripsCol(1, 0x00A0A0);
  auto* w = Place<TRulerBox>(40, 240, 390, 10);
  w->SetRulerDir(rdVertical);
  w->SetGripsDir(gdDown);
  w->SetGripsPos(0, 120);
  w->SetGripsCol(0, 0x2060FF);
  // The vertical rulers end at 390 + 40 = 430 across and 10 + 240 = 250 down, so this size leaves
  // a margin of 10.
  Save("rulerbox", 440, 260);
}

TEST_F(DocsPictures, GradientBar) {
  auto* v = Place<TVXGradientBar>(40, 200, 10, 10);
  v->SetBeginColor(RGBc(0, 0, 80));
  v->SetEndColor(RGBc(255, 220, 0));
  v->SetColorIndex(180);
  auto* h = Place<TVXGradientBar>(300, 40, 70, 10);
  h->SetDirection(gdHorizontal);
  h->SetBeginColor(0);
  h->SetEndColor(0xFFFFFF);
  // From black to white, entry k is the grey of level k, so the chosen colour is (100, 100, 100).
  h->SetColorIndex(100);
  auto* r = Place<TVXGradientBar>(300, 40, 70, 70);
  r->SetDirection(gdHorizontal);
  r->SetBeginColor(RGBc(255, 0, 0));
  r->SetEndColor(RGBc(0, 0, 255));
  r->SetColorIndex(40);
  Save("gradientbar", 380, 220);
}

TEST_F(DocsPictures, HistogramBox) {
  // A photograph from ImageMagick's built-in pictures.
  fs::path photo = fs::temp_directory_path() / ("vx_docs_rose_" + std::to_string(::getpid()) + ".bmp");
  int st = 0;
  ShellOutput("convert-im6.q16 rose: -resize 300% -type TrueColor BMP3:" + ShellQuote(photo.string()), &st);
  ASSERT_EQ(ExitCodeOf(st), 0);
  TBitmap pic;
  TVexoraIO io;
  io.SetAttachedBitmap(&pic);
  io.LoadFromFile(photo.string());
  ASSERT_FALSE(io.Aborting());
  // Both io and proc are given the address of pic, which is declared first and so outlives them.
  // The boxes belong to the form and outlive proc, whose destruction clears their link.
  TVexoraProc proc;
  fs::remove(photo);
  proc.SetAttachedBitmap(&pic);
  auto* a = Place<THistogramBox>(300, 130, 10, 10);
  a->SetHistogramKind(HK(hkRed) | HK(hkGreen) | HK(hkBlue));
  a->SetAttachedVexoraProc(&proc);
  auto* g = Place<THistogramBox>(300, 130, 320, 10);
  g->SetHistogramStyle(hsLines);
  g->SetAttachedVexoraProc(&proc);
  Save("histogrambox", 630, 150);
}
