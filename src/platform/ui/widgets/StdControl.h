// The base of the standard controls: a custom control that repaints when
// its caption, focus, enabling or hover changes, prepares the canvas with
// the UI font, and can take its parent's colour.
#pragma once
#include <string>

#include <vexora/platform/ui/Forms.h>
#include <vexora/platform/ui/Theme.h>

namespace vx {

class TStdControl : public TCustomControl {
 public:
  explicit TStdControl(TComponent* AOwner);
  std::string ClassName() const override { return "TStdControl"; }
  void SetCaption(const std::string& s) override;
  void SetEnabled(bool v) override;
  // Painted in the parent's colour (labels, check boxes, group boxes).
  bool ParentColor() const { return FParentColor; }
  void SetParentColor(bool v);
  // The colour the background is painted in.
  TColor BackColor() const;
  // Whether the pointer is over the control.
  bool MouseInControl() const { return FHot; }
  void WndProc(TMessage& Message) override;

 protected:
  // The canvas, clip removed, with the UI font in the given colour.
  TCanvas& Prepared(TColor FontColor = clBtnText);
  // Controls that change their look under the pointer say so.
  virtual bool HotTracks() const { return false; }
  bool FParentColor = false;

 private:
  bool FHot = false;
};

}  // namespace vx
