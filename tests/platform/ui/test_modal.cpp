// Modal forms: the scripted runner, timers inside the modal loop on the test
// clock, close queries, forms closed or freed from their own handlers,
// nested modal forms, centring on the screen or the owner.
#include <string>
#include <vector>

#include "UiFixture.h"
#include <vexora/platform/ui/Screen.h>

using namespace vx;
using namespace uitest;

namespace {
// A form written the way an application writes one.
struct TAskForm : TForm {
  // The controls are made with the form as both owner and parent; nothing in the tests deletes
  // them by hand.
  TEdit* Quality;
  TButton* Ok;
  TButton* Cancel;
  TTimer Timer{this};
  int Ticks = 0;
  std::vector<std::string> Log;
  explicit TAskForm(TComponent* Owner) : TForm(Owner) {
    SetBorderStyle(bsDialog);
    // The position is worked out on showing, so the zero left and top passed to SetBounds don't
    // last; only the 240 by 120 size counts.
    SetPosition(poScreenCenter);
    SetBounds(0, 0, 240, 120);
    Quality = new TEdit(this);
    Quality->SetName("Quality");
    Quality->SetParent(this);
    Quality->SetBounds(10, 10, 100, 21);
    Ok = new TButton(this);
    Ok->SetName("OK");
    Ok->SetCaption("OK");
    Ok->SetDefault(true);
    Ok->SetModalResult(mrOk);
    Ok->SetParent(this);
    Ok->SetBounds(10, 80, 75, 25);
    Cancel = new TButton(this);
    Cancel->SetName("Cancel");
    Cancel->SetCaption("Cancel");
    Cancel->SetCancel(true);
    Cancel->SetModalResult(mrCancel);
    Cancel->SetParent(this);
    Cancel->SetBounds(90, 80, 75, 25);
    // Counted on the test clock, so Ticks depends on what a script passes to Tick and not on how
    // fast the machine runs.
    Timer.SetInterval(100);
    Timer.SetOnTimer(TNotifyEvent(this, &TAskForm::OnTick));
    // A test that assigns its own OnClose replaces Closing, and its form then logs no "close".
    OnShow = TNotifyEvent(this, &TAskForm::Shown);
    OnClose = TCloseEvent(this, &TAskForm::Closing);
  }
  void OnTick(TObject*) { ++Ticks; }
  void Shown(TObject*) { Log.push_back("show"); }
  // Leaves the close action as it came in, so the form gets the default treatment.
  void Closing(TObject*, TCloseAction&) { Log.push_back("close"); }
};
}  // namespace

class Modal : public UiForm {};

TEST_F(Modal, ScriptTypesClicksByNameAndTimersRunOnTheTestClock) {
  TAskForm f(nullptr);
  TModalScript s;
  s.Then([](TFormDriver& d) {
     EXPECT_EQ(&d.Form(), d.Find("OK").TopLevel());
     d.Type("Quality", "50");
     // With an interval of 100 the timer fires at 100 and 200; the remaining 50 is too short for a
     // third tick.
     d.Tick(250);  // two timer ticks inside the modal loop
   })
      .Then([](TFormDriver& d) {
        EXPECT_EQ(d.Text("Quality"), "50");
        d.Click("OK");
      });
  EXPECT_EQ(f.ShowModal(), mrOk);
  EXPECT_EQ(f.Ticks, 2);
  EXPECT_EQ(f.Quality->Text(), "50");
  EXPECT_EQ(f.Log, (std::vector<std::string>{"show", "close"}));
  EXPECT_FALSE(f.Visible());
  EXPECT_EQ(s.Remaining(), 0u);
  // Centred on the screen.
  EXPECT_EQ(f.Left(), (Screen().Width() - 240) / 2);
  EXPECT_EQ(f.Top(), (Screen().Height() - 120) / 2);
}

TEST_F(Modal, ARunOutScriptOrAFailingStepCancelsInsteadOfHanging) {
  TAskForm f(nullptr);
  {
    // The block ends this script's life before the next one is made. With no steps to run, the
    // modal loop is cancelled instead of waiting for input.
    TModalScript s;
    EXPECT_EQ(f.ShowModal(), mrCancel);
  }
  TModalScript s;
  // The failed lookup doesn't escape from ShowModal: it is kept in Errors with the missing name in
  // its text, and the form is cancelled.
  s.Then([](TFormDriver& d) { d.Click("NoSuchButton"); });
  EXPECT_EQ(f.ShowModal(), mrCancel);
  ASSERT_EQ(s.Errors().size(), 1u);
  EXPECT_NE(s.Errors()[0].find("NoSuchButton"), std::string::npos);
}

