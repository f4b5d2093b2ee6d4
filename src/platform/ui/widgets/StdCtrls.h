// Standard controls the library's own forms need: a push button.
#pragma once
#include <string>

#include <vexora/platform/ui/Forms.h>

namespace vx {

class TButton : public TCustomControl {
 public:
  explicit TButton(TComponent* AOwner);
  std::string ClassName() const override { return "TButton"; }
  void SetCaption(const std::string& s) override;
  TModalResult ModalResult() const { return FModalResult; }
  void SetModalResult(TModalResult r) { FModalResult = r; }
  // A cancel button is also pressed by Esc on its form.
  bool Cancel() const { return FCancel; }
  void SetCancel(bool v) { FCancel = v; }
  bool Default() const { return FDefault; }
  void SetDefault(bool v) { FDefault = v; }
  void Click() override;

 protected:
  void Paint() override;

 private:
  TModalResult FModalResult = mrNone;
  bool FCancel = false;
  bool FDefault = false;
};

}  // namespace vx
