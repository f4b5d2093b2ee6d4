/*
 * Shows one shared hint popup, driven by pointer moves and a single timer. Entering a control with
 * a hint arms the timer for the pause; when it fires, OnTimer shows the window and arms the same
 * timer again for the hiding. Over is the control under the pointer and Shown the one whose hint
 * came up, and Shown decides which of the two jobs a tick has.
 */
#include <vexora/platform/ui/HintWindow.h>

#include <memory>

#include <vexora/platform/ui/App.h>
#include <vexora/platform/ui/Theme.h>

namespace vx {

THintWindow::THintWindow(TComponent* AOwner) : TForm(AOwner) {
  SetBorderStyle(bsNone);
  SetColor(clInfoBk);
  RecreateWnd();
}

void THintWindow::CreateParams(TCreateParams& P) {
  TForm::CreateParams(P);
  // Assigns rather than adds, so the styles the base class chose are dropped.
  P.Style = wsPopup | wsBorder;
  P.WindowClassStyle |= wcsSaveBits;
}

void THintWindow::WndProc(TMessage& M) {
  // The hint never takes the mouse: it falls through to what lies below.
  if (M.Msg == wmNCHitTest) {
    M.Result = htTransparent;
    return;
  }
  TForm::WndProc(M);
}

void THintWindow::ActivateHint(TPoint P, const std::string& Text) {
  FText = Text;
  TCanvas* c = Canvas();
  // Paint sets the same font and also passes dtNoPrefix; the measured size fits the drawn text
  // only while the two agree.
  theme::UIFont(*c, clInfoText);
  TSize e = theme::TextSize(*c, Text, dtNoPrefix);
  SetBounds(P.X, P.Y, e.cx + 8, e.cy + 4);
  Invalidate();
  Show();
}

void THintWindow::Paint() {
  TCanvas* c = Canvas();
  TRect r = ClientRect();
  theme::Fill(*c, r, clInfoBk);
  TRect in = theme::Frame(*c, r, fsRaisedOuter);
  theme::UIFont(*c, clInfoText);
  theme::Text(*c, TRect{in.Left + 3, in.Top + 1, in.Right, in.Bottom}, FText, dtNoPrefix, true, clInfoText);
}

namespace {
struct THintState {
  std::unique_ptr<THintWindow> Window;
  std::unique_ptr<TTimer> Timer;
  TControl* Over = nullptr;
  TControl* Shown = nullptr;
  TPoint At{};
  void OnTimer(TObject*);
};
// Kept for the whole run: windows and timers must not outlive the application object.
THintState& State() {
  static THintState* s = new THintState;
  return *s;
}

void THintState::OnTimer(TObject*) {
  Timer->SetEnabled(false);
  if (Shown) {  // shown long enough
    // Shown stays set after the timeout, so the hint does not return while the pointer remains on
    // the same control.
    Window->Hide();
    return;
  }
  // Checked again because the control may have been hidden or lost its hint during the pause.
  if (!Over || !Over->Showing() || !Over->ShowHint() || Over->Hint().empty()) return;
  if (!Window) Window = std::make_unique<THintWindow>();
  Window->ActivateHint(TPoint{At.X, At.Y + 20}, Over->Hint());
  Shown = Over;
  Timer->SetInterval(kHintHideMs);
  Timer->SetEnabled(true);
}

void Arm(int Ms) {
  THintState& s = State();
  if (!s.Timer) {
    s.Timer = std::make_unique<TTimer>();
    s.Timer->SetEnabled(false);
    s.Timer->SetOnTimer(TNotifyEvent(&s, &THintState::OnTimer));
  }
  s.Timer->SetEnabled(false);
  s.Timer->SetInterval(Ms);
  s.Timer->SetEnabled(true);
}
}  // namespace

THintWindow* ActiveHintWindow() { return State().Window.get(); }

void HintMouseMove(TControl* Over, TPoint Screen) {
  THintState& s = State();
  if (Over && s.Window && Over == s.Window.get()) return;
  if (Over == s.Over) {
    // Until the hint shows, the position follows the pointer, but the pause is not restarted.
    if (!s.Shown) s.At = Screen;
    return;
  }
  HintCancel();
  s.Over = Over;
  s.At = Screen;
  if (Over && Over->ShowHint() && !Over->Hint().empty()) Arm(kHintPauseMs);
}

// Leaves Over alone: after a cancel, further moves on the same control take the early return in
// HintMouseMove and do not arm the timer again.
void HintCancel() {
  THintState& s = State();
  if (s.Timer) s.Timer->SetEnabled(false);
  if (s.Window && s.Window->Visible()) s.Window->Hide();
  s.Shown = nullptr;
}

void HintControlDestroyed(TControl* C) {
  THintState& s = State();
  if (s.Over == C || s.Shown == C) {
    s.Over = nullptr;
    HintCancel();
  }
}

}  // namespace vx
