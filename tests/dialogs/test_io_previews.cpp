// The save-parameters form: its pages, sizes and results against the
// codecs' own output and an independent reader, OK and Cancel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "../support/Shell.h"
#include "../support/TestFiles.h"
#include <vexora/dialogs/IOPreviews.h>
#include <vexora/imaging/Primitives.h>
#include <vexora/dialogs/InstallDialogs.h>
#include <vexora/io/LzwCoders.h>
#include <vexora/foundation/VxWords.h>
#include <vexora/platform/core/Streams.h>
#include <vexora/platform/ui/App.h>
#include <vexora/platform/ui/Backend.h>
#include <vexora/platform/ui/widgets/ModalRunner.h>

using namespace vx;
using namespace vxtest;

namespace {

// Searches only the components Owner holds directly, and the first one with this name decides: if
// it is not a T the cast gives nullptr and the search ends there. Callers that use the result
// unchecked rely on the control existing.
template <class T>
T* Named(TComponent& Owner, const std::string& Name) {
  for (int i = 0; i < Owner.ComponentCount(); ++i)
    if (Owner.Components(i)->Name() == Name) return dynamic_cast<T*>(Owner.Components(i));
  return nullptr;
}

// Fills b with a fixed pattern, so separate calls with the same arguments give equal pictures.
// One-bit bitmaps get a checkerboard, which uses both colours. Other formats get three channels
// that wrap at 256: at x = 20 the low byte is 260 - 256 = 4.
void Picture(TBitmap& b, int w, int h, TPixelFormat pf = pf24bit) {
  b.SetPixelFormat(pf);
  b.SetSize(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      b.SetPixel(x, y, pf == pf1bit ? ((x + y) % 2 ? clWhite : clBlack)
                                    : TColor(uint8_t(x * 13) | uint8_t(y * 29) << 8 | uint8_t(x * y) << 16));
}

class IOPreviews : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes gtest skip the test body, so no form is built without a
    // backend.
    ASSERT_TRUE(SelectBackend("headless"));
    VXInstallLzwCoders();
  }
};

TEST_F(IOPreviews, PagesShownFollowTheSetAndTheRecord) {
  TIOParamsVals rec;
  rec.FileType = ioICO;
  // ICO has no page among the six, so ppAUTO alone leaves nothing to show and the set must be
  // refused. Adding ppPNG leaves exactly that page.
  struct {
    TPreviewParams set;
    bool ok;
    std::vector<TPreviewParam> pages;
  } cases[] = {
      {TPreviewParams(1u << ppAUTO), false, {}},
      {TPreviewParams((1u << ppAUTO) | (1u << ppPNG)), true, {ppPNG}},
      {TPreviewParams(1u << ppALL), true, {ppJPEG, ppTIFF, ppGIF, ppBMP, ppPCX, ppPNG}},
  };
  for (auto& c : cases) {
    TfIOPreviews f;
    f.SetParams(&rec);
    EXPECT_EQ(f.SetPreviewParams(c.set), c.ok);
    // A refused set has an empty page list, and front() on it further down would be undefined.
    if (!c.ok) continue;
    TBitmap b;
    Picture(b, 10, 10);
    f.SetSource(&b);
    f.Activate();
    std::vector<TPreviewParam> shown;
    // Pages are collected in enum order, so the expected lists above must be in that order too.
    for (int p = ppJPEG; p <= ppPNG; ++p)
      if (f.Page(TPreviewParam(p))->TabVisible()) shown.push_back(TPreviewParam(p));
    EXPECT_EQ(shown, c.pages);
    EXPECT_EQ(f.Pages()->ActivePage(), f.Page(c.pages.front()));
  }
  // With ppAUTO the record's own format is added.
  rec.FileType = ioJPEG;
  TfIOPreviews f;
  f.SetParams(&rec);
  EXPECT_TRUE(f.SetPreviewParams(TPreviewParams(1u << ppAUTO)));
}

