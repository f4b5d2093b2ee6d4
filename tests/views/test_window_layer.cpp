// The control layer: message order, double-click, capture, wheel, keys and
// focus, timers on the test clock, frames and scroll bars, window
// re-creation, the cursor table, the clipboard, the modal loop and the
// small windows of the helpers unit.
#include <string>
#include <vector>

#include "ViewFixture.h"
#include <vexora/foundation/VxHint.h>
#include <vexora/io/VexoraIO.h>
#include <vexora/platform/ui/Clipboard.h>
#include <vexora/platform/graphics/DibDraw.h>
#include <vexora/platform/ui/Screen.h>
#include <vexora/imaging/Primitives.h>

using namespace vx;
using namespace vxtest;

namespace {
// Drives the control layer inside the test process, with injected raw events and a test clock, and
// reads the results from logs, sizes, pixels and the clipboard. Probe turns the events it receives
// into lines of text, so one comparison checks both which events came and in what order; its event
// handlers report only after Hook has connected them, while own-down is logged regardless.
// Application, Screen and Clipboard are shared objects, so a test that changes their hooks, cursor
// or blocking puts them back. Modal dialogs get their input from OnIdle, because Execute does not
// return until the dialog closes.
struct Probe : TCustomControl {
  explicit Probe(TComponent* o) : TCustomControl(o) {}
  std::vector<std::string> log;
  void App(TObject*, TMouseButton b, TShiftState s, int x, int y) {
    log.push_back("app-down " + std::to_string(b) + (s & ssDouble ? " dbl" : "") + " " + std::to_string(x) + "," +
                  std::to_string(y));
  }
  void AppMove(TObject*, TShiftState, int x, int y) {
    log.push_back("move " + std::to_string(x) + "," + std::to_string(y));
  }
  void AppUp(TObject*, TMouseButton, TShiftState, int x, int y) {
    log.push_back("up " + std::to_string(x) + "," + std::to_string(y));
  }
  void AppDbl(TObject*) { log.push_back("dblclick"); }
  void AppClick(TObject*) { log.push_back("click"); }
  void AppKey(TObject*, int& k, TShiftState s) {
    log.push_back("key " + std::to_string(k) + (s & ssCtrl ? " ctrl" : ""));
  }
  void AppWheel(TObject*, TShiftState, int d, TPoint, bool& h) {
    log.push_back("wheel " + std::to_string(d));
    h = true;
  }
  // The base method fires OnMouseDown, so calling it first puts app-down ahead of own-down in the
  // log. The expected logs below depend on that order.
  void MouseDown(TMouseButton b, TShiftState s, int x, int y) override {
    TCustomControl::MouseDown(b, s, x, y);
    log.push_back("own-down");
  }
  void Hook() {
    OnMouseDown = TMouseEvent(this, &Probe::App);
    OnMouseMove = TMouseMoveEvent(this, &Probe::AppMove);
    OnMouseUp = TMouseEvent(this, &Probe::AppUp);
    OnDblClick = TNotifyEvent(this, &Probe::AppDbl);
    OnClick = TNotifyEvent(this, &Probe::AppClick);
    OnKeyDown = TKeyEvent(this, &Probe::AppKey);
    OnMouseWheel = TMouseWheelEvent(this, &Probe::AppWheel);
  }
};
struct Counter {
  int n = 0;
  void On(TObject*) { ++n; }
};
}  // namespace

class WindowLayer : public HeadlessViewForm {};

TEST_F(WindowLayer, MouseOrderDoubleClickAndCapture) {
  auto* a = new Probe(form);
  a->SetParent(form);
  a->SetBounds(10, 10, 50, 50);
  a->Hook();
  auto* b = new Probe(form);
  b->SetParent(form);
  b->SetBounds(100, 10, 50, 50);
  b->Hook();
  Down(a, 5, 6);
  Up(a, 5, 6);
  // The second press comes 100 later on the test clock and one pixel to the side, and still pairs
  // with the first. The pair marks the second press with dbl and adds dblclick before its release.
  hl->AdvanceClock(100);
  Down(a, 6, 6);
  Up(a, 6, 6);
  EXPECT_EQ(a->log, (std::vector<std::string>{"app-down 0 5,6", "own-down", "up 5,6", "click", "app-down 0 dbl 6,6",
                                              "own-down", "dblclick", "up 6,6", "click"}));
  a->log.clear();
  // Too slow for a double-click.
  hl->AdvanceClock(600);
  Down(a, 6, 6);
  EXPECT_EQ(a->log.front(), "app-down 0 6,6");
  // Held button: moves over the other control still go to the first one.
  Move(b, 10, 10, ssLeft);
  EXPECT_TRUE(b->log.empty());
  // Control b starts at x = 100 and a at x = 10, so (10, 10) in b is (100, 10) in a, well outside
  // its 50 × 50 area.
  EXPECT_EQ(a->log.back(), "move 100,10");
  EXPECT_TRUE(a->MouseCapture());
  Up(b, 10, 10);
  EXPECT_EQ(a->log.back(), "up 100,10");  // released outside: no click
  EXPECT_FALSE(a->MouseCapture());
  Move(b, 10, 10);
  EXPECT_EQ(b->log.back(), "move 10,10");
  Raw(TRawEvent::reWheel, b, 3, 3, mbLeft, 0, -120);
  EXPECT_EQ(b->log.back(), "wheel -120");
}

