/*
 * Joins a text field, a drop button and a pop-up list into one control. SetDroppedDown copies
 * FItems into the pop-up's own list, where the mouse and HandleKey move just a highlight; Choose
 * then turns it into the selection, closes the list and raises the events. FItemIndex is the
 * selection in both styles, while in csDropDown the shown text lives in the inner edit. Both the
 * edit's keys and the combo's own go through HandleKey.
 */
#include <vexora/platform/ui/widgets/ComboBox.h>

#include <algorithm>

#include <vexora/platform/ui/App.h>
#include <vexora/platform/ui/Screen.h>

namespace vx {

namespace {
constexpr int kButtonW = 17;
}

// ------------------------------------------------------------- TComboPopup

TComboPopup::TComboPopup(TComboBox* Combo) : TForm(nullptr), FCombo(Combo) {
  SetBorderStyle(bsNone);
  FList = new TListBox(this);
  FList->SetParent(this);
  FList->SetAlign(alClient);
  // The list takes no tab stop, as the combo steers it through HandleKey.
  FList->SetTabStop(false);
  FList->OnMouseUp = TMouseEvent(this, &TComboPopup::ListMouseUp);
  FList->OnMouseMove = TMouseMoveEvent(this, &TComboPopup::ListMouseMove);
}

void TComboPopup::WndProc(TMessage& M) {
  // A cancelled pop-up closes without choosing, so the combo keeps its selection.
  if (M.Msg == wmCancelMode) {
    FCombo->CloseUp(false);
    return;
  }
  TForm::WndProc(M);
}

// The list fills the whole client area, leaving nothing to draw here.
void TComboPopup::Paint() {}

void TComboPopup::ListMouseMove(TObject*, TShiftState, int X, int Y) {
  // The item under the pointer is highlighted, as the list follows the mouse.
  int i = FList->ItemAtPos(TPoint{X, Y});
  if (i >= 0 && i != FList->ItemIndex()) FList->SetItemIndex(i);
}

void TComboPopup::ListMouseUp(TObject*, TMouseButton Button, TShiftState, int X, int Y) {
  if (Button != mbLeft) return;
  int i = FList->ItemAtPos(TPoint{X, Y});
  // A release that hits no item leaves the list open.
  if (i >= 0) FCombo->Choose(i);
}

// --------------------------------------------------------------- TComboBox

TComboBox::TComboBox(TComponent* AOwner) : TStdControl(AOwner) {
  SetTabStop(true);
  SetColor(clWindow);
  FControlStyle &= ~csDoubleClicks;
  FEdit = new TEdit(this);
  FEdit->SetFramed(false);
  FEdit->SetParent(this);
  FEdit->OnKeyDown = TKeyEvent(this, &TComboBox::EditKeyDown);
  FEdit->OnChange = TNotifyEvent(this, &TComboBox::EditChange);
  FItems.OnChange = TNotifyEvent(this, &TComboBox::ItemsChanged);
  SetBounds(0, 0, 145, 21);
  PlaceEdit();
}

TComboBox::~TComboBox() {
  // The application must let go of the pop-up before it is destroyed, or it would keep a dangling
  // pointer.
  if (FPopup && Application().Popup() == FPopup.get()) Application().SetPopup(nullptr);
  FPopup.reset();
}

void TComboBox::SetStyle(TComboBoxStyle s) {
  FStyle = s;
  FEdit->SetVisible(s == csDropDown);
  // The edit is hidden in this style, so if it still has the focus the combo takes it over.
  if (s == csDropDownList && FEdit->Focused()) TWinControl::SetFocus();
  Invalidate();
}

bool TComboBox::TabStopNow() const {
  // The editable style takes the focus in its edit.
  return FStyle == csDropDownList && TStdControl::TabStopNow();
}

void TComboBox::SetFocus() {
  if (FStyle == csDropDown && FEdit->CanFocus() && CanFocus())
    FEdit->SetFocus();
  else
    TStdControl::SetFocus();
}

void TComboBox::PlaceEdit() {
  // At the default width of 145 the edit spans 3 to 125 and the button 126 to 143. The max keeps a
  // very small combo from giving negative sizes.
  FEdit->SetBounds(3, 3, std::max(0, Width() - 6 - kButtonW), std::max(0, Height() - 6));
}

void TComboBox::Resize() {
  TStdControl::Resize();
  if (FEdit) PlaceEdit();
}

TRect TComboBox::ButtonRect() const { return TRect{Width() - 2 - kButtonW, 2, Width() - 2, Height() - 2}; }

void TComboBox::ItemsChanged(TObject*) {
  // If the list shrinks past the selected index, the selection becomes none, which in csDropDown
  // also empties the edit.
  if (FItemIndex >= FItems.Count()) SetItemIndex(-1);
  if (FPopup && FPopup->Visible()) FPopup->List()->Items().Assign(FItems.Items());
  Invalidate();
}

std::string TComboBox::Text() const {
  if (FStyle == csDropDown) return FEdit->Text();
  return FItemIndex >= 0 ? FItems[FItemIndex] : std::string();
}

void TComboBox::SetText(const std::string& s) {
  if (FStyle == csDropDown) {
    FEdit->SetText(s);
  } else {
    SetItemIndex(FItems.IndexOf(s));
  }
}

void TComboBox::SetItemIndex(int i) {
  // An index out of range means no selection. No event is raised here; callers acting for the user
  // raise OnSelect and OnChange themselves.
  if (i < -1 || i >= FItems.Count()) i = -1;
  FItemIndex = i;
  if (FStyle == csDropDown) {
    // Keeps EditChange quiet while the text is set. Otherwise it would raise OnChange and look the
    // index up again by text, which could land on another item with the same string.
    FSettingText = true;
    FEdit->SetText(i >= 0 ? FItems[i] : std::string());
    FEdit->SelectAll();
    FSettingText = false;
  }
  Invalidate();
}

void TComboBox::EditChange(TObject*) {
  if (FSettingText) return;
  // Typing text equal to an item selects that item without raising OnSelect.
  FItemIndex = FItems.IndexOf(FEdit->Text());
  if (OnChange) OnChange(this);
}

void TComboBox::Choose(int i) {
  // Compared before SetItemIndex overwrites the old index. OnSelect follows even when the same
  // item is picked again, OnChange just for a different one, and both come after the list has
  // closed.
  bool changed = i != FItemIndex;
  SetItemIndex(i);
  CloseUp(true);
  if (OnSelect) OnSelect(this);
  if (changed && OnChange) OnChange(this);
}

bool TComboBox::DroppedDown() const { return FPopup && FPopup->Visible(); }

void TComboBox::SetDroppedDown(bool v) {
  if (v == DroppedDown()) return;
  if (!v) {
    CloseUp(false);
    return;
  }
  if (!Showing() || !Enabled()) return;
  // Raised before the items are copied and counted, so a handler can still fill them.
  if (OnDropDown) OnDropDown(this);
  if (!FPopup) FPopup = std::make_unique<TComboPopup>(this);
  TListBox* l = FPopup->List();
  l->Items().Assign(FItems.Items());
  // Twenty items with a limit of 8 give 8 rows; an empty list still gets one. SetDropDownCount
  // keeps the limit at 1 or more, which clamp needs.
  int rows = std::clamp(FItems.Count(), 1, FDropDownCount);
  TPoint at = ClientToScreen(TPoint{0, Height()});
  int h = rows * l->ItemHeight() + 4;
  // Near the bottom of the screen the list opens upwards instead.
  TPoint top = ClientToScreen(TPoint{0, 0});
  // On a screen 600 high, a combo from 570 to 591 with a list of 108 would end at 699, so the list
  // starts at 462. It stays below when there is no room above either.
  if (at.Y + h > Screen().Height() && top.Y - h >= 0) at.Y = top.Y - h;
  FPopup->SetBounds(at.X, at.Y, Width(), h);
  l->SetItemIndex(FItemIndex);
  FPopup->Show();
  Application().SetPopup(FPopup.get(), dynamic_cast<TForm*>(TopLevel()));
  Invalidate();
}

void TComboBox::CloseUp(bool Accept) {
  if (!DroppedDown()) return;
  if (Application().Popup() == FPopup.get()) Application().SetPopup(nullptr);
  // A press on our own button that closed the list must not open it again.
  TPoint p = ScreenToClient(Backend().PointerPos());
  // Set when the list closes without a choice while the pointer is over the combo; MouseDown reads
  // and clears it.
  FJustClosed = !Accept && PtInRect(ClientRect(), p);
  FPopup->Hide();
  Invalidate();
  if (OnCloseUp) OnCloseUp(this);
}

bool TComboBox::HandleKey(int& Key, TShiftState Shift) {
  bool dropped = DroppedDown();
  if ((Key == VK_DOWN && (Shift & ssAlt)) || Key == VK_F4) {
    // The key counts as used even if the list cannot open.
    SetDroppedDown(!dropped);
    return true;
  }
  if (dropped) {
    TListBox* l = FPopup->List();
    switch (Key) {
      case VK_ESCAPE:
        CloseUp(false);
        return true;
      case VK_RETURN:
        // Enter with nothing highlighted just closes the list.
        if (l->ItemIndex() >= 0)
          Choose(l->ItemIndex());
        else
          CloseUp(false);
        return true;
      case VK_UP:
      case VK_DOWN:
      case VK_PRIOR:
      case VK_NEXT:
      case VK_HOME:
      case VK_END: {
        int n = l->Items().Count(), cur = l->ItemIndex(), rows = l->VisibleRows();
        if (n == 0) return true;
        // With 10 items, 8 visible rows and the highlight on 5, Page Down aims at 13 and is
        // clamped to 9. FItemIndex does not move until Choose.
        int to = Key == VK_UP ? cur - 1 : Key == VK_DOWN ? cur + 1 : Key == VK_PRIOR ? cur - rows
               : Key == VK_NEXT ? cur + rows : Key == VK_HOME ? 0 : n - 1;
        l->SetItemIndex(std::clamp(to, 0, n - 1));
        return true;
      }
      default:
        // Unused keys are passed on, so the edit can still be edited while the list is open.
        return false;
    }
  }
  if (Key == VK_UP || Key == VK_DOWN) {
    int n = FItems.Count();
    if (n == 0) return true;  // an empty list: nothing to step to
    // With no selection both keys go to item 0. At either end the index stays put and no event is
    // raised.
    int to = std::clamp(FItemIndex < 0 ? 0 : FItemIndex + (Key == VK_DOWN ? 1 : -1), 0, n - 1);
    if (to != FItemIndex) {
      SetItemIndex(to);
      if (OnSelect) OnSelect(this);
      if (OnChange) OnChange(this);
    }
    return true;
  }
  return false;
}

void TComboBox::EditKeyDown(TObject*, int& Key, TShiftState Shift) {
  if (HandleKey(Key, Shift)) Key = 0;
}

void TComboBox::KeyDown(int& Key, TShiftState Shift) {
  TStdControl::KeyDown(Key, Shift);
  if (HandleKey(Key, Shift)) Key = 0;
}

void TComboBox::WndProc(TMessage& M) {
  if (M.Msg == wmKillFocus) {
    // Focus may only move to our own edit while the list is open.
    TStdControl::WndProc(M);
    if (DroppedDown()) {
      auto* f = dynamic_cast<TForm*>(TopLevel());
      if (!f || (f->ActiveControl() != this && f->ActiveControl() != FEdit)) CloseUp(false);
    }
    return;
  }
  if (M.Msg == wmChar && FStyle == csDropDownList && FItems.Count() > 0) {
    // A letter picks the next item starting with it.
    auto ch = static_cast<uint32_t>(M.WParam);
    if (ch > 32 && ch < 127) {
      auto low = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
      int n = FItems.Count();
      for (int k = 1; k <= n; ++k) {
        // Starts after the current item and wraps round, trying the current one last: index 2 of 5
        // gives 3, 4, 0, 1, 2. With no selection the first try is 0.
        int i = (std::max(FItemIndex, -1) + k + n) % n;
        if (!FItems[i].empty() && low(FItems[i][0]) == low(static_cast<char>(ch))) {
          if (i != FItemIndex) {
            SetItemIndex(i);
            if (OnSelect) OnSelect(this);
            if (OnChange) OnChange(this);
          }
          break;
        }
      }
    }
  }
  TStdControl::WndProc(M);
}

void TComboBox::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TStdControl::MouseDown(Button, Shift, X, Y);
  bool just = FJustClosed;
  FJustClosed = false;
  if (Button != mbLeft || just) return;
  // In csDropDown just the button opens the list; in csDropDownList the whole control does.
  if (FStyle == csDropDown && !PtInRect(ButtonRect(), TPoint{X, Y})) return;
  SetDroppedDown(!DroppedDown());
}

void TComboBox::Paint() {
  TCanvas& c = Prepared(clWindowText);
  TRect r = ClientRect();
  TRect in = theme::Frame(c, r, fsField);
  theme::Fill(c, in, Enabled() ? Color() : clBtnFace);
  TRect b = ButtonRect();
  bool dropped = DroppedDown();
  theme::ButtonFace(c, b, dropped, false);
  theme::Arrow(c, b, adDown, Enabled());
  if (FStyle == csDropDownList) {
    TRect t{in.Left + 1, in.Top + 1, b.Left - 1, in.Bottom - 1};
    // While the list is open the highlight is shown there instead.
    bool hl = Focused() && !dropped;
    if (hl) theme::Fill(c, t, clHighlight);
    theme::Text(c, TRect{t.Left + 2, t.Top, t.Right, t.Bottom}, Text(), dtNoPrefix | dtVCenter, Enabled(),
                hl ? clHighlightText : clWindowText);
    if (hl) theme::FocusRect(c, t);
  }
}

}  // namespace vx
