// The processing preview form through DoPreviews and the modal runner:
// accepted results equal the algorithms run directly on the same region.
#include <gtest/gtest.h>

#include <vexora/dialogs/InstallDialogs.h>
#include <vexora/dialogs/ProcPreviews.h>
#include <vexora/imaging/Primitives.h>
#include <vexora/platform/ui/Backend.h>
#include <vexora/platform/ui/widgets/ModalRunner.h>
#include <vexora/proc/ColorAdjust.h>
#include <vexora/proc/Effects.h>
#include <vexora/foundation/VxWords.h>

using namespace vx;

namespace {

void Picture(TBitmap& b, int w, int h) {
  b.SetPixelFormat(pf24bit);
  b.SetSize(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.SetPixel(x, y, TColor(uint8_t(x * 9) | uint8_t(y * 5 + 40) << 8 | uint8_t(x + y) << 16));
}

bool Same(TBitmap& a, TBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      if (a.GetPixel(x, y) != b.GetPixel(x, y)) return false;
  return true;
}

class ProcPreviews : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SelectBackend("headless"));
    VXInstallDialogs();
  }
};

// A handler of OnPreview that records the form it was shown.
struct Watcher : TObject {
  void Preview(TObject*, TForm* F) { form = dynamic_cast<TfPreviews*>(F); }
  TfPreviews* form = nullptr;
};

TEST_F(ProcPreviews, RgbPageOkEqualsTheAlgorithmAndCancelChangesNothing) {
  for (bool ok : {true, false}) {
    TBitmap b, want;
    Picture(b, 40, 30);
    algo::CopyBitmap(&b, &want);
    TVexoraProc proc;
    proc.SetAttachedBitmap(&b);
    proc.SetAutoUndo(true);
    Watcher w;
    proc.OnPreview = TVXPreviewEvent(&w, &Watcher::Preview);
    TModalScript s;
    s.Then([&](TFormDriver& d) {
      ASSERT_NE(w.form, nullptr);
      EXPECT_EQ(w.form->ActivePage(), pvRGB);
      d.Type("RgbRed", "10");
      d.Type("RgbGreen", "0");
      d.Type("RgbBlue", "-20");
      d.Click(ok ? "OKButton" : "CancelButton");
    });
    EXPECT_EQ(proc.DoPreviews(TPreviewEffects(1u << peRGB)), ok);
    EXPECT_TRUE(s.Errors().empty());
    if (ok) algo::IntensityRGBall(&want, 10, 0, -20, 0, 0, 39, 29);
    EXPECT_TRUE(Same(b, want)) << ok;
    EXPECT_EQ(proc.CanUndo(), ok);
  }
}

TEST_F(ProcPreviews, EffectsSetChoosesTabsAndWaveDefaultsMatchOnTheRegion) {
  TBitmap b, want;
  Picture(b, 50, 40);
  algo::CopyBitmap(&b, &want);
  TVexoraProc proc;
  proc.SetAttachedBitmap(&b);
  proc.Select(10, 5, 29, 24);
  Watcher w;
  proc.OnPreview = TVXPreviewEvent(&w, &Watcher::Preview);
  TModalScript s;
  s.Then([&](TFormDriver& d) {
     int visible = 0;
     for (int i = 0; i < pvCount; ++i) visible += w.form->Page(TVXPreviewPage(i))->TabVisible();
     EXPECT_EQ(visible, 2);
     EXPECT_EQ(w.form->ActivePage(), pvLens);
     EXPECT_EQ(w.form->Value("LensRefraction"), 7);
     w.form->Pages()->SetActivePage(w.form->Page(pvWave));
     EXPECT_EQ(w.form->Value("WaveAmplitude"), 10);
     EXPECT_EQ(w.form->Value("WaveLength"), 10);
     d.Click("OKButton");
   });
  EXPECT_TRUE(proc.DoPreviews(TPreviewEffects((1u << peLens) | (1u << peWave))));
  // The wave runs on the region alone, which goes back where it was; the
  // pixels around it are those of before.
  TBitmap region;
  algo::CopyBitmapRect(&want, &region, TRect{10, 5, 30, 25});
  algo::wave(&region, 10, 10, 0, false);
  TCanvas c(&want);
  c.Draw(10, 5, &region);
  EXPECT_TRUE(Same(b, want));
}

TEST_F(ProcPreviews, LockedSlidersUpdateTheResultUnlockedWaitForPreview) {
  TBitmap b;
  Picture(b, 30, 20);
  TfPreviews f;
  f.SetSource(&b);
  f.SetEffects(TPreviewEffects(1u << peRGB));
  f.SetClientSize(560, 440);
  f.Activate();
  TBitmap before;
  algo::CopyBitmap(f.ResultView()->GetFBitmap(), &before);
  f.SetValue("RgbRed", 100);
  EXPECT_TRUE(Same(before, *f.ResultView()->GetFBitmap()));
  f.SetLockDefault(true);
  f.Activate();
  f.SetValue("RgbRed", 100);
  EXPECT_FALSE(Same(before, *f.ResultView()->GetFBitmap()));
  // An edit without a number counts as 0.
  f.SetValue("RgbRed", 0);
  EXPECT_EQ(f.Value("RgbRed"), 0);
}

