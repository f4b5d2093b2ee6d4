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

constexpr TModalResult mrAbort = 3;
constexpr TModalResult mrRetry = 4;
constexpr TModalResult mrIgnore = 5;
constexpr TModalResult mrYes = 6;
constexpr TModalResult mrNo = 7;

// poOwnerFormCenter centres on the first form in the owner chain (else the screen).
enum TPosition { poDesigned, poScreenCenter, poOwnerFormCenter, poMainFormCenter };
enum TCloseAction { caNone, caHide, caFree };
using TCloseEvent = TMethod<void(TObject* Sender, TCloseAction& Action)>;
using TCloseQueryEvent = TMethod<void(TObject* Sender, bool& CanClose)>;

class TForm;
// Drives modal loops in tests: called once per turn of a modal loop with the
// innermost modal form; returns false when it has nothing left to do, which
// ends that loop with mrCancel (a headless test never hangs on a form
// nobody answers). Installed by the scripted runner (ModalRunner.h).
using TModalDriverHook = bool (*)(TForm& Form);
extern TModalDriverHook ModalDriverHook;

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
  // Moves the window system's window too (pop-ups move each time they show).
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
  // Runs a nested message loop until ModalResult is set; hides the form and
  // returns the result.
  TModalResult ShowModal();
  bool Modal() const { return FModal; }
  TModalResult ModalResult() const { return FModalResult; }
  void SetModalResult(TModalResult r) { FModalResult = r; }
  // Asks OnCloseQuery, then OnClose; a modal form ends its loop with
  // mrCancel, another one hides (or frees itself with caFree).
  void Close();
  // True unless OnCloseQuery refuses.
  virtual bool CloseQuery();
  // Frees the form once the current message is done (safe from its own handlers).
  void Release();

  // Keys the focused control left alone: Tab / Shift+Tab move the focus,
  // Enter presses the default button (or the focused one), Esc the cancel
  // button, Alt+letter the control with that accelerator. Returns true when used.
  virtual bool DialogKey(int Key, TShiftState Shift);
  // Moves the focus to the next (or previous) tab stop after Current.
  void SelectNext(TWinControl* Current, bool Forward);
  // The first control Tab reaches, or nullptr.
  TWinControl* FirstTabStop();

  // Composes this form's surface and its children into Frame.
  void ComposeFrame(TBitmap& Frame);
  // Paints what is invalid and hands the frame to the backend.
  void PresentNow();

  TNotifyEvent OnPaint;
  TCloseEvent OnClose;
  TCloseQueryEvent OnCloseQuery;
  TNotifyEvent OnShow;
  TNotifyEvent OnHide;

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
  bool FReleasePending = false;
  bool FBackendMoving = false;  // the window system reported the new bounds itself  // Release asked for while the modal loop runs
  TModalResult FModalResult = mrNone;
  TWinControl* FActiveControl = nullptr;
  // Runs CloseQuery and OnClose for a modal result; false keeps the form open.
  bool CloseModal();
};

// The first form in a component's owner chain (itself included), or nullptr.
TForm* OwnerForm(TComponent* C);

// A control that reacts to its accelerator letter (Alt+letter): buttons press,
// check boxes toggle, labels focus their control, tab sheets activate.
class TAccelTarget {
 public:
  virtual ~TAccelTarget() = default;
  // The caption whose '&' letter counts.
  virtual const std::string& AccelCaption() const = 0;
  // Returns true when the accelerator was used.
  virtual bool AccelPressed() = 0;
  // Tab sheets answer while hidden behind another page.
  virtual bool AccelWhenHidden() const { return false; }
};

// A control whose pages Ctrl+Tab and Ctrl+Shift+Tab cycle through.
class TPageCycler {
 public:
  virtual ~TPageCycler() = default;
  virtual void SelectNextPage(bool Forward) = 0;
};

// A control that takes Enter or Esc itself when it is focused (a push button
// presses on Enter; a dropped-down list closes on Esc).
class TDialogKeyTarget {
 public:
  virtual ~TDialogKeyTarget() = default;
  virtual bool IsDefaultButton() const { return false; }
  virtual bool IsCancelButton() const { return false; }
  // A push button takes Enter itself while it has the focus.
  virtual bool IsPushButton() const { return false; }
  // Presses the button (the default or cancel action).
  virtual void PressButton() {}
};

}  // namespace vx
