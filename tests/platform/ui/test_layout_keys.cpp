// Layout on resize (Align, Anchors) and keyboard use of a form: Tab order,
// Enter and Esc, Alt accelerators, arrows in radio groups, Ctrl+Tab.
#include <string>
#include <vector>

#include "UiFixture.h"

using namespace vx;
using namespace uitest;

class Layout : public UiForm {};

TEST_F(Layout, AlignStacksEdgesAndClientFillsTheRest) {
  form->SetBounds(0, 0, 300, 200);
  auto* top = Add<TPanel>("top", 0, 0, 10, 30);
  top->SetAlign(alTop);
  auto* bottom = Add<TPanel>("bottom", 0, 0, 10, 20);
  bottom->SetAlign(alBottom);
  auto* left = Add<TPanel>("left", 0, 0, 50, 10);
  left->SetAlign(alLeft);
  auto* right = Add<TPanel>("right", 0, 0, 40, 10);
  right->SetAlign(alRight);
  auto* client = Add<TPanel>("client", 0, 0, 1, 1);
  client->SetAlign(alClient);
  struct Case {
    TControl* c;
    TRect r;
  };
  auto check = [&](std::vector<Case> cs) {
    for (auto& k : cs) EXPECT_EQ(k.c->BoundsRect(), k.r) << k.c->Name();
  };
  check({{top, {0, 0, 300, 30}}, {bottom, {0, 180, 300, 200}}, {left, {0, 30, 50, 180}},
         {right, {260, 30, 300, 180}}, {client, {50, 30, 260, 180}}});
  form->SetBounds(0, 0, 400, 260);
  check({{top, {0, 0, 400, 30}}, {bottom, {0, 240, 400, 260}}, {left, {0, 30, 50, 240}},
         {right, {360, 30, 400, 240}}, {client, {50, 30, 360, 240}}});
  // Hiding an aligned control gives its room to the others.
  top->Hide();
  EXPECT_EQ(client->BoundsRect(), (TRect{50, 0, 360, 240}));
  // Shrinking below what the edges need leaves no negative sizes.
  form->SetBounds(0, 0, 60, 10);
  EXPECT_GE(client->Width(), 0);
  EXPECT_GE(client->Height(), 0);
}

TEST_F(Layout, AnchorsKeepDistancesToTheirEdges) {
  form->SetBounds(0, 0, 300, 200);
  auto* ok = Add<TButton>("ok", 210, 160, 75, 25);
  ok->SetAnchors(akRight | akBottom);
  auto* edit = Add<TEdit>("edit", 10, 10, 280, 21);
  edit->SetAnchors(akLeft | akTop | akRight);
  auto* list = Add<TListBox>("list", 10, 40, 280, 110);
  list->SetAnchors(akLeft | akTop | akRight | akBottom);
  auto* fixed = Add<TLabel>("fixed", 10, 170, 40, 13);
  form->SetBounds(0, 0, 400, 250);
  EXPECT_EQ(ok->BoundsRect(), (TRect{310, 210, 385, 235}));
  EXPECT_EQ(edit->BoundsRect(), (TRect{10, 10, 390, 31}));
  EXPECT_EQ(list->BoundsRect(), (TRect{10, 40, 390, 200}));
  EXPECT_EQ(fixed->Left(), 10);
  EXPECT_EQ(fixed->Top(), 170);
}

class Keys : public UiForm {};

