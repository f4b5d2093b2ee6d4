/*
 * Runs top-level windows from creation to release. The constructor asks only for the handle; the
 * backend window comes with SetVisible(true), and FBackendWindow tells the other methods whether
 * there is one to talk to. A modeless form closes directly in Close, while under ShowModal, Close
 * merely sets FModalResult and the loop does the asking. Freeing goes through a posted wmRelease,
 * which WndProc puts off while FModal is set. For display, the surfaces are painted, stacked into
 * one frame by Blit and handed to the backend.
 */
#include <vexora/platform/ui/Forms.h>

#include <algorithm>
#include <cstring>

#include <vexora/platform/ui/App.h>
#include <vexora/platform/ui/Backend.h>
#include <vexora/platform/ui/Screen.h>
#include <vexora/platform/ui/Theme.h>

namespace vx {

extern int gWindowSerial;

TModalDriverHook ModalDriverHook = nullptr;

TForm::TForm(TComponent* AOwner) : TCustomControl(AOwner) {
  // The qualified call skips TForm::SetVisible, so no hide event or application call runs for a
  // half-built form.
  TControl::SetVisible(false);
  FControlStyle |= csAcceptsControls;
  SetBounds(0, 0, 320, 240);
  // Virtual calls made during this constructor reach TForm's own overrides, not those of a derived
  // class, so a subclass that changes CreateParams needs its window recreated afterwards.
  HandleNeeded();
}

TForm::~TForm() {
  SetState(csDestroying, true);
  if (Application().MainForm() == this) Application().Terminate();
  if (FBackendWindow) {
    Backend().DestroyTopWindow(Handle());
    FBackendWindow = false;
  }
  Application().FormHidden(this);
}

void TForm::CreateParams(TCreateParams& P) {
  TCustomControl::CreateParams(P);
  P.Style &= ~wsChild;
  switch (FBorderStyle) {
    case bsNone:
      P.Style |= wsPopup;
      break;
    case bsSingle:
      P.Style |= wsCaption | wsSysMenu | wsBorder;
      break;
    case bsSizeable:
      P.Style |= wsCaption | wsSysMenu | wsThickFrame;
      break;
    case bsDialog:
      P.Style |= wsCaption | wsSysMenu | wsDlgFrame;
      break;
    case bsToolWindow:
    case bsSizeToolWin:
      P.Style |= wsCaption | wsSysMenu;
      P.ExStyle |= wsexToolWindow;
      break;
  }
}

void TForm::CreateWnd() { TCustomControl::CreateWnd(); }

void TForm::DestroyWnd() {
  if (FBackendWindow) {
    Backend().DestroyTopWindow(Handle());
    FBackendWindow = false;
  }
  TCustomControl::DestroyWnd();
}

void TForm::SetBorderStyle(TBorderStyle v) {
  if (v == FBorderStyle) return;
  FBorderStyle = v;
  bool shown = Visible();
  RecreateWnd();
  if (shown) {
    // Resets the flag without the hide path, because SetVisible(true) returns early on a form that
    // already counts as visible and would not build the new backend window. OnShow is therefore
    // raised again, without an OnHide before it.
    TControl::SetVisible(false);
    SetVisible(true);
  }
}

TForm* OwnerForm(TComponent* C) {
  for (; C; C = C->Owner())
    if (auto* f = dynamic_cast<TForm*>(C)) return f;
  return nullptr;
}

void TForm::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  bool changed = ALeft != Left() || ATop != Top() || AWidth != Width() || AHeight != Height();
  TCustomControl::SetBounds(ALeft, ATop, AWidth, AHeight);
  if (changed && FBackendWindow && !FBackendMoving) Backend().MoveTopWindow(Handle(), Left(), Top(), Width(), Height());
}

void TForm::SetCaption(const std::string& s) {
  TCustomControl::SetCaption(s);
  if (FBackendWindow) Backend().SetTitle(Handle(), s);
}

void TForm::SetActiveControl(TWinControl* C) {
  if (C == FActiveControl) return;
  TWinControl* old = FActiveControl;
  // The field changes before either message goes out, so a focus handler that reads ActiveControl
  // already sees the new control.
  FActiveControl = C;
  if (old) old->Perform(wmKillFocus);
  if (C) C->Perform(wmSetFocus);
}

