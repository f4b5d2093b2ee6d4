// The application object and timers. There is one message loop on the
// calling thread: ProcessMessages takes the window system's input, delivers
// posted messages, fires due timers and paints what is invalid. Time is the
// backend's clock, so with the headless backend tests move it by hand.
#pragma once
#include <cstdint>
#include <atomic>
#include <deque>
#include <mutex>
#include <vector>

#include <vexora/platform/ui/Backend.h>
#include <vexora/platform/core/Classes.h>
#include <vexora/platform/ui/Controls.h>
#include <vexora/platform/core/Delegate.h>
#include <vexora/platform/ui/Messages.h>

namespace vx {

class TForm;
class TTimer;

using TMessageEvent = TMethod<void(TMessage& Msg, TControl* Target, bool& Handled)>;
using TIdleEvent = TMethod<void(TObject* Sender, bool& Done)>;

// Milliseconds of the backend's clock.
uint64_t ClockMs();

class TApplication : public TComponent {
 public:
  TApplication();
  ~TApplication() override;
  std::string ClassName() const override { return "TApplication"; }

  // Delivers everything pending (input, posted messages, timers, painting) and returns.
  void ProcessMessages();
  // Waits for something to happen (at most until the next timer), then ProcessMessages.
  void HandleMessage();
  // Runs until Terminate (or the main form closes).
  void Run(TForm* MainForm);
  void Terminate() { FTerminated = true; }
  bool Terminated() const { return FTerminated; }
  void ResetTerminated() { FTerminated = false; }
  TForm* MainForm() const { return FMainForm; }

  // Queued for the next ProcessMessages.
  void PostMessage(TControl* Target, uint32_t Msg, intptr_t WParam = 0, intptr_t LParam = 0);
  // The one call any thread may make: queued under a lock and delivered by
  // the next ProcessMessages on the application's thread. The target must
  // outlive the call; messages for a destroyed control are dropped.
  void PostMessageFromThread(TControl* Target, uint32_t Msg, intptr_t WParam = 0, intptr_t LParam = 0);
  // While a producer on another thread is registered, HandleMessage waits
  // at most a few milliseconds for input, so its messages are not held back.
  void AddThreadProducer() { ++FProducers; }
  void RemoveThreadProducer() { --FProducers; }
  // Sends now through the hook and WndProc.
  intptr_t SendMessage(TControl* Target, TMessage& Msg);

  // Seen first by every message sent or delivered; set Handled to stop it.
  TMessageEvent OnMessage;
  TIdleEvent OnIdle;

  // Double-click rules.
  int DoubleClickMs() const { return FDoubleClickMs; }
  void SetDoubleClickMs(int v) { FDoubleClickMs = v; }

  // Internal: timer registry, window registry, input routing.
  void AddTimer(TTimer* T);
  void RemoveTimer(TTimer* T);
  void ControlDestroyed(TControl* C);
  void FormShown(TForm* F);
  void FormHidden(TForm* F);
  TControl* Capture() const { return FCapture; }
  void SetCapture(TControl* C) { FCapture = C; }
  // Routes one raw event from the backend (also used by tests through injection).
  void Dispatch(const TRawEvent& E);

  // When the earliest armed timer falls due (UINT64_MAX when none is armed).
  uint64_t NextTimerDue() const;

  // Modal forms, innermost last.
  void PushModal(TForm* F) { FModalStack.push_back(F); }
  void PopModal(TForm* F);
  TForm* ActiveModal() const { return FModalStack.empty() ? nullptr : FModalStack.back(); }
  // A drop-down window: a mouse press anywhere else sends it wmCancelMode.
  // Keys the window system gives the drop-down go to KeysTo (the form of the
  // control that dropped it down), where the focus stays.
  void SetPopup(TForm* F, TForm* KeysTo = nullptr) {
    FPopup = F;
    FPopupKeys = F ? KeysTo : nullptr;
  }
  TForm* Popup() const { return FPopup; }
  // The control under the pointer (last mouse move).
  TControl* MouseControl() const { return FLastOver; }

 private:
  struct TPosted {
    TControl* Target;
    TMessage Msg;
  };
  void FireTimers();
  void PaintAll();
  void RouteMouse(const TRawEvent& E);
  void UpdateCursor(TForm* F, TControl* Over);
  TForm* FormOf(HWND W) const;

  std::deque<TPosted> FPosted;
  std::deque<TPosted> FDelivering;  // the batch ProcessMessages is delivering now
  std::vector<TForm*> FModalStack;
  TForm* FPopup = nullptr;
  TForm* FPopupKeys = nullptr;
  std::mutex FThreadLock;
  std::deque<TPosted> FThreadPosted;  // guarded by FThreadLock
  std::atomic<int> FProducers{0};
  void TakeThreadPosted();
  bool ThreadPostedPending();
  std::vector<TTimer*> FTimers;
  std::vector<TForm*> FForms;
  TForm* FMainForm = nullptr;
  TControl* FCapture = nullptr;
  TControl* FScrollTarget = nullptr;  // scroll bar being dragged
  TScrollBarKind FScrollBar = sbVertical;
  int FScrollGrab = 0;
  TControl* FLastOver = nullptr;
  bool FTerminated = false;
  int FDoubleClickMs = 500;
  // Last mouse-down for double-click detection.
  TControl* FLastDownCtl = nullptr;
  TMouseButton FLastDownBtn = mbLeft;
  uint64_t FLastDownAt = 0;
  TPoint FLastDownPos{};
  bool FLastWasDouble = false;
  int FDepth = 0;
};

TApplication& Application();

class TTimer : public TComponent {
 public:
  explicit TTimer(TComponent* AOwner = nullptr);
  ~TTimer() override;
  std::string ClassName() const override { return "TTimer"; }
  int Interval() const { return FInterval; }
  void SetInterval(int ms);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool v);
  TNotifyEvent OnTimer;
  void SetOnTimer(TNotifyEvent e);

  // Called by the application when the clock passes the due time.
  void Fire(uint64_t Now);
  uint64_t DueAt() const { return FDue; }
  bool Armed() const { return FEnabled && FInterval > 0 && OnTimer.Assigned(); }

 private:
  void Rearm();
  int FInterval = 1000;
  bool FEnabled = true;
  uint64_t FDue = 0;
};

}  // namespace vx
