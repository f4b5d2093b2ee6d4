// The all-in-one component on the headless backend: its own I/O and
// processing components, the shared settings fanned out to both, and the
// operations with logic of their own.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "../support/Shell.h"
#include "../support/TestFiles.h"
#include <vexora/components/Vexora.h>
#include <vexora/platform/ui/App.h>
#include <vexora/platform/ui/Backend.h>
#include <vexora/platform/ui/Clipboard.h>
#include <vexora/platform/ui/Forms.h>

using namespace vx;
using namespace vxtest;

namespace {

// Receives the progress event. It derives from TObject so that an event can be bound to an
// instance and its method.
class Counter : public TObject {
 public:
  void Progress(TObject*, int per) {
    ++calls;
    last = per;
  }
  int calls = 0;
  int last = -1;
};

// The casts cut each channel to 8 bits before the shift, so a large product cannot spill into the
// next channel: at x = 37, 259 becomes 3.
void Gradient(TBitmap* b, int w, int h) {
  b->SetPixelFormat(pf24bit);
  b->SetSize(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b->SetPixel(x, y, TColor(uint8_t(x * 7) | uint8_t(y * 11) << 8 | uint8_t((x ^ y) * 3) << 16));
}

class VexoraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The backend must be chosen before the first form is created. If this fails, form is still
    // null and TearDown deletes nothing.
    ASSERT_TRUE(SelectBackend("headless"));
    form = new TForm();
    form->SetBounds(0, 0, 400, 300);
    form->Show();
    vex = new TVexora(form);
    vex->SetParent(form);
    vex->SetBounds(0, 0, 300, 200);
  }
  // The tests pass the form as owner to the components they create with new, so deleting it is the
  // whole cleanup.
  void TearDown() override { delete form; }
  TForm* form = nullptr;
  TVexora* vex = nullptr;
};

TEST_F(VexoraTest, OwnsBothComponentsAttachedToItself) {
  ASSERT_NE(vex->IO(), nullptr);
  ASSERT_NE(vex->Proc(), nullptr);
  EXPECT_EQ(vex->IO()->Owner(), vex);
  EXPECT_EQ(vex->Proc()->Owner(), vex);
  // The view, the I/O and the processing component work on one bitmap, so a load or a filter shows
  // up in the view without copying.
  EXPECT_EQ(vex->IO()->Bitmap(), vex->GetFBitmap());
  EXPECT_EQ(vex->Proc()->AttachedBitmap(), vex->GetFBitmap());
  EXPECT_TRUE(vex->AutoUndo());
  EXPECT_FALSE(vex->StreamHeaders());
  EXPECT_EQ(vex->MsgLanguage(), msSystem);
  EXPECT_EQ(vex->ProcPreviewsParams(), 0);
  EXPECT_EQ(vex->IOPreviewsParams(), 0);
}

TEST_F(VexoraTest, SharedSettingsReachBothComponents) {
  vex->SetMsgLanguage(msItalian);
  EXPECT_EQ(vex->IO()->MsgLanguage(), msItalian);
  EXPECT_EQ(vex->Proc()->MsgLanguage(), msItalian);
  EXPECT_EQ(vex->MsgLanguage(), msItalian);

  TFont f;
  f.SetName("Serif");
  f.SetSize(17);
  vex->SetPreviewFont(&f);
  EXPECT_EQ(vex->IO()->PreviewFont()->Size(), 17);
  EXPECT_EQ(vex->Proc()->PreviewFont()->Size(), 17);
  EXPECT_NE(vex->IO()->PreviewFont(), &f);  // each keeps its own copy

  vex->SetAutoUndo(false);
  EXPECT_FALSE(vex->Proc()->AutoUndo());
  vex->SetStreamHeaders(true);
  EXPECT_TRUE(vex->IO()->StreamHeaders());
  vex->SetAborting(true);
  EXPECT_TRUE(vex->IO()->Aborting());
  // Comparing addresses proves it is the same record and not a copy: a change made through either
  // component is seen by both.
  EXPECT_EQ(&vex->IOParams(), &vex->IO()->IOParams());
  EXPECT_EQ(&vex->TWainParams(), &vex->IO()->TWainParams());
}

TEST_F(VexoraTest, OnProgressIsRaisedByALoadAndByAFilter) {
  vxtest::TempDir dir;
  const std::string file = dir / "peer.bmp";
  // A picture from an independent writer.
  int status = 0;
  ShellOutput("convert-im6.q16 -size 64x400 gradient:red-blue BMP3:" + ShellQuote(file), &status);
  ASSERT_EQ(ExitCodeOf(status), 0);

  Counter c;
  vex->SetOnProgress(TProgressEvent(&c, &Counter::Progress));
  vex->LoadFromFile(file);
  ASSERT_FALSE(vex->Aborting());
  EXPECT_EQ(vex->GetFBitmap()->Width(), 64);
  EXPECT_GT(c.calls, 0) << "load";
  // Remembered so that calls made by the filter can be told from those the load already made.
  const int afterLoad = c.calls;
  vex->ApplyFilterPreset(fpBlur);
  EXPECT_GT(c.calls, afterLoad) << "filter";
}

