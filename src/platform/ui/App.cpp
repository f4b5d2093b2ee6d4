/*
 * Runs the event loop of the user interface. Each pass polls raw backend events, turns them into
 * messages for forms and controls, delivers posted messages, fires due timers and then paints.
 * Messages from other threads wait in a locked queue until the loop moves them to its own.
 * Handlers may destroy controls or forms while a pass is under way, so stored pointers are cleared
 * in ControlDestroyed, and several loops and routes look a form or timer up again before they use
 * it. Timers register themselves here and are checked against the backend clock.
 */
#include <vexora/platform/ui/App.h>

#include <algorithm>
#include <cstdlib>
#include <map>

#include <vexora/platform/ui/Forms.h>
#include <vexora/platform/ui/HintWindow.h>
#include <vexora/platform/ui/Screen.h>

namespace vx {

extern int gWindowSerial;
void ScrollThumbGeometry(const TScrollBarState& B, int TrackLen, int& Start, int& Len);

namespace {
// Controls and timers can outlive the static application object during program exit; their
// clean-up tests this flag before touching it.
bool gAppAlive = false;
std::map<TForm*, int>& PresentedSerial() {
  static std::map<TForm*, int> m;
  return m;
}
TShiftState ButtonFlag(TMouseButton b) { return b == mbLeft ? ssLeft : b == mbRight ? ssRight : ssMiddle; }
TShiftState gButtons = 0;
// Last position reported while a thumb is dragged; the release sends it as the final one.
int gDragPos = 0;
}  // namespace

uint64_t ClockMs() { return Backend().NowMs(); }

TApplication& Application() {
  static TApplication app;
  return app;
}

TApplication::TApplication() { gAppAlive = true; }
TApplication::~TApplication() { gAppAlive = false; }

void TApplication::AddTimer(TTimer* T) { FTimers.push_back(T); }
void TApplication::RemoveTimer(TTimer* T) {
  FTimers.erase(std::remove(FTimers.begin(), FTimers.end(), T), FTimers.end());
}

// Drops the pointers to C held for capture, clicks, hover, scrolling, popups and queues, so that
// later events cannot reach a freed control.
void TApplication::ControlDestroyed(TControl* C) {
  if (!gAppAlive) return;
  if (FCapture == C) FCapture = nullptr;
  if (FLastDownCtl == C) FLastDownCtl = nullptr;
  if (FLastOver == C) FLastOver = nullptr;
  if (FScrollTarget == C) FScrollTarget = nullptr;
  auto purge = [&](std::deque<TPosted>& q) {
    q.erase(std::remove_if(q.begin(), q.end(), [&](const TPosted& p) { return p.Target == C; }), q.end());
  };
  purge(FPosted);
  purge(FDelivering);
  {
    std::lock_guard<std::mutex> g(FThreadLock);
    purge(FThreadPosted);
  }
  FModalStack.erase(std::remove(FModalStack.begin(), FModalStack.end(), C), FModalStack.end());
  // The popup and the form that takes its keys are cleared as a pair, whichever of them goes away.
  if (FPopup == C || FPopupKeys == C) FPopup = FPopupKeys = nullptr;
  HintControlDestroyed(C);
  if (auto* f = dynamic_cast<TForm*>(C)) FormHidden(f);
  if (FMainForm == C) FMainForm = nullptr;
}

void TApplication::FormShown(TForm* F) {
  if (std::find(FForms.begin(), FForms.end(), F) == FForms.end()) FForms.push_back(F);
  // The value −1 stands for not presented yet, so the next PaintAll sees a difference from the
  // window serial and presents the form.
  PresentedSerial()[F] = -1;
}
void TApplication::FormHidden(TForm* F) {
  FForms.erase(std::remove(FForms.begin(), FForms.end(), F), FForms.end());
  PresentedSerial().erase(F);
}

TForm* TApplication::FormOf(HWND W) const {
  for (TForm* f : FForms)
    if (f->HandleAllocated() && f->Handle() == W) return f;
  return nullptr;
}

// Queues without a lock, so it belongs to the thread that runs the loop; other threads use
// PostMessageFromThread.
void TApplication::PostMessage(TControl* Target, uint32_t Msg, intptr_t WParam, intptr_t LParam) {
  TPosted p{Target, TMessage{}};
  p.Msg.Msg = Msg;
  p.Msg.WParam = WParam;
  p.Msg.LParam = LParam;
  FPosted.push_back(p);
}

void TApplication::PostMessageFromThread(TControl* Target, uint32_t Msg, intptr_t WParam, intptr_t LParam) {
  TPosted p{Target, TMessage{}};
  p.Msg.Msg = Msg;
  p.Msg.WParam = WParam;
  p.Msg.LParam = LParam;
  std::lock_guard<std::mutex> g(FThreadLock);
  FThreadPosted.push_back(p);
}

// Thread messages keep their order and go behind those already in FPosted.
void TApplication::TakeThreadPosted() {
  std::lock_guard<std::mutex> g(FThreadLock);
  for (TPosted& p : FThreadPosted) FPosted.push_back(p);
  FThreadPosted.clear();
}

bool TApplication::ThreadPostedPending() {
  std::lock_guard<std::mutex> g(FThreadLock);
  return !FThreadPosted.empty();
}

intptr_t TApplication::SendMessage(TControl* Target, TMessage& Msg) {
  if (!Target) return 0;
  bool handled = false;
  if (OnMessage) OnMessage(Msg, Target, handled);
  if (!handled) Target->WndProc(Msg);
  return Msg.Result;
}

void TApplication::ProcessMessages() {
  // Handlers may call this function again, so nesting is bounded: with nine calls already in
  // progress a further one returns at once.
  if (FDepth > 8) return;
  ++FDepth;
  std::vector<TRawEvent> ev;
  Backend().Poll(ev, 0);
  for (const TRawEvent& e : ev) Dispatch(e);
  TakeThreadPosted();
  // Delivered from a member queue so that a control destroyed meanwhile
  // loses its pending messages (ControlDestroyed purges both queues).
  std::deque<TPosted> outer;
  outer.swap(FDelivering);
  // Takes just what is queued so far. A handler that posts again adds to FPosted, which waits for
  // a later or nested call, so a message that reposts itself cannot keep this loop going.
  FDelivering.swap(FPosted);
  while (!FDelivering.empty()) {
    // The message is copied and removed before delivery, because its handler may change the queue.
    TPosted p = FDelivering.front();
    FDelivering.pop_front();
    SendMessage(p.Target, p.Msg);
  }
  FDelivering.swap(outer);
  FireTimers();
  PaintAll();
  --FDepth;
}

void TApplication::HandleMessage() {
  int timeout = 0;
  // A windowed backend may sleep for up to 100 ms, less if a timer is due sooner: one due in 30 ms
  // gives a timeout of 30. Active producers lower it to 5 ms at most. Other backends do not wait.
  if (Backend().Windowed()) {
    timeout = 100;
    uint64_t now = ClockMs();
    for (TTimer* t : FTimers)
      if (t->Armed()) timeout = std::min<int>(timeout, t->DueAt() > now ? static_cast<int>(t->DueAt() - now) : 0);
    if (FProducers.load() > 0) timeout = std::min(timeout, 5);
  }
  std::vector<TRawEvent> ev;
  // Waiting here would delay messages already posted, so the poll is skipped when there are some;
  // ProcessMessages still polls without waiting.
  if (FPosted.empty() && !ThreadPostedPending()) Backend().Poll(ev, timeout);
  for (const TRawEvent& e : ev) Dispatch(e);
  ProcessMessages();
  if (ev.empty() && OnIdle) {
    bool done = true;
    OnIdle(this, done);
  }
}

void TApplication::Run(TForm* MainForm) {
  FMainForm = MainForm;
  // Cleared before Show, so that a termination set while the form is being shown still ends the
  // loop.
  FTerminated = false;
  if (MainForm) MainForm->Show();
  while (!FTerminated) HandleMessage();
}

// Returns UINT64_MAX when no timer is armed.
uint64_t TApplication::NextTimerDue() const {
  uint64_t due = UINT64_MAX;
  for (TTimer* t : FTimers)
    if (t->Armed()) due = std::min(due, t->DueAt());
  return due;
}

void TApplication::FireTimers() {
  uint64_t now = ClockMs();
  // Works on a copy because handlers may add or remove timers. A timer added during the pass waits
  // for the next one.
  std::vector<TTimer*> ts = FTimers;
  for (TTimer* t : ts) {
    if (std::find(FTimers.begin(), FTimers.end(), t) == FTimers.end()) continue;  // freed by another timer
    if (t->Armed() && now >= t->DueAt()) t->Fire(now);
  }
}

void TApplication::PaintAll() {
  std::vector<TForm*> fs = FForms;
  for (TForm* f : fs) {
    if (std::find(FForms.begin(), FForms.end(), f) == FForms.end()) continue;
    f->PaintTree();
    int& s = PresentedSerial()[f];
    // Painting is asked of each form in every pass, but presenting happens only when the window
    // serial has changed since the form was last presented.
    if (s != gWindowSerial) {
      s = gWindowSerial;
      f->PresentNow();
    }
  }
}

void TApplication::PopModal(TForm* F) {
  auto it = std::find(FModalStack.rbegin(), FModalStack.rend(), F);
  // Removes the topmost entry for F. The base of a reverse iterator lies one past its element, so
  // next is needed to erase the right one.
  if (it != FModalStack.rend()) FModalStack.erase(std::next(it).base());
}

void TApplication::UpdateCursor(TForm* F, TControl* Over) {
  if (Over != FLastOver) {
    TControl* old = FLastOver;
    // Stored before the leave and enter messages, so that ControlDestroyed can clear it if a
    // handler frees the new control.
    FLastOver = Over;
    if (old) old->Perform(wmMouseLeave);
    if (FLastOver == Over && Over) Over->Perform(wmMouseEnter);
    if (FLastOver != Over) return;  // a handler destroyed the control
  }
  TCursor c = Screen().CursorFor(Over);
  if (c == Screen().ShownCursor()) return;
  Screen().SetShownCursor(c);
  Backend().SetCursor(F->Handle(), c, Screen().Cursors(c));
}

// Settles in turn who gets the event: a window below a transparent one, a thumb being dragged, the
// control with the capture, or the control under the pointer. A press outside an open drop-down
// closes that first.
void TApplication::RouteMouse(const TRawEvent& E) {
  TForm* f = FormOf(E.Window);
  if (!f) return;
  // Raw coordinates are the whole window's; its client area may sit inside a frame.
  TPoint screen{f->Left() + E.X, f->Top() + E.Y};
  TPoint fo = f->ClientOrigin();
  if (!FCapture && f->Perform(wmNCHitTest, 0, PackPoint(E.X, E.Y)) == htTransparent) {
    // Input falls through to the window below.
    TForm* below = nullptr;
    for (TForm* g : FForms)
      if (g != f && g->Visible() && PtInRect(g->BoundsRect(), screen)) below = g;
    if (!below) return;
    TRawEvent e = E;
    e.Window = below->Handle();
    // Goes through screen coordinates: a point at 10 in a window whose left is 100 lies at 110,
    // which is 30 in a window whose left is 80.
    e.X = screen.X - below->Left();
    e.Y = screen.Y - below->Top();
    RouteMouse(e);
    return;
  }
  TShiftState mods = E.Shift & (ssShift | ssCtrl | ssAlt);

  // A scroll-bar thumb being dragged.
  if (FScrollTarget && (E.What == TRawEvent::reMouseMove || E.What == TRawEvent::reMouseUp)) {
    auto* w = dynamic_cast<TWinControl*>(FScrollTarget);
    uint32_t msg = FScrollBar == sbVertical ? wmVScroll : wmHScroll;
    TRect r = w->ScrollBarRect(FScrollBar);
    // Adding the client origin turns client coordinates into whole-window ones, the same kind the
    // scroll-bar hit test uses on a press.
    TPoint own = w->ScreenToClient(screen);
    own.X += w->ClientOrigin().X;
    own.Y += w->ClientOrigin().Y;
    bool vert = FScrollBar == sbVertical;
    // Each arrow takes at most half the bar, so the track length cannot become negative on a very
    // short bar.
    int len = vert ? r.Height() : r.Width(), arrow = std::min(kScrollBarSize, len / 2), track = len - 2 * arrow;
    const TScrollBarState& b = w->ScrollBar(FScrollBar);
    int start, tl;
    ScrollThumbGeometry(b, track, start, tl);
    int t = (vert ? own.Y - r.Top : own.X - r.Left) - arrow - FScrollGrab;
    // With Min 0, Max 99 and Page 10 there are 90 steps. If the thumb has 180 pixels of room, an
    // offset of 60 gives 60 × 90 / 180 = 30. The product is taken in 64 bits, and a thumb without
    // room stays at Min.
    int span = std::max(0, b.Max - b.Min + 1 - std::max(b.Page, 1));
    int room = track - tl;
    int pos = room > 0 ? b.Min + static_cast<int>(static_cast<int64_t>(std::clamp(t, 0, room)) * span / room) : b.Min;
    if (E.What == TRawEvent::reMouseMove) {
      gDragPos = pos;
      w->Perform(msg, scTrack, pos);
    } else {
      gButtons &= static_cast<TShiftState>(~ButtonFlag(E.Button));
      w->Perform(msg, scPosition, gDragPos);
      w->Perform(msg, scEndScroll, 0);
      FScrollTarget = nullptr;
    }
    return;
  }

  // A control that holds the capture gets the event even when the pointer is outside it, provided
  // it belongs to this window.
  TControl* target = nullptr;
  if (FCapture && FCapture->TopLevel() == f)
    target = FCapture;
  else
    target = f->ControlAtPos(TPoint{E.X - fo.X, E.Y - fo.Y});
  TPoint local = target->ScreenToClient(screen);

  if (E.What == TRawEvent::reMouseDown) {
    HintCancel();
    if (FPopup && FPopup != f) {
      // A press outside the drop-down closes it; the press itself still counts.
      TForm* p = FPopup;
      // Cleared before the message goes out, so that handlers already find no popup open.
      FPopup = FPopupKeys = nullptr;
      p->Perform(wmCancelMode);
      // Closing the drop-down may have freed this form or the control found earlier, so the form
      // is checked and the target is looked up again.
      if (!FormOf(E.Window)) return;
      if (FCapture && FCapture->TopLevel() == f)
        target = FCapture;
      else
        target = f->ControlAtPos(TPoint{E.X - fo.X, E.Y - fo.Y});
      local = target->ScreenToClient(screen);
    }
  }

  switch (E.What) {
    case TRawEvent::reMouseDown: {
      if (auto* w = dynamic_cast<TWinControl*>(target); w && !FCapture) {
        TPoint own{local.X + w->ClientOrigin().X, local.Y + w->ClientOrigin().Y};
        intptr_t hit = w->Perform(wmNCHitTest, 0, PackPoint(own.X, own.Y));
        if ((hit == htVScroll || hit == htHScroll) && E.Button == mbLeft) {
          TScrollBarKind bar = hit == htVScroll ? sbVertical : sbHorizontal;
          bool vert = bar == sbVertical;
          TRect r = w->ScrollBarRect(bar);
          int len = vert ? r.Height() : r.Width(), arrow = std::min(kScrollBarSize, len / 2);
          int t = vert ? own.Y - r.Top : own.X - r.Left;
          int start, tl;
          ScrollThumbGeometry(w->ScrollBar(bar), len - 2 * arrow, start, tl);
          uint32_t msg = vert ? wmVScroll : wmHScroll;
          // With a length of 100, arrows of 16 and a thumb of 10 at track offset 20, t below 16 is
          // line up, 16 to 35 page up, 36 to 45 the thumb, 46 to 83 page down, and 84 or more line
          // down.
          TScrollCode code;
          if (t < arrow)
            code = scLineUp;
          else if (t >= len - arrow)
            code = scLineDown;
          else if (t - arrow < start)
            code = scPageUp;
          else if (t - arrow >= start + tl)
            code = scPageDown;
          else {
            FScrollTarget = w;
            FScrollBar = bar;
            // Remembers where in the thumb the press landed, so that the thumb does not jump to
            // the pointer on the first move.
            FScrollGrab = t - arrow - start;
            // A release without any movement then reports the unchanged position.
            gDragPos = w->ScrollBar(bar).Pos;
            gButtons |= ssLeft;
            return;
          }
          w->Perform(msg, code, 0);
          w->Perform(msg, scEndScroll, 0);
          return;
        }
        // A press on another non-client part goes no further. Its button is not recorded either,
        // so the matching release is ignored below.
        if (hit != htClient) return;
      }
      gButtons |= ButtonFlag(E.Button);
      TShiftState shift = mods | gButtons;
      uint64_t now = ClockMs();
      // A press that follows a double click never counts as double itself: four quick presses in
      // one place give single, double, single, double.
      bool dbl = target == FLastDownCtl && E.Button == FLastDownBtn && !FLastWasDouble &&
                 now - FLastDownAt <= static_cast<uint64_t>(FDoubleClickMs) &&
                 std::abs(screen.X - FLastDownPos.X) <= 4 && std::abs(screen.Y - FLastDownPos.Y) <= 4 &&
                 (target->ControlStyle() & csDoubleClicks);
      if (dbl) shift |= ssDouble;
      FLastWasDouble = dbl;
      FLastDownCtl = target;
      FLastDownBtn = E.Button;
      FLastDownAt = now;
      FLastDownPos = screen;
      if (auto* w = dynamic_cast<TWinControl*>(target); w && w->TabStop() && w->CanFocus()) w->SetFocus();
      // The button sits in the low 8 bits and the shift state starts at bit 8; the point is in the
      // target's client coordinates.
      target->Perform(wmMouseDown, static_cast<intptr_t>(E.Button) | (static_cast<intptr_t>(shift) << 8),
                      PackPoint(local.X, local.Y));
      break;
    }
    case TRawEvent::reMouseUp: {
      if (!(gButtons & ButtonFlag(E.Button))) return;  // the press went to a scroll bar or elsewhere
      gButtons &= static_cast<TShiftState>(~ButtonFlag(E.Button));
      TShiftState shift = mods | gButtons;
      target->Perform(wmMouseUp, static_cast<intptr_t>(E.Button) | (static_cast<intptr_t>(shift) << 8),
                      PackPoint(local.X, local.Y));
      // The capture lasts until the last button is up, and the control receives its mouse-up
      // before losing it.
      if (!gButtons && FCapture) FCapture->SetMouseCapture(false);
      break;
    }
    case TRawEvent::reMouseMove:
      target->Perform(wmMouseMove, static_cast<intptr_t>(mods | gButtons) << 8, PackPoint(local.X, local.Y));
      if (!FormOf(E.Window)) break;  // the handler closed and freed the form
      UpdateCursor(f, target);
      // Uses FLastOver instead of target, because the enter and leave handlers may have freed the
      // target, and FLastOver is cleared in that case.
      if (!gButtons && !FCapture) HintMouseMove(FLastOver, screen);
      break;
    case TRawEvent::reWheel: {
      // The wheel climbs from the control under the pointer through its parents, each getting the
      // point in its own coordinates, until one returns non-zero.
      for (TControl* c = target; c; c = c->Parent()) {
        TPoint p = c->ScreenToClient(screen);
        if (c->Perform(wmMouseWheel, static_cast<intptr_t>(mods | gButtons) << 8, PackPoint(p.X, p.Y), E.Delta)) break;
      }
      break;
    }
    default:
      break;
  }
}

void TApplication::Dispatch(const TRawEvent& E) {
  switch (E.What) {
    case TRawEvent::reMouseDown:
    case TRawEvent::reMouseUp:
    case TRawEvent::reMouseMove:
    case TRawEvent::reWheel:
      RouteMouse(E);
      return;
    case TRawEvent::reKeyDown:
    case TRawEvent::reKeyUp:
    case TRawEvent::reChar: {
      TForm* f = FormOf(E.Window);
      if (!f) return;
      if (f == FPopup && FPopupKeys) {
        // The pointer over a drop-down may give it the keyboard; the focus is elsewhere.
        f = FPopupKeys;
        TRawEvent e = E;
        e.Window = f->Handle();
        Dispatch(e);
        return;
      }
      TWinControl* t = f->ActiveControl() ? f->ActiveControl() : f;
      uint32_t msg = E.What == TRawEvent::reKeyDown ? wmKeyDown : E.What == TRawEvent::reKeyUp ? wmKeyUp : wmChar;
      intptr_t key = E.Key;
      if (msg == wmKeyDown) HintCancel();
      // A character typed with Alt alone is an accelerator, not text (Ctrl+Alt is AltGr on some keyboards).
      if (msg == wmChar && (E.Shift & (ssAlt | ssCtrl)) == ssAlt) return;
      if (f->KeyPreview() && t != f) {
        TMessage m;
        m.Msg = msg;
        m.WParam = key;
        m.LParam = E.Shift;
        SendMessage(f, m);
        // The form may replace the key, or set it to zero to swallow it. The active control is
        // read again because the preview may have moved the focus.
        key = m.WParam;
        if (!key || !FormOf(E.Window)) return;
        t = f->ActiveControl() ? f->ActiveControl() : f;
      }
      TMessage m;
      m.Msg = msg;
      m.WParam = key;
      m.LParam = E.Shift;
      SendMessage(t, m);
      // What the focused control left alone is the form's: Tab, Enter, Esc, accelerators.
      if (msg == wmKeyDown && m.WParam && FormOf(E.Window) == f) f->DialogKey(static_cast<int>(m.WParam), E.Shift);
      return;
    }
    case TRawEvent::reExpose: {
      TForm* f = FormOf(E.Window);
      if (!f) return;
      struct Walk {
        static void Inv(TWinControl* w) {
          w->Invalidate();
          for (int i = 0; i < w->ControlCount(); ++i)
            if (auto* c = dynamic_cast<TWinControl*>(w->Controls(i))) Inv(c);
        }
      };
      Walk::Inv(f);
      // A changed serial makes PaintAll present the listed forms again, even where nothing else
      // has changed.
      ++gWindowSerial;
      return;
    }
    case TRawEvent::reResize: {
      TForm* f = FormOf(E.Window);
      if (f) {
        // Raised just while bounds reported by the backend are applied, which sets them apart from
        // a move the program asked for.
        f->FBackendMoving = true;
        f->SetBounds(E.X, E.Y, E.W, E.H);
        f->FBackendMoving = false;
      }
      return;
    }
    case TRawEvent::reClose: {
      TForm* f = FormOf(E.Window);
      if (f) f->Perform(wmClose);
      return;
    }
    case TRawEvent::reScroll: {
      TWinControl* w = FindControl(E.Window);
      if (w) w->Perform(E.Bar == sbVertical ? wmVScroll : wmHScroll, E.Code, E.Pos);
      return;
    }
    case TRawEvent::reLeave:
      return;
  }
}

// ------------------------------------------------------------------ TTimer

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner) {
  Application().AddTimer(this);
  Rearm();
}
TTimer::~TTimer() {
  if (gAppAlive) Application().RemoveTimer(this);
}
// Starts a full interval from the present moment; a negative interval counts as zero here.
void TTimer::Rearm() { FDue = ClockMs() + static_cast<uint64_t>(FInterval > 0 ? FInterval : 0); }
void TTimer::SetInterval(int ms) {
  // Setting the same interval again leaves the current wait running instead of restarting it.
  if (ms == FInterval) return;
  FInterval = ms;
  Rearm();
}
void TTimer::SetEnabled(bool v) {
  if (v == FEnabled) return;
  FEnabled = v;
  Rearm();
}
void TTimer::SetOnTimer(TNotifyEvent e) {
  OnTimer = e;
  Rearm();
}
void TTimer::Fire(uint64_t Now) {
  // The next due time is set before the handler runs, so a change the handler makes to the timer
  // stands. It counts from Now, so missed ticks are not made up: with an interval of 100, a tick
  // due at 1000 but fired at 1250 is followed by one at 1350.
  FDue = Now + static_cast<uint64_t>(FInterval);
  if (OnTimer) OnTimer(this);
}

}  // namespace vx
