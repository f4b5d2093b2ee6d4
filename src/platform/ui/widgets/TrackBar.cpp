/*
 * Maps a position between FMin and FMax to a thumb on a channel and back, for painting, keyboard
 * and mouse. Keys, page clicks and drags go through SetPosition, which clamps, repaints and fires
 * OnChange only for a real change. PosToPixel and PixelToPos share Length and kMargin, so they
 * must be changed together or the thumb will drift from the pointer while dragging.
 */
#include <vexora/platform/ui/widgets/TrackBar.h>

#include <algorithm>
#include <cstdint>

namespace vx {

namespace {
constexpr int kThumbLong = 11;   // along the channel
constexpr int kThumbShort = 20;  // across it
constexpr int kMargin = 8;
}  // namespace

TTrackBar::TTrackBar(TComponent* AOwner) : TStdControl(AOwner) {
  SetTabStop(true);
  FParentColor = true;
  SetBounds(0, 0, 150, 45);
}

void TTrackBar::SetOrientation(TTrackBarOrientation o) {
  if (o == FOrientation) return;
  FOrientation = o;
  // Width and height trade places, so a 150 by 45 bar becomes 45 by 150 with the same top left
  // corner.
  SetBounds(Left(), Top(), Height(), Width());
  Invalidate();
}

void TTrackBar::SetRange(int AMin, int AMax) {
  if (AMax < AMin) AMax = AMin;
  FMin = AMin;
  FMax = AMax;
  // The new range is stored before OnChange runs, so a handler reads matching Min, Max and
  // Position. OnChange fires only if the old position fell outside the range.
  int p = std::clamp(FPosition, FMin, FMax);
  Invalidate();
  if (p != FPosition) {
    FPosition = p;
    if (OnChange) OnChange(this);
  }
}

void TTrackBar::SetPosition(int v) {
  v = std::clamp(v, FMin, FMax);
  if (v == FPosition) return;
  FPosition = v;
  Invalidate();
  if (OnChange) OnChange(this);
}

void TTrackBar::SetFrequency(int v) {
  FFrequency = v < 1 ? 1 : v;
  Invalidate();
}
void TTrackBar::SetTickStyle(TTickStyle t) {
  FTickStyle = t;
  Invalidate();
}

int TTrackBar::Length() const {
  int along = FOrientation == trHorizontal ? ClientWidth() : ClientHeight();
  // The thumb's own length is taken off because positions refer to its leading edge. A client
  // length of 150 leaves 150 - 16 - 11 = 123 pixels; a control that is too small gives 0, not a
  // negative length.
  return std::max(0, along - 2 * kMargin - kThumbLong);
}

int TTrackBar::PosToPixel(int p) const {
  // The difference is taken in 64 bits because a range such as INT_MIN to INT_MAX does not fit an
  // int.
  int64_t span = static_cast<int64_t>(FMax) - FMin;
  if (span <= 0) return kMargin;  // Min = Max: the thumb rests at the start
  return kMargin + static_cast<int>(Length() * (static_cast<int64_t>(p) - FMin) / span);
}

int TTrackBar::PixelToPos(int px) const {
  int64_t span = static_cast<int64_t>(FMax) - FMin;
  int len = Length();
  if (span <= 0 || len <= 0) return FMin;
  int64_t t = std::clamp(px - kMargin, 0, len);
  // Adding len / 2 rounds to the nearest position. With 123 pixels of travel and a range of 0 to
  // 10, pixel 69 gives t = 61 and (610 + 61) / 123 = 5, the position that PosToPixel places there.
  return static_cast<int>(FMin + (t * span + len / 2) / len);
}

TRect TTrackBar::ThumbRect() const {
  int p = PosToPixel(FPosition);
  if (FOrientation == trHorizontal) return Bounds(p, 8, kThumbLong, kThumbShort);
  return Bounds(8, p, kThumbShort, kThumbLong);
}

void TTrackBar::Paint() {
  TCanvas& c = Prepared();
  TRect r = ClientRect();
  theme::Fill(c, r, BackColor());
  bool h = FOrientation == trHorizontal;
  int along = h ? r.Width() : r.Height();
  // Channel.
  TRect ch = h ? TRect{kMargin, 8 + kThumbShort / 2 - 2, along - kMargin, 8 + kThumbShort / 2 + 2}
               : TRect{8 + kThumbShort / 2 - 2, kMargin, 8 + kThumbShort / 2 + 2, along - kMargin};
  TRect in = theme::Frame(c, ch, fsField);
  theme::Fill(c, in, clWindow);
  // Ticks below (or right of) the thumb, one per Frequency, the ends always.
  if (FTickStyle == tsAuto) {
    TColor ink = ColorToRGB(clBtnText);
    auto tick = [&](int v, int len) {
      // Half the thumb's length moves the tick from the thumb's leading edge to its middle.
      int px = PosToPixel(v) + kThumbLong / 2;
      if (h)
        for (int k = 0; k < len; ++k) c.SetPixels(px, 8 + kThumbShort + 3 + k, ink);
      else
        for (int k = 0; k < len; ++k) c.SetPixels(8 + kThumbShort + 3 + k, px, ink);
    };
    int64_t span = static_cast<int64_t>(FMax) - FMin;
    // Too many ticks to tell apart are not drawn one by one.
    if (span > 0 && span / FFrequency <= std::max(1, Length() / 2))
      for (int64_t v = FMin; v <= FMax; v += FFrequency) tick(static_cast<int>(v), 3);
    tick(FMin, 4);
    tick(FMax, 4);
  }
  TRect t = ThumbRect();
  theme::ButtonFace(c, t, false, false);
  if (!Enabled()) theme::Fill(c, TRect{t.Left + 3, t.Top + 3, t.Right - 3, t.Bottom - 3}, clBtnShadow);
  if (Focused()) theme::FocusRect(c, r);
}

void TTrackBar::KeyDown(int& Key, TShiftState Shift) {
  TStdControl::KeyDown(Key, Shift);
  switch (Key) {
    case VK_LEFT:
    case VK_UP:
      SetPosition(FPosition - FLineSize);
      break;
    case VK_RIGHT:
    case VK_DOWN:
      SetPosition(FPosition + FLineSize);
      break;
    case VK_PRIOR:
      SetPosition(FPosition - FPageSize);
      break;
    case VK_NEXT:
      SetPosition(FPosition + FPageSize);
      break;
    case VK_HOME:
      SetPosition(FMin);
      break;
    case VK_END:
      SetPosition(FMax);
      break;
    default:
      return;
  }
  // A handled key is zeroed to mark it as used; other keys return earlier and stay untouched.
  Key = 0;
}

void TTrackBar::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TStdControl::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft) return;
  TRect t = ThumbRect();
  int along = FOrientation == trHorizontal ? X : Y;
  int start = FOrientation == trHorizontal ? t.Left : t.Top;
  if (PtInRect(t, TPoint{X, Y})) {
    FDragging = true;
    // Remembers where the thumb was gripped, so it does not jump to put its edge under the pointer
    // on the first move.
    FGrab = along - start;
  } else if (along < start) {
    SetPosition(FPosition - FPageSize);
  } else {
    SetPosition(FPosition + FPageSize);
  }
}

void TTrackBar::MouseMove(TShiftState Shift, int X, int Y) {
  TStdControl::MouseMove(Shift, X, Y);
  if (FDragging) SetPosition(PixelToPos((FOrientation == trHorizontal ? X : Y) - FGrab));
}

void TTrackBar::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (Button == mbLeft) FDragging = false;
  TStdControl::MouseUp(Button, Shift, X, Y);
}

}  // namespace vx