TEST_F(VexoraTest, PointPasteConvertsClientToBitmapOnce) {
  TBitmap* b = vex->GetFBitmap();
  b->SetPixelFormat(pf24bit);
  b->SetSize(200, 200);
  b->Fill(clWhite);
  vex->SetCenter(false);
  vex->SetZoom(200);
  // With centring off, the view at 0,0 and a zoom of 200, a client coordinate is twice the bitmap
  // coordinate; the assertion below confirms 100 maps to 50.
  vex->SetViewX(0);
  vex->SetViewY(0);
  vex->Update();
  ASSERT_EQ(vex->XScr2Bmp(100), 50);

  TBitmap dot;
  dot.SetPixelFormat(pf24bit);
  dot.SetSize(3, 3);
  dot.Fill(clRed);
  // A separate processing component fills the clipboard, so the component under test does nothing
  // but the paste.
  TVexoraProc put;
  put.SetAttachedBitmap(&dot);
  Clipboard().SetOpenBlocked(false);
  put.CopyToClipboard();

  // Client (100, 50) is bitmap (50, 25). Converting twice would put the dot at (25, 12).
  vex->PointPasteFromClip(100, 50);
  EXPECT_EQ(b->GetPixel(50, 25), clRed);
  // The 3x3 dot covers x = 50 to 52 and y = 25 to 27. This is its last corner, and the two checks
  // after it look just outside the left and top edges.
  EXPECT_EQ(b->GetPixel(52, 27), clRed);
  EXPECT_EQ(b->GetPixel(49, 25), clWhite);
  EXPECT_EQ(b->GetPixel(50, 24), clWhite);
  EXPECT_TRUE(vex->CanUndo());
  vex->Undo();
  EXPECT_EQ(b->GetPixel(50, 25), clWhite);
}

TEST_F(VexoraTest, AssignCopiesPictureAndIOParameters) {
  auto* other = new TVexora(form);
  Gradient(other->GetFBitmap(), 30, 20);
  other->IOParams().JPEG_Quality = 42;
  other->IOParams().FileName = "source.jpg";
  vex->Assign(other);
  EXPECT_EQ(vex->IOParams().JPEG_Quality, 42);
  EXPECT_EQ(vex->IOParams().FileName, "source.jpg");
  ASSERT_EQ(vex->GetFBitmap()->Width(), 30);
  ASSERT_EQ(vex->GetFBitmap()->Height(), 20);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x) ASSERT_EQ(vex->GetFBitmap()->GetPixel(x, y), other->GetFBitmap()->GetPixel(x, y));

  // From a bare I/O component: parameters only; a plain view: picture only.
  TVexoraIO io;
  io.IOParams().JPEG_Quality = 7;
  vex->AssignIOParams(&io);
  EXPECT_EQ(vex->IOParams().JPEG_Quality, 7);
  auto* plain = new TVexoraView(form);
  Gradient(plain->GetFBitmap(), 5, 6);
  vex->Assign(plain);
  // A plain view brings no I/O parameters, so the 7 set before must survive.
  EXPECT_EQ(vex->IOParams().JPEG_Quality, 7);
  EXPECT_EQ(vex->GetFBitmap()->Width(), 5);
}

// Runs the same calls through the component and through a bare processing component on a copy of
// the picture, then compares results and pixels after each step.
TEST_F(VexoraTest, HiddenDataMatchesTheProcessingComponent) {
  Gradient(vex->GetFBitmap(), 40, 30);
  TBitmap twin;
  twin.Assign(vex->GetFBitmap());
  TVexoraProc proc;
  proc.SetAttachedBitmap(&twin);

  EXPECT_EQ(vex->GetHiddenDataSpace(), proc.GetHiddenDataSpace());
  // The bytes 1, 2 and 255 and the closing zero counted by sizeof, 19 bytes in all, show that the
  // data is treated as binary and not as text.
  const char payload[] = "hidden payload \x01\x02\xff";
  EXPECT_EQ(vex->WriteHiddenData(payload, sizeof payload), proc.WriteHiddenData(payload, sizeof payload));
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) ASSERT_EQ(vex->GetFBitmap()->GetPixel(x, y), twin.GetPixel(x, y));
  // Both buffers start as zeros, so they can be compared over all 64 bytes even where nothing is
  // read into them.
  std::vector<char> a(64), b(64);
  EXPECT_EQ(vex->ReadHiddenData(a.data(), 64), proc.ReadHiddenData(b.data(), 64));
  EXPECT_EQ(a, b);
  EXPECT_EQ(0, std::memcmp(a.data(), payload, sizeof payload));
  vex->WriteHiddenText("words");
  proc.WriteHiddenText("words");
  EXPECT_EQ(vex->ReadHiddenText(), "words");
  EXPECT_EQ(vex->ReadHiddenText(), proc.ReadHiddenText());
}

// The hooks the dialogs install see the language the component set.
TMsgLanguage seenIO = msSystem, seenProc = msSystem;
// Stands in for the dialog and records the language at the moment of the call; its true is what
// the caller is expected to hand back.
bool IOHook(TVexoraIO* s, TPreviewParams) {
  seenIO = s->MsgLanguage();
  return true;
}
bool ProcHook(TVexoraProc* s, TPreviewEffects) {
  seenProc = s->MsgLanguage();
  return true;
}

TEST_F(VexoraTest, PreviewFormsGoThroughTheHooksWithTheLanguage) {
  Gradient(vex->GetFBitmap(), 8, 8);
  // The hooks are global, so they are saved here and put back at the end. The checks in between
  // use EXPECT, which does not leave the test early and so does not skip the restoring.
  auto oldIO = vxgIOPreviewsHook;
  auto oldProc = vxgProcPreviewsHook;
  vxgIOPreviewsHook = IOHook;
  vxgProcPreviewsHook = ProcHook;
  vex->SetMsgLanguage(msGerman);
  // The argument is a set with one bit per enumerator, here the JPEG page alone.
  EXPECT_TRUE(vex->DoIOPreviews(1 << ppJPEG));
  EXPECT_TRUE(vex->DoPreviews(1 << peAll));
  EXPECT_EQ(seenIO, msGerman);
  EXPECT_EQ(seenProc, msGerman);
  vxgIOPreviewsHook = oldIO;
  vxgProcPreviewsHook = oldProc;
}

}  // namespace
