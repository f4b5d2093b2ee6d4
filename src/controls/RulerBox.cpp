/*
 * Keeps a scale and its grips as plain numbers, draws both into the control's picture and turns
 * mouse input back into grip positions. A value becomes a pixel as (value − FViewPos) ×
 * FDotPerUnit, and a pixel becomes a value by the reverse. Geometry is worked out along and across
 * the ruler and passed through At, so one set of formulas serves both directions. Property changes
 * end in Update, whose Redraw may itself adjust FDotPerUnit and FViewPos before it paints. A press
 * on a grip starts a drag, MouseMove moves the grip or hands over to timed scrolling, and EndDrag
 * stops both.
 */
#include <vexora/controls/RulerBox.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <vexora/foundation/VxDefs.h>
#include <vexora/platform/core/Num.h>
#include <vexora/platform/ui/App.h>

namespace vx {

namespace {

bool Finite(double v) { return std::isfinite(v); }

// Floating-point text with 15 significant digits, shortest form: fixed
// notation unless the exponent is 15 or more or the value is below 0.00001,
// then d.dddE+ddd with at least three exponent digits.
std::string GeneralText(double v) {
  if (v == 0) return "0";
  if (std::isnan(v)) return "NAN";
  if (std::isinf(v)) return v > 0 ? "INF" : "-INF";
  char buf[64];
  // One digit before the point and 14 after it; rounding is done here, so the exponent already
  // includes a carry. 1234.5 gives 1.23450000000000e+03, hence the digits 12345 and exp 3 once the
  // zeros are cut, and four of the digits go before the point: 1234.5.
  std::snprintf(buf, sizeof buf, "%.14e", v);
  std::string s = buf;
  bool neg = s[0] == '-';
  if (neg) s.erase(0, 1);
  size_t e = s.find('e');
  std::string digits = s.substr(0, 1) + s.substr(2, e - 2);
  int exp = std::atoi(s.c_str() + e + 1);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string out = neg ? "-" : "";
  if (exp >= 15 || exp < -5) {
    out += digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    char eb[16];
    std::snprintf(eb, sizeof eb, "E%c%03d", exp < 0 ? '-' : '+', std::abs(exp));
    return out + eb;
  }
  if (exp < 0) return out + "0." + std::string(static_cast<size_t>(-exp - 1), '0') + digits;
  auto intLen = static_cast<size_t>(exp + 1);
  // Whole numbers lost their trailing zeros above and get them back here: 400 has the digit 4 and
  // intLen 3, so two zeros are added.
  if (digits.size() <= intLen) return out + digits + std::string(intLen - digits.size(), '0');
  return out + digits.substr(0, intLen) + "." + digits.substr(intLen);
}

std::string HexText(double v) {
  double a = std::trunc(std::fabs(v));
  // The literal rounds to 2^64 as a double, so every value that passes the test fits the cast;
  // larger ones, infinity and NaN give sixteen F digits.
  uint64_t n = a < 18446744073709551615.0 ? static_cast<uint64_t>(a) : UINT64_MAX;  // NaN too
  char buf[32];
  std::snprintf(buf, sizeof buf, "%" PRIX64, n);
  // The fraction is cut off, and a value cut to zero loses its sign: −26.7 gives -1A, −0.5 gives
  // 0.
  return (v < 0 && n != 0 ? "-" : "") + std::string(buf);
}

}  // namespace

TRulerBox::TRulerBox(TComponent* AOwner) : TBufferedControl(AOwner) {
  FGrips.resize(1);
  FGrips[0].Color = FBackground;
  FFont.OnChange = TNotifyEvent(this, &TRulerBox::FontChanged);
  FScrollTimer = new TTimer(this);
  FScrollTimer->SetEnabled(false);
  FScrollTimer->SetInterval(kScrollIntervalMs);
  FScrollTimer->SetOnTimer(TNotifyEvent(this, &TRulerBox::ScrollTimer));
  SetBounds(0, 0, 300, 40);
}

// Unhooks the font so that no change notice can call Update while the members are being destroyed.
TRulerBox::~TRulerBox() { FFont.OnChange = nullptr; }

// ------------------------------------------------------------- properties

void TRulerBox::SetViewPos(double v) {
  if (!Finite(v)) return;
  FViewPos = v;
  Update();
}
void TRulerBox::SetDotPerUnit(double v) {
  // Written as !(v > 0) to reject NaN as well; other methods divide by FDotPerUnit and rely on it
  // being positive. With FitInView and a valid range, Redraw replaces the value at once.
  if (!(v > 0) || !Finite(v)) return;
  FDotPerUnit = v;
  Update();
}
void TRulerBox::SetFrequency(double v) {
  FFrequency = v;
  Update();
}
void TRulerBox::SetLabelFreq(double v) {
  FLabelFreq = v;
  Update();
}
void TRulerBox::SetViewMin(double v) {
  FViewMin = v;
  // Overwrites limits set for single grips. Both parts of the comma expression run for each grip,
  // and a position moves only once its maximum is above its minimum: with both at 0,
  // SetViewMin(10) moves nothing until SetViewMax gets more than 10.
  for (auto& g : FGrips) g.Min = v, LimitGrip(g);
  Update();
}
void TRulerBox::SetViewMax(double v) {
  FViewMax = v;
  for (auto& g : FGrips) g.Max = v, LimitGrip(g);
  Update();
}
void TRulerBox::SetFitInView(bool v) {
  FFitInView = v;
  Update();
}
void TRulerBox::SetRuler(bool v) {
  FRuler = v;
  Update();
}
void TRulerBox::SetRulerColor(TColor c) {
  FRulerColor = c;
  Update();
}
void TRulerBox::SetRulerDir(TRulerDir d) {
  FRulerDir = d;
  Update();
}
void TRulerBox::SetGripsDir(TGripsDir d) {
  FGripsDir = d;
  Update();
}
void TRulerBox::SetGripBaseDim(int v) {
  FGripBaseDim = ilimit(v, 0, kMaxGripBaseDim);
  Update();
}
void TRulerBox::SetGripsCount(int n) {
  n = imax(n, 0);
  size_t old = FGrips.size();
  FGrips.resize(static_cast<size_t>(n));
  for (size_t i = old; i < FGrips.size(); ++i) {
    FGrips[i] = TRulerGrip{};
    FGrips[i].Color = FBackground;
    FGrips[i].Min = FViewMin;
    FGrips[i].Max = FViewMax;
  }
  if (FDragGrip >= n) EndDrag();
  Update();
}
void TRulerBox::SetHexLabels(bool v) {
  FHexLabels = v;
  Update();
}
void TRulerBox::SetBackground(TColor c) {
  FBackground = c;
  Update();
}

void TRulerBox::LimitGrip(TRulerGrip& g) {
  if (g.Max > g.Min) g.Pos = dmin(dmax(g.Pos, g.Min), g.Max);
}

void TRulerBox::SetGripsPos(int Index, double v) {
  if (!Valid(Index) || !Finite(v)) return;
  TRulerGrip& g = FGrips[static_cast<size_t>(Index)];
  g.Pos = v;
  LimitGrip(g);
  // Raised before the redraw, and for calls from code as well as for drags. The handler may change
  // the number of grips and so move the vector's storage, so g must not be used after this line.
  if (OnRulerPosChange) OnRulerPosChange(this, Index);
  Update();
}
double TRulerBox::GetGripsPos(int Index) const { return Valid(Index) ? FGrips[static_cast<size_t>(Index)].Pos : 0; }
void TRulerBox::SetGripsCol(int Index, TColor c) {
  if (!Valid(Index)) return;
  FGrips[static_cast<size_t>(Index)].Color = c;
  Update();
}
TColor TRulerBox::GetGripsCol(int Index) const { return Valid(Index) ? FGrips[static_cast<size_t>(Index)].Color : 0; }
void TRulerBox::SetGripsKind(int Index, TGripKind k) {
  if (!Valid(Index)) return;
  FGrips[static_cast<size_t>(Index)].Kind = k;
  Update();
}
TGripKind TRulerBox::GetGripsKind(int Index) const {
  return Valid(Index) ? FGrips[static_cast<size_t>(Index)].Kind : gkTriangle;
}
void TRulerBox::SetGripsMin(int Index, double v) {
  if (!Valid(Index)) return;
  FGrips[static_cast<size_t>(Index)].Min = v;
  for (auto& g : FGrips) LimitGrip(g);
  Update();
}
double TRulerBox::GetGripsMin(int Index) const { return Valid(Index) ? FGrips[static_cast<size_t>(Index)].Min : 0; }
void TRulerBox::SetGripsMax(int Index, double v) {
  if (!Valid(Index)) return;
  FGrips[static_cast<size_t>(Index)].Max = v;
  for (auto& g : FGrips) LimitGrip(g);
  Update();
}
double TRulerBox::GetGripsMax(int Index) const { return Valid(Index) ? FGrips[static_cast<size_t>(Index)].Max : 0; }

// --------------------------------------------------------------- geometry

int TRulerBox::GetRulerHeight() const { return FRuler ? Trunc(FontPixelHeight(FFont) * 1.7) + 3 : 0; }

int TRulerBox::GetXGripPos(int Index) const {
  if (!Valid(Index)) return 0;
  return Round((FGrips[static_cast<size_t>(Index)].Pos - FViewPos) * FDotPerUnit);
}

std::vector<TPoint> TRulerBox::GripPolygon(int Index) const {
  if (!Valid(Index)) return {};
  // Far outside the control a grip's pixel saturates; keep it where the
  // outline's arithmetic cannot overflow (it is off-screen either way).
  constexpr int kFar = 1 << 29;
  // In the designer grips ignore their positions and stand side by side, at 0, 17, 34 … for the
  // default width of 12. The product is formed in 64 bits so that it cannot overflow.
  int64_t at = HasState(csDesigning) ? static_cast<int64_t>(Index) * (FGripBaseDim + 5) : GetXGripPos(Index);
  int p = static_cast<int>(at < -kFar ? -kFar : at > kFar ? kFar : at);
  int T = Thickness(), RH = GetRulerHeight();
  // base is the edge away from the band and tip the band's inner edge. With T 40 and RH 25, gdUp
  // gives base 40, tip 25, m 30 and m2 32; gdDown gives 0, 15, 10 and 8, so the signed differences
  // turn the outline round by themselves.
  int base = FGripsDir == gdUp ? T : 0;
  int tip = FGripsDir == gdUp ? RH : T - RH;
  int h = FGripBaseDim / 2, q = FGripBaseDim / 4;
  int m = tip + (base - tip) / 3, m2 = tip + (base - tip) / 2;
  switch (FGrips[static_cast<size_t>(Index)].Kind) {
    case gkLeftTriangle: return {At(p - h, base), At(p, base), At(p, tip)};
    case gkRightTriangle: return {At(p, base), At(p + h, base), At(p, tip)};
    case gkArrow:
      return {At(p - q, base), At(p + q, base), At(p + q, m), At(p + h, m),
              At(p, tip),      At(p - h, m),    At(p - q, m)};
    case gkArrow2: return {At(p - h, base), At(p + h, base), At(p + h, m2), At(p, tip), At(p - h, m2)};
    case gkTriangle:
    default: return {At(p - h, base), At(p + h, base), At(p, tip)};
  }
}

TRect TRulerBox::GetGripRect(int Index) const {
  std::vector<TPoint> pts = GripPolygon(Index);
  if (pts.empty()) return TRect{};
  TRect r{pts[0].X, pts[0].Y, pts[0].X, pts[0].Y};
  for (const TPoint& p : pts) {
    r.Left = imin(r.Left, p.X);
    r.Top = imin(r.Top, p.Y);
    r.Right = imax(r.Right, p.X);
    r.Bottom = imax(r.Bottom, p.Y);
  }
  r.Right += 1;
  r.Bottom += 1;
  return r;
}

// Searches from the last grip down because PaintGrips paints in rising order, so the grip on top
// of an overlap gets the click.
int TRulerBox::GetClickedGrip(int X, int Y) const {
  for (int i = GripsCount() - 1; i >= 0; --i)
    if (PtInRect(GetGripRect(i), TPoint{X, Y})) return i;
  return -1;
}

// The first tick is the multiple of Freq at or before the start (at or after
// it for a negative start); ticks denser than one a pixel are not drawn, so
// the count never exceeds the pixels of the ruler.
std::vector<TRulerTick> TRulerBox::Ticks(double Freq) const {
  std::vector<TRulerTick> out;
  int L = Length();
  if (L <= 0 || !(Freq > 0) || !Finite(Freq) || !(Freq * FDotPerUnit >= 1)) return out;
  double n = std::trunc(L / FDotPerUnit / Freq);
  if (!(n <= L)) return out;
  double ratio = FViewPos / Freq;
  // Takes off the fraction of a step: view start 25 with Freq 10 has ratio 2.5 and gives 20, at
  // pixel −5 for one pixel a unit; −25 gives −20, at pixel 5.
  double first = FViewPos - Freq * (ratio - std::trunc(ratio));
  out.reserve(static_cast<size_t>(n) + 2);
  // Goes one past n because the first tick may lie before the start: 300 pixels from 25 with Freq
  // 40 give n = 7 and first = 0, and tick 8 at value 320 still falls on pixel 295.
  for (int r = 0; r <= static_cast<int>(n) + 1; ++r) {
    double v = r * Freq + first;
    out.push_back(TRulerTick{Round((v - FViewPos) * FDotPerUnit), v});
  }
  return out;
}

std::string TRulerBox::LabelText(double v) const { return FHexLabels ? HexText(v) : GeneralText(v); }

// ---------------------------------------------------------------- drawing

void TRulerBox::LimitView() {
  if (!(FViewMin < FViewMax)) return;
  if (FViewPos < FViewMin) FViewPos = FViewMin;
  double last = FViewMax - Length() / FDotPerUnit;
  if (FViewPos > last) FViewPos = last;
}

void TRulerBox::Update() {
  Redraw();
  Invalidate();
  TBufferedControl::Update();
}

void TRulerBox::Redraw() {
  if (FFitInView && FViewMin < FViewMax) {
    // Fits before limiting, since LimitView needs the final scale: 300 pixels for a range of 600
    // units give 0.5. A control without length keeps its old scale, as zero would break every
    // division by it.
    double d = Length() / (FViewMax - FViewMin);
    if (d > 0 && Finite(d)) FDotPerUnit = d;
  }
  LimitView();
  if (Pic().Empty()) return;
  // PaintRuler fills the whole grip area, so the grips have to come second.
  PaintRuler();
  PaintGrips();
}

void TRulerBox::PaintGrips() {
  TCanvas& c = PicCanvas();
  // PaintRuler can leave a clear brush and a pen in the font colour behind, so both are set up
  // anew for the grips.
  c.Pen()->SetMode(pmCopy);
  c.Pen()->SetStyle(psSolid);
  c.Pen()->SetWidth(1);
  c.Pen()->SetColor(clBlack);
  c.Brush()->SetStyle(bsSolid);
  for (int i = 0; i < GripsCount(); ++i) {
    std::vector<TPoint> pts = GripPolygon(i);
    c.Brush()->SetColor(FGrips[static_cast<size_t>(i)].Color);
    c.Polygon(pts.data(), static_cast<int>(pts.size()));
  }
}

void TRulerBox::PaintRuler() {
  TCanvas& c = PicCanvas();
  int L = Length(), T = Thickness(), RH = GetRulerHeight();
  // The grip area first: everything but the band.
  c.Brush()->SetStyle(bsSolid);
  c.Brush()->SetColor(FBackground);
  TRect band = FGripsDir == gdUp ? TRect{0, 0, L, RH + 1} : TRect{0, T - RH, L, T};
  if (!FRuler) band = TRect{};
  auto inCtl = [&](const TRect& r) {
    TPoint a = At(r.Left, r.Top), b = At(r.Right, r.Bottom);
    return TRect{a.X, a.Y, b.X, b.Y};
  };
  TRect grips = FGripsDir == gdUp ? TRect{0, band.Bottom, L, T} : TRect{0, 0, L, FRuler ? T - RH : T};
  c.FillRect(inCtl(grips));
  if (!FRuler) return;
  c.Brush()->SetColor(FRulerColor);
  c.FillRect(inCtl(band));

  c.Pen()->SetMode(pmCopy);
  c.Pen()->SetStyle(psSolid);
  c.Pen()->SetWidth(1);
  c.Pen()->SetColor(FFont.Color());
  int inner = FGripsDir == gdUp ? RH : T - RH;
  int inward = FGripsDir == gdUp ? -1 : 1;  // from the inner edge into the band
  auto tick = [&](int p, int len) {
    TPoint a = At(p, inner), b = At(p, inner + inward * len);
    c.MoveTo(a.X, a.Y);
    c.LineTo(b.X, b.Y);
  };
  for (const TRulerTick& t : SmallTicks()) tick(t.Pixel, RH / 4);

  c.SetFont(&FFont);
  c.Brush()->SetStyle(bsClear);
  int fh = FontPixelHeight(FFont);
  if (FRulerDir == rdVertical) c.Font()->SetEscapement(FGripsDir == gdUp ? 900 : -900);
  c.SetTextAlign(taCenter | taTop);
  for (const TRulerTick& t : LabelTicks()) {
    tick(t.Pixel, RH / 2);
    std::string text = LabelText(t.Value);
    if (FRulerDir == rdHorizontal)
      c.TextOut(t.Pixel, FGripsDir == gdUp ? 0 : T - fh, text);
    else  // the top of the rotated text faces the outer edge
      c.TextOut(FGripsDir == gdUp ? 0 : T, t.Pixel, text);
  }
  // Undone so that later text on this canvas is neither centred nor turned.
  c.SetTextAlign(taLeft | taTop);
  c.Font()->SetEscapement(0);
}

// ------------------------------------------------------------------ mouse

void TRulerBox::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TBufferedControl::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft) return;
  FPress = TPoint{X, Y};
  int g = GetClickedGrip(X, Y);
  if (g >= 0) {
    if ((Shift & ssDouble) && OnRulerGripDblClick) OnRulerGripDblClick(this, g);
    if (!Valid(g)) return;  // the handler may have removed it
    FDragging = true;
    FDragGrip = g;
    FPressGripPixel = GetXGripPos(g);
    FScrollDir = 0;
  } else if (OnRulerClick) {
    int along = FRulerDir == rdHorizontal ? X : Y;
    OnRulerClick(this, along / FDotPerUnit + FViewPos);
  }
}

