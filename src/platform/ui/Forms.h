// Forms: top-level windows with a caption, a border style, a position rule,
// a modal loop and a modal result; they own the backend window and present
// their children's surfaces composed into one frame.
#pragma once
#include <string>

#include <vexora/platform/ui/Controls.h>

namespace vx {

using TModalResult = int;
constexpr TModalResult mrNone = 0;
constexpr TModalResult mrOk = 1;
constexpr TModalResult mrCancel = 2;

enum TPosition { poDesigned, poScreenCenter };
enum TCloseAction { caNone, caHide, caFree };
using TCloseEvent = TMethod<void(TObject* Sender, TCloseAction& Action)>;

class TForm : public TCustomControl {
 public:
  explicit TForm(TComponent* AOwner = nullptr);
  ~TForm() override;
  std::string ClassName() const override { return "TForm"; }

  TBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle v);
  TPosition Position() const { return FPosition; }
  void SetPosition(TPosition p) { FPosition = p; }
  void SetCaption(const std::string& s) override;
  bool KeyPreview() const { return FKeyPreview; }
  void SetKeyPreview(bool v) { FKeyPreview = v; }

  // The control that receives keys.
  TWinControl* ActiveControl() const { return FActiveControl; }
  void SetActiveControl(TWinControl* C);

  void SetVisible(bool v) override;
  // Runs a nested message loop until ModalResult is set; hides the form and
  // returns the result.
  TModalResult ShowModal();
  bool Modal() const { return FModal; }
  TModalResult ModalResult() const { return FModalResult; }
  void SetModalResult(TModalResult r) { FModalResult = r; }
  void Close();

  // Composes this form's surface and its children into Frame.
  void ComposeFrame(TBitmap& Frame);
  // Paints what is invalid and hands the frame to the backend.
  void PresentNow();

  TNotifyEvent OnPaint;
  TCloseEvent OnClose;
  TNotifyEvent OnShow;

 protected:
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void DestroyWnd() override;
  void Paint() override;
  void WndProc(TMessage& Message) override;

 private:
  friend class TApplication;
  TBorderStyle FBorderStyle = bsSizeable;
  TPosition FPosition = poDesigned;
  bool FKeyPreview = false;
  bool FModal = false;
  bool FBackendWindow = false;
  TModalResult FModalResult = mrNone;
  TWinControl* FActiveControl = nullptr;
};

}  // namespace vx
