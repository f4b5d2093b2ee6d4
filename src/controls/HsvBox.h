// THSVBox: a colour picker with a saturation/value square for the current
// hue and a hue bar at its right edge. Layout for a W × H control: the square
// covers columns 0 … W − 26, a 5-pixel gap in the background colour follows,
// and the hue bar is the last 20 columns. Saturation grows to the right,
// value and hue upwards.
#pragma once
#include <cstdint>
#include <string>

#include <vexora/controls/BufferedControl.h>
#include <vexora/foundation/VxDefs.h>

namespace vx {

class THSVBox : public TBufferedControl {
 public:
  explicit THSVBox(TComponent* AOwner = nullptr);
  std::string ClassName() const override { return "THSVBox"; }

  // Hue 0 … 359, saturation and value 0 … 99; writing clamps, recomputes the
  // colour and redraws, without raising OnChange.
  int Hue() const { return FHue; }
  void SetHue(int v);
  int Sat() const { return FSat; }
  void SetSat(int v);
  int Val() const { return FVal; }
  void SetVal(int v);
  uint8_t Red() const { return FRGB.r; }
  uint8_t Green() const { return FRGB.g; }
  uint8_t Blue() const { return FRGB.b; }
  // The current colour (as given to SetColor, else built from the channels).
  TColor Color() const { return FColor; }
  TColor Background() const { return FBackground; }
  void SetBackground(TColor c);

  // Set the colour directly; the channels are kept exactly as given and hue,
  // saturation and value follow from them. No OnChange.
  void SetRGB(uint8_t Red, uint8_t Green, uint8_t Blue);
  void SetColor(TColor c);

  // Raised after every change made with the mouse.
  TNotifyEvent OnChange;

 protected:
  void Redraw() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;

 private:
  enum TDrag { dNone, dArea, dHue };
  void DrawHueBar();
  void DrawArea();
  void DrawGap();
  void RemoveGrips();
  void DrawGrips();
  void ColorFromHSV();
  void ApplyPoint(int X, int Y);

  int FHue = 0, FSat = 0, FVal = 0;
  TRGB FRGB{};
  TColor FColor = 0;
  TColor FBackground = clBtnFace;
  TDrag FDrag = dNone;
  // Where the inverted grips are drawn right now (none while FGrips is false).
  bool FGrips = false;
  int FHueGripY = 0, FAreaGripX = 0, FAreaGripY = 0;
};

}  // namespace vx