void TRulerBox::MouseMove(TShiftState Shift, int X, int Y) {
  TBufferedControl::MouseMove(Shift, X, Y);
  if (!FDragging || !(Shift & ssLeft) || !Valid(FDragGrip)) return;
  int along = FRulerDir == rdHorizontal ? X : Y;
  int pressAlong = FRulerDir == rdHorizontal ? FPress.X : FPress.Y;
  int L = Length();
  if (along >= 0 && along < L) {
    FScrollDir = 0;
    FScrollTimer->SetEnabled(false);
    // Keeps the distance between pointer and grip: pressed at 103 on a grip at 100, a move to 120
    // puts the grip at 117.
    int px = along - pressAlong + FPressGripPixel;
    SetGripsPos(FDragGrip, px / FDotPerUnit + FViewPos);
    return;
  }
  FScrollDir = along < 0 ? -1 : 1;
  ScrollStep();
  FScrollTimer->SetEnabled(false);  // restart the interval from this move
  // FDragging and not true, because ScrollStep or its event handler can end the drag.
  FScrollTimer->SetEnabled(FDragging);
}

void TRulerBox::ScrollTimer(TObject*) {
  if (FDragging && FScrollDir != 0)
    ScrollStep();
  else
    FScrollTimer->SetEnabled(false);
}

