// The push button: pressed by a click, by Space while focused, by Enter when
// it is the default button (or focused) and by Esc when it is the cancel
// button; a modal result closes its modal form.
#pragma once
#include <string>

#include <vexora/platform/ui/widgets/StdControl.h>

namespace vx {

class TButton : public TStdControl, public TDialogKeyTarget, public TAccelTarget {
 public:
  explicit TButton(TComponent* AOwner);
  std::string ClassName() const override { return "TButton"; }
  TModalResult ModalResult() const { return FModalResult; }
  void SetModalResult(TModalResult r) { FModalResult = r; }
  // A cancel button is also pressed by Esc on its form.
  bool Cancel() const { return FCancel; }
  void SetCancel(bool v) { FCancel = v; }
  // The default button is pressed by Enter on its form.
  bool Default() const { return FDefault; }
  void SetDefault(bool v);
  void Click() override;
  bool Pressed() const { return FPressed; }

  bool IsDefaultButton() const override { return FDefault; }
  bool IsCancelButton() const override { return FCancel; }
  bool IsPushButton() const override { return true; }
  void PressButton() override { Click(); }
  const std::string& AccelCaption() const override { return Caption(); }
  bool AccelPressed() override;

 protected:
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void KeyDown(int& Key, TShiftState Shift) override;
  void KeyUp(int& Key, TShiftState Shift) override;
  void WndProc(TMessage& Message) override;

 private:
  void SetPressed(bool v);
  TModalResult FModalResult = mrNone;
  bool FCancel = false;
  bool FDefault = false;
  bool FPressed = false;
  bool FTracking = false;
  bool FSpaceDown = false;
};

}  // namespace vx
