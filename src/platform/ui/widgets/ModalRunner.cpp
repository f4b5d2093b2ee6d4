/*
 * Operates forms from code by making raw input events, and answers modal forms with queued steps.
 * TFormDriver finds controls by name, turns positions into window coordinates, and processes
 * pending messages after each event, so a call returns with its effects applied. TModalScript
 * installs a hook that runs one step per call, with a driver for the form it is given. Scripts
 * nest through the shared gScript pointer, so they must be destroyed in the reverse order of their
 * creation.
 */
#include <vexora/platform/ui/widgets/ModalRunner.h>

#include <vexora/platform/core/Exceptions.h>
#include <vexora/platform/ui/App.h>
#include <vexora/platform/ui/widgets/ComboBox.h>
#include <vexora/platform/ui/widgets/Edit.h>
#include <vexora/platform/ui/widgets/Utf8.h>

namespace vx {

namespace {
TModalScript* gScript = nullptr;

// Searches depth first and returns the first match, or null. Child controls are tried before owned
// components; the second pass reaches controls that are owned but sit under another parent. Root
// itself is not compared.
TControl* FindIn(TComponent* Root, const std::string& Name) {
  if (auto* w = dynamic_cast<TWinControl*>(Root))
    for (int i = 0; i < w->ControlCount(); ++i) {
      TControl* c = w->Controls(i);
      if (c->Name() == Name) return c;
      if (TControl* d = FindIn(c, Name)) return d;
    }
  for (int i = 0; i < Root->ComponentCount(); ++i) {
    TComponent* c = Root->Components(i);
    if (auto* ctl = dynamic_cast<TControl*>(c); ctl && c->Name() == Name) return ctl;
    if (TControl* d = FindIn(c, Name)) return d;
  }
  return nullptr;
}
}  // namespace

TControl& TFormDriver::Find(const std::string& Name) const {
  TControl* c = FindIn(&FForm, Name);
  if (!c) throw EInvalidOperation("no control \"" + Name + "\" on " + FForm.ClassName());
  return *c;
}

void TFormDriver::Send(TRawEvent E, TForm* Top) {
  E.Window = Top->Handle();
  // A headless backend gets the event in its own queue, to be picked up by ProcessMessages;
  // otherwise the event is dispatched directly.
  if (THeadlessBackend* h = Headless()) {
    h->Inject(E);
    Application().ProcessMessages();
  } else {
    Application().Dispatch(E);
    Application().ProcessMessages();
  }
}

void TFormDriver::Mouse(TRawEvent::Kind K, TControl& C, int X, int Y, TMouseButton B, TShiftState Shift) {
  auto* top = dynamic_cast<TForm*>(C.TopLevel());
  if (!top) throw EInvalidOperation("\"" + C.Name() + "\" is not on a form");
  // One negative coordinate is enough to choose the centre for both: (5, -1) on a client area of
  // 75 × 25 becomes (37, 12).
  if (X < 0 || Y < 0) {
    X = C.ClientWidth() / 2;
    Y = C.ClientHeight() / 2;
  }
  TPoint s = C.ClientToScreen(TPoint{X, Y});
  TRawEvent e;
  e.What = K;
  // Events carry positions relative to the form's window: screen x 120 on a form at 40 is sent as
  // 80.
  e.X = s.X - top->Left();
  e.Y = s.Y - top->Top();
  e.Button = B;
  e.Shift = Shift;
  Send(e, top);
}

void TFormDriver::MouseDown(TControl& C, int X, int Y, TMouseButton B, TShiftState Shift) {
  Mouse(TRawEvent::reMouseDown, C, X, Y, B, Shift);
}
void TFormDriver::MouseUp(TControl& C, int X, int Y, TMouseButton B, TShiftState Shift) {
  Mouse(TRawEvent::reMouseUp, C, X, Y, B, Shift);
}
void TFormDriver::MouseMove(TControl& C, int X, int Y, TShiftState Shift) {
  Mouse(TRawEvent::reMouseMove, C, X, Y, mbLeft, Shift);
}

void TFormDriver::ClickAt(TControl& C, int X, int Y, TShiftState Shift) {
  MouseMove(C, X, Y, Shift);
  MouseDown(C, X, Y, mbLeft, Shift);
  MouseUp(C, X, Y, mbLeft, Shift);
}

void TFormDriver::Click(const std::string& Name, int X, int Y, TShiftState Shift) { ClickAt(Find(Name), X, Y, Shift); }

void TFormDriver::DblClick(const std::string& Name, int X, int Y) {
  TControl& c = Find(Name);
  ClickAt(c, X, Y);
  // Moves a headless clock 50 ms on, so the second press comes later than the first but close to
  // it.
  Tick(50);
  MouseDown(c, X, Y);
  MouseUp(c, X, Y);
}

void TFormDriver::KeyDown(int VK, TShiftState Shift) {
  TRawEvent e;
  e.What = TRawEvent::reKeyDown;
  e.Key = VK;
  e.Shift = Shift;
  Send(e, &FForm);
}
void TFormDriver::KeyUp(int VK, TShiftState Shift) {
  TRawEvent e;
  e.What = TRawEvent::reKeyUp;
  e.Key = VK;
  e.Shift = Shift;
  Send(e, &FForm);
}
void TFormDriver::Key(int VK, TShiftState Shift) {
  KeyDown(VK, Shift);
  KeyUp(VK, Shift);
}

// Sends one character event per code point, with no key down or up. The lead byte gives its low
// bits and each following byte six more: C3 A9 becomes (3 << 6) | 0x29, which is E9.
void TFormDriver::Type(const std::string& Utf8) {
  for (size_t i = 0; i < Utf8.size();) {
    size_t n = utf8::SeqLen(Utf8, i);
    auto b = [&](size_t k) { return static_cast<uint32_t>(static_cast<unsigned char>(Utf8[i + k])); };
    uint32_t cp = n == 1 ? b(0) : n == 2 ? ((b(0) & 0x1F) << 6) | (b(1) & 0x3F)
                  : n == 3 ? ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F)
                           : ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
    TRawEvent e;
    e.What = TRawEvent::reChar;
    e.Key = static_cast<int>(cp);
    Send(e, &FForm);
    i += n;
  }
}