void TForm::SetVisible(bool v) {
  if (v == Visible()) return;
  if (v) {
    HandleNeeded();
    TForm* over = nullptr;
    if (FPosition == poOwnerFormCenter) over = OwnerForm(Owner());
    if (FPosition == poMainFormCenter) over = Application().MainForm();
    // An anchor that is hidden or is this form itself is dropped, which leads to centring on the
    // screen.
    if (over == this || (over && !over->Visible())) over = nullptr;
    if (over) {
      // With an anchor at Left 100 and 800 wide, a form 320 wide lands at 100 + (800 - 320) / 2 =
      // 340.
      FLeft = over->Left() + (over->Width() - FWidth) / 2;
      FTop = over->Top() + (over->Height() - FHeight) / 2;
    } else if (FPosition != poDesigned) {
      FLeft = (Screen().Width() - FWidth) / 2;
      FTop = (Screen().Height() - FHeight) / 2;
    }
    if (!FBackendWindow) {
      Backend().CreateTopWindow(Handle(), FLeft, FTop, FWidth, FHeight, Caption(), FBorderStyle == bsNone);
      FBackendWindow = true;
    }
    TCustomControl::SetVisible(true);
    Backend().ShowTopWindow(Handle(), true);
    Application().FormShown(this);
    // Everything inside shows for the first time.
    struct Walk {
      static void Inv(TWinControl* w) {
        w->Invalidate();
        for (int i = 0; i < w->ControlCount(); ++i)
          if (auto* c = dynamic_cast<TWinControl*>(w->Controls(i))) Inv(c);
      }
    };
    Walk::Inv(this);
    if (!FActiveControl) {
      if (TWinControl* first = FirstTabStop()) SetActiveControl(first);
    }
    if (OnShow) OnShow(this);
  } else {
    TCustomControl::SetVisible(false);
    if (FBackendWindow) Backend().ShowTopWindow(Handle(), false);
    Application().FormHidden(this);
    if (OnHide) OnHide(this);
  }
}

TModalResult TForm::ShowModal() {
  FModal = true;
  FModalResult = mrNone;
  Show();
  Application().PushModal(this);
  // Each turn first checks for the end, then settles a result that has been set, and only then
  // lets the hook or the next message produce one. If the application terminates or the form gets
  // hidden, the loop ends without OnCloseQuery or OnClose, and the result may still be mrNone.
  for (;;) {
    if (Application().Terminated() || !Visible()) break;
    if (FModalResult != mrNone) {
      if (CloseModal()) break;
      // The close was refused. Without this reset the next turn would find the same result and ask
      // again instead of waiting for a new one.
      FModalResult = mrNone;
      continue;
    }
    if (ModalDriverHook && !ModalDriverHook(*this)) {
      if (FModalResult == mrNone) FModalResult = mrCancel;
      continue;
    }
    if (FModalResult == mrNone) Application().HandleMessage();
  }
  Application().PopModal(this);
  Hide();
  FModal = false;
  TModalResult r = FModalResult;
  // FModal is already false, so the message posted here will delete the form. Being posted, it
  // leaves the form alive until this method has returned.
  if (FReleasePending) {
    FReleasePending = false;
    Release();
  }
  return r;
}

bool TForm::CloseModal() {
  if (!CloseQuery()) return false;
  TCloseAction a = caHide;
  if (OnClose) OnClose(this, a);
  // caFree counts only as consent here: ShowModal hides the form but does not free it.
  return a != caNone;
}

bool TForm::CloseQuery() {
  bool can = true;
  if (OnCloseQuery) OnCloseQuery(this, can);
  return can;
}

void TForm::Close() {
  if (FModal) {
    // The modal loop asks OnCloseQuery and OnClose when it sees the result.
    if (FModalResult == mrNone) FModalResult = mrCancel;
    return;
  }
  if (!CloseQuery()) return;
  TCloseAction a = caHide;
  if (OnClose) OnClose(this, a);
  if (a == caNone) return;
  Hide();
  if (Application().MainForm() == this) Application().Terminate();
  if (a == caFree) Release();
}

