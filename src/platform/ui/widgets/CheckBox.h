// A check box: click, Space or its accelerator toggles it (through the
// grayed state when AllowGrayed); OnClick follows every change.
#pragma once
#include <string>

#include <vexora/platform/ui/widgets/StdControl.h>

namespace vx {

class TCheckBox : public TStdControl, public TAccelTarget {
 public:
  explicit TCheckBox(TComponent* AOwner);
  std::string ClassName() const override { return "TCheckBox"; }
  bool Checked() const { return FState == cbChecked; }
  void SetChecked(bool v) { SetState(v ? cbChecked : cbUnchecked); }
  TCheckState State() const { return FState; }
  void SetState(TCheckState s);
  bool AllowGrayed() const { return FAllowGrayed; }
  void SetAllowGrayed(bool v) { FAllowGrayed = v; }
  // Moves to the next state as a click does.
  void Toggle();

  const std::string& AccelCaption() const override { return Caption(); }
  bool AccelPressed() override;

 protected:
  void Paint() override;
  void Click() override;
  void KeyDown(int& Key, TShiftState Shift) override;
  void KeyUp(int& Key, TShiftState Shift) override;

 private:
  TCheckState FState = cbUnchecked;
  bool FAllowGrayed = false;
  bool FSpace = false;
  bool FInClick = false;
};

}  // namespace vx
