/*
 * Draws a 256-level histogram into the off-screen picture. Changed settings, the font's change
 * event and the application all go through Update, which redraws, invalidates and then calls the
 * inherited Update. Redraw fetches the counts afresh, so no histogram is cached between calls. It
 * works inwards from the full box: s and q hold the plot's left edge and width, r its height, and
 * each label or ramp takes its share before the curves are drawn in what remains.
 */
#include <vexora/controls/HistogramBox.h>

#include <cstdlib>
#include <random>

#include <vexora/platform/core/Num.h>
#include <vexora/proc/VexoraProc.h>

namespace vx {

// Sizing waits for this constructor because Redraw is pure virtual in the base, and a resize must
// find the override and the members ready.
THistogramBox::THistogramBox(TComponent* AOwner) : TBufferedControl(AOwner) {
  FFont.OnChange = TNotifyEvent(this, &THistogramBox::FontChanged);
  SetBounds(0, 0, 256, 105);
}

THistogramBox::~THistogramBox() { FFont.OnChange = nullptr; }

void THistogramBox::SetAttachedVexoraProc(TVexoraProc* Proc) {
  if (Proc == FProc) return;
  // The free notification has to follow the pointer: it is what lets Notification clear FProc when
  // the component is destroyed first, so that Redraw never reads a dead one.
  if (FProc) RemoveFreeNotification(FProc);
  FProc = Proc;
  if (FProc) FreeNotification(FProc);
  Update();
}

void THistogramBox::Notification(TComponent* AComponent, TOperation Operation) {
  TBufferedControl::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FProc) FProc = nullptr;
}

void THistogramBox::SetBackground(TColor c) {
  FBackground = c;
  Update();
}
void THistogramBox::SetHistogramKind(THistogramKind k) {
  if (k == FKind) return;
  FKind = k;
  Update();
}
void THistogramBox::SetLabels(THistogramLabels l) {
  if (l == FLabels) return;
  FLabels = l;
  Update();
}
void THistogramBox::SetCompBar(bool v) {
  if (v == FCompBar) return;
  FCompBar = v;
  Update();
}
void THistogramBox::SetHistogramStyle(THistogramStyle s) {
  if (s == FStyle) return;
  FStyle = s;
  Update();
}

void THistogramBox::Update() {
  Redraw();
  Invalidate();
  TBufferedControl::Update();
}

namespace {
int32_t Count(const THistogramItem& h, int kind) {
  switch (kind) {
    case hkRed: return h.R;
    case hkGreen: return h.G;
    case hkBlue: return h.B;
    default: return h.Gray;
  }
}
// Indexed by THistogramKindItem, so the order must match the enum. TColor keeps red in the low
// byte, hence 0x0000FF for red.
const TColor kKindPen[4] = {0x0000FF, 0x008000, 0xFF0000, 0x000000};
}  // namespace

