/*
 * Lets one button at a time be checked among the radio buttons of a parent. Group gathers the
 * siblings afresh at each call, so no list has to be kept up. Clicks, accelerators, Space and the
 * arrow keys all go through SetChecked, which clears the others and raises the click.
 */
#include <vexora/platform/ui/widgets/RadioButton.h>

#include <algorithm>

namespace vx {

TRadioButton::TRadioButton(TComponent* AOwner) : TStdControl(AOwner) {
  FParentColor = true;
  SetTabStop(true);
  FControlStyle &= ~csDoubleClicks;
  SetBounds(0, 0, 113, 17);
}

std::vector<TRadioButton*> TRadioButton::Group() const {
  std::vector<TRadioButton*> g;
  if (!Parent()) return g;
  // In Tab order, which is the order the arrows walk.
  for (int i = 0; i < Parent()->ControlCount(); ++i)
    if (auto* r = dynamic_cast<TRadioButton*>(Parent()->Controls(i))) g.push_back(r);
  // Stable, so buttons with equal TabOrder keep their order among the parent's controls.
  std::stable_sort(g.begin(), g.end(), [](TRadioButton* a, TRadioButton* b) { return a->TabOrder() < b->TabOrder(); });
  return g;
}

void TRadioButton::SetChecked(bool v) {
  if (v == FChecked) return;
  FChecked = v;
  Invalidate();
  if (v) {
    // FChecked is already set, and the nested calls pass false, so they neither recurse further
    // nor raise a click.
    for (TRadioButton* r : Group())
      if (r != this) r->SetChecked(false);
    TStdControl::Click();
  }
}

bool TRadioButton::TabStopNow() const {
  if (!TStdControl::TabStopNow()) return false;
  if (FChecked) return true;
  // Tab enters the group at its checked button; with none checked, at the first one.
  for (TRadioButton* r : Group())
    if (r->FChecked && r->CanFocus()) return false;
  // Reached when no checked button can take the focus.
  for (TRadioButton* r : Group())
    if (r->CanFocus()) return r == this;
  return false;
}

void TRadioButton::Click() {
  if (!FChecked)
    SetChecked(true);  // raises OnClick
}

bool TRadioButton::AccelPressed() {
  if (!CanFocus()) return false;
  SetFocus();
  SetChecked(true);
  return true;
}

void TRadioButton::KeyDown(int& Key, TShiftState Shift) {
  TStdControl::KeyDown(Key, Shift);
  int step = Key == VK_DOWN || Key == VK_RIGHT ? 1 : Key == VK_UP || Key == VK_LEFT ? -1 : 0;
  if (Key == VK_SPACE) {
    SetChecked(true);
    Key = 0;
    return;
  }
  if (!step) return;
  // An arrow key is used up even when no other button can take the focus.
  Key = 0;
  std::vector<TRadioButton*> g = Group();
  auto it = std::find(g.begin(), g.end(), this);
  if (it == g.end()) return;
  size_t n = g.size(), i = static_cast<size_t>(it - g.begin());
  for (size_t k = 1; k < n; ++k) {
    // Adding n - k steps back without going below zero: in a group of 3, from 0 going up, (0 + 3 +
    // 2) % 3 = 2. Buttons that cannot take the focus are passed over.
    TRadioButton* r = g[(i + n + static_cast<size_t>(step > 0 ? k : n - k)) % n];
    if (r->CanFocus()) {
      r->SetFocus();
      r->SetChecked(true);
      return;
    }
  }
}

void TRadioButton::Paint() {
  TCanvas& c = Prepared();
  TRect r = ClientRect();
  theme::Fill(c, r, BackColor());
  theme::RadioButton(c, 0, (r.Height() - 12) / 2, FChecked, Enabled());
  TSize e = theme::TextSize(c, Caption(), 0);
  TRect t{17, (r.Height() - e.cy) / 2, r.Right, (r.Height() - e.cy) / 2 + e.cy};
  theme::Text(c, t, Caption(), 0, Enabled(), clWindowText);
  if (Focused()) theme::FocusRect(c, TRect{t.Left - 1, t.Top - 1, std::min(r.Right, t.Left + e.cx + 1), t.Bottom + 1});
}

}  // namespace vx
