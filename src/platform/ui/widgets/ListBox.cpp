/*
 * Keeps a list of strings with a parallel vector of selection flags, and turns keys, mouse and
 * scroll messages into changes of both. Edits to the strings arrive through OnChange in
 * ItemsChanged, which brings the flags, the indexes and the scroll bar back in line. User input
 * goes through MoveTo, which applies the selection rules and raises Click; SetItemIndex and
 * SetSelected change the state without a Click. FSel must hold one flag per item, since painting
 * and selection index it directly.
 */
#include <vexora/platform/ui/widgets/ListBox.h>

#include <algorithm>
#include <numeric>

namespace vx {

namespace {
// Folds only ASCII letters; other bytes, such as those of multi-byte UTF-8 characters, stay as
// they are.
std::string Lower(const std::string& s) {
  std::string r = s;
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}
}  // namespace

TListBox::TListBox(TComponent* AOwner) : TStdControl(AOwner) {
  SetTabStop(true);
  SetColor(clWindow);
  // OnClick follows a change of selection, not every release of the button.
  FControlStyle &= ~csClickEvents;
  SetBounds(0, 0, 121, 97);
  FItems.OnChange = TNotifyEvent(this, &TListBox::ItemsChanged);
}

void TListBox::CreateParams(TCreateParams& P) {
  TStdControl::CreateParams(P);
  P.ExStyle |= wsexClientEdge;
}

// Repairs the state after the strings change. With item 4 of 5 focused and only 3 items left, the
// focus goes to item 2; an emptied list gives -1. In single selection the flags are then rebuilt
// from FItemIndex.
void TListBox::ItemsChanged(TObject*) {
  if (FSorting) return;
  // Comes before the sort, which reads a flag for every item.
  FSel.resize(static_cast<size_t>(FItems.Count()), false);
  if (FSorted) SortItems();
  if (FItemIndex >= FItems.Count()) FItemIndex = FItems.Count() - 1;
  if (FAnchor >= FItems.Count()) FAnchor = FItemIndex;
  if (!FMultiSelect) {
    std::fill(FSel.begin(), FSel.end(), false);
    if (FItemIndex >= 0) FSel[static_cast<size_t>(FItemIndex)] = true;
  }
  UpdateScrollBar();
  Invalidate();
}

// order[k] is the old index of the item that lands in row k. For "b", "A" with item 0 focused,
// order is {1, 0} and the focus moves to row 1 along with "b".
void TListBox::SortItems() {
  // Case-insensitive, stable; the selection and data move with their strings.
  int n = FItems.Count();
  std::vector<int> order(static_cast<size_t>(n));
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return Lower(FItems[a]) < Lower(FItems[b]); });
  std::vector<std::string> s;
  std::vector<intptr_t> d;
  std::vector<bool> sel;
  int idx = -1;
  for (int k = 0; k < n; ++k) {
    s.push_back(FItems[order[static_cast<size_t>(k)]]);
    d.push_back(FItems.Objects(order[static_cast<size_t>(k)]));
    sel.push_back(FSel[static_cast<size_t>(order[static_cast<size_t>(k)])]);
    if (order[static_cast<size_t>(k)] == FItemIndex) idx = k;
  }
  // While this is set ItemsChanged returns at once, so rewriting the strings cannot start another
  // sort through OnChange.
  FSorting = true;
  FItems.Assign(s);
  for (int k = 0; k < n; ++k) FItems.SetObjects(k, d[static_cast<size_t>(k)]);
  FSorting = false;
  FSel = sel;
  FItemIndex = idx;
}

void TListBox::SetSorted(bool v) {
  FSorted = v;
  if (v) ItemsChanged(nullptr);
}

void TListBox::SetStyle(TListBoxStyle s) {
  FStyle = s;
  Invalidate();
}

void TListBox::SetItemHeight(int h) {
  // At least 1, because VisibleRows and ItemAtPos divide by it.
  FItemHeight = std::clamp(h, 1, 1000);
  UpdateScrollBar();
  Invalidate();
}

