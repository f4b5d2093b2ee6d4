// A radio button: the buttons of one parent form a group, checking one
// clears the others; arrow keys move (and check) within the group, and Tab
// stops only at the checked one.
#pragma once
#include <string>

#include <vexora/platform/ui/widgets/StdControl.h>

namespace vx {

class TRadioButton : public TStdControl, public TAccelTarget {
 public:
  explicit TRadioButton(TComponent* AOwner);
  std::string ClassName() const override { return "TRadioButton"; }
  bool Checked() const { return FChecked; }
  void SetChecked(bool v);
  bool TabStopNow() const override;

  const std::string& AccelCaption() const override { return Caption(); }
  bool AccelPressed() override;

 protected:
  void Paint() override;
  void Click() override;
  void KeyDown(int& Key, TShiftState Shift) override;

 private:
  std::vector<TRadioButton*> Group() const;
  bool FChecked = false;
};

}  // namespace vx
