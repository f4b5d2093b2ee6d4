#include <vexora/platform/graphics/Graphics.h>

#include <cstring>

#include <vexora/platform/core/Num.h>

namespace vx {

void TPen::Assign(TPersistent* Source) {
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
    FColor = b->FColor;
    FStyle = b->FStyle;
    Changed();
    return;
  }
  TPersistent::Assign(Source);
}

namespace {
void Put32(uint8_t* p, int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  p[0] = static_cast<uint8_t>(u); p[1] = static_cast<uint8_t>(u >> 8);
  p[2] = static_cast<uint8_t>(u >> 16); p[3] = static_cast<uint8_t>(u >> 24);
}
int32_t Get32(const uint8_t* p) {
  return static_cast<int32_t>(p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24));
}
}  // namespace

void TLogFontA::ToBytes(uint8_t out[kSize]) const {
  Put32(out, lfHeight); Put32(out + 4, lfWidth); Put32(out + 8, lfEscapement);
  Put32(out + 12, lfOrientation); Put32(out + 16, lfWeight);
  out[20] = lfItalic; out[21] = lfUnderline; out[22] = lfStrikeOut; out[23] = lfCharSet;
  out[24] = lfOutPrecision; out[25] = lfClipPrecision; out[26] = lfQuality; out[27] = lfPitchAndFamily;
  std::memcpy(out + 28, lfFaceName, 32);
}

TLogFontA TLogFontA::FromBytes(const uint8_t in[kSize]) {
  TLogFontA lf;
  lf.lfHeight = Get32(in); lf.lfWidth = Get32(in + 4); lf.lfEscapement = Get32(in + 8);
  lf.lfOrientation = Get32(in + 12); lf.lfWeight = Get32(in + 16);
  lf.lfItalic = in[20]; lf.lfUnderline = in[21]; lf.lfStrikeOut = in[22]; lf.lfCharSet = in[23];
  lf.lfOutPrecision = in[24]; lf.lfClipPrecision = in[25]; lf.lfQuality = in[26]; lf.lfPitchAndFamily = in[27];
  std::memcpy(lf.lfFaceName, in + 28, 32);
  lf.lfFaceName[31] = 0;  // a stored name need not be terminated
  return lf;
}

TFont::TFont() = default;

int TFont::Size() const {
  int dpi = ScreenInfo().DpiY > 0 ? ScreenInfo().DpiY : 96;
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
  std::strncpy(lf.lfFaceName, FName.c_str(), 31);
  return lf;
}

void TFont::FromLogFont(const TLogFontA& lf) {
  char face[33] = {};
  std::memcpy(face, lf.lfFaceName, 32);
  FName = face;
  FHeight = lf.lfHeight;
  FEscapement = lf.lfEscapement;
  FStyle = 0;
  if (lf.lfWeight >= 600) FStyle |= fsBold;
  if (lf.lfItalic) FStyle |= fsItalic;
  if (lf.lfUnderline) FStyle |= fsUnderline;
  if (lf.lfStrikeOut) FStyle |= fsStrikeOut;
  FCharset = lf.lfCharSet;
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
