#include <vexora/platform/ui/Forms.h>

#include <algorithm>
#include <cstring>

#include <vexora/platform/ui/App.h>
#include <vexora/platform/ui/Backend.h>
#include <vexora/platform/ui/Screen.h>

namespace vx {

extern int gWindowSerial;

TForm::TForm(TComponent* AOwner) : TCustomControl(AOwner) {
  TControl::SetVisible(false);
  FControlStyle |= csAcceptsControls;
  SetBounds(0, 0, 320, 240);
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
    TControl::SetVisible(false);
    SetVisible(true);
  }
}

void TForm::SetCaption(const std::string& s) {
  TCustomControl::SetCaption(s);
  if (FBackendWindow) Backend().SetTitle(Handle(), s);
}

void TForm::SetActiveControl(TWinControl* C) {
  if (C == FActiveControl) return;
  TWinControl* old = FActiveControl;
  FActiveControl = C;
  if (old) old->Perform(wmKillFocus);
  if (C) C->Perform(wmSetFocus);
}

void TForm::SetVisible(bool v) {
  if (v == Visible()) return;
  if (v) {
    HandleNeeded();
    if (FPosition == poScreenCenter) {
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
    if (OnShow) OnShow(this);
  } else {
    TCustomControl::SetVisible(false);
    if (FBackendWindow) Backend().ShowTopWindow(Handle(), false);
    Application().FormHidden(this);
  }
}

TModalResult TForm::ShowModal() {
  FModal = true;
  FModalResult = mrNone;
  Show();
  while (FModalResult == mrNone && !Application().Terminated() && Visible()) Application().HandleMessage();
  Hide();
  FModal = false;
  TModalResult r = FModalResult;
  return r;
}

void TForm::Close() {
  TCloseAction a = caHide;
  if (OnClose) OnClose(this, a);
  if (a == caNone) return;
  if (FModal) {
    if (FModalResult == mrNone) FModalResult = mrCancel;
    return;
  }
  Hide();
  if (Application().MainForm() == this) Application().Terminate();
}

void TForm::Paint() {
  if (OnPaint) OnPaint(this);
}

void TForm::WndProc(TMessage& M) {
  if (M.Msg == wmClose) {
    Close();
    return;
  }
  TCustomControl::WndProc(M);
}

namespace {
void Blit(TWinControl* w, TBitmap& frame, int ox, int oy, TRect clip) {
  const TBitmap& s = w->Surface();
  TRect r = IntersectRect(clip, TRect{ox, oy, ox + s.Width(), oy + s.Height()});
  for (int y = r.Top; y < r.Bottom; ++y)
    std::memcpy(frame.Scanline(y) + 3 * static_cast<size_t>(r.Left),
                s.Scanline(y - oy) + 3 * static_cast<size_t>(r.Left - ox), 3 * static_cast<size_t>(r.Width()));
  TPoint o = w->ClientOrigin();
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
