/*
 * Copies the settings of pens, brushes and fonts between objects and converts fonts to point sizes
 * and to the stored 60-byte record. The copying and loading methods write the fields directly and
 * call Changed once at the end, so a listener sees the finished state rather than a series of
 * partial ones. A font reaches a stream through ToLogFont and then ToBytes, and comes back through
 * FromBytes and then FromLogFont.
 */
#include <vexora/platform/graphics/Graphics.h>
#include <vexora/platform/core/ByteOrder.h>

#include <cstring>

#include <vexora/platform/core/Num.h>

namespace vx {

void TPen::Assign(TPersistent* Source) {
  // A null or foreign source fails the cast and is left to the base class. Unlike the setters, a
  // copy notifies even when nothing differs.
  if (auto* p = dynamic_cast<TPen*>(Source)) {
    FColor = p->FColor;
    FWidth = p->FWidth;
    FStyle = p->FStyle;
    FMode = p->FMode;
    Changed();
    return;
  }
  TPersistent::Assign(Source);
}

void TBrush::Assign(TPersistent* Source) {
  if (auto* b = dynamic_cast<TBrush*>(Source)) {
    // SetColor would not do here: it turns a clear brush solid.
    FColor = b->FColor;
    FStyle = b->FStyle;
    Changed();
    return;
  }
  TPersistent::Assign(Source);
}

namespace {
}  // namespace

void TLogFontA::ToBytes(uint8_t out[kSize]) const {
  PutLE32(out, lfHeight); PutLE32(out + 4, lfWidth); PutLE32(out + 8, lfEscapement);
  PutLE32(out + 12, lfOrientation); PutLE32(out + 16, lfWeight);
  out[20] = lfItalic; out[21] = lfUnderline; out[22] = lfStrikeOut; out[23] = lfCharSet;
  out[24] = lfOutPrecision; out[25] = lfClipPrecision; out[26] = lfQuality; out[27] = lfPitchAndFamily;
  std::memcpy(out + 28, lfFaceName, 32);
}

TLogFontA TLogFontA::FromBytes(const uint8_t in[kSize]) {
  TLogFontA lf;
  lf.lfHeight = GetLEi32(in); lf.lfWidth = GetLEi32(in + 4); lf.lfEscapement = GetLEi32(in + 8);
  lf.lfOrientation = GetLEi32(in + 12); lf.lfWeight = GetLEi32(in + 16);
  lf.lfItalic = in[20]; lf.lfUnderline = in[21]; lf.lfStrikeOut = in[22]; lf.lfCharSet = in[23];
  lf.lfOutPrecision = in[24]; lf.lfClipPrecision = in[25]; lf.lfQuality = in[26]; lf.lfPitchAndFamily = in[27];
  std::memcpy(lf.lfFaceName, in + 28, 32);
  lf.lfFaceName[31] = 0;  // a stored name need not be terminated
  return lf;
}

TFont::TFont() = default;

int TFont::Size() const {
  int dpi = ScreenInfo().DpiY > 0 ? ScreenInfo().DpiY : 96;
  // The sign flips because character heights are negative: -11 at 96 dpi is 8.25 points, giving 8.
  // A positive cell height therefore reports a negative size.
  return -Round(static_cast<double>(FHeight) * 72.0 / dpi);
}

void TFont::SetSize(int points) {
  int dpi = ScreenInfo().DpiY > 0 ? ScreenInfo().DpiY : 96;
  SetHeight(-Round(static_cast<double>(points) * dpi / 72.0));
}

TLogFontA TFont::ToLogFont() const {
  TLogFontA lf;
  lf.lfHeight = FHeight;
  lf.lfEscapement = FEscapement;
  lf.lfOrientation = FEscapement;
  lf.lfWeight = (FStyle & fsBold) ? 700 : 400;
  lf.lfItalic = (FStyle & fsItalic) ? 1 : 0;
  lf.lfUnderline = (FStyle & fsUnderline) ? 1 : 0;
  lf.lfStrikeOut = (FStyle & fsStrikeOut) ? 1 : 0;
  lf.lfCharSet = FCharset;
  lf.lfQuality = FAntialias ? 0 : 3;  // 3: non-antialiased
  lf.lfPitchAndFamily = FPitch == fpFixed ? 1 : FPitch == fpVariable ? 2 : 0;
  // Copying at most 31 bytes leaves the last one zero, so longer names are cut but stay
  // terminated.
  std::strncpy(lf.lfFaceName, FName.c_str(), 31);
  return lf;
}

void TFont::FromLogFont(const TLogFontA& lf) {
  // The extra byte ends the name even when all 32 are used.
  char face[33] = {};
  std::memcpy(face, lf.lfFaceName, 32);
  FName = face;
  FHeight = lf.lfHeight;
  FEscapement = lf.lfEscapement;
  FStyle = 0;
  // Any weight from 600 up counts as bold, so a stored 600 is written back as 700.
  if (lf.lfWeight >= 600) FStyle |= fsBold;
  if (lf.lfItalic) FStyle |= fsItalic;
  if (lf.lfUnderline) FStyle |= fsUnderline;
  if (lf.lfStrikeOut) FStyle |= fsStrikeOut;
  FCharset = lf.lfCharSet;
  // Only the low two bits hold the pitch; the family bits above them are not kept.
  FPitch = (lf.lfPitchAndFamily & 3) == 1 ? fpFixed : (lf.lfPitchAndFamily & 3) == 2 ? fpVariable : fpDefault;
  FAntialias = lf.lfQuality != 3;
  Changed();
}

void TFont::Assign(TPersistent* Source) {
  if (auto* f = dynamic_cast<TFont*>(Source)) {
    FName = f->FName;
    FHeight = f->FHeight;
    FColor = f->FColor;
    FStyle = f->FStyle;
    FPitch = f->FPitch;
    FCharset = f->FCharset;
    FEscapement = f->FEscapement;
    FAntialias = f->FAntialias;
    Changed();
    return;
  }
  TPersistent::Assign(Source);
}

}  // namespace vx
