/*
 * Turns state changes and window messages into repaints and gives derived controls a canvas in a
 * known state. WndProc records hover in FHot before passing the message on.
 */
#include <vexora/platform/ui/widgets/StdControl.h>

namespace vx {

TStdControl::TStdControl(TComponent* AOwner) : TCustomControl(AOwner) {}

void TStdControl::SetCaption(const std::string& s) {
  if (s == Caption()) return;
  TCustomControl::SetCaption(s);
  Invalidate();
}

void TStdControl::SetEnabled(bool v) {
  TCustomControl::SetEnabled(v);
  Invalidate();
}

void TStdControl::SetParentColor(bool v) {
  FParentColor = v;
  Invalidate();
}

// Climbs through parents that also take their parent's colour and stops at the first that has its
// own.
TColor TStdControl::BackColor() const {
  if (FParentColor && Parent()) {
    if (auto* p = dynamic_cast<const TStdControl*>(Parent())) return p->BackColor();
    return Parent()->Color();
  }
  return Color();
}

void TStdControl::WndProc(TMessage& M) {
  switch (M.Msg) {
    case wmMouseEnter:
    case wmMouseLeave:
      FHot = M.Msg == wmMouseEnter;
      if (HotTracks()) Invalidate();
      break;
    case wmSetFocus:
    case wmKillFocus:
      Invalidate();
      break;
    // Answering 1 and returning here keeps the background from being erased before Paint, which
    // would flicker.
    case wmEraseBkgnd:
      // Every control paints its whole client area itself.
      M.Result = 1;
      return;
    default:
      break;
  }
  TCustomControl::WndProc(M);
}

// Resets pen and brush, so settings left by earlier painting cannot leak into this one.
TCanvas& TStdControl::Prepared(TColor FontColor) {
  TCanvas* c = Canvas();
  c->RemoveClip();
  theme::UIFont(*c, FontColor);
  c->Pen()->SetStyle(psSolid);
  c->Pen()->SetMode(pmCopy);
  c->Brush()->SetStyle(bsSolid);
  return *c;
}

}  // namespace vx