int TListBox::VisibleRows() const { return std::max(1, ClientHeight() / FItemHeight); }

void TListBox::UpdateScrollBar() {
  int n = FItems.Count(), rows = VisibleRows();
  // Uses the plain quotient, not VisibleRows, which never drops below 1. One item of height 16 in
  // a client area 10 high still needs the bar.
  bool need = n > ClientHeight() / FItemHeight && ClientHeight() > 0;
  ShowScrollBar(sbVertical, need);
  // Read again because showing or hiding the bar may change the client area.
  rows = VisibleRows();
  SetScrollRange(sbVertical, 0, std::max(0, n - 1), false);
  SetScrollPage(sbVertical, rows, false);
  // With 20 items and 6 rows the top index stops at 14, so the last page is full.
  FTopIndex = std::clamp(FTopIndex, 0, std::max(0, n - rows));
  SetScrollPos(sbVertical, FTopIndex, true);
}

void TListBox::Resize() {
  TStdControl::Resize();
  UpdateScrollBar();
}

void TListBox::SetTopIndex(int i) {
  int n = FItems.Count();
  // Clamps, so callers may pass values beyond either end, as the scroll and wheel code does.
  i = std::clamp(i, 0, std::max(0, n - VisibleRows()));
  if (i == FTopIndex) return;
  FTopIndex = i;
  SetScrollPos(sbVertical, i, true);
  Invalidate();
}

void TListBox::MakeVisible(int i) {
  if (i < 0) return;
  if (i < FTopIndex) SetTopIndex(i);
  // Puts the item in the last full row: with 6 rows, item 10 gives top index 5, showing 5 to 10.
  if (i >= FTopIndex + VisibleRows()) SetTopIndex(i - VisibleRows() + 1);
}

void TListBox::SetItemIndex(int i) {
  // An index out of range means no item; it does not throw, unlike Selected and SetSelected.
  if (i < -1 || i >= FItems.Count()) i = -1;
  if (!FMultiSelect) {
    std::fill(FSel.begin(), FSel.end(), false);
    if (i >= 0) FSel[static_cast<size_t>(i)] = true;
  }
  FItemIndex = i;
  FAnchor = i;
  MakeVisible(i);
  Invalidate();
}

void TListBox::SetMultiSelect(bool v) {
  FMultiSelect = v;
  // Applying the index again cuts the selection to the focused item when multiple selection is
  // turned off; when it is turned on the flags stay.
  SetItemIndex(FItemIndex);
}

bool TListBox::Selected(int i) const {
  if (i < 0 || i >= FItems.Count()) throw EListError("List index out of bounds (" + std::to_string(i) + ")");
  return FSel[static_cast<size_t>(i)];
}

void TListBox::SetSelected(int i, bool v) {
  if (i < 0 || i >= FItems.Count()) throw EListError("List index out of bounds (" + std::to_string(i) + ")");
  if (!FMultiSelect) {
    // Clearing the selected item leaves none selected; clearing another one changes nothing.
    SetItemIndex(v ? i : (i == FItemIndex ? -1 : FItemIndex));
    return;
  }
  FSel[static_cast<size_t>(i)] = v;
  Invalidate();
}

int TListBox::SelCount() const { return static_cast<int>(std::count(FSel.begin(), FSel.end(), true)); }

void TListBox::ClearSelection() {
  std::fill(FSel.begin(), FSel.end(), false);
  if (!FMultiSelect) FItemIndex = -1;
  Invalidate();
}

TRect TListBox::ItemRect(int i) const {
  int y = (i - FTopIndex) * FItemHeight;
  return TRect{0, y, ClientWidth(), y + FItemHeight};
}

int TListBox::ItemAtPos(TPoint P) const {
  if (P.X < 0 || P.X >= ClientWidth() || P.Y < 0) return -1;
  int i = FTopIndex + P.Y / FItemHeight;
  return i < FItems.Count() ? i : -1;
}