void THistogramBox::Redraw() {
  TBitmap& pic = Pic();
  TCanvas& c = PicCanvas();
  c.Brush()->SetStyle(bsSolid);
  c.Brush()->SetColor(FBackground);
  c.FillRect(TRect{0, 0, pic.Width(), pic.Height()});
  FPlotLeft = Left();

  bool designing = HasState(csDesigning);
  if (!designing && (!FProc || !FProc->AttachedBitmap())) return;
  std::array<THistogramItem, 256> hist{};
  if (designing) {
    // The fixed seed gives the same sample picture on every redraw in the designer.
    std::minstd_rand rnd(1);
    for (auto& h : hist) {
      h.R = static_cast<int32_t>(rnd() % 256);
      h.G = static_cast<int32_t>(rnd() % 256);
      h.B = static_cast<int32_t>(rnd() % 256);
      h.Gray = static_cast<int32_t>(rnd() % 256);
    }
  } else {
    FProc->GetHistogram(hist.data());
  }
  // The scale comes from the selected kinds only, so a hidden channel with a high peak does not
  // flatten the visible ones.
  int32_t mx = 0;
  for (const auto& h : hist)
    for (int k = hkRed; k <= hkGray; ++k)
      if ((FKind & (1u << k)) && Count(h, k) > mx) mx = Count(h, k);
  // Reached with no kind selected or an empty histogram. Going on would divide by zero in
  // height().
  if (mx <= 0) return;

  int q = pic.Width(), r = pic.Height(), s = 0;
  int fh = FontPixelHeight(FFont);
  int lh = Trunc(fh * 1.2);
  if (FCompBar) r -= lh + 2;
  c.SetFont(&FFont);
  c.Brush()->SetStyle(bsClear);
  c.SetTextAlign(taLeft | taTop);
  std::string top = std::to_string(mx);
  if (FLabels & HL(hlVertical)) {
    c.TextOut(0, 0, top);
    c.TextOut(0, r / 2, std::to_string(mx / 2));
    c.Pen()->SetColor(FFont.Color());
    int w = c.TextWidth(top);
    // With a box 256 wide and a label of 30 pixels, the plot starts at s = 32 and keeps q = 224
    // columns.
    q -= w + 2;
    s += w + 2;
  }
  if (FLabels & HL(hlHorizontal)) {
    int h = c.TextHeight(top);
    int y = r - fh - 1;
    for (int v : {0, 64, 128, 192}) c.TextOut(s + Round(v / 256.0 * q), y, std::to_string(v));
    c.SetTextAlign(taRight | taTop);
    c.TextOut(s + q, y, "255");
    c.SetTextAlign(taLeft | taTop);
    r -= h + 2;
    c.Pen()->SetMode(pmCopy);
    c.Pen()->SetStyle(psSolid);
    c.Pen()->SetWidth(1);
    c.MoveTo(s - 1, 0);
    c.LineTo(s - 1, r);
    c.LineTo(s + q, r);
  }
  FPlotLeft = Left() + s;

  if (FCompBar && q > 0) {
    // Grey switches on all three channels and so gives a neutral ramp; red with green gives a
    // yellow one.
    bool red = FKind & (HK(hkRed) | HK(hkGray)), green = FKind & (HK(hkGreen) | HK(hkGray)),
         blue = FKind & (HK(hkBlue) | HK(hkGray));
    for (int y = imax(pic.Height() - lh, 0); y < pic.Height(); ++y) {
      uint8_t* row = pic.Scanline(y);
      for (int u = 0; u < q; ++u) {
        int x = s + u;
        if (x < 0 || x >= pic.Width()) continue;
        // The cap matters on wide plots: with q = 512 the last column, 511, gives 255.5, which
        // rounds to 256 and would wrap to 0 in a byte.
        auto v = static_cast<uint8_t>(imin(Round(static_cast<double>(u) / q * 256), 255));
        uint8_t* p = row + 3 * x;
        p[0] = blue ? v : 0;
        p[1] = green ? v : 0;
        p[2] = red ? v : 0;
      }
    }
  }

  // Labels can use up the whole width of a narrow box, and height() divides by q.
  if (q <= 0) return;
  c.Pen()->SetMode(pmCopy);
  c.Pen()->SetStyle(psSolid);
  c.Pen()->SetWidth(1);
  auto height = [&](int u, int kind) {
    // Since u < q, the level stays below 256. At q = 128 column 1 shows level 2, so odd levels are
    // skipped; on plots wider than 256 neighbouring columns share a level.
    int level = static_cast<int>(static_cast<int64_t>(u) * 256 / q);
    return Round(static_cast<double>(Count(hist[static_cast<size_t>(level)], kind)) / mx * r);
  };
  if (FStyle == hsBars) {
    for (int u = 0; u < q; ++u)
      for (int k = hkRed; k <= hkGray; ++k) {
        if (!(FKind & (1u << k))) continue;
        c.Pen()->SetColor(kKindPen[k]);
        c.MoveTo(s + u, r - 1);
        c.LineTo(s + u, r - height(u, k) - 2);
      }
  } else {
    for (int k = hkRed; k <= hkGray; ++k) {
      if (!(FKind & (1u << k))) continue;
      c.Pen()->SetColor(kKindPen[k]);
      c.MoveTo(s, r - 1);
      for (int u = 0; u < q; ++u) c.LineTo(s + u, r - height(u, k) - 1);
    }
  }
}

}  // namespace vx