TEST_F(WindowLayer, ApplicationHookSeesMessagesFirst) {
  auto* a = new Probe(form);
  a->SetParent(form);
  a->SetBounds(0, 0, 50, 50);
  a->Hook();
  struct Hook {
    Probe* p;
    void On(TMessage& m, TControl* t, bool& handled) {
      if (m.Msg == wmMouseDown && t == p) {
        p->log.push_back("hook");
        // The low byte of WParam is compared with the button. Only a right press is marked
        // handled; a left press is logged and goes on to the control.
        handled = (m.WParam & 0xFF) == mbRight;
      }
    }
  } hook{a};
  Application().OnMessage = TMessageEvent(&hook, &Hook::On);
  Down(a, 1, 1);
  Up(a, 1, 1);
  Down(a, 1, 1, mbRight);
  Up(a, 1, 1, mbRight);
  // The hook is a local object, so it must be detached before the test returns.
  Application().OnMessage = nullptr;
  // The left click passes through whole. The right press stops at the hook, so neither app-down
  // nor own-down follows; its release is not filtered and arrives as up, but no click comes of it.
  EXPECT_EQ(a->log,
            (std::vector<std::string>{"hook", "app-down 0 1,1", "own-down", "up 1,1", "click", "hook", "up 1,1"}));
}

TEST_F(WindowLayer, KeysGoToTheFocusedControl) {
  auto* a = new Probe(form);
  a->SetParent(form);
  a->SetBounds(0, 0, 50, 50);
  a->Hook();
  a->SetTabStop(true);
  Key(VK_LEFT);
  EXPECT_TRUE(a->log.empty());
  Click(a, 2, 2);  // a tab stop takes the focus when clicked
  EXPECT_TRUE(a->Focused());
  a->log.clear();
  Key(VK_LEFT, ssCtrl);
  Key('F');
  EXPECT_EQ(a->log, (std::vector<std::string>{"key 37 ctrl", "key 70"}));
}

TEST_F(WindowLayer, TimersRunOnTheTestClock) {
  Counter c;
  // Declared after c, so the timer is destroyed first and cannot call a counter that is gone.
  TTimer t(nullptr);
  t.SetInterval(150);
  t.SetOnTimer(TNotifyEvent(&c, &Counter::On));
  Tick(100);
  EXPECT_EQ(c.n, 0);
  Tick(60);
  EXPECT_EQ(c.n, 1);
  Tick(1000);  // late ticks are not queued up
  // Six whole intervals of 150 fit into 1000, yet the count rises by one.
  EXPECT_EQ(c.n, 2);
  t.SetEnabled(false);
  Tick(1000);
  EXPECT_EQ(c.n, 2);
}