TEST_F(IOPreviews, BmpSizesAndTheJpegSizeIsTheEncodedLength) {
  // BMP rows are padded to 4 bytes. At 24 bits, 10 pixels take 30 bytes, padded to 32, so 10 rows
  // make 320, and 54 bytes of headers give 374. At 1 bit, a row needs 2 bytes, padded to 4, which
  // makes 40; headers and a palette of two 4-byte entries give 40 + 54 + 8 = 102.
  struct {
    TPixelFormat pf;
    const char *orig, *comp;
  } cases[] = {{pf24bit, "320 bytes", "374 bytes"}, {pf1bit, "40 bytes", "102 bytes"}};
  for (auto& c : cases) {
    TIOParamsVals rec;
    rec.BitsPerSample = c.pf == pf1bit ? 1 : 8;
    rec.SamplesPerPixel = c.pf == pf1bit ? 1 : 3;
    TfIOPreviews f;
    f.SetParams(&rec);
    f.SetPreviewParams(TPreviewParams(1u << ppBMP));
    TBitmap b;
    Picture(b, 10, 10, c.pf);
    f.SetSource(&b);
    f.Activate();
    EXPECT_EQ(f.UncompressedText(), c.orig);
    EXPECT_EQ(f.CompressedText(), c.comp);
  }

  TIOParamsVals rec;
  rec.JPEG_Quality = 50;
  TfIOPreviews f;
  f.SetParams(&rec);
  f.SetPreviewParams(TPreviewParams(1u << ppJPEG));
  TBitmap b;
  Picture(b, 64, 48);
  f.SetSource(&b);
  // Locked before Activate, because the loop below expects an edit to refresh the result with no
  // further step.
  f.SetLockDefault(true);
  f.Activate();
  for (int q : {50, 10}) {
    // The first pass checks the quality taken from the record, the second the one typed into the
    // form.
    if (q != 50) Named<TEdit>(f, "JpegQuality")->SetText(std::to_string(q));
    TVexoraIO io;
    io.SetAttachedBitmap(&b);
    io.IOParams().JPEG_Quality = q;
    TMemoryStream m;
    io.SaveToStreamJpeg(&m);
    EXPECT_EQ(f.CompressedText(), std::to_string(m.Size()) + " bytes") << q;
    EXPECT_EQ(f.ResultView()->GetFBitmap()->Width(), 64);
  }
  EXPECT_EQ(rec.JPEG_Quality, 50);  // the caller's record waits for OK
}

