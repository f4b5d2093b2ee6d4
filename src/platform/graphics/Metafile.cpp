/*
 * Loads Windows metafiles, both the 16-bit and the enhanced kind, and replays them onto a canvas.
 * Loading keeps the whole file in FData and fills FRecords with the offset and length of each
 * record, checked against the end of the data. Draw relies on those checks when it walks the list
 * and passes each record to the player. A failed parse clears everything, and Draw does nothing on
 * an empty object.
 */
#include <vexora/platform/graphics/Metafile.h>
#include <vexora/platform/graphics/MetafilePlayer.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include <vexora/platform/graphics/DibDraw.h>
#include <vexora/platform/core/Exceptions.h>
#include <vexora/platform/graphics/FontEngine.h>
#include <vexora/platform/core/Num.h>

namespace vx {

using namespace mf_detail;


void TMetafile::Clear() {
  FData.clear();
  FRecords.clear();
  FEnhanced = false;
  FWidth = FHeight = 0;
  FFrameL = FFrameT = FFrameR = FFrameB = 0;
  FWmfObjects = FEmfHandles = 0;
}

bool TMetafile::LoadFromFile(const std::string& FileName) {
  TFileStream f(FileName, fmOpenRead);
  return LoadFromStream(&f);
}

bool TMetafile::LoadFromStream(TStream* S) {
  Clear();
  if (!S) return false;
  int64_t n = S->Remaining();
  if (n <= 0 || n > kMaxBytes) return false;
  FData.resize(static_cast<size_t>(n));
  if (S->Read(FData.data(), n) != n) { Clear(); return false; }
  bool ok = false;
  // The enhanced format is recognized by its first record type and the signature at offset 40. The
  // 88 bytes cover the fixed header fields that ParseEmf reads without further checks.
  if (FData.size() >= 88 && GetLE32(FData.data()) == 1 && GetLE32(FData.data() + 40) == kEmfSignature) ok = ParseEmf();
  else ok = ParseWmf();
  if (!ok) Clear();
  return ok;
}

bool TMetafile::ParseWmf() {
  const uint8_t* d = FData.data();
  size_t n = FData.size();
  size_t off = 0;
  bool placeable = n >= 22 && GetLE32(d) == kPlaceableKey;
  double inch = 0;
  if (placeable) {
    int16_t l = GetLEi16(d + 6), t = GetLEi16(d + 8), r = GetLEi16(d + 10), b = GetLEi16(d + 12);
    inch = GetLE16(d + 14);
    // The checksum is the xor of the first ten words.
    uint16_t x = 0;
    for (int i = 0; i < 10; ++i) x ^= GetLE16(d + 2 * i);
    (void)x;  // writers get it wrong often enough that a mismatch is not refused
    // Corners may be stored in either order; sorting them keeps the size from going negative.
    FFrameL = std::min(l, r); FFrameR = std::max(l, r);
    FFrameT = std::min(t, b); FFrameB = std::max(t, b);
    off = 22;
  }
  if (n < off + 18) return false;
  uint16_t type = GetLE16(d + off), hsize = GetLE16(d + off + 2), version = GetLE16(d + off + 4);
  if ((type != 1 && type != 2) || hsize != 9 || (version != 0x0100 && version != 0x0300)) return false;
  FWmfObjects = GetLE16(d + off + 10);
  off += 18;
  double extX = 0, extY = 0, orgX = 0, orgY = 0;
  bool haveExt = false, haveOrg = false;
  while (off + 6 <= n) {
    // Sizes count 16-bit words and include the 6-byte record head, hence the minimum of 3. The
    // 64-bit type keeps the doubling from overflowing. A record of 5 words has 10 bytes: the head
    // and two parameters.
    uint64_t words = GetLE32(d + off);
    uint16_t fn = GetLE16(d + off + 4);
    if (words < 3 || words * 2 > n - off) break;  // a record reaching past the file ends the picture
    size_t len = static_cast<size_t>(words * 2);
    FRecords.emplace_back(off, len);
    if (fn == 0x0000) break;
    // The first window extent and origin stand in for a frame when there is no placeable header.
    // Both records store y before x.
    if (fn == 0x020C && !haveExt && len >= 10) { extY = GetLEi16(d + off + 6); extX = GetLEi16(d + off + 8); haveExt = true; }
    if (fn == 0x020B && !haveOrg && len >= 10) { orgY = GetLEi16(d + off + 6); orgX = GetLEi16(d + off + 8); haveOrg = true; }
    off += len;
  }
  if (FRecords.empty()) return false;
  FEnhanced = false;
  ScreenInfo();
  if (placeable) {
    if (inch <= 0) inch = 1440;
    // The frame is in units of which inch make one inch: 1440 units at 1440 per inch and 96 dpi
    // give 96 pixels.
    FWidth = Round((FFrameR - FFrameL) * ScreenInfo().DpiX / inch);
    FHeight = Round((FFrameB - FFrameT) * ScreenInfo().DpiY / inch);
  } else if (haveExt) {
    // With no physical scale, window units are taken as pixels. If there is no extent either, the
    // size stays 0 and loading still succeeds.
    FFrameL = orgX; FFrameT = orgY;
    FFrameR = orgX + extX; FFrameB = orgY + extY;
    FWidth = static_cast<int>(std::fabs(extX));
    FHeight = static_cast<int>(std::fabs(extY));
  }
  return true;
}

bool TMetafile::ParseEmf() {
  const uint8_t* d = FData.data();
  size_t n = FData.size();
  uint32_t hsize = GetLE32(d + 4);
  if (hsize < 88 || hsize > n || (hsize & 3)) return false;
  uint32_t bytes = GetLE32(d + 48), nrec = GetLE32(d + 52);
  FEmfHandles = GetLE16(d + 56);
  (void)bytes;
  (void)nrec;  // the walk below is what counts; stated totals are often wrong
  int32_t bl = GetLEi32(d + 8), bt = GetLEi32(d + 12), br = GetLEi32(d + 16), bb = GetLEi32(d + 20);
  int32_t fl = GetLEi32(d + 24), ft = GetLEi32(d + 28), fr = GetLEi32(d + 32), fb = GetLEi32(d + 36);
  int32_t devX = GetLEi32(d + 72), devY = GetLEi32(d + 76), mmX = GetLEi32(d + 80), mmY = GetLEi32(d + 84);
  double perX = 0, perY = 0;
  if (hsize >= 108 && GetLEi32(d + 100) > 0 && GetLEi32(d + 104) > 0 && devX > 0 && devY > 0) {
    // For example, 1920 pixels over 508000 micrometres is 1920 / 50800, about 0.0378 per hundredth
    // of a millimetre, the same as the 96 dpi fallback below.
    perX = devX / (GetLEi32(d + 100) / 10.0);  // micrometres → hundredths of a millimetre
    perY = devY / (GetLEi32(d + 104) / 10.0);
  } else if (devX > 0 && devY > 0 && mmX > 0 && mmY > 0) {
    perX = devX / (mmX * 100.0);
    perY = devY / (mmY * 100.0);
  } else {
    perX = perY = 96 / 2540.0;
  }
  FDevPerHmm = perX;
  FDevPerHmmY = perY;
  double dpiX = ScreenInfo().DpiX, dpiY = ScreenInfo().DpiY;
  // Widened first, because the difference of two 32-bit edges may not fit in 32 bits.
  int64_t fw = static_cast<int64_t>(fr) - fl, fh = static_cast<int64_t>(fb) - ft;
  if (fw > 0 && fh > 0) {
    FFrameL = fl * perX; FFrameR = fr * perX;
    FFrameT = ft * perY; FFrameB = fb * perY;
    FWidth = Round(static_cast<double>(fw) * dpiX / 2540.0);
    FHeight = Round(static_cast<double>(fh) * dpiY / 2540.0);
  } else {
    // Bounds include their last pixel, so 0 to 99 is 100 wide. They serve only when the frame is
    // empty.
    int64_t bw = static_cast<int64_t>(br) - bl + 1, bh = static_cast<int64_t>(bb) - bt + 1;
    if (bw > 0 && bh > 0 && bw < (int64_t(1) << 30) && bh < (int64_t(1) << 30)) {
      FFrameL = bl; FFrameT = bt; FFrameR = bl + static_cast<double>(bw); FFrameB = bt + static_cast<double>(bh);
      FWidth = static_cast<int>(bw);
      FHeight = static_cast<int>(bh);
    }
  }
  size_t off = 0;
  while (off + 8 <= n) {
    uint32_t type = GetLE32(d + off), size = GetLE32(d + off + 4);
    // A size below 8 cannot hold the record head, and a size of 0 would keep the walk in place
    // forever.
    if (size < 8 || (size & 3) || size > n - off) break;
    FRecords.emplace_back(off, size);
    if (type == 14) break;
    off += size;
  }
  if (FRecords.empty()) return false;
  FEnhanced = true;
  return true;
}

void TMetafile::Draw(TCanvas& Canvas, const TRect& Dest) {
  if (FData.empty() || FRecords.empty()) return;
  if (Dest.Right == Dest.Left || Dest.Bottom == Dest.Top) return;
  TCanvasSaver keep(Canvas);
  Player P(Canvas, Dest, FEnhanced);
  if (Canvas.HasClip()) {
    TCanvasState st = Canvas.SaveState();
    P.BaseClip = st.Clip;
  }
  // Handle 0 of an enhanced metafile stands for the metafile itself, so its table has at least one
  // slot.
  P.Objects.resize(FEnhanced ? std::max(1, FEmfHandles) : static_cast<size_t>(FWmfObjects));
  if (FEnhanced) {
    P.FrameL = FFrameL; P.FrameT = FFrameT; P.FrameR = FFrameR; P.FrameB = FFrameB;
    P.DevPerHmmX = FDevPerHmm; P.DevPerHmmY = FDevPerHmmY;
  } else {
    // The frame found while loading is the starting window. A zero extent is replaced by the
    // target's size, which makes one unit one pixel and avoids a zero-sized window.
    P.S.WinOrgX = FFrameL; P.S.WinOrgY = FFrameT;
    P.S.WinExtX = FFrameR - FFrameL; P.S.WinExtY = FFrameB - FFrameT;
    if (P.S.WinExtX == 0) P.S.WinExtX = Dest.Right - Dest.Left;
    if (P.S.WinExtY == 0) P.S.WinExtY = Dest.Bottom - Dest.Top;
  }
  P.ApplyClip();
  for (const auto& rec : FRecords) {
    const uint8_t* p = FData.data() + rec.first;
    if (FEnhanced) {
      uint32_t type = GetLE32(p);
      // The header and end records carry nothing to draw.
      if (type == 1 || type == 14) continue;
      PlayEmfRecord(P, type, Rec{p + 8, rec.second - 8});
    } else {
      uint16_t fn = GetLE16(p + 4);
      if (fn == 0) break;
      // The player gets only the parameters: the head is 6 bytes here and 8 in enhanced records.
      PlayWmfRecord(P, fn, Rec{p + 6, rec.second - 6});
    }
  }
  Canvas.Changed();
}

}  // namespace vx
