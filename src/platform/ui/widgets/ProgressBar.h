// A progress bar: a sunken field filled in proportion to Position between Min and Max.
#pragma once
#include <algorithm>
#include <string>

#include <vexora/platform/ui/widgets/StdControl.h>

namespace vx {

class TProgressBar : public TStdControl {
 public:
  explicit TProgressBar(TComponent* AOwner);
  std::string ClassName() const override { return "TProgressBar"; }
  int Min() const { return FMin; }
  int Max() const { return FMax; }
  int Position() const { return FPosition; }
  void SetMin(int v) { SetRange(v, std::max(v, FMax)); }
  void SetMax(int v) { SetRange(std::min(v, FMin), v); }
  void SetRange(int AMin, int AMax);
  // Clamped to Min … Max.
  void SetPosition(int v);
  int Step() const { return FStep; }
  void SetStep(int v) { FStep = v; }
  void StepIt() { SetPosition(FPosition + FStep); }
  void StepBy(int d) { SetPosition(FPosition + d); }
  // Width of the filled part for the current size (0 … inner width).
  int FilledWidth() const;

 protected:
  void Paint() override;

 private:
  int FMin = 0, FMax = 100, FPosition = 0, FStep = 10;
};

}  // namespace vx
