// A track bar: a thumb on a channel between Min and Max, ticks every
// Frequency; arrows move by LineSize, Page Up/Down by PageSize, Home/End to
// the ends; a click on the channel pages toward it and the thumb drags.
#pragma once
#include <algorithm>
#include <string>

#include <vexora/platform/ui/widgets/StdControl.h>

namespace vx {

enum TTrackBarOrientation { trHorizontal, trVertical };
enum TTickStyle { tsNone, tsAuto };

class TTrackBar : public TStdControl {
 public:
  explicit TTrackBar(TComponent* AOwner);
  std::string ClassName() const override { return "TTrackBar"; }
  TTrackBarOrientation Orientation() const { return FOrientation; }
  void SetOrientation(TTrackBarOrientation o);
  int Min() const { return FMin; }
  int Max() const { return FMax; }
  void SetMin(int v) { SetRange(v, std::max(v, FMax)); }
  void SetMax(int v) { SetRange(std::min(v, FMin), v); }
  void SetRange(int AMin, int AMax);
  int Position() const { return FPosition; }
  // Clamped to Min … Max; OnChange when it moves.
  void SetPosition(int v);
  int Frequency() const { return FFrequency; }
  void SetFrequency(int v);
  int PageSize() const { return FPageSize; }
  void SetPageSize(int v) { FPageSize = v < 1 ? 1 : v; }
  int LineSize() const { return FLineSize; }
  void SetLineSize(int v) { FLineSize = v < 1 ? 1 : v; }
  TTickStyle TickStyle() const { return FTickStyle; }
  void SetTickStyle(TTickStyle t);
  // The thumb's rectangle in client coordinates.
  TRect ThumbRect() const;
  TNotifyEvent OnChange;

 protected:
  void Paint() override;
  void KeyDown(int& Key, TShiftState Shift) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;

 private:
  int Length() const;       // pixels the thumb's start can travel
  int PosToPixel(int p) const;
  int PixelToPos(int px) const;
  TTrackBarOrientation FOrientation = trHorizontal;
  int FMin = 0, FMax = 10, FPosition = 0, FFrequency = 1, FPageSize = 2, FLineSize = 1;
  TTickStyle FTickStyle = tsAuto;
  bool FDragging = false;
  int FGrab = 0;
};

}  // namespace vx
