// An etched frame with a caption at the top; its accelerator focuses the
// first control inside.
#pragma once
#include <string>

#include <vexora/platform/ui/widgets/StdControl.h>

namespace vx {

class TGroupBox : public TStdControl, public TAccelTarget {
 public:
  explicit TGroupBox(TComponent* AOwner);
  std::string ClassName() const override { return "TGroupBox"; }
  TRect AlignRect() const override;
  const std::string& AccelCaption() const override { return Caption(); }
  bool AccelPressed() override;

 protected:
  void Paint() override;
};

}  // namespace vx