TEST_F(Modal, CloseQueryCanKeepTheFormOpen) {
  TAskForm f(nullptr);
  struct Q {
    int asked = 0;
    // Counts first, then compares: the first query gives 1 > 1 and refuses, the second gives 2 > 1
    // and allows.
    void On(TObject*, bool& can) { can = ++asked > 1; }
  } q;
  f.OnCloseQuery = TCloseQueryEvent(&q, &Q::On);
  TModalScript s;
  // Esc presses Cancel, but the query refuses. The modal result must fall back to mrNone, or the
  // loop would end before the second step.
  s.Then([](TFormDriver& d) { d.Key(VK_ESCAPE); })
      .Then([](TFormDriver& d) {
        EXPECT_TRUE(d.Form().Visible());
        EXPECT_EQ(d.Form().ModalResult(), mrNone);
        d.Click("OK");
      });
  EXPECT_EQ(f.ShowModal(), mrOk);
  EXPECT_EQ(q.asked, 2);
  // Two attempts to close but one "close": OnClose isn't reached when the query refuses.
  EXPECT_EQ(f.Log, (std::vector<std::string>{"show", "close"}));
}

TEST_F(Modal, NestedModalFormsAreDrivenInTurn) {
  TAskForm outer(nullptr);
  TAskForm* inner = new TAskForm(&outer);
  inner->SetPosition(poOwnerFormCenter);
  struct Open {
    TAskForm* inner;
    TModalResult got = mrNone;
    // Runs the inner loop inside the outer button's click, so the outer form's loop waits here
    // until the inner form returns its result.
    void On(TObject*) { got = inner->ShowModal(); }
  } open{inner};
  auto* more = new TButton(&outer);
  more->SetName("More");
  more->SetParent(&outer);
  more->SetBounds(170, 80, 60, 25);
  more->OnClick = TNotifyEvent(&open, &Open::On);
  // Shrinks the inner form from its constructor size, so that centring on the 240 wide owner gives
  // an offset of (240 - 100) / 2 = 70.
  inner->SetBounds(0, 0, 100, 60);
  TModalScript s;
  s.Then([](TFormDriver& d) { d.Click("More"); })
      .Then([&](TFormDriver& d) {
        EXPECT_EQ(&d.Form(), inner);
        EXPECT_EQ(inner->Left(), outer.Left() + (outer.Width() - 100) / 2);
        d.Type("Quality", "inner");
        // Enter in the edit presses the default button OK, hence mrOk for the inner form.
        d.Key(VK_RETURN);
      })
      .Then([](TFormDriver& d) { d.Click("Cancel"); });
  EXPECT_EQ(outer.ShowModal(), mrCancel);
  EXPECT_EQ(open.got, mrOk);
  EXPECT_EQ(inner->Quality->Text(), "inner");
  // Two forms but three entries: the outer form counts again when it is driven after the inner one
  // has closed.
  EXPECT_EQ(s.Forms().size(), 3u);
}

TEST_F(Modal, AFormClosedOrFreedFromItsOwnHandler) {
  // Modal: Close from a click handler ends the loop with mrCancel.
  TAskForm f(nullptr);
  struct C {
    TForm* f;
    void On(TObject*) { f->Close(); }
  } c{&f};
  // Without a modal result the click alone can't end the loop, so mrCancel has to come from Close.
  f.Ok->SetModalResult(mrNone);
  f.Ok->OnClick = TNotifyEvent(&c, &C::On);
  TModalScript s;
  s.Then([](TFormDriver& d) { d.Click("OK"); });
  EXPECT_EQ(f.ShowModal(), mrCancel);

  // Not modal: caFree releases the form after the click is done.
  auto* g = new TAskForm(nullptr);
  struct Free {
    void On(TObject*, TCloseAction& a) { a = caFree; }
  } fr;
  g->OnClose = TCloseEvent(&fr, &Free::On);
  struct C2 {
    TForm* f;
    void On(TObject*) { f->Close(); }
  } c2{g};
  g->Ok->OnClick = TNotifyEvent(&c2, &C2::On);
  g->Show();
  // No modal loop runs for a form opened with Show, so the driver is used directly instead of
  // through a script.
  TFormDriver d(*g);
  // Records the removal notice that a form sends to components registered through
  // FreeNotification, which lets the test see the release without touching the freed form.
  struct Watch : TComponent {
    bool gone = false;
    void Notification(TComponent* c, TOperation op) override {
      if (op == opRemove && c) gone = true;
    }
  } w;
  g->FreeNotification(&w);
  // The handler closes the form while its own button is still handling the click; the test expects
  // the form to be gone once Pump has run.
  d.Click("OK");
  Pump();
  EXPECT_TRUE(w.gone);

  // Modal: Release from a handler ends the loop, and the form is freed after it returned.
  auto* h = new TAskForm(nullptr);
  struct Rel {
    TForm* f;
    void On(TObject*) { f->Release(); }
  } rel{h};
  h->Ok->SetModalResult(mrNone);
  h->Ok->OnClick = TNotifyEvent(&rel, &Rel::On);
  Watch w2;
  h->FreeNotification(&w2);
  TModalScript s2;
  s2.Then([](TFormDriver& d) { d.Click("OK"); }).Then([](TFormDriver& d) { d.Tick(10); });
  EXPECT_EQ(h->ShowModal(), mrCancel);
  EXPECT_FALSE(w2.gone);  // still there for the caller to read
  // The release is carried out here, so h must not be used after this call.
  Pump();
  EXPECT_TRUE(w2.gone);
}