void TRulerBox::ScrollStep() {
  if (!Valid(FDragGrip)) return EndDrag();
  double step = 1 / FDotPerUnit;
  TRulerGrip& g = FGrips[static_cast<size_t>(FDragGrip)];
  if (FScrollDir < 0) {
    // Placed one pixel before the old start, which is where the view start goes next, so the grip
    // stays at the edge while the scale runs under it.
    g.Pos = FViewPos - step;
    FViewPos -= step;
  } else {
    g.Pos = FViewPos + Length() / FDotPerUnit + step;
    FViewPos += step;
  }
  LimitGrip(g);
  Update();
  // The handler runs last, after the limited view is drawn; it may change the grips, so g is not
  // touched again.
  if (OnRulerPosChange) OnRulerPosChange(this, FDragGrip);
}

void TRulerBox::EndDrag() {
  FDragging = false;
  FScrollDir = 0;
  FScrollTimer->SetEnabled(false);
}

void TRulerBox::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TBufferedControl::MouseUp(Button, Shift, X, Y);
  if (Button != mbLeft) return;
  // Worked out before EndDrag clears FDragging. Only the release point counts, so a grip dragged
  // away and back to the press pixel is clicked too.
  bool click = FDragging && Valid(FDragGrip) && X == FPress.X && Y == FPress.Y;
  int g = FDragGrip;
  EndDrag();
  if (click && OnRulerGripClick) OnRulerGripClick(this, g);
}

void TRulerBox::WndProc(TMessage& Message) {
  // The system sends this when something such as a message box takes the mouse away; without it
  // the timer would go on scrolling.
  if (Message.Msg == wmCancelMode) EndDrag();
  TBufferedControl::WndProc(Message);
}

}  // namespace vx