TEST_F(Keys, TabFollowsTabOrderSkippingWhatCannotTakeTheFocus) {
  auto* a = Add<TEdit>("a", 10, 10, 80, 21);
  auto* b = Add<TEdit>("b", 10, 40, 80, 21);
  auto* box = Add<TGroupBox>("box", 100, 10, 200, 100);
  auto* c = Add<TCheckBox>("c", 10, 20, 80, 17, box);
  auto* d = Add<TButton>("d", 10, 50, 75, 25, box);
  auto* hidden = Add<TEdit>("hidden", 10, 70, 80, 21);
  hidden->Hide();
  auto* off = Add<TEdit>("off", 10, 100, 80, 21);
  off->SetEnabled(false);
  auto* nostop = Add<TEdit>("nostop", 10, 130, 80, 21);
  nostop->SetTabStop(false);
  b->SetTabOrder(0);  // b comes first now
  EXPECT_EQ(b->TabOrder(), 0);
  EXPECT_EQ(a->TabOrder(), 1);
  a->SetFocus();
  std::vector<std::string> seen;
  for (int i = 0; i < 4; ++i) {
    D().Key(VK_TAB);
    seen.push_back(form->ActiveControl()->Name());
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"c", "d", "b", "a"}));
  D().Key(VK_TAB, ssShift);
  EXPECT_EQ(form->ActiveControl(), b);
  D().Key(VK_TAB, ssShift);
  EXPECT_EQ(form->ActiveControl(), d);
  (void)c;
}

TEST_F(Keys, EnterPressesTheDefaultButtonEscTheCancelButton) {
  auto* edit = Add<TEdit>("edit", 10, 10, 80, 21);
  auto* ok = Add<TButton>("ok", 10, 40, 75, 25);
  ok->SetDefault(true);
  ok->SetModalResult(mrOk);
  auto* cancel = Add<TButton>("cancel", 90, 40, 75, 25);
  cancel->SetCancel(true);
  cancel->SetModalResult(mrCancel);
  auto* other = Add<TButton>("other", 170, 40, 75, 25);
  Counter oc;
  other->OnClick = TNotifyEvent(&oc, &Counter::On);
  form->Hide();
  struct Case {
    std::string focus;
    int key;
    TModalResult want;
  };
  for (const Case& k : std::vector<Case>{{"edit", VK_RETURN, mrOk}, {"edit", VK_ESCAPE, mrCancel},
                                         {"cancel", VK_RETURN, mrCancel}, {"ok", VK_ESCAPE, mrCancel}}) {
    TModalScript s;
    s.Then([&](TFormDriver& d) {
      dynamic_cast<TWinControl&>(d.Find(k.focus)).SetFocus();
      d.Key(k.key);
    });
    EXPECT_EQ(form->ShowModal(), k.want) << k.focus << " " << k.key;
    EXPECT_TRUE(s.Errors().empty());
  }
  // A focused button without a modal result is pressed by Enter; the form stays open.
  TModalScript s;
  s.Then([&](TFormDriver& d) {
    other->SetFocus();
    d.Key(VK_RETURN);
    d.Key(VK_SPACE);
  });
  EXPECT_EQ(form->ShowModal(), mrCancel);  // ended by the script running out
  EXPECT_EQ(oc.n, 2);
  // A disabled default button is not pressed.
  ok->SetEnabled(false);
  TModalScript s2;
  s2.Then([&](TFormDriver& d) {
    edit->SetFocus();
    d.Key(VK_RETURN);
    EXPECT_EQ(form->ModalResult(), mrNone);
  });
  form->ShowModal();
}