void TForm::Release() { Application().PostMessage(this, wmRelease); }

TWinControl* TForm::FirstTabStop() {
  std::vector<TWinControl*> l;
  GetTabOrderList(l);
  for (TWinControl* w : l)
    if (w->TabStopNow()) return w;
  return nullptr;
}

void TForm::SelectNext(TWinControl* Current, bool Forward) {
  std::vector<TWinControl*> l;
  GetTabOrderList(l);
  std::vector<TWinControl*> stops;
  for (TWinControl* w : l)
    if (w->TabStopNow()) stops.push_back(w);
  if (stops.empty()) return;
  auto it = std::find(stops.begin(), stops.end(), Current);
  size_t n = stops.size(), i;
  if (it == stops.end()) {
    // The focus is on something Tab does not stop at: continue from its place in the full order.
    auto at = std::find(l.begin(), l.end(), Current);
    // When Current is not in the order, or no stop follows it, these values make the step at the
    // end reach the first stop going forward and the last going backward.
    i = Forward ? n - 1 : 0;
    if (at != l.end()) {
      for (size_t k = 0; k < n; ++k) {
        auto pos = std::find(l.begin(), l.end(), stops[k]);
        if (pos > at) {
          // Chooses i so that the common step below lands on the right neighbour. Take the order
          // A, X, B, C, where X is no stop: the stops are A, B, C and the first after X is B, k =
          // 1. Forward, i = (1 + 3 - 1) % 3 = 0 and the step reaches 1, B. Backward, i = 1 and the
          // step reaches 0, A.
          i = Forward ? (k + n - 1) % n : k;
          break;
        }
      }
    }
  } else {
    i = static_cast<size_t>(it - stops.begin());
  }
  size_t next = Forward ? (i + 1) % n : (i + n - 1) % n;
  stops[next]->SetFocus();
}

namespace {
// Visits the visible controls depth first until Fn returns false.
template <class F>
bool Walk(TWinControl* W, F&& Fn) {
  for (int i = 0; i < W->ControlCount(); ++i) {
    TControl* c = W->Controls(i);
    if (!c->Visible()) continue;
    if (!Fn(c)) return false;
    if (auto* w = dynamic_cast<TWinControl*>(c))
      if (!Walk(w, Fn)) return false;
  }
  return true;
}
}  // namespace

bool TForm::DialogKey(int Key, TShiftState Shift) {
  TShiftState mods = Shift & (ssShift | ssCtrl | ssAlt);
  if (Key == VK_TAB && (mods & ssCtrl) && !(mods & ssAlt)) {
    TPageCycler* pc = nullptr;
    // The nearest cycler around the focus wins; only without one is the form searched for its
    // first visible cycler.
    for (TControl* c = FActiveControl; c && !pc; c = c->Parent()) pc = dynamic_cast<TPageCycler*>(c);
    if (!pc)
      Walk(this, [&](TControl* c) {
        pc = dynamic_cast<TPageCycler*>(c);
        return pc == nullptr;
      });
    if (!pc) return false;
    pc->SelectNextPage(!(mods & ssShift));
    return true;
  }
  if (Key == VK_TAB && !(mods & (ssCtrl | ssAlt))) {
    SelectNext(FActiveControl, !(mods & ssShift));
    return true;
  }
  if ((Key == VK_RETURN || Key == VK_ESCAPE) && !(mods & (ssCtrl | ssAlt))) {
    bool enter = Key == VK_RETURN;
    if (enter)
      if (auto* t = dynamic_cast<TDialogKeyTarget*>(FActiveControl); t && t->IsPushButton()) {
        t->PressButton();
        return true;
      }
    TDialogKeyTarget* found = nullptr;
    Walk(this, [&](TControl* c) {
      auto* t = dynamic_cast<TDialogKeyTarget*>(c);
      if (t && c->Enabled() && c->Showing() && (enter ? t->IsDefaultButton() : t->IsCancelButton())) {
        found = t;
        return false;
      }
      return true;
    });
    if (found) {
      found->PressButton();
      return true;
    }
    return false;
  }
  if ((mods & ssAlt) && !(mods & ssCtrl)) {
    char k = Key >= 'a' && Key <= 'z' ? static_cast<char>(Key - 'a' + 'A') : static_cast<char>(Key);
    if (!((k >= 'A' && k <= 'Z') || (k >= '0' && k <= '9'))) return false;
    // Visible controls, and hidden ones that answer while hidden (pages behind others).
    struct Acc {
      // Controls may share a letter: one whose AccelPressed returns false does not end the search.
      // A hidden control can answer through AccelWhenHidden, but its children are not searched.
      static bool Find(TWinControl* W, char K) {
        for (int i = 0; i < W->ControlCount(); ++i) {
          TControl* c = W->Controls(i);
          auto* t = dynamic_cast<TAccelTarget*>(c);
          if (t && (c->Visible() || t->AccelWhenHidden()) && c->Enabled() && AccelChar(t->AccelCaption()) == K &&
              t->AccelPressed())
            return true;
          if (auto* w = dynamic_cast<TWinControl*>(c); w && c->Visible() && Find(w, K)) return true;
        }
        return false;
      }
    };
    return Acc::Find(this, k);
  }
  return false;
}

