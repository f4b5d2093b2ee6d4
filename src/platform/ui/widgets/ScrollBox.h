// A framed container that scrolls its children: scroll bars appear when
// they reach past the client area; scrolling moves them.
#pragma once
#include <string>

#include <vexora/platform/ui/widgets/StdControl.h>

namespace vx {

class TScrollBox : public TStdControl {
 public:
  explicit TScrollBox(TComponent* AOwner);
  std::string ClassName() const override { return "TScrollBox"; }
  // Recomputes the scroll ranges from the children (done on resize and paint).
  void UpdateScrollRange();
  TPoint ScrollPos() const { return FPos; }
  void ScrollTo(int X, int Y);

 protected:
  void CreateParams(TCreateParams& Params) override;
  void Paint() override;
  void Resize() override;
  void WndProc(TMessage& Message) override;
  bool DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) override;

 private:
  TPoint Extent() const;
  TPoint FPos{};
  bool FUpdating = false;
};

}  // namespace vx