TEST_F(ProcPreviews, EveryTabOfTheFullFormCanBeReachedByMouseAndKeys) {
  TBitmap b;
  Picture(b, 40, 30);
  TfPreviews f;
  f.SetSource(&b);
  unsigned all = 0;
  for (int i = 0; i < pvCount; ++i) all |= 1u << (i + 1);
  f.SetEffects(TPreviewEffects(all));
  f.SetClientSize(560, 440);
  f.Show();
  f.Activate();
  Application().ProcessMessages();
  TPageControl* pc = f.Pages();
  TFormDriver d(f);
  // The twelve tabs are wider than the form: arrows scroll them.
  TRect ra = pc->ScrollButtonRect(true);
  ASSERT_FALSE(ra.IsEmpty());
  EXPECT_TRUE(pc->TabRect(pvFFT).IsEmpty());
  for (int k = 0; k < pvCount && pc->TabRect(pvFFT).IsEmpty(); ++k) d.ClickAt(*pc, ra.Left + 3, ra.Top + 3);
  // A tab cut at the arrows takes a click on the part that shows.
  TRect t = pc->TabRect(pvFFT);
  ASSERT_FALSE(t.IsEmpty());
  d.ClickAt(*pc, (t.Left + t.Right) / 2, t.Top + 3);
  EXPECT_EQ(f.ActivePage(), pvFFT);
  // Ctrl+Tab from the last page wraps to the first and walks every page,
  // each tab shown whole inside the row.
  for (int i = 0; i < pvCount; ++i) {
    d.Key(VK_TAB, ssCtrl);
    ASSERT_EQ(f.ActivePage(), TVXPreviewPage(i));
    t = pc->TabRect(i);
    EXPECT_FALSE(t.IsEmpty()) << i;
    EXPECT_LT(t.Right, ra.Left - ra.Width()) << i;
  }
  f.Hide();
}

TEST_F(ProcPreviews, ResultClicksMapThroughTheViewsOwnConversion) {
  TBitmap b;
  Picture(b, 400, 300);
  TfPreviews f;
  f.SetSource(&b);
  f.SetEffects(TPreviewEffects(1u << peLens));
  f.Activate();
  TVexora* src = f.SourceView();
  src->SetCenter(false);
  src->SetZoom(200);
  src->SetViewXY(100, 60);
  f.RefreshPreview();
  f.ResultView()->SetCenter(false);
  f.ResultView()->Update();
  // The result shows the visible part as drawn: its pixel (x, y) is the
  // source view's screen point (x + offset), whatever the zoom and scroll.
  for (TPoint p : {TPoint{0, 0}, TPoint{37, 21}, TPoint{100, 80}}) {
    TPoint got = f.ResultToSource(p.X, p.Y);
    EXPECT_EQ(got.X, src->XScr2Bmp(p.X + src->OffsetX()));
    EXPECT_EQ(got.Y, src->YScr2Bmp(p.Y + src->OffsetY()));
  }
  f.ResultClick(37, 21);
  EXPECT_EQ(f.Value("LensLeft"), src->XScr2Bmp(37 + src->OffsetX()));
}

}  // namespace

namespace {

TEST_F(ProcPreviews, AllInOneLanguageReachesBothForms) {
  TForm host;
  auto* v = new TVexora(&host);
  Picture(*v->GetFBitmap(), 20, 20);
  v->SetMsgLanguage(msGerman);
  std::vector<std::string> captions;
  TModalScript s;
  s.Then([&](TFormDriver& d) {
     captions.push_back(d.Form().Caption());
     d.Click("CancelButton");
   }).Then([&](TFormDriver& d) {
    captions.push_back(d.Form().Caption());
    d.Click("CancelButton");
  });
  EXPECT_FALSE(v->DoIOPreviews(TPreviewParams(1u << ppJPEG)));
  EXPECT_FALSE(v->DoPreviews(TPreviewEffects(1u << peAll)));
  ASSERT_EQ(captions.size(), 2u);
  EXPECT_EQ(captions[0], vxmsg(VXMSG_PARAMETERSPREVIEW, msGerman));
  EXPECT_EQ(captions[1], vxmsg(VXMSG_PREVIEW, msGerman));
  EXPECT_NE(captions[1], vxmsg(VXMSG_PREVIEW, msEnglish));
}

}  // namespace