TEST_F(WindowLayer, FramesScrollBarsAndRecreation) {
  auto* v = new TVXView(form);
  v->SetParent(form);
  v->SetBounds(0, 0, 100, 80);
  EXPECT_EQ(v->WindowParams().ExStyle & wsexClientEdge, wsexClientEdge);
  // The client edge takes 2 pixels on each side: 100 - 4 = 96 and 80 - 4 = 76.
  EXPECT_EQ(v->ClientWidth(), 96);
  EXPECT_EQ(v->ClientHeight(), 76);
  int created = v->WindowCreateCount();
  v->SetBorderStyle(bsSingle);
  // Only a real change of frame may cost a new window: this call leaves the count alone, the
  // switch to bsNone adds exactly one.
  EXPECT_EQ(v->WindowCreateCount(), created);
  v->SetBorderStyle(bsNone);
  EXPECT_EQ(v->WindowCreateCount(), created + 1);
  EXPECT_EQ(v->ClientWidth(), 100);
  v->SetBorderStyle(bsSingle);
  v->SetCtl3D(false);  // a plain one-pixel border
  EXPECT_EQ(v->WindowParams().Style & wsBorder, wsBorder);
  EXPECT_EQ(v->ClientWidth(), 98);
  v->ShowScrollBar(sbVertical, true);
  // The vertical bar takes its width from inside the border, 100 - 2 - kScrollBarSize; the height
  // loses only the border, 80 - 2 = 78.
  EXPECT_EQ(v->ClientWidth(), 98 - kScrollBarSize);
  EXPECT_EQ(v->ClientHeight(), 78);
  EXPECT_EQ(v->WindowParams().WindowClassStyle & (wcsHRedraw | wcsVRedraw), 0u);
  // The frame is drawn around the client area.
  Pump();
  EXPECT_EQ(v->Surface().GetPixel(0, 40), ColorToRGB(clWindowFrame));
}

TEST_F(WindowLayer, ScreenCursorsAndCoordinates) {
  TVexoraView* v = MakeView(100, 100, 10, 10);
  for (int id = 1778; id <= 1790; ++id) EXPECT_NE(Screen().Cursors(id), nullptr) << id;
  EXPECT_EQ(v->Cursor(), 1785);
  v->SetLeft(20);
  Move(v, 5, 5);
  EXPECT_EQ(hl->Window(form->Handle())->Cursor, 1785);
  // A cursor set on the screen overrides the view's own 1785 from the next mouse move.
  Screen().SetCursor(crHourGlass);
  Move(v, 6, 5);
  EXPECT_EQ(hl->Window(form->Handle())->Cursor, crHourGlass);
  // SaveCursor remembers crHourGlass while switching to crCross, so RestoreCursor can bring it
  // back.
  v->SaveCursor(crCross);
  EXPECT_EQ(Screen().Cursor(), crCross);
  v->RestoreCursor();
  EXPECT_EQ(Screen().Cursor(), crHourGlass);
  Screen().SetCursor(crDefault);
  form->SetBounds(30, 40, 400, 300);
  TPoint s = v->ClientToScreen(TPoint{5, 6});
  // Form origin, view position and point add up: 30 + 20 + 5 = 55 and 40 + 0 + 6 = 46.
  EXPECT_EQ(s.X, 55);
  EXPECT_EQ(s.Y, 46);
  EXPECT_EQ(v->ScreenToClient(s).X, 5);
  EXPECT_GT(Screen().Width(), 0);
  EXPECT_EQ(Screen().ColorDepth(), ScreenInfo().ColorDepth);
}

TEST_F(WindowLayer, ClipboardCarriesPackedDIBs) {
  TBitmap b(5, 3);
  b.Fill(clWhite);
  b.SetPixel(4, 2, clRed);
  TClipboard& cb = Clipboard();
  ASSERT_TRUE(cb.Open());
  EXPECT_FALSE(cb.Open());  // already open
  cb.Clear();
  EXPECT_TRUE(cb.SetAsHandle(cfDIB, algo::CopyBitmaptoDIB(&b, TRect{0, 0, 5, 3})));
  cb.Close();
  HGLOBAL h = cb.GetAsHandle(cfDIB);
  ASSERT_NE(h, 0u);
  TPixelBlock blk;
  ASSERT_TRUE(PackedDibToBlock(static_cast<uint8_t*>(GlobalLock(h)), GlobalSize(h), blk));
  EXPECT_EQ(blk.Width, 5);
  // The red pixel is the last one of the last row. Rows read upside down would put it at (4, 0),
  // and mirrored columns at (0, 2).
  EXPECT_EQ(blk.Pixel(4, 2), clRed);
  EXPECT_EQ(blk.Pixel(0, 0), clWhite);
  GlobalUnlock(h);
  cb.SetOpenBlocked(true);
  EXPECT_FALSE(cb.Open());
  cb.SetOpenBlocked(false);
  ASSERT_TRUE(cb.Open());
  cb.Clear();
  cb.Close();
  EXPECT_FALSE(cb.HasFormat(cfDIB));
}

