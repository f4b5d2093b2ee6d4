// The colour dialog: a grid of 48 basic colours, 16 custom colours the
// caller keeps between runs, red/green/blue and hue/saturation/value edits
// with up-downs that follow each other, and a preview. Execute returns
// true when the user pressed OK; Color is then the chosen colour.
#pragma once
#include <array>
#include <string>

#include <vexora/platform/ui/widgets/StdCtrls.h>

namespace vx {

// Hue 0 … 359 degrees, saturation and value 0 … 100 per cent.
struct THsv {
  int H = 0, S = 0, V = 0;
};
THsv RGBToHSV(TColor C);
TColor HSVToRGB(THsv Hsv);

// A grid of colour cells; arrows move the selection, a click picks.
class TColorGrid : public TStdControl {
 public:
  TColorGrid(TComponent* AOwner, int Cols, int Rows);
  std::string ClassName() const override { return "TColorGrid"; }
  int Count() const { return FCols * FRows; }
  TColor Cell(int i) const;
  void SetCell(int i, TColor C);
  int Selected() const { return FSelected; }
  void SetSelected(int i);
  // The cell under a client point, or -1.
  int CellAt(int X, int Y) const;
  static constexpr int kCellW = 20;
  static constexpr int kCellH = 18;
  TNotifyEvent OnSelect;

 protected:
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void KeyDown(int& Key, TShiftState Shift) override;

 private:
  int FCols, FRows;
  std::vector<TColor> FCells;
  int FSelected = -1;
};

class TColorDialog : public TComponent {
 public:
  explicit TColorDialog(TComponent* AOwner);
  std::string ClassName() const override { return "TColorDialog"; }
  TColor Color() const { return FColor; }
  void SetColor(TColor c) { FColor = c; }
  // Kept between executions; a run that is cancelled leaves them as they were.
  std::array<TColor, 16>& CustomColors() { return FCustom; }
  bool Execute();
  // The form (exists while Execute runs; for tests and callers that decorate it).
  TForm* Form() const { return FForm; }
  TNotifyEvent OnShow;
  TNotifyEvent OnClose;

 private:
  TColor FColor = clBlack;
  std::array<TColor, 16> FCustom;
  TForm* FForm = nullptr;
};

// The 48 basic colours, row by row.
const std::array<TColor, 48>& BasicColors();

}  // namespace vx
