// A headless window system with one shown form, and helpers to inject input
// at a control's client coordinates: the fixture of every interactive test.
#pragma once
#include <gtest/gtest.h>

#include <vexora/platform/ui/App.h>
#include <vexora/platform/ui/Backend.h>
#include <vexora/platform/ui/Forms.h>

namespace vxtest {

using namespace vx;

class HeadlessForm : public ::testing::Test {
 protected:
  void SetUp() override {
    // The backend is chosen before the form is made. A failure returns from SetUp with form still
    // null, which TearDown can delete without effect.
    ASSERT_TRUE(SelectBackend("headless"));
    hl = Headless();
    form = new TForm();
    form->SetBounds(0, 0, 400, 300);
    form->Show();
  }
  void TearDown() override {
    delete form;
    form = nullptr;
  }
  void Pump() { Application().ProcessMessages(); }

  // Form coordinates of a client point of a control.
  TPoint At(TControl* c, int x, int y) {
    // Both points are taken to screen coordinates and subtracted. If the client point lands at
    // 135,95 and the form's client origin is at 100,50, the result is 35,45.
    TPoint s = c->ClientToScreen(TPoint{x, y});
    TPoint f = form->ClientToScreen(TPoint{});
    return TPoint{s.X - f.X, s.Y - f.Y};
  }
  // Mouse events go to the form's window whatever the control is, so the point is converted first.
  // Messages are processed before returning, so a test can check the effect on its next line.
  void Raw(TRawEvent::Kind k, TControl* c, int x, int y, TMouseButton b = mbLeft, TShiftState sh = 0, int delta = 0) {
    TRawEvent e;
    e.What = k;
    e.Window = form->Handle();
    TPoint p = At(c, x, y);
    e.X = p.X;
    e.Y = p.Y;
    e.Button = b;
    e.Shift = sh;
    e.Delta = delta;
    hl->Inject(e);
    Pump();
  }
  void Down(TControl* c, int x, int y, TMouseButton b = mbLeft, TShiftState sh = 0) {
    Raw(TRawEvent::reMouseDown, c, x, y, b, sh);
  }
  void Up(TControl* c, int x, int y, TMouseButton b = mbLeft, TShiftState sh = 0) {
    Raw(TRawEvent::reMouseUp, c, x, y, b, sh);
  }
  void Move(TControl* c, int x, int y, TShiftState sh = 0) { Raw(TRawEvent::reMouseMove, c, x, y, mbLeft, sh); }
  void Click(TControl* c, int x, int y, TMouseButton b = mbLeft) {
    Down(c, x, y, b);
    Up(c, x, y, b);
  }
  // Sends the key press alone, with no release after it.
  void Key(int vk, TShiftState sh = 0) {
    TRawEvent e;
    e.What = TRawEvent::reKeyDown;
    e.Window = form->Handle();
    e.Key = vk;
    e.Shift = sh;
    hl->Inject(e);
    Pump();
  }
  // Unlike the mouse helpers, this addresses the control's own window.
  void Scroll(TWinControl* c, TScrollBarKind bar, TScrollCode code, int pos = 0) {
    TRawEvent e;
    e.What = TRawEvent::reScroll;
    e.Window = c->Handle();
    e.Bar = bar;
    e.Code = code;
    e.Pos = pos;
    hl->Inject(e);
    Pump();
  }
  // The clock moves in one step before messages are processed. A negative ms would become a huge
  // step through the cast.
  void Tick(int ms) {
    hl->AdvanceClock(static_cast<uint64_t>(ms));
    Pump();
  }

  // Borrowed from the backend and not deleted here, while form is owned by the fixture.
  THeadlessBackend* hl = nullptr;
  TForm* form = nullptr;
};

// Red sits in the low byte: RGBc(255, 128, 0) is 0x0080FF. Nothing is masked, so each part must be
// within 0 to 255.
inline TColor RGBc(int r, int g, int b) { return static_cast<TColor>(r | (g << 8) | (b << 16)); }

}  // namespace vxtest
