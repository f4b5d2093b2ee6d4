// TRulerBox: a graduated ruler in arbitrary units carrying any number of
// grips that mark positions on it. Horizontal or vertical, with the scale
// band at the top (left) and the grips pointing at it, or at the bottom
// (right). Dragging a grip past an end scrolls the ruler, one pixel's worth
// of units per mouse move or timer tick while the pointer stays outside.
#pragma once
#include <string>
#include <vector>

#include <vexora/controls/BufferedControl.h>
#include <vexora/platform/graphics/Graphics.h>

namespace vx {

class TTimer;

enum TRulerDir { rdHorizontal, rdVertical };
enum TGripsDir { gdUp, gdDown };
enum TGripKind { gkTriangle, gkLeftTriangle, gkRightTriangle, gkArrow, gkArrow2 };

using TRulerPosChangeEvent = TMethod<void(TObject* Sender, int Grip)>;
using TRulerGripClickEvent = TMethod<void(TObject* Sender, int Grip)>;
using TRulerGripDblClickEvent = TMethod<void(TObject* Sender, int Grip)>;
using TRulerClickEvent = TMethod<void(TObject* Sender, double ps)>;

struct TRulerGrip {
  double Pos = 0;
  TColor Color = clBtnFace;
  TGripKind Kind = gkTriangle;
  // Limits of Pos; a maximum not above the minimum means unlimited.
  double Min = 0, Max = 0;
};

// A tick of the scale: its pixel along the ruler and its value in units.
struct TRulerTick {
  int Pixel = 0;
  double Value = 0;
};

class TRulerBox : public TBufferedControl {
 public:
  explicit TRulerBox(TComponent* AOwner = nullptr);
  ~TRulerBox() override;
  std::string ClassName() const override { return "TRulerBox"; }

  // Ruler value at the start of the control.
  double ViewPos() const { return FViewPos; }
  void SetViewPos(double v);
  // Pixels per unit; values that are not positive and finite are ignored.
  double DotPerUnit() const { return FDotPerUnit; }
  void SetDotPerUnit(double v);
  // Units between small and between labelled ticks (no ticks unless positive).
  double Frequency() const { return FFrequency; }
  void SetFrequency(double v);
  double LabelFreq() const { return FLabelFreq; }
  void SetLabelFreq(double v);
  // Limits of the visible range (none while ViewMin >= ViewMax); writing
  // also sets every grip's minimum (maximum).
  double ViewMin() const { return FViewMin; }
  void SetViewMin(double v);
  double ViewMax() const { return FViewMax; }
  void SetViewMax(double v);
  bool FitInView() const { return FFitInView; }
  void SetFitInView(bool v);
  bool Ruler() const { return FRuler; }
  void SetRuler(bool v);
  TColor RulerColor() const { return FRulerColor; }
  void SetRulerColor(TColor c);
  TRulerDir RulerDir() const { return FRulerDir; }
  void SetRulerDir(TRulerDir d);
  TGripsDir GripsDir() const { return FGripsDir; }
  void SetGripsDir(TGripsDir d);
  // Grip width in pixels, 0 … kMaxGripBaseDim.
  int GripBaseDim() const { return FGripBaseDim; }
  void SetGripBaseDim(int v);
  int GripsCount() const { return static_cast<int>(FGrips.size()); }
  void SetGripsCount(int n);
  bool HexLabels() const { return FHexLabels; }
  void SetHexLabels(bool v);
  TColor Background() const { return FBackground; }
  void SetBackground(TColor c);
  // The label font; its height sets the depth of the scale band.
  TFont* Font() { return &FFont; }
  void SetFont(TFont* F) { FFont.Assign(F); }

  // Per-grip access; an index outside 0 … GripsCount − 1 is ignored (getters give 0).
  void SetGripsPos(int Index, double v);
  double GetGripsPos(int Index) const;
  void SetGripsCol(int Index, TColor c);
  TColor GetGripsCol(int Index) const;
  void SetGripsKind(int Index, TGripKind k);
  TGripKind GetGripsKind(int Index) const;
  void SetGripsMin(int Index, double v);
  double GetGripsMin(int Index) const;
  void SetGripsMax(int Index, double v);
  double GetGripsMax(int Index) const;

  // The highest-numbered grip whose rectangle holds the point, or −1.
  int GetClickedGrip(int X, int Y) const;
  // Bounding box of a grip's outline, one pixel wider and higher.
  TRect GetGripRect(int Index) const;
  // The pixel of a grip along the ruler.
  int GetXGripPos(int Index) const;
  // Depth of the scale band (0 without the band).
  int GetRulerHeight() const;
  // The outline of a grip (control coordinates).
  std::vector<TPoint> GripPolygon(int Index) const;
  // The small and the labelled ticks as they are drawn now.
  std::vector<TRulerTick> SmallTicks() const { return Ticks(FFrequency); }
  std::vector<TRulerTick> LabelTicks() const { return Ticks(FLabelFreq); }
  // The text of a label.
  std::string LabelText(double v) const;

  // Fits and limits the view, draws grips and scale again and repaints.
  void Update() override;

  TRulerPosChangeEvent OnRulerPosChange;
  TRulerGripClickEvent OnRulerGripClick;
  TRulerGripDblClickEvent OnRulerGripDblClick;
  TRulerClickEvent OnRulerClick;

  // How often a grip held past an end scrolls the ruler (milliseconds).
  static constexpr int kScrollIntervalMs = 40;
  static constexpr int kMaxGripBaseDim = 4096;

 protected:
  void Redraw() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void WndProc(TMessage& Message) override;

 private:
  int Length() const { return FRulerDir == rdHorizontal ? ClientWidth() : ClientHeight(); }
  int Thickness() const { return FRulerDir == rdHorizontal ? ClientHeight() : ClientWidth(); }
  // A point given along and across the ruler.
  TPoint At(int Along, int Across) const {
    return FRulerDir == rdHorizontal ? TPoint{Along, Across} : TPoint{Across, Along};
  }
  bool Valid(int Index) const { return Index >= 0 && Index < GripsCount(); }
  static void LimitGrip(TRulerGrip& g);
  void LimitView();
  std::vector<TRulerTick> Ticks(double Freq) const;
  void PaintRuler();
  void PaintGrips();
  void ScrollStep();
  void ScrollTimer(TObject*);
  void EndDrag();
  void FontChanged(TObject*) { Update(); }

  double FViewPos = 0, FDotPerUnit = 1, FFrequency = 10, FLabelFreq = 40, FViewMin = 0, FViewMax = 0;
  bool FFitInView = false, FRuler = true, FHexLabels = false;
  TColor FRulerColor = clBtnFace, FBackground = clBtnFace;
  TRulerDir FRulerDir = rdHorizontal;
  TGripsDir FGripsDir = gdUp;
  int FGripBaseDim = 12;
  std::vector<TRulerGrip> FGrips;
  TFont FFont;

  // The drag in progress.
  bool FDragging = false;
  int FDragGrip = -1;
  TPoint FPress{};
  int FPressGripPixel = 0;
  int FScrollDir = 0;  // −1 past the start, +1 past the end, 0 inside
  TTimer* FScrollTimer = nullptr;
};

}  // namespace vx
