/*
 * Adds check boxes to a list box by storing each state as a number in the item's object value.
 * Space and a left press in the indent strip both end in Toggle, which alone raises OnClickCheck;
 * SetState from code just stores and repaints.
 */
#include <vexora/platform/ui/widgets/CheckListBox.h>

namespace vx {

// The check state is kept in the item's data, so it moves with the string.
TCheckListBox::TCheckListBox(TComponent* AOwner) : TListBox(AOwner) {}

TCheckState TCheckListBox::State(int i) const { return static_cast<TCheckState>(Items().Objects(i) & 3); }

void TCheckListBox::SetState(int i, TCheckState s) {
  // Overwrites the whole object value, so an item cannot carry other data there.
  Items().SetObjects(i, static_cast<intptr_t>(s));
  Invalidate();
}

void TCheckListBox::Toggle(int i) {
  TCheckState s = State(i);
  SetState(i, s == cbUnchecked ? cbChecked : s == cbChecked && FAllowGrayed ? cbGrayed : cbUnchecked);
  if (OnClickCheck) OnClickCheck(this);
}

void TCheckListBox::DrawItem(int Index, TRect Rect, TOwnerDrawState St) {
  TCanvas& c = *Canvas();
  theme::Fill(c, TRect{Rect.Left, Rect.Top, Rect.Left + TextIndent(), Rect.Bottom}, Enabled() ? Color() : clBtnFace);
  theme::CheckBox(c, Rect.Left + 2, Rect.Top + (Rect.Height() - 13) / 2, State(Index), Enabled());
  TListBox::DrawItem(Index, Rect, St);
}

void TCheckListBox::KeyDown(int& Key, TShiftState Shift) {
  if (Key == VK_SPACE && ItemIndex() >= 0 && !(Shift & (ssCtrl | ssAlt))) {
    // The base is skipped on this path, so the key event is raised here; a handler that changes
    // Key stops the toggle.
    if (OnKeyDown) OnKeyDown(this, Key, Shift);
    if (Key != VK_SPACE) return;
    Toggle(ItemIndex());
    Key = 0;
    return;
  }
  TListBox::KeyDown(Key, Shift);
}

void TCheckListBox::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TListBox::MouseDown(Button, Shift, X, Y);
  int i = ItemAtPos(TPoint{X, Y});
  // The second press of a double click is ignored.
  if (Button == mbLeft && i >= 0 && X < TextIndent() && !(Shift & ssDouble)) Toggle(i);
}

}  // namespace vx