void TForm::Paint() {
  if (OnPaint) OnPaint(this);
}

void TForm::WndProc(TMessage& M) {
  if (M.Msg == wmClose) {
    Close();
    return;
  }
  if (M.Msg == wmRelease) {
    if (FModal) {
      // Freeing the form under its own modal loop would pull the loop's frame
      // away: end the loop first and free the form once it has returned.
      FReleasePending = true;
      if (FModalResult == mrNone) FModalResult = mrCancel;
      return;
    }
    // No member may be touched after this, hence the return without the inherited handler.
    delete this;
    return;
  }
  TCustomControl::WndProc(M);
}

namespace {
// Copies the surface of w with its top-left corner at (ox, oy) of the frame, then the children
// over it in control order, so later siblings cover earlier ones. clip is the part the ancestors
// leave visible. In a clip from 0 to 320, a surface 50 wide at ox = 300 gives 20 pixels per row
// from source column 0; at ox = -10 the copy starts at source column 10.
void Blit(TWinControl* w, TBitmap& frame, int ox, int oy, TRect clip) {
  const TBitmap& s = w->Surface();
  TRect r = IntersectRect(clip, TRect{ox, oy, ox + s.Width(), oy + s.Height()});
  for (int y = r.Top; y < r.Bottom; ++y)
    std::memcpy(frame.Scanline(y) + 3 * static_cast<size_t>(r.Left),
                s.Scanline(y - oy) + 3 * static_cast<size_t>(r.Left - ox), 3 * static_cast<size_t>(r.Width()));
  TPoint o = w->ClientOrigin();
  // Children are clipped to the client area, so they cannot cover the parent's border.
  TRect inner =
      IntersectRect(clip, TRect{ox + o.X, oy + o.Y, ox + o.X + w->ClientWidth(), oy + o.Y + w->ClientHeight()});
  if (inner.IsEmpty()) return;
  for (int i = 0; i < w->ControlCount(); ++i) {
    auto* c = dynamic_cast<TWinControl*>(w->Controls(i));
    if (!c || !c->Visible() || !c->HandleAllocated()) continue;
    Blit(c, frame, ox + o.X + c->Left(), oy + o.Y + c->Top(), inner);
  }
}
}  // namespace

void TForm::ComposeFrame(TBitmap& Frame) {
  // Blit copies three bytes per pixel and relies on this format and size. A frame that already
  // matches is reused as it is.
  if (Frame.Width() != FWidth || Frame.Height() != FHeight || Frame.PixelFormat() != pf24bit) {
    Frame.SetPixelFormat(pf24bit);
    Frame.SetSize(FWidth, FHeight);
  }
  Blit(this, Frame, 0, 0, TRect{0, 0, FWidth, FHeight});
}

void TForm::PresentNow() {
  if (!FBackendWindow || !Visible()) return;
  PaintTree();
  TBitmap frame;
  ComposeFrame(frame);
  Backend().Present(Handle(), frame);
}

}  // namespace vx
