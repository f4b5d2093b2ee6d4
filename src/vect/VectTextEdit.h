// The single-line edit that covers a text object while it is edited in
// place: printable characters insert at the caret, Backspace, Delete and
// the arrow, Home and End keys work, and Escape brings back the text as it
// was before the last change. Enter and Escape are then handed to the view.
#pragma once
#include <string>

#include <vexora/platform/ui/Controls.h>

namespace vx {

class TVexoraVect;

class TVXVTextEdit : public TCustomControl {
 public:
  TVXVTextEdit(TComponent* AOwner, TVexoraVect* View);
  std::string ClassName() const override { return "TVXVTextEdit"; }
  const std::string& Text() const { return FText; }
  void SetText(const std::string& s);
  int CaretPos() const { return FCaret; }
  TFont* Font() { return &FFont; }
  TColor EditColor() const { return FColor; }
  void SetEditColor(TColor c) { FColor = c; Invalidate(); }
  // Brings back the text before the last change.
  void Undo();

 protected:
  void Paint() override;
  void KeyDown(int& Key, TShiftState Shift) override;
  void KeyPress(char& Key) override;

 private:
  void Change(const std::string& s, int Caret);
  TVexoraVect* FView;
  std::string FText, FUndo;
  int FCaret = 0, FUndoCaret = 0;
  TFont FFont;
  TColor FColor = clWhite;
};

}  // namespace vx
