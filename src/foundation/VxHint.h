// Small windows of the helpers unit: the one-line hint window, the palette
// picker dialog, and the lookup of the window that owns a component.
#pragma once
#include <string>

#include <vexora/foundation/VxDefs.h>
#include <vexora/platform/ui/Forms.h>
#include <vexora/platform/ui/widgets/StdCtrls.h>

namespace vx {

// A borderless pop-up showing one line of text; mouse input falls through it.
class TVXHint : public TForm {
 public:
  explicit TVXHint(TComponent* AOwner);
  std::string ClassName() const override { return "TVXHint"; }
  const std::string& Text() const { return FText; }
  void SetText(const std::string& s);
  TFont* Font() { return &FFont; }
  void SetFont(TFont* f);

 protected:
  void CreateParams(TCreateParams& Params) override;
  void WndProc(TMessage& Message) override;
  void Paint() override;

 private:
  std::string FText;
  TFont FFont;
};

// A modal form of up to 256 colour cells; a click picks one.
class TVexoraPaletteDialog : public TForm {
 public:
  explicit TVexoraPaletteDialog(TComponent* AOwner);
  std::string ClassName() const override { return "TVexoraPaletteDialog"; }
  // The array stays the caller's and must live while the form is shown.
  void SetPalette(const TRGB* Palette, int Count);
  bool Execute();
  TColor SelectedColor() const { return FSelectedColor; }
  int Highlighted() const { return FHighlighted; }
  TButton* CancelButton() const { return FCancel; }
  // Index of the cell under a client point (may be out of range).
  static int CellAt(int X, int Y) { return (X - 1) / 16 + ((Y - 1) / 16) * 32; }

 protected:
  void Paint() override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void Click() override;
  void KeyDown(int& Key, TShiftState Shift) override;

 private:
  const TRGB* FPalette = nullptr;
  int FCount = 0;
  int FHighlighted = -1;
  TColor FSelectedColor = clBlack;
  TButton* FCancel = nullptr;
};

// Walks the owner chain from the component to the first windowed control
// and returns its window; 0 when there is none.
HWND VXFindHandle(TComponent* Component);

}  // namespace vx
