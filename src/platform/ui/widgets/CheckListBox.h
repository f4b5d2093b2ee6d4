// A list box with a check box before every item: a click on the box or
// Space toggles it (through grayed with AllowGrayed).
#pragma once
#include <string>

#include <vexora/platform/ui/widgets/ListBox.h>

namespace vx {

class TCheckListBox : public TListBox {
 public:
  explicit TCheckListBox(TComponent* AOwner);
  std::string ClassName() const override { return "TCheckListBox"; }
  bool Checked(int i) const { return State(i) == cbChecked; }
  void SetChecked(int i, bool v) { SetState(i, v ? cbChecked : cbUnchecked); }
  TCheckState State(int i) const;
  void SetState(int i, TCheckState s);
  bool AllowGrayed() const { return FAllowGrayed; }
  void SetAllowGrayed(bool v) { FAllowGrayed = v; }
  // Raised when the user toggles a box.
  TNotifyEvent OnClickCheck;

 protected:
  void DrawItem(int Index, TRect Rect, TOwnerDrawState State) override;
  int TextIndent() const override { return 18; }
  void KeyDown(int& Key, TShiftState Shift) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;

 private:
  void Toggle(int i);
  bool FAllowGrayed = false;
};

}  // namespace vx