void TFormDriver::Type(const std::string& Name, const std::string& Utf8) {
  TControl& c = Find(Name);
  TEdit* e = dynamic_cast<TEdit*>(&c);
  // A combo box takes its text through its inner edit; if it has none, the check below throws.
  if (auto* cb = dynamic_cast<TComboBox*>(&c)) e = cb->EditControl();
  if (!e) throw EInvalidOperation("\"" + Name + "\" takes no text");
  e->SetFocus();
  // With everything selected, the typed text replaces the old content.
  e->SelectAll();
  Type(Utf8);
}

void TFormDriver::Tick(int Ms) {
  THeadlessBackend* h = Headless();
  // Without the headless backend there is no clock to move, so Ms has no effect and only pending
  // messages run.
  if (!h) {
    Application().ProcessMessages();
    return;
  }
  // Stop at every due time on the way, so each timer fires as often as it
  // would have in real time.
  uint64_t end = h->NowMs() + static_cast<uint64_t>(Ms > 0 ? Ms : 0);
  // The limit ends the loop even if some timer stays due. For a tick of 50 from 1000 with timers
  // due at 1020 and 1040, the clock stops at both and then goes on to 1050.
  for (int guard = 0; guard < 100000; ++guard) {
    uint64_t due = Application().NextTimerDue();
    if (due > end) break;
    if (due > h->NowMs()) h->AdvanceClock(due - h->NowMs());
    Application().ProcessMessages();
  }
  if (end > h->NowMs()) h->AdvanceClock(end - h->NowMs());
  Application().ProcessMessages();
}

std::string TFormDriver::Text(const std::string& Name) const {
  TControl& c = Find(Name);
  if (auto* e = dynamic_cast<TEdit*>(&c)) return e->Text();
  if (auto* cb = dynamic_cast<TComboBox*>(&c)) return cb->Text();
  return c.Caption();
}

// The old script and hook are saved in the initialisers, before the body replaces them, so the
// destructor can put them back.
TModalScript::TModalScript() : FPrev(gScript), FPrevHook(ModalDriverHook) {
  gScript = this;
  ModalDriverHook = &TModalScript::Hook;
}

TModalScript::~TModalScript() {
  gScript = FPrev;
  ModalDriverHook = FPrevHook;
}

TModalScript& TModalScript::Then(TStep S) {
  FSteps.push_back(std::move(S));
  return *this;
}

// Returns true only when a step ran to its end; no script, no steps left or a failed step gives
// false. The form's class is recorded before the step runs, so failed steps are listed too.
bool TModalScript::Hook(TForm& F) {
  TModalScript* s = gScript;
  if (!s || s->FSteps.empty()) return false;
  // Taken off the queue before it runs, so a modal form opened by this step gets the next step,
  // not the same one again.
  TStep step = std::move(s->FSteps.front());
  s->FSteps.pop_front();
  s->FForms.push_back(F.ClassName());
  try {
    TFormDriver d(F);
    step(d);
  } catch (const std::exception& e) {
    // Kept as text instead of being thrown on through the code that called the hook.
    s->FErrors.push_back(e.what());
    return false;
  }
  return true;
}

}  // namespace vx