TEST_F(Keys, AltAcceleratorsReachLabelsButtonsChecksAndPages) {
  auto* name = Add<TEdit>("name", 80, 10, 100, 21);
  auto* lbl = Add<TLabel>("lbl", 10, 12, 60, 13);
  lbl->SetCaption("&Name:");
  lbl->SetFocusControl(name);
  auto* chk = Add<TCheckBox>("chk", 10, 40, 100, 17);
  chk->SetCaption("&Interlaced");
  auto* btn = Add<TButton>("btn", 10, 70, 75, 25);
  btn->SetCaption("&Preview");
  Counter clicks;
  btn->OnClick = TNotifyEvent(&clicks, &Counter::On);
  auto* pc = Add<TPageControl>("pc", 150, 50, 200, 150);
  auto* p1 = new TTabSheet(form);
  p1->SetCaption("&First");
  p1->SetPageControl(pc);
  auto* p2 = new TTabSheet(form);
  p2->SetCaption("&Second");
  p2->SetPageControl(pc);
  auto* amp = Add<TLabel>("amp", 10, 100, 60, 13);
  amp->SetCaption("R&&D");  // a literal ampersand, no accelerator

  btn->SetFocus();
  D().Key('N', ssAlt);
  EXPECT_EQ(form->ActiveControl(), name);
  D().Key('I', ssAlt);
  EXPECT_TRUE(chk->Checked());
  EXPECT_EQ(form->ActiveControl(), chk);
  D().Key('P', ssAlt);
  EXPECT_EQ(clicks.n, 1);
  D().Key('S', ssAlt);
  EXPECT_EQ(pc->ActivePage(), p2);
  D().Key('D', ssAlt);  // nothing has D
  EXPECT_EQ(AccelChar(amp->Caption()), 0);
  EXPECT_EQ(StripAccel(amp->Caption()), "R&D");

  // A label whose control is hidden or disabled does nothing (and does not crash).
  btn->SetFocus();
  name->SetEnabled(false);
  D().Key('N', ssAlt);
  EXPECT_EQ(form->ActiveControl(), btn);
  name->SetEnabled(true);
  name->Hide();
  D().Key('N', ssAlt);
  EXPECT_EQ(form->ActiveControl(), btn);
  // ... or destroyed.
  delete name;
  EXPECT_EQ(lbl->FocusControl(), nullptr);
  D().Key('N', ssAlt);
  EXPECT_EQ(form->ActiveControl(), btn);
}

TEST_F(Keys, ArrowsMoveWithinARadioGroupAndTabEntersItAtTheCheckedOne) {
  auto* before = Add<TEdit>("before", 10, 10, 80, 21);
  auto* g = Add<TGroupBox>("g", 10, 40, 200, 100);
  std::vector<TRadioButton*> r;
  for (int i = 0; i < 3; ++i) r.push_back(Add<TRadioButton>("r" + std::to_string(i), 10, 20 + 20 * i, 100, 17, g));
  auto* after = Add<TEdit>("after", 10, 150, 80, 21);
  r[1]->SetChecked(true);
  before->SetFocus();
  D().Key(VK_TAB);
  EXPECT_EQ(form->ActiveControl(), r[1]);
  D().Key(VK_DOWN);
  EXPECT_EQ(form->ActiveControl(), r[2]);
  EXPECT_TRUE(r[2]->Checked());
  EXPECT_FALSE(r[1]->Checked());
  D().Key(VK_DOWN);  // wraps round
  EXPECT_TRUE(r[0]->Checked());
  r[1]->SetEnabled(false);
  D().Key(VK_DOWN);  // skips the disabled one
  EXPECT_TRUE(r[2]->Checked());
  D().Key(VK_TAB);
  EXPECT_EQ(form->ActiveControl(), after);
  // Radio buttons of another parent are another group.
  auto* lone = Add<TRadioButton>("lone", 220, 10, 100, 17);
  lone->SetChecked(true);
  EXPECT_TRUE(r[2]->Checked());
}

