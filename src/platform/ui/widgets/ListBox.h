// A list of strings: single or multiple selection (Ctrl toggles, Shift
// extends), keyboard movement, first-letter search, a vertical scroll bar
// when the items do not fit, and an owner-draw hook.
#pragma once
#include <string>
#include <vector>

#include <vexora/platform/ui/widgets/StdControl.h>
#include <vexora/platform/ui/widgets/Strings.h>

namespace vx {

enum TListBoxStyle { lbStandard, lbOwnerDrawFixed };
using TOwnerDrawState = unsigned;
constexpr TOwnerDrawState odSelected = 1;
constexpr TOwnerDrawState odFocused = 2;
constexpr TOwnerDrawState odDisabled = 4;
class TListBox;
// Canvas: the list's canvas, clipped to the item's rectangle.
using TDrawItemEvent = TMethod<void(TListBox* Control, int Index, TRect Rect, TOwnerDrawState State)>;

class TListBox : public TStdControl {
 public:
  explicit TListBox(TComponent* AOwner);
  std::string ClassName() const override { return "TListBox"; }
  TStrings& Items() { return FItems; }
  const TStrings& Items() const { return FItems; }
  // The focused item (the selected one in single selection); -1 for none.
  int ItemIndex() const { return FItemIndex; }
  void SetItemIndex(int i);
  bool MultiSelect() const { return FMultiSelect; }
  void SetMultiSelect(bool v);
  bool Selected(int i) const;
  void SetSelected(int i, bool v);
  int SelCount() const;
  void ClearSelection();
  int TopIndex() const { return FTopIndex; }
  void SetTopIndex(int i);
  int ItemHeight() const { return FItemHeight; }
  void SetItemHeight(int h);
  TListBoxStyle Style() const { return FStyle; }
  void SetStyle(TListBoxStyle s);
  bool Sorted() const { return FSorted; }
  void SetSorted(bool v);
  // Rows that fit in the client area (at least 1).
  int VisibleRows() const;
  // The item under a client point, or -1.
  int ItemAtPos(TPoint P) const;
  TRect ItemRect(int i) const;
  TDrawItemEvent OnDrawItem;

 protected:
  void CreateParams(TCreateParams& Params) override;
  void Paint() override;
  virtual void DrawItem(int Index, TRect Rect, TOwnerDrawState State);
  void KeyDown(int& Key, TShiftState Shift) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  bool DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) override;
  void Resize() override;
  void WndProc(TMessage& Message) override;
  // Moves the focus to an item as the keyboard and mouse do (Shift extends, Ctrl only moves).
  void MoveTo(int i, TShiftState Shift, bool FromMouse);
  // Left margin before the text (the check list box's boxes live there).
  virtual int TextIndent() const { return 2; }

 private:
  void ItemsChanged(TObject*);
  void UpdateScrollBar();
  void MakeVisible(int i);
  void SortItems();
  TStrings FItems;
  std::vector<bool> FSel;
  int FItemIndex = -1;
  int FAnchor = -1;
  bool FMultiSelect = false;
  int FTopIndex = 0;
  int FItemHeight = 16;
  TListBoxStyle FStyle = lbStandard;
  bool FSorted = false;
  bool FSorting = false;
  bool FDragging = false;
};

}  // namespace vx