TEST_F(IOPreviews, JpegResultEncodesOnlyWhatTheSourceShowsAndScrollingFillsTheRest) {
  TIOParamsVals rec;
  rec.JPEG_Quality = 20;
  TfIOPreviews f;
  f.SetParams(&rec);
  f.SetPreviewParams(TPreviewParams(1u << ppJPEG));
  TBitmap b;
  Picture(b, 1200, 900);
  f.SetSource(&b);
  f.SetLockDefault(true);
  f.Activate();
  TVexoraIO io;
  io.SetAttachedBitmap(&b);
  // Taken from the form's working values rather than from rec, so that every encoder setting
  // agrees and the byte counts can be compared exactly.
  io.IOParams().Assign(f.Working());
  ASSERT_EQ(io.IOParams().JPEG_Quality, 20);
  TMemoryStream m;
  io.SaveToStreamJpeg(&m);
  m.SetPosition(0);
  // Decoded as the result view decodes.
  TVexoraIO dec;
  dec.IOParams().Assign(f.ResultView()->IO()->IOParams());
  TBitmap whole;
  dec.SetAttachedBitmap(&whole);
  dec.LoadFromStreamJpeg(&m);
  // How far the result is from the whole picture's round trip, and from the
  // untouched source, over a rectangle.
  auto far = [&](TBitmap& want, const TRect& r) {
    TBitmap* got = f.ResultView()->GetFBitmap();
    // The result is the mean absolute difference per channel on the 0 to 255 scale, with Right and
    // Bottom exclusive. A single pixel off by 3 in one channel gives 3 / 3 = 1. The rectangle must
    // not be empty, or the division is by zero.
    double sum = 0;
    for (int y = r.Top; y < r.Bottom; ++y)
      for (int x = r.Left; x < r.Right; ++x) {
        TColor a = got->GetPixel(x, y), c = want.GetPixel(x, y);
        for (int sh : {0, 8, 16}) sum += std::abs(int((a >> sh) & 255) - int((c >> sh) & 255));
      }
    return sum / (3.0 * r.Width() * r.Height());
  };
  // Fitted, the source shows everything: the whole round trip.
  EXPECT_LT(far(whole, TRect{0, 0, 1200, 900}), 0.01);
  EXPECT_EQ(f.CompressedText(), std::to_string(m.Size()) + " bytes");
  // Keeps the quality 20 decode, because dec stays attached to whole and its next load overwrites
  // it.
  TBitmap first;
  algo::CopyBitmap(&whole, &first);
  // At 100% only the shown part is encoded again when the quality changes;
  // the size still counts the whole picture.
  f.SourceView()->SetZoom(100);
  f.SourceView()->SetViewXY(0, 0);
  Named<TEdit>(f, "JpegQuality")->SetText("21");
  io.IOParams().Assign(f.Working());
  ASSERT_EQ(io.IOParams().JPEG_Quality, 21);
  TMemoryStream m21;
  io.SetAttachedBitmap(&b);
  io.SaveToStreamJpeg(&m21);
  EXPECT_EQ(f.CompressedText(), std::to_string(m21.Size()) + " bytes");
  m21.SetPosition(0);
  dec.IOParams().Assign(f.ResultView()->IO()->IOParams());
  dec.LoadFromStreamJpeg(&m21);
  const int vw = f.SourceView()->ClientWidth(), vh = f.SourceView()->ClientHeight();
  // These bounds leave more than 32 pixels beyond vw + 32 and vh + 32, so the rectangle that must
  // stay untouched is never empty.
  ASSERT_LT(vw + 64, 1200);
  ASSERT_LT(vh + 64, 900);
  // Whole blocks away from the part's edges decode as in the whole picture.
  EXPECT_LT(far(whole, TRect{0, 0, vw - 16, vh - 16}), 0.5);
  // Compared with the quality 20 copy, and exactly: these pixels must still be the ones from
  // before the edit.
  EXPECT_EQ(far(first, TRect{vw + 32, vh + 32, 1200, 900}), 0.0);  // not shown, not encoded again
  // Scrolling to the far corner encodes that part with the same values.
  f.SourceView()->SetViewXY(1200, 900);
  // Gives work queued by the scroll a chance to run before the pixels are read. The position asked
  // for lies past the end; the check below expects the view to stop at the last full screen, which
  // starts at 1200 - vw.
  Application().ProcessMessages();
  EXPECT_LT(far(whole, TRect{1200 - vw + 16, 900 - vh + 16, 1200, 900}), 0.5);
  EXPECT_EQ(f.CompressedText(), std::to_string(m21.Size()) + " bytes");
}

TEST_F(IOPreviews, GifColoursReduceTheResultAndOkWritesTheBits) {
  TIOParamsVals rec;
  TfIOPreviews f;
  f.SetParams(&rec);
  f.SetPreviewParams(TPreviewParams(1u << ppGIF));
  TBitmap b;
  Picture(b, 32, 32);
  f.SetSource(&b);
  f.SetLockDefault(true);
  f.Activate();
  auto* colors = Named<TComboBox>(f, "GifColors");
  ASSERT_NE(colors, nullptr);
  colors->SetItemIndex(1);  // "4"
  // The test raises OnChange itself after setting the index, standing in for a user's choice.
  colors->OnChange(colors);
  std::set<TColor> seen;
  TBitmap* r = f.ResultView()->GetFBitmap();
  for (int y = 0; y < r->Height(); ++y)
    for (int x = 0; x < r->Width(); ++x) seen.insert(r->GetPixel(x, y));
  // The lower bound of 2 keeps a blank, one-colour result from passing as a reduction.
  EXPECT_LE(seen.size(), 4u);
  EXPECT_GE(seen.size(), 2u);
  // The palette picker never reads past the palette the reduction left.
  EXPECT_EQ(VXPickerEntries(f.Working(), 8), 4);
  colors->SetItemIndex(3);  // "16"
  colors->OnChange(colors);
  // Writes the working values to the caller's record, as OK does. Sixteen colours need 4 bits in a
  // single palette-index sample.
  f.CopyToParams();
  EXPECT_EQ(rec.BitsPerSample, 4);
  EXPECT_EQ(rec.SamplesPerPixel, 1);
}

