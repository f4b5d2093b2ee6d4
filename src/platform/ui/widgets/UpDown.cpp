/*
 * Steps a clamped position by mouse, timer or the edit's keys, and mirrors it as text in the
 * attached edit. These inputs meet in Step, which first reads back what the user typed, then calls
 * SetPosition to store, show and announce the result. FHeld and the timer belong together: a press
 * sets FHeld and starts the timer, and StopRepeat clears both. FMin and FMax may be in either
 * order, so range checks use Lo and Hi.
 */
#include <vexora/platform/ui/widgets/UpDown.h>

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace vx {

TUpDown::TUpDown(TComponent* AOwner) : TStdControl(AOwner) {
  FControlStyle &= ~(csDoubleClicks | csClickEvents);
  SetBounds(0, 0, 17, 21);
  FTimer = std::make_unique<TTimer>();
  FTimer->SetEnabled(false);
  FTimer->SetOnTimer(TNotifyEvent(this, &TUpDown::Repeat));
}

TUpDown::~TUpDown() {
  // The timer goes first, so no tick can reach Repeat during the teardown; StopRepeat tests FTimer
  // for the same reason.
  FTimer.reset();
  SetAssociate(nullptr);
}

void TUpDown::Notification(TComponent* AComponent, TOperation Operation) {
  TStdControl::Notification(AComponent, Operation);
  // The edit is going away, so the pointer is just dropped; calling SetAssociate here would use
  // the edit again.
  if (Operation == opRemove && AComponent == FAssociate) FAssociate = nullptr;
}

void TUpDown::SetAssociate(TEdit* E) {
  if (E == FAssociate) return;
  // The old edit must let go of this control before the new one is taken, or its keys would still
  // step this position.
  if (FAssociate) {
    FAssociate->SetPartner(nullptr, nullptr);
    FAssociate->RemoveFreeNotification(this);
  }
  FAssociate = E;
  if (!E) return;
  E->FreeNotification(this);
  E->SetPartner(this, this);
  if (E->Parent() && Parent() != E->Parent()) SetParent(E->Parent());
  SetBounds(E->Left() + E->Width(), E->Top(), Width(), E->Height());
  UpdateAssociate();
}

void TUpDown::SetMin(int v) {
  FMin = v;
  SetPosition(FPosition);
}
void TUpDown::SetMax(int v) {
  FMax = v;
  SetPosition(FPosition);
}
void TUpDown::SetOrientation(TUDOrientation o) {
  FOrientation = o;
  Invalidate();
}

void TUpDown::SetPosition(int v) {
  // Setting the same value still rewrites the edit's text, which replaces anything typed there,
  // but does not fire OnChange.
  v = std::clamp(v, Lo(), Hi());
  bool changed = v != FPosition;
  FPosition = v;
  UpdateAssociate();
  if (changed) {
    Invalidate();
    if (OnChange) OnChange(this);
  }
}

void TUpDown::UpdateAssociate() {
  if (FAssociate) FAssociate->SetText(std::to_string(FPosition));
}

void TUpDown::ReadAssociate() {
  // The user may have typed a number; a text that is not one leaves the position.
  if (!FAssociate) return;
  const std::string& t = FAssociate->Text();
  int v = 0;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // The whole text must be a number: "42" is taken, while "42a", an empty text or a value too big
  // for int changes nothing.
  if (ec == std::errc() && p == t.data() + t.size() && !t.empty()) FPosition = std::clamp(v, Lo(), Hi());
}

void TUpDown::Step(TUDBtnType B) {
  ReadAssociate();
  // Sums are made in 64 bits so that a step near the int limits cannot overflow. From 98 with an
  // increment of 5 and a maximum of 100, the sum 103 becomes 100, or the minimum when wrapping.
  int64_t d = B == btNext ? FIncrement : -static_cast<int64_t>(FIncrement);
  int64_t p = static_cast<int64_t>(FPosition) + d;
  if (p > Hi()) p = FWrap ? Lo() : Hi();
  if (p < Lo()) p = FWrap ? Hi() : Lo();
  SetPosition(static_cast<int>(p));
  if (OnClick) OnClick(this, B);
}

bool TUpDown::EditKey(int Key) {
  if (!Enabled()) return false;
  Step(Key == VK_UP ? btNext : btPrev);
  return true;
}

void TUpDown::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TStdControl::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft) return;
  bool next = FOrientation == udVertical ? Y < Height() / 2 : X >= Width() / 2;
  // FHeld is set before Step, so a handler that causes StopRepeat clears it and the test below
  // leaves the timer off.
  FHeld = next ? btNext : btPrev;
  Invalidate();
  if (FAssociate && FAssociate->CanFocus()) FAssociate->SetFocus();
  Step(static_cast<TUDBtnType>(FHeld));
  // The handler may have disabled or hidden us.
  if (FHeld >= 0 && FTimer) {
    FTimer->SetInterval(kRepeatPauseMs);
    FTimer->SetEnabled(true);
  }
}

void TUpDown::Repeat(TObject*) {
  if (FHeld < 0 || !Enabled()) {
    StopRepeat();
    return;
  }
  // The first tick comes after the longer pause; from here on the short interval applies.
  FTimer->SetInterval(kRepeatMs);
  Step(static_cast<TUDBtnType>(FHeld));
}

void TUpDown::StopRepeat() {
  if (FTimer) FTimer->SetEnabled(false);
  if (FHeld >= 0) {
    FHeld = -1;
    Invalidate();
  }
}

void TUpDown::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (Button == mbLeft) StopRepeat();
  TStdControl::MouseUp(Button, Shift, X, Y);
}

void TUpDown::WndProc(TMessage& M) {
  // Losing the mouse this way brings no MouseUp, so the repeat has to end here.
  if (M.Msg == wmCancelMode) StopRepeat();
  TStdControl::WndProc(M);
}

void TUpDown::Paint() {
  TCanvas& c = Prepared();
  TRect r = ClientRect();
  bool v = FOrientation == udVertical;
  TRect a = v ? TRect{0, 0, r.Right, r.Bottom / 2} : TRect{0, 0, r.Right / 2, r.Bottom};
  TRect b = v ? TRect{0, r.Bottom / 2, r.Right, r.Bottom} : TRect{r.Right / 2, 0, r.Right, r.Bottom};
  // a is the "next" arrow when vertical (up), the "previous" one when horizontal (left).
  bool aDown = v ? FHeld == btNext : FHeld == btPrev;
  bool bDown = v ? FHeld == btPrev : FHeld == btNext;
  theme::ButtonFace(c, a, aDown, false);
  theme::ButtonFace(c, b, bDown, false);
  // An arrow that cannot move the position any further looks disabled.
  bool canNext = Enabled() && (FWrap || FPosition < Hi());
  bool canPrev = Enabled() && (FWrap || FPosition > Lo());
  theme::Arrow(c, a, v ? adUp : adLeft, v ? canNext : canPrev);
  theme::Arrow(c, b, v ? adDown : adRight, v ? canPrev : canNext);
}

}  // namespace vx