TEST_F(Keys, CtrlTabCyclesPagesAndAPageControlWithoutPagesIsHarmless) {
  auto* empty = Add<TPageControl>("empty", 10, 10, 100, 100);
  EXPECT_EQ(empty->ActivePage(), nullptr);
  EXPECT_EQ(empty->ActivePageIndex(), -1);
  empty->SetFocus();
  D().Key(VK_TAB, ssCtrl);
  D().Key(VK_RIGHT);
  Pump();
  EXPECT_EQ(empty->ActivePage(), nullptr);

  auto* pc = Add<TPageControl>("pc", 120, 10, 250, 200);
  pc->SetTabPosition(tpBottom);
  std::vector<TTabSheet*> p;
  for (int i = 0; i < 3; ++i) {
    p.push_back(new TTabSheet(form));
    p.back()->SetCaption("P" + std::to_string(i));
    p.back()->SetPageControl(pc);
  }
  auto* inside = Add<TEdit>("inside", 5, 5, 80, 21, p[0]);
  Counter changes;
  pc->OnChange = TNotifyEvent(&changes, &Counter::On);
  EXPECT_EQ(pc->ActivePage(), p[0]);
  inside->SetFocus();
  D().Key(VK_TAB, ssCtrl);
  EXPECT_EQ(pc->ActivePage(), p[1]);
  EXPECT_FALSE(inside->Showing());
  EXPECT_EQ(form->ActiveControl(), pc);  // the focus left the hidden page
  p[2]->SetTabVisible(false);
  D().Key(VK_TAB, ssCtrl);
  EXPECT_EQ(pc->ActivePage(), p[0]);
  D().Key(VK_TAB, ssCtrl | ssShift);
  EXPECT_EQ(pc->ActivePage(), p[1]);
  EXPECT_EQ(changes.n, 3);
  // Clicking a tab (bottom tabs) changes the page; OnChanging may refuse.
  TRect t = pc->TabRect(0);
  D().ClickAt(*pc, t.Left + 3, t.Top + 3);
  EXPECT_EQ(pc->ActivePage(), p[0]);
  struct No {
    void On(TObject*, bool& allow) { allow = false; }
  } no;
  pc->OnChanging = TTabChangingEvent(&no, &No::On);
  D().Key(VK_TAB, ssCtrl);
  EXPECT_EQ(pc->ActivePage(), p[0]);
  pc->OnChanging = nullptr;
  // Destroying the active page activates a neighbour.
  delete p[0];
  EXPECT_EQ(pc->ActivePage(), p[1]);
  EXPECT_EQ(pc->PageCount(), 2);
  EXPECT_THROW(pc->Pages(5), EListError);
}

TEST_F(Keys, TabsThatDoNotFitScrollBehindArrowsAndTheActiveTabComesIntoView) {
  for (TTabPosition pos : {tpTop, tpBottom}) {
    SCOPED_TRACE(pos == tpTop ? "top" : "bottom");
    auto* pc = Add<TPageControl>(pos == tpTop ? "top" : "bottom", 10, 10, 160, 120);
    pc->SetTabPosition(pos);
    std::vector<TTabSheet*> p;
    for (int i = 0; i < 7; ++i) {
      p.push_back(new TTabSheet(form));
      p.back()->SetCaption("Long page " + std::to_string(i));
      p.back()->SetPageControl(pc);
    }
    p[3]->SetTabVisible(false);
    TRect la = pc->ScrollButtonRect(false), ra = pc->ScrollButtonRect(true);
    ASSERT_FALSE(la.IsEmpty());
    EXPECT_LE(ra.Right, pc->ClientWidth());
    EXPECT_EQ(la.Right, ra.Left);
    // No shown tab reaches under the arrows or past the control.
    auto rowIsSound = [&] {
      for (int i = 0; i < pc->PageCount(); ++i) {
        TRect t = pc->TabRect(i);
        if (!t.IsEmpty()) {
          EXPECT_LT(t.Right, la.Left) << i;
        }
      }
    };
    rowIsSound();
    EXPECT_TRUE(pc->TabRect(6).IsEmpty());
    // Every shown tab can be reached by mouse: the right arrow until the tab
    // shows, then a click on it.
    for (int i = 0; i < pc->PageCount(); ++i) {
      if (i == 3) continue;
      for (int k = 0; k < 10 && pc->TabRect(i).IsEmpty(); ++k) D().ClickAt(*pc, ra.Left + 3, ra.Top + 3);
      TRect t = pc->TabRect(i);
      ASSERT_FALSE(t.IsEmpty()) << i;
      D().ClickAt(*pc, (t.Left + t.Right) / 2, t.Top + 3);
      EXPECT_EQ(pc->ActivePage(), p[static_cast<size_t>(i)]);
      rowIsSound();
    }
    // At the end the right arrow does nothing more; the left arrow walks back
    // to the first tab, skipping the hidden one.
    int last = pc->FirstTab();
    D().ClickAt(*pc, ra.Left + 3, ra.Top + 3);
    EXPECT_EQ(pc->FirstTab(), last);
    EXPECT_GT(last, 0);
    for (int k = 0; k < 10 && pc->FirstTab() > 0; ++k) {
      D().ClickAt(*pc, la.Left + 3, la.Top + 3);
      EXPECT_NE(pc->FirstTab(), 3);
    }
    EXPECT_EQ(pc->FirstTab(), 0);
    EXPECT_EQ(pc->ActivePage(), p[6]);  // scrolling alone changes no page
    // Ctrl+Tab brings each page's tab into view whole.
    pc->SetFocus();
    for (int k = 0; k < 7; ++k) {
      D().Key(VK_TAB, ssCtrl);
      int a = pc->ActivePageIndex();
      TRect t = pc->TabRect(a);
      ASSERT_FALSE(t.IsEmpty()) << a;
      EXPECT_LT(t.Right, la.Left);
      theme::UIFont(*pc->Canvas());
      EXPECT_EQ(t.Width(), theme::TextSize(*pc->Canvas(), p[static_cast<size_t>(a)]->Caption(), 0).cx + 12) << a;
    }
    // A page chosen in code scrolls its tab into view too.
    pc->SetActivePage(p[6]);
    EXPECT_FALSE(pc->TabRect(6).IsEmpty());
    pc->SetActivePage(p[0]);
    EXPECT_EQ(pc->FirstTab(), 0);
    // Room for every tab: no arrows, the row starts at the first tab again.
    pc->SetActivePage(p[6]);
    pc->SetWidth(900);
    EXPECT_TRUE(pc->ScrollButtonRect(true).IsEmpty());
    EXPECT_EQ(pc->FirstTab(), 0);
    EXPECT_FALSE(pc->TabRect(0).IsEmpty());
    pc->Hide();
  }
}

