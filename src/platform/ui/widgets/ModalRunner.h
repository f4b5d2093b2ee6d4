// Scripted driving of modal forms for tests: a script is a queue of steps;
// each turn of a modal loop runs the next step on the innermost modal form
// through a driver that clicks controls by name, presses keys, types text,
// moves the test clock and reads values. When the steps run out while a
// modal form is still open, that form ends with mrCancel, so a test never
// hangs on a form nobody answers.
//
//   TModalScript s;
//   s.Then([](TFormDriver& d) { d.Type("Quality", "50"); d.Key(VK_RETURN); });
//   EXPECT_EQ(form->ShowModal(), mrOk);
#pragma once
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include <vexora/platform/core/Exceptions.h>
#include <vexora/platform/ui/Backend.h>
#include <vexora/platform/ui/Forms.h>

namespace vx {

class TFormDriver {
 public:
  explicit TFormDriver(TForm& F) : FForm(F) {}
  TForm& Form() const { return FForm; }
  // The control named Name inside the form (searched among children and the
  // components the form owns, depth first); raises EInvalidOperation when absent.
  TControl& Find(const std::string& Name) const;
  template <class T>
  T& Get(const std::string& Name) const {
    auto* t = dynamic_cast<T*>(&Find(Name));
    if (!t) throw EInvalidOperation("\"" + Name + "\" is not of the kind asked for");
    return *t;
  }

  // Mouse input at a client point of a control (the centre when X, Y < 0).
  void Click(const std::string& Name, int X = -1, int Y = -1, TShiftState Shift = 0);
  void DblClick(const std::string& Name, int X = -1, int Y = -1);
  void ClickAt(TControl& C, int X, int Y, TShiftState Shift = 0);
  void MouseDown(TControl& C, int X, int Y, TMouseButton B = mbLeft, TShiftState Shift = 0);
  void MouseUp(TControl& C, int X, int Y, TMouseButton B = mbLeft, TShiftState Shift = 0);
  void MouseMove(TControl& C, int X, int Y, TShiftState Shift = 0);
  // Key down and up (to the focused control, as the window system delivers them).
  void Key(int VK, TShiftState Shift = 0);
  void KeyDown(int VK, TShiftState Shift = 0);
  void KeyUp(int VK, TShiftState Shift = 0);
  // One character message per code point of UTF-8 text.
  void Type(const std::string& Utf8);
  // Focuses the named control, selects its text and types over it.
  void Type(const std::string& Name, const std::string& Utf8);
  // Moves the test clock on (headless backend) and delivers what falls due.
  void Tick(int Ms);
  // An edit's or combo box's text, else the control's caption.
  std::string Text(const std::string& Name) const;
  void Close(TModalResult R = mrCancel) { FForm.SetModalResult(R); }

 private:
  void Send(TRawEvent E, TForm* Top);
  void Mouse(TRawEvent::Kind K, TControl& C, int X, int Y, TMouseButton B, TShiftState Shift);
  TForm& FForm;
};

class TModalScript {
 public:
  using TStep = std::function<void(TFormDriver&)>;
  // Installs the script as the driver of every modal loop until destroyed
  // (a newer script takes over while it lives).
  TModalScript();
  ~TModalScript();
  TModalScript(const TModalScript&) = delete;
  TModalScript& operator=(const TModalScript&) = delete;
  TModalScript& Then(TStep S);
  size_t Remaining() const { return FSteps.size(); }
  // Class names of the forms the steps ran on, in order.
  const std::vector<std::string>& Forms() const { return FForms; }
  // Errors raised inside steps (each ended its modal loop with mrCancel).
  const std::vector<std::string>& Errors() const { return FErrors; }

 private:
  static bool Hook(TForm& F);
  std::deque<TStep> FSteps;
  std::vector<std::string> FForms;
  std::vector<std::string> FErrors;
  TModalScript* FPrev = nullptr;
  TModalDriverHook FPrevHook = nullptr;
};

}  // namespace vx
