// A drawn box, frame or line, lowered or raised.
#pragma once
#include <string>

#include <vexora/platform/ui/widgets/StdControl.h>

namespace vx {

// The four line shapes run along one edge of the control; bsSpacer gets no frame, just the
// background, so it merely takes up room.
enum TBevelShape { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
// Lowered gives a sunken box or an etched groove, raised the opposite.
enum TBevelStyle { bsLowered, bsRaised };

class TBevel : public TStdControl {
 public:
  explicit TBevel(TComponent* AOwner);
  std::string ClassName() const override { return "TBevel"; }
  TBevelShape Shape() const { return FShape; }
  void SetShape(TBevelShape s);
  TBevelStyle Style() const { return FStyle; }
  void SetStyle(TBevelStyle s);

 protected:
  void Paint() override;

 private:
  TBevelShape FShape = bsBox;
  TBevelStyle FStyle = bsLowered;
};

}  // namespace vx