TEST_F(Layout, ContainersAlignInsideTheirFramesAndEveryFieldSharesOneEdge) {
  auto* p = Add<TPanel>("p", 10, 10, 200, 100);
  p->SetBevelOuter(bvRaised);
  p->SetBevelInner(bvLowered);
  p->SetBevelWidth(2);
  p->SetBorderWidthPx(3);
  auto* inner = Add<TPanel>("inner", 0, 0, 10, 10, p);
  inner->SetAlign(alClient);
  EXPECT_EQ(inner->BoundsRect(), (TRect{7, 7, 193, 93}));  // 2 + 3 + 2 on each side
  auto* g = Add<TGroupBox>("g", 220, 10, 150, 100);
  auto* gc = Add<TListBox>("gc", 0, 0, 10, 10, g);
  gc->SetAlign(alClient);
  EXPECT_GE(gc->Top(), 13);  // below the caption line
  EXPECT_GT(gc->Left(), 0);

  // The edit draws its field edge through the theme; the list box gets it as
  // its window frame: the same pixels either way.
  auto* e = Add<TEdit>("e", 10, 150, 60, 21);
  auto* l = Add<TListBox>("l", 100, 150, 60, 21);
  Pump();
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(e->Surface().GetPixel(i, 10), l->Surface().GetPixel(i, 10)) << i;
    EXPECT_EQ(e->Surface().GetPixel(30, i), l->Surface().GetPixel(30, i)) << i;
    EXPECT_EQ(e->Surface().GetPixel(59 - i, 10), l->Surface().GetPixel(59 - i, 10)) << i;
    EXPECT_EQ(e->Surface().GetPixel(30, 20 - i), l->Surface().GetPixel(30, 20 - i)) << i;
  }
  EXPECT_EQ(e->Surface().GetPixel(0, 10), ColorToRGB(clBtnShadow));
  EXPECT_EQ(e->Surface().GetPixel(59, 10), ColorToRGB(clBtnHighlight));
}