TEST_F(WindowLayer, PaletteDialogPicksTheCellUnderThePointer) {
  TRGB pal[40];
  for (int i = 0; i < 40; ++i)
    pal[i] = TRGB{static_cast<uint8_t>(i), static_cast<uint8_t>(2 * i), static_cast<uint8_t>(3 * i)};
  TVexoraPaletteDialog dlg(nullptr);
  EXPECT_EQ(dlg.Width(), 539);
  EXPECT_EQ(dlg.Height(), 199);
  EXPECT_EQ(dlg.CancelButton()->Caption(), "&Cancel");
  dlg.SetPalette(pal, 40);
  // Feeds one event per idle call while Execute blocks: move, press, release. After that, further
  // idle calls repeat the release.
  struct Driver {
    HeadlessForm* t;
    TVexoraPaletteDialog* d;
    int step = 0;
    void Idle(TObject*, bool&) {
      TRawEvent e;
      e.Window = d->Handle();
      if (step == 0) {
        e.What = TRawEvent::reMouseMove;
        // Cells are 16 pixels apart starting at 1, with 32 in a row, so (22, 22) falls in entry 1
        // * 32 + 1 = 33.
        e.X = 1 + 16 + 5;  // column 1, row 1: entry 33
        e.Y = 1 + 16 + 5;
      } else if (step == 1) {
        e.What = TRawEvent::reMouseDown;
        e.X = e.Y = 22;
      } else {
        e.What = TRawEvent::reMouseUp;
        e.X = e.Y = 22;
      }
      ++step;
      Headless()->Inject(e);
    }
  } drv{this, &dlg};
  Application().OnIdle = TIdleEvent(&drv, &Driver::Idle);
  bool ok = dlg.Execute();
  Application().OnIdle = nullptr;
  EXPECT_TRUE(ok);
  EXPECT_EQ(dlg.Highlighted(), 33);
  // Entry 33 was filled as {33, 66, 99}. The TRGB fields run from blue to red, so the colour has
  // red 99, green 66 and blue 33.
  EXPECT_EQ(dlg.SelectedColor(), RGBc(99, 66, 33));
  // The highlighted cell has a black outline, the others white.
  EXPECT_EQ(dlg.ClientPixel(17, 17), clBlack);
  EXPECT_EQ(dlg.ClientPixel(1, 1), clWhite);
  EXPECT_EQ(dlg.ClientPixel(20, 20), RGBc(99, 66, 33));

  // Esc closes it through the Cancel button.
  struct Esc {
    TForm* d;
    void Idle(TObject*, bool&) {
      TRawEvent e;
      e.What = TRawEvent::reKeyDown;
      e.Window = d->Handle();
      e.Key = VK_ESCAPE;
      Headless()->Inject(e);
    }
  } esc{&dlg};
  Application().OnIdle = TIdleEvent(&esc, &Esc::Idle);
  EXPECT_FALSE(dlg.Execute());
  Application().OnIdle = nullptr;
}

TEST_F(WindowLayer, HintSizesToItsTextAndLetsTheMouseThrough) {
  auto* p = new Probe(form);
  p->SetParent(form);
  p->SetBounds(0, 0, 200, 200);
  p->Hook();
  TVXHint hint(nullptr);
  EXPECT_FALSE(hint.Visible());
  EXPECT_EQ(hint.Color(), static_cast<TColor>(0xE0FFFF));
  hint.SetText("Area 1234");
  TSize e = hint.Canvas()->TextExtent("Area 1234");
  // The window is four pixels larger than the measured text in both directions.
  EXPECT_EQ(hint.Width(), e.cx + 4);
  EXPECT_EQ(hint.Height(), e.cy + 4);
  EXPECT_TRUE(hint.WindowParams().Style & wsPopup);
  hint.SetBounds(50, 60, hint.Width(), hint.Height());
  hint.Show();
  Pump();
  TRawEvent ev;
  ev.What = TRawEvent::reMouseDown;
  ev.Window = hint.Handle();
  ev.X = 3;
  ev.Y = 2;
  hl->Inject(ev);
  Pump();
  ASSERT_FALSE(p->log.empty());
  // The press was aimed at the hint's own window. With the hint at (50, 60), its point (3, 2)
  // becomes (53, 62) in the probe, which starts at (0, 0).
  EXPECT_EQ(p->log.front(), "app-down 0 53,62");
  ev.What = TRawEvent::reMouseUp;
  hl->Inject(ev);
  Pump();
  hint.Hide();
}

TEST_F(WindowLayer, FindHandleWalksTheOwners) {
  auto* io = new TVexoraIO(form);
  EXPECT_EQ(VXFindHandle(io), form->Handle());
  TVexoraIO loose(nullptr);
  // Without an owner there is no form to reach, and the result is 0.
  EXPECT_EQ(VXFindHandle(&loose), 0u);
}
