// A container with an outer and an inner bevel and a centred caption.
#pragma once
#include <string>

#include <vexora/platform/ui/widgets/StdControl.h>

namespace vx {

enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };

class TPanel : public TStdControl {
 public:
  explicit TPanel(TComponent* AOwner);
  std::string ClassName() const override { return "TPanel"; }
  TBevelCut BevelOuter() const { return FBevelOuter; }
  void SetBevelOuter(TBevelCut v);
  TBevelCut BevelInner() const { return FBevelInner; }
  void SetBevelInner(TBevelCut v);
  int BevelWidth() const { return FBevelWidth; }
  void SetBevelWidth(int v);
  // Space between the bevels, kept free of aligned children too.
  int BorderWidthPx() const { return FBorderWidth; }
  void SetBorderWidthPx(int v);
  bool ShowCaption() const { return FShowCaption; }
  void SetShowCaption(bool v);
  TRect AlignRect() const override;

 protected:
  void Paint() override;

 private:
  int Edge() const;
  TBevelCut FBevelOuter = bvRaised;
  TBevelCut FBevelInner = bvNone;
  int FBevelWidth = 1;
  int FBorderWidth = 0;
  bool FShowCaption = true;
};

}  // namespace vx