void TListBox::DrawItem(int Index, TRect Rect, TOwnerDrawState State) {
  TCanvas& c = *Canvas();
  if (FStyle == lbOwnerDrawFixed && OnDrawItem) {
    TCanvasSaver save(c);
    c.IntersectClipRect(Rect);
    OnDrawItem(this, Index, Rect, State);
    return;
  }
  bool sel = State & odSelected;
  // The margin is left out of the fill, so whatever is drawn there survives the item's background.
  TRect t{Rect.Left + TextIndent(), Rect.Top, Rect.Right, Rect.Bottom};
  theme::Fill(c, t, sel ? clHighlight : Color());
  theme::Text(c, TRect{t.Left + 1, t.Top, t.Right, t.Bottom}, FItems[Index], dtNoPrefix | dtVCenter,
              !(State & odDisabled) || sel, sel ? clHighlightText : clWindowText);
}

void TListBox::Paint() {
  TCanvas& c = Prepared(clWindowText);
  TRect r = ClientRect();
  theme::Fill(c, r, Enabled() ? Color() : clBtnFace);
  int n = FItems.Count();
  bool focused = Focused();
  // Also draws a last row that fits only in part: at height 100 with rows of 16, row 6 starts at
  // 96 and is painted.
  for (int i = FTopIndex; i < n && (i - FTopIndex) * FItemHeight < r.Bottom; ++i) {
    TOwnerDrawState st = 0;
    if (FSel[static_cast<size_t>(i)]) st |= odSelected;
    if (!Enabled()) st |= odDisabled;
    if (focused && i == FItemIndex) st |= odFocused;
    // Set for every item, since the drawing of the one before may have changed the font.
    theme::UIFont(c, clWindowText);
    DrawItem(i, ItemRect(i), st);
    if (st & odFocused) {
      TRect fr = ItemRect(i);
      fr.Left += TextIndent();
      theme::FocusRect(c, fr);
    }
  }
  // With no focused item the rectangle goes round the first row, so the focus can still be seen.
  if (focused && (FItemIndex < 0 || n == 0)) theme::FocusRect(c, TRect{0, 0, r.Right, FItemHeight});
}

// In single selection Click follows only a real change; in multiple selection it follows each
// move. Shift selects from the anchor and leaves the anchor alone: from anchor 2, going to 5
// selects 2 to 5, and then going to 1 selects 1 to 2.
void TListBox::MoveTo(int i, TShiftState Shift, bool FromMouse) {
  int n = FItems.Count();
  if (n == 0) return;
  i = std::clamp(i, 0, n - 1);
  if (!FMultiSelect) {
    bool changed = i != FItemIndex;
    SetItemIndex(i);
    if (changed) Click();
    return;
  }
  bool ctrl = Shift & ssCtrl, sh = Shift & ssShift;
  if (sh && FAnchor >= 0) {
    if (!ctrl) std::fill(FSel.begin(), FSel.end(), false);
    for (int k = std::min(FAnchor, i); k <= std::max(FAnchor, i); ++k) FSel[static_cast<size_t>(k)] = true;
  } else if (ctrl) {
    // With Ctrl only the mouse toggles; the keyboard moves the focus, and Space does the toggling.
    if (FromMouse) FSel[static_cast<size_t>(i)] = !FSel[static_cast<size_t>(i)];
    FAnchor = i;
  } else {
    std::fill(FSel.begin(), FSel.end(), false);
    FSel[static_cast<size_t>(i)] = true;
    FAnchor = i;
  }
  FItemIndex = i;
  MakeVisible(i);
  Invalidate();
  Click();
}

