// The hint popup: a small window with the Hint text of the control the
// pointer rests on (when its ShowHint is set), shown after a pause and
// hidden by a press, a key or leaving the control. Driven by the
// application's mouse routing and a timer on the backend clock.
#pragma once
#include <string>

#include <vexora/platform/ui/Forms.h>

namespace vx {

class THintWindow : public TForm {
 public:
  explicit THintWindow(TComponent* AOwner = nullptr);
  std::string ClassName() const override { return "THintWindow"; }
  // Sizes the window to the text and shows it with its top-left corner at P (screen).
  void ActivateHint(TPoint P, const std::string& Text);
  const std::string& Text() const { return FText; }

 protected:
  void CreateParams(TCreateParams& Params) override;
  void WndProc(TMessage& Message) override;
  void Paint() override;

 private:
  std::string FText;
};

// Pause before a hint shows, and how long it stays.
constexpr int kHintPauseMs = 500;
constexpr int kHintHideMs = 5000;

// The hint window in use (nullptr until a hint was shown).
THintWindow* ActiveHintWindow();
// Called by the application's mouse routing.
void HintMouseMove(TControl* Over, TPoint Screen);
void HintCancel();
void HintControlDestroyed(TControl* C);

}  // namespace vx
