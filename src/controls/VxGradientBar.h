// TVXGradientBar: a 256-step gradient between two colours with a grip that
// picks one of the steps by clicking or dragging along the bar.
//
// Along a vertical bar entry 0 is painted at the bottom row and entry 255 at
// the top; the grip and the mouse follow the same order, so the picked entry
// is always the colour under the grip.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include <vexora/foundation/VxDefs.h>
#include <vexora/platform/ui/Controls.h>

namespace vx {

enum TVXGradientDir { gdHorizontal, gdVertical };
enum TVXMouseInteractGrItem : uint8_t { migDragGrip };
using TVXMouseInteractGr = uint8_t;  // bit set of TVXMouseInteractGrItem
constexpr TVXMouseInteractGr MIG(TVXMouseInteractGrItem i) { return static_cast<TVXMouseInteractGr>(1u << i); }

class TVXGradientBar : public TCustomControl {
 public:
  explicit TVXGradientBar(TComponent* AOwner = nullptr);
  std::string ClassName() const override { return "TVXGradientBar"; }

  TColor BeginColor() const { return FBeginColor; }
  void SetBeginColor(TColor c);
  TColor EndColor() const { return FEndColor; }
  void SetEndColor(TColor c);
  TVXGradientDir Direction() const { return FDirection; }
  void SetDirection(TVXGradientDir d);
  TVXMouseInteractGr MouseInteract() const { return FMouseInteract; }
  void SetMouseInteract(TVXMouseInteractGr m);

  // The picked entry, 0 … 255 (other values are clamped).
  int ColorIndex() const { return FColorIndex; }
  void SetColorIndex(int Index);
  TColor GetColor() const { return FTable[static_cast<size_t>(FColorIndex)]; }
  TRGB GetRGB() const { return TColor2TRGB(GetColor()); }
  // Entry k of the gradient.
  TColor Entry(int k) const { return FTable[static_cast<size_t>(ilimit(k, 0, 255))]; }

  // The entry a pixel along the bar shows, and the pixel of the grip
  // (columns for a horizontal bar, rows counted from the top for a vertical one).
  int IndexAt(int Pos) const;
  int GripPos() const;

  // Raised after every pick with the mouse.
  TNotifyEvent OnChange;

 protected:
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;

 private:
  void BuildTable();
  int Length() const { return FDirection == gdHorizontal ? ClientWidth() : ClientHeight(); }
  void Pick(int X, int Y);
  bool GripShown() const;

  TColor FBeginColor = 0;
  TColor FEndColor = 0xFFFFFF;
  TVXGradientDir FDirection = gdVertical;
  TVXMouseInteractGr FMouseInteract = MIG(migDragGrip);
  int FColorIndex = 0;
  bool FDragging = false;
  std::array<TColor, 256> FTable{};
};

}  // namespace vx
