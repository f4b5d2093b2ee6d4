// A tool button with a glyph, optionally flat; buttons of the same parent
// with the same GroupIndex (> 0) act as a group: one is down at a time,
// and with AllowAllUp the down one can be released too.
#pragma once
#include <string>

#include <vexora/platform/graphics/Bitmap.h>
#include <vexora/platform/ui/widgets/StdControl.h>

namespace vx {

class TSpeedButton : public TStdControl {
 public:
  explicit TSpeedButton(TComponent* AOwner);
  std::string ClassName() const override { return "TSpeedButton"; }
  // The picture; its bottom-left pixel's colour is drawn transparent.
  TBitmap* Glyph() { return &FGlyph; }
  void SetGlyph(const TBitmap* B);
  bool Flat() const { return FFlat; }
  void SetFlat(bool v);
  int GroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(int v);
  bool AllowAllUp() const { return FAllowAllUp; }
  void SetAllowAllUp(bool v);
  bool Down() const { return FDown; }
  void SetDown(bool v);
  void Click() override;

 protected:
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  bool HotTracks() const override { return FFlat; }

 private:
  void ReleaseOthers();
  TBitmap FGlyph;
  bool FFlat = false;
  int FGroupIndex = 0;
  bool FAllowAllUp = false;
  bool FDown = false;
  bool FPressed = false;
  bool FTracking = false;
};

}  // namespace vx