TEST_F(IOPreviews, TiffPhotometricRulesAndDepthTables) {
  TIOParamsVals rec;
  TfIOPreviews f;
  f.SetParams(&rec);
  f.SetPreviewParams(TPreviewParams(1u << ppTIFF));
  TBitmap b;
  Picture(b, 8, 8);
  f.SetSource(&b);
  f.Activate();
  auto* ph = Named<TComboBox>(f, "TiffPhotometric");
  auto* colors = Named<TComboBox>(f, "TiffColors");
  // The list is in the order of the ioTIFF_ constants, so a constant serves as the item index.
  // CMYK fixes four samples and WHITEISZERO the first depth, so both disable the colour list; RGB
  // must enable it again.
  ph->SetItemIndex(ioTIFF_CMYK);
  ph->OnChange(ph);
  EXPECT_FALSE(colors->Enabled());
  EXPECT_EQ(f.Working().SamplesPerPixel, 4);
  ph->SetItemIndex(ioTIFF_WHITEISZERO);
  ph->OnChange(ph);
  EXPECT_FALSE(colors->Enabled());
  EXPECT_EQ(colors->ItemIndex(), 0);
  ph->SetItemIndex(ioTIFF_RGB);
  ph->OnChange(ph);
  EXPECT_TRUE(colors->Enabled());
  EXPECT_EQ(colors->Text(), "16M");

  // Each entry is turned into a depth and back. Only the bits are compared, so the way back may
  // land on another entry of equal depth.
  for (TPreviewParam p : {ppTIFF, ppGIF, ppBMP, ppPCX, ppPNG})
    for (int i = 0; i < 8; ++i) {
      TVXDepth d = VXDepthOfEntry(p, i);
      int back = VXEntryOfDepth(p, d.Bits, d.Samples);
      EXPECT_EQ(VXDepthOfEntry(p, back).Bits, d.Bits);
    }
  // A record claiming more bits than its short palette holds.
  TIOParamsVals q;
  // The expected count is the smaller of 2^bits and the palette length: min(256, 3) = 3 for 8 bits
  // and min(2, 3) = 2 for 1 bit. A depth of 40, too large for a 32-bit shift, must still give 3.
  TRGB pal[3];
  q.SetColorMap(pal, 3);
  EXPECT_EQ(VXPickerEntries(q, 8), 3);
  EXPECT_EQ(VXPickerEntries(q, 1), 2);
  EXPECT_EQ(VXPickerEntries(q, 40), 3);
}

TEST_F(IOPreviews, ThroughDoPreviewsOkCopiesAndCancelLeavesTheRecord) {
  VXInstallDialogs();
  TVexoraIO io;
  TBitmap b;
  Picture(b, 16, 16);
  io.SetAttachedBitmap(&b);
  io.IOParams().JPEG_Quality = 50;
  io.SetMsgLanguage(msItalian);
  // Cancel runs first because both passes share io: after OK the record would hold 77, and the
  // check for 50 would fail.
  for (bool ok : {false, true}) {
    TModalScript s;
    // Queued before DoPreviews, which returns only when the modal form has been closed by these
    // steps.
    s.Then([&](TFormDriver& d) {
      EXPECT_EQ(d.Form().Caption(), vxmsg(VXMSG_PARAMETERSPREVIEW, msItalian));
      d.Type("JpegQuality", "77");
      d.Click(ok ? "OKButton" : "CancelButton");
    });
    EXPECT_EQ(io.DoPreviews(TPreviewParams(1u << ppJPEG)), ok);
    EXPECT_TRUE(s.Errors().empty());
    EXPECT_EQ(io.IOParams().JPEG_Quality, ok ? 77 : 50);
  }
}

}  // namespace
