// A caption on the parent's colour: alignment, word wrap, auto size, and an
// accelerator letter that moves the focus to FocusControl.
#pragma once
#include <string>
#include <vexora/platform/core/Types.h>

#include <vexora/platform/ui/widgets/StdControl.h>

namespace vx {

enum TTextLayout { tlTop, tlCenter, tlBottom };

class TLabel : public TStdControl, public TAccelTarget {
 public:
  explicit TLabel(TComponent* AOwner);
  ~TLabel() override;
  std::string ClassName() const override { return "TLabel"; }
  void SetCaption(const std::string& s) override;
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment a);
  TTextLayout Layout() const { return FLayout; }
  void SetLayout(TTextLayout l);
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool v);
  // Sizes the label to its text (the width stays when wrapping).
  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool v);
  bool ShowAccelChar() const { return FShowAccelChar; }
  void SetShowAccelChar(bool v);
  TWinControl* FocusControl() const { return FFocusControl; }
  void SetFocusControl(TWinControl* C);
  TColor FontColor() const { return FFontColor; }
  void SetFontColor(TColor c);

  const std::string& AccelCaption() const override;
  bool AccelPressed() override;

 protected:
  void Paint() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  void AdjustBounds();
  unsigned Flags() const;
  TAlignment FAlignment = TAlignment::taLeftJustify;
  TTextLayout FLayout = tlTop;
  bool FWordWrap = false;
  bool FAutoSize = true;
  bool FShowAccelChar = true;
  TWinControl* FFocusControl = nullptr;
  TColor FFontColor = clWindowText;
  std::string FNoAccel;
};

}  // namespace vx