void TListBox::KeyDown(int& Key, TShiftState Shift) {
  TStdControl::KeyDown(Key, Shift);
  int n = FItems.Count();
  int cur = FItemIndex;
  int rows = VisibleRows();
  int to;
  switch (Key) {
    case VK_UP: to = cur < 0 ? 0 : cur - 1; break;
    case VK_DOWN: to = cur < 0 ? 0 : cur + 1; break;
    // Pages by one row less than fits, so one row stays in view as context. Targets beyond either
    // end are clamped in MoveTo.
    case VK_PRIOR: to = cur < 0 ? 0 : cur - (rows - 1); break;
    case VK_NEXT: to = cur < 0 ? 0 : cur + (rows - 1); break;
    case VK_HOME: to = 0; break;
    case VK_END: to = n - 1; break;
    case VK_SPACE:
      if (FMultiSelect && cur >= 0) {
        FSel[static_cast<size_t>(cur)] = !FSel[static_cast<size_t>(cur)];
        FAnchor = cur;
        Invalidate();
        Click();
      }
      Key = 0;
      return;
    default:
      return;
  }
  Key = 0;
  if (n == 0) return;
  MoveTo(to, Shift, false);
}

void TListBox::WndProc(TMessage& M) {
  if (M.Msg == wmChar && FItems.Count() > 0) {
    // A letter moves to the next item that starts with it.
    auto ch = static_cast<uint32_t>(M.WParam);
    if (ch > 32 && ch < 127) {
      char lc = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
      int n = FItems.Count();
      for (int k = 1; k <= n; ++k) {
        // Starts after the focused item and wraps round, trying that item last. With 7 items and
        // index 2 the order is 3, 4, 5, 6, 0, 1, 2; with index -1 it starts at 0.
        int i = (std::max(FItemIndex, -1) + k + n) % n;
        const std::string& s = FItems[i];
        if (!s.empty() && Lower(s.substr(0, 1))[0] == lc) {
          MoveTo(i, 0, false);
          break;
        }
      }
    }
  }
  if (M.Msg == wmVScroll) {
    int rows = VisibleRows();
    switch (static_cast<TScrollCode>(M.WParam)) {
      case scLineUp: SetTopIndex(FTopIndex - 1); break;
      case scLineDown: SetTopIndex(FTopIndex + 1); break;
      case scPageUp: SetTopIndex(FTopIndex - rows); break;
      case scPageDown: SetTopIndex(FTopIndex + rows); break;
      case scTrack:
      case scPosition: SetTopIndex(static_cast<int>(M.LParam)); break;
      case scTop: SetTopIndex(0); break;
      case scBottom: SetTopIndex(FItems.Count()); break;
      default: break;
    }
    return;
  }
  TStdControl::WndProc(M);
}

void TListBox::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TStdControl::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft) return;
  int i = ItemAtPos(TPoint{X, Y});
  if (i < 0) return;
  // The first press of a double click has already moved the selection, so the second does not
  // repeat it.
  if (!(Shift & ssDouble)) MoveTo(i, Shift, true);
  FDragging = !FMultiSelect;
}

void TListBox::MouseMove(TShiftState Shift, int X, int Y) {
  TStdControl::MouseMove(Shift, X, Y);
  if (!FDragging) return;
  int i = ItemAtPos(TPoint{std::clamp(X, 0, std::max(0, ClientWidth() - 1)), std::max(Y, 0)});
  // Below the list the target is the row just after the visible ones, so the list scrolls by one:
  // top 3 with 6 rows gives item 9. Above it, the row before the top is taken, and -1 is ignored.
  if (Y >= ClientHeight()) i = std::min(FItems.Count() - 1, FTopIndex + VisibleRows());
  if (Y < 0) i = FTopIndex - 1;
  if (i >= 0 && i != FItemIndex) MoveTo(i, 0, true);
}

void TListBox::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (Button == mbLeft) FDragging = false;
  TStdControl::MouseUp(Button, Shift, X, Y);
}

bool TListBox::DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) {
  if (TStdControl::DoMouseWheel(Shift, WheelDelta, MousePos)) return true;
  // A delta of 120 scrolls three rows up; a negative delta scrolls down.
  SetTopIndex(FTopIndex - WheelDelta / 40);
  return true;
}

}  // namespace vx
