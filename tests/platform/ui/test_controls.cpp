// The standard controls under injected mouse and keys: edit selection,
// clipboard, undo and code points; up-down limits and auto-repeat on the test
// clock; track bar and progress bar ranges; list boxes, check lists, combo
// boxes with their drop-down; speed-button groups; the hint popup; and the
// awkward moments (capture owner destroyed, empty lists).
#include <string>
#include <vector>

#include "UiFixture.h"
#include <vexora/platform/ui/Clipboard.h>
#include <vexora/platform/ui/HintWindow.h>
#include <vexora/platform/ui/Screen.h>

using namespace vx;
using namespace uitest;

class Controls : public UiForm {};

TEST_F(Controls, EditSelectsByShiftKeysAndMouseAndEditsByCodePoints) {
  auto* e = Add<TEdit>("e", 10, 10, 200, 21);
  e->SetFocus();
  D().Type("héllo wörld");
  EXPECT_EQ(e->Text(), "héllo wörld");
  D().Key(VK_HOME);
  D().Key(VK_RIGHT, ssShift);
  D().Key(VK_RIGHT, ssShift);
  EXPECT_EQ(e->SelText(), "hé");  // two characters, three bytes
  D().Key(VK_RIGHT, ssCtrl | ssShift);
  EXPECT_EQ(e->SelText(), "héllo ");
  D().Key(VK_END);
  D().Key(VK_BACK);
  D().Key(VK_LEFT);
  D().Key(VK_LEFT);
  D().Key(VK_BACK);  // removes the 'ö' whole
  EXPECT_EQ(e->Text(), "héllo wrl");
  D().Type("\xE4\xB8\xAD");  // a CJK character
  EXPECT_EQ(e->Text(), "héllo w\xE4\xB8\xADrl");
  // Mouse: a press at the far left puts the caret first, a drag selects.
  D().MouseDown(*e, 3, 10);
  EXPECT_EQ(e->CaretPos(), 0);
  D().MouseMove(*e, 500, 10, ssLeft);
  D().MouseUp(*e, 500, 10);
  EXPECT_EQ(e->SelLength(), static_cast<int>(e->Text().size()));
  // Control characters are not text.
  e->SelectAll();
  D().Type("a\x01\x7F" "b");
  EXPECT_EQ(e->Text(), "ab");
  // A character that comes with Alt alone is an accelerator, not text; with Ctrl+Alt (AltGr) it is text.
  for (TShiftState sh : {TShiftState(ssAlt), TShiftState(ssAlt | ssCtrl)}) {
    TRawEvent c;
    c.What = TRawEvent::reChar;
    c.Window = form->Handle();
    c.Key = '@';
    c.Shift = sh;
    hl->Inject(c);
    Pump();
  }
  EXPECT_EQ(e->Text(), "ab@");
}

TEST_F(Controls, EditClipboardUndoMaxLengthAndReadOnly) {
  auto* e = Add<TEdit>("e", 10, 10, 200, 21);
  Counter changes;
  e->OnChange = TNotifyEvent(&changes, &Counter::On);
  e->SetFocus();
  D().Type("one two");
  D().Key(VK_LEFT, ssCtrl | ssShift);
  D().Key('X', ssCtrl);
  EXPECT_EQ(e->Text(), "one ");
  EXPECT_EQ(Clipboard().AsText(), "two");
  D().Key(VK_HOME);
  D().Key('V', ssCtrl);
  EXPECT_EQ(e->Text(), "twoone ");
  D().Key('Z', ssCtrl);
  EXPECT_EQ(e->Text(), "one ");
  D().Key('Z', ssCtrl);  // undoing the undo brings the paste back
  EXPECT_EQ(e->Text(), "twoone ");
  // A run of typing is one undo step.
  D().Key(VK_END);
  D().Type("abc");
  D().Key('Z', ssCtrl);
  EXPECT_EQ(e->Text(), "twoone ");
  // A pasted line keeps only its first line, without control characters.
  Clipboard().SetAsText("x\ty\nsecond");
  e->SelectAll();
  D().Key(VK_INSERT, ssShift);
  EXPECT_EQ(e->Text(), "xy");
  // MaxLength counts characters; typing and pasting stop there.
  e->SetMaxLength(4);
  D().Type("ééé");
  EXPECT_EQ(e->Text(), "xyéé");
  e->SelectAll();
  Clipboard().SetAsText("123456");
  D().Key('V', ssCtrl);
  EXPECT_EQ(e->Text(), "1234");
  // Read-only: selecting and copying work, changing does not.
  e->SetReadOnly(true);
  int before = changes.n;
  D().Type("zz");
  D().Key(VK_BACK);
  D().Key('X', ssCtrl);
  D().Key('Z', ssCtrl);
  EXPECT_EQ(e->Text(), "1234");
  EXPECT_EQ(changes.n, before);
  e->SelectAll();
  D().Key('C', ssCtrl);
  EXPECT_EQ(Clipboard().AsText(), "1234");
  // A blocked clipboard is no failure for the edit.
  Clipboard().SetOpenBlocked(true);
  D().Key('C', ssCtrl);
  Clipboard().SetOpenBlocked(false);
}

TEST_F(Controls, EditScrollsLongTextToKeepTheCaretInView) {
  auto* e = Add<TEdit>("e", 10, 10, 60, 21);
  e->SetFocus();
  D().Type("a fairly long line of text that does not fit");
  EXPECT_GT(e->ScrollOffset(), 0);
  Pump();
  D().Key(VK_HOME);
  EXPECT_EQ(e->ScrollOffset(), 0);
  D().Key(VK_END);
  int far = e->ScrollOffset();
  EXPECT_GT(far, 0);
  // Deleting it all brings the start back.
  e->SelectAll();
  D().Key(VK_DELETE);
  EXPECT_EQ(e->ScrollOffset(), 0);
}

TEST_F(Controls, UpDownStepsWithinItsLimitsAndRepeatsWhileHeld) {
  auto* e = Add<TEdit>("e", 10, 10, 60, 21);
  auto* ud = new TUpDown(form);
  ud->SetName("ud");
  ud->SetMin(0);
  ud->SetMax(10);
  ud->SetIncrement(3);
  ud->SetAssociate(e);
  EXPECT_EQ(ud->Left(), 70);
  EXPECT_EQ(ud->Height(), 21);
  EXPECT_EQ(e->Text(), "0");
  e->SetFocus();
  D().Key(VK_UP);
  D().Key(VK_UP);
  D().Key(VK_UP);
  EXPECT_EQ(ud->Position(), 9);
  D().Key(VK_UP);  // at the top it stays at Max
  EXPECT_EQ(ud->Position(), 10);
  EXPECT_EQ(e->Text(), "10");
  D().Key(VK_UP);
  EXPECT_EQ(ud->Position(), 10);
  // The user's own number counts on the next step; a non-number does not.
  e->SetText("4");
  D().Key(VK_DOWN);
  EXPECT_EQ(ud->Position(), 1);
  e->SetText("x");
  D().Key(VK_DOWN);
  EXPECT_EQ(ud->Position(), 0);
  EXPECT_EQ(e->Text(), "0");
  // Held on the upper arrow: one step, a pause, then one step per interval.
  ud->SetIncrement(1);
  D().MouseDown(*ud, 8, 2);
  EXPECT_EQ(ud->Position(), 1);
  D().Tick(kRepeatPauseMs - 1);
  EXPECT_EQ(ud->Position(), 1);
  D().Tick(1);
  EXPECT_EQ(ud->Position(), 2);
  D().Tick(kRepeatMs);
  D().Tick(kRepeatMs);
  EXPECT_EQ(ud->Position(), 4);
  D().MouseUp(*ud, 8, 2);
  D().Tick(1000);
  EXPECT_EQ(ud->Position(), 4);
  // Wrap goes round; Min above Max is taken as the same range.
  ud->SetWrap(true);
  ud->SetPosition(10);
  D().Key(VK_UP);
  EXPECT_EQ(ud->Position(), 0);
  ud->SetMin(20);
  ud->SetMax(5);
  EXPECT_EQ(ud->Position(), 10);  // within 5 … 20
  ud->SetPosition(1);
  EXPECT_EQ(ud->Position(), 5);
  // The edit goes first: the up-down forgets it.
  delete e;
  EXPECT_EQ(ud->Associate(), nullptr);
  ud->Step(btNext);
}

TEST_F(Controls, TrackBarAndProgressBarRanges) {
  auto* tb = Add<TTrackBar>("tb", 10, 10, 200, 45);
  Counter ch;
  tb->OnChange = TNotifyEvent(&ch, &Counter::On);
  tb->SetRange(0, 100);
  tb->SetPageSize(10);
  tb->SetFrequency(10);
  tb->SetFocus();
  struct Case {
    int key;
    int want;
  };
  for (const Case& k : std::vector<Case>{{VK_RIGHT, 1}, {VK_NEXT, 11}, {VK_END, 100}, {VK_RIGHT, 100},
                                         {VK_PRIOR, 90}, {VK_LEFT, 89}, {VK_HOME, 0}, {VK_UP, 0}}) {
    D().Key(k.key);
    EXPECT_EQ(tb->Position(), k.want) << k.key;
  }
  EXPECT_EQ(ch.n, 6);
  // A click right of the thumb pages toward it; dragging the thumb follows the pointer.
  D().ClickAt(*tb, 150, 18);
  EXPECT_EQ(tb->Position(), 10);
  TRect t = tb->ThumbRect();
  D().MouseDown(*tb, t.Left + 2, t.Top + 2);
  D().MouseMove(*tb, 1000, t.Top + 2, ssLeft);
  D().MouseUp(*tb, 1000, t.Top + 2);
  EXPECT_EQ(tb->Position(), 100);
  // Min = Max: everything stays put, nothing divides by zero.
  tb->SetRange(5, 5);
  EXPECT_EQ(tb->Position(), 5);
  D().Key(VK_RIGHT);
  D().ClickAt(*tb, 150, 18);
  Pump();
  EXPECT_EQ(tb->Position(), 5);
  tb->SetOrientation(trVertical);
  EXPECT_EQ(tb->Width(), 45);
  Pump();

  auto* pb = Add<TProgressBar>("pb", 10, 100, 104, 16);
  pb->SetPosition(50);
  EXPECT_EQ(pb->FilledWidth(), 50);
  pb->SetPosition(500);
  EXPECT_EQ(pb->Position(), 100);
  pb->SetRange(7, 7);
  EXPECT_EQ(pb->FilledWidth(), 0);
  pb->SetRange(10, 2);  // Max below Min becomes Min
  EXPECT_EQ(pb->Max(), 10);
  Pump();
}

TEST_F(Controls, ListBoxSelectionKeysScrollingAndOwnerDraw) {
  auto* lb = Add<TListBox>("lb", 10, 10, 120, 84);  // 80 client pixels: 5 rows of 16
  Counter clicks;
  lb->OnClick = TNotifyEvent(&clicks, &Counter::On);
  // Empty: keys, clicks and reads are harmless.
  lb->SetFocus();
  D().Key(VK_DOWN);
  D().ClickAt(*lb, 5, 5);
  EXPECT_EQ(lb->ItemIndex(), -1);
  EXPECT_EQ(lb->SelCount(), 0);
  EXPECT_THROW(lb->Selected(0), EListError);
  Pump();
  for (int i = 0; i < 20; ++i) lb->Items().Add("item " + std::to_string(i));
  EXPECT_TRUE(lb->ScrollBar(sbVertical).Visible);
  D().Key(VK_DOWN);
  EXPECT_EQ(lb->ItemIndex(), 0);
  D().Key(VK_NEXT);
  EXPECT_EQ(lb->ItemIndex(), 4);
  D().Key(VK_END);
  EXPECT_EQ(lb->ItemIndex(), 19);
  EXPECT_EQ(lb->TopIndex(), 15);
  D().Key(VK_HOME);
  EXPECT_EQ(lb->TopIndex(), 0);
  D().ClickAt(*lb, 20, 16 * 2 + 3);
  EXPECT_EQ(lb->ItemIndex(), 2);
  EXPECT_EQ(clicks.n, 5);
  // First letter search.
  lb->Items().Add("zebra");
  D().Type("z");
  EXPECT_EQ(lb->Items()[lb->ItemIndex()], "zebra");
  // Multi-select: Shift extends, Ctrl toggles.
  lb->SetMultiSelect(true);
  lb->SetTopIndex(0);
  D().ClickAt(*lb, 20, 3);
  D().ClickAt(*lb, 20, 16 * 3 + 3, ssShift);
  EXPECT_EQ(lb->SelCount(), 4);
  D().ClickAt(*lb, 20, 16 * 1 + 3, ssCtrl);
  EXPECT_EQ(lb->SelCount(), 3);
  EXPECT_FALSE(lb->Selected(1));
  D().Key(VK_DOWN, ssShift);
  EXPECT_TRUE(lb->Selected(2));
  // Deleting items keeps the selection in range.
  lb->Items().Clear();
  EXPECT_EQ(lb->ItemIndex(), -1);
  EXPECT_FALSE(lb->ScrollBar(sbVertical).Visible);
  // Owner draw: the hook paints each visible item.
  lb->Items().Assign({"a", "b"});
  lb->SetStyle(lbOwnerDrawFixed);
  struct Draw {
    std::vector<int> seen;
    void On(TListBox* l, int i, TRect r, TOwnerDrawState) {
      seen.push_back(i);
      l->Canvas()->Brush()->SetColor(clRed);
      l->Canvas()->FillRect(r);
    }
  } draw;
  lb->OnDrawItem = TDrawItemEvent(&draw, &Draw::On);
  lb->Invalidate();
  Pump();
  EXPECT_EQ(draw.seen, (std::vector<int>{0, 1}));
  EXPECT_EQ(lb->ClientPixel(60, 20), clRed);
}

TEST_F(Controls, CheckListBoxTogglesByBoxAndSpace) {
  auto* cl = Add<TCheckListBox>("cl", 10, 10, 120, 84);
  cl->Items().Assign({"Red", "Green", "Blue", "Gray"});
  Counter checks;
  cl->OnClickCheck = TNotifyEvent(&checks, &Counter::On);
  D().ClickAt(*cl, 6, 16 * 3 + 8);
  EXPECT_TRUE(cl->Checked(3));
  D().ClickAt(*cl, 60, 16 * 1 + 8);  // on the text: selects, does not toggle
  EXPECT_FALSE(cl->Checked(1));
  EXPECT_EQ(cl->ItemIndex(), 1);
  D().Key(VK_SPACE);
  EXPECT_TRUE(cl->Checked(1));
  EXPECT_EQ(checks.n, 2);
  // The state moves with its item.
  cl->Items().Delete(0);
  EXPECT_TRUE(cl->Checked(0));
  EXPECT_TRUE(cl->Checked(2));
  cl->SetAllowGrayed(true);
  cl->SetItemIndex(0);
  D().Key(VK_SPACE);
  EXPECT_EQ(cl->State(0), cbGrayed);
}

TEST_F(Controls, ComboBoxDropsDownAndClosesOnOutsideClickEscOrChoice) {
  auto* cb = Add<TComboBox>("cb", 10, 10, 120, 21);
  auto* other = Add<TEdit>("other", 10, 200, 80, 21);
  cb->SetStyle(csDropDownList);
  Counter changes;
  cb->OnChange = TNotifyEvent(&changes, &Counter::On);
  // Empty: opening, stepping and reading are harmless.
  cb->SetFocus();
  D().Key(VK_DOWN);
  D().Key(VK_F4);
  EXPECT_TRUE(cb->DroppedDown());
  D().Key(VK_RETURN);
  EXPECT_FALSE(cb->DroppedDown());
  EXPECT_EQ(cb->ItemIndex(), -1);
  EXPECT_EQ(cb->Text(), "");

  cb->Items().Assign({"Fit", "25%", "50%", "100%"});
  D().Key(VK_DOWN);
  EXPECT_EQ(cb->Text(), "Fit");
  // A click on the box opens the list; a click on an item picks it.
  D().ClickAt(*cb, 110, 10);
  ASSERT_TRUE(cb->DroppedDown());
  TListBox* list = cb->PopupWindow()->List();
  D().ClickAt(*list, 10, 16 * 2 + 4);
  EXPECT_FALSE(cb->DroppedDown());
  EXPECT_EQ(cb->Text(), "50%");
  // Esc closes without changing; keys inside the open list move its highlight.
  D().Key(VK_DOWN, ssAlt);
  ASSERT_TRUE(cb->DroppedDown());
  D().Key(VK_DOWN);
  D().Key(VK_ESCAPE);
  EXPECT_FALSE(cb->DroppedDown());
  EXPECT_EQ(cb->Text(), "50%");
  D().Key(VK_F4);
  D().Key(VK_DOWN);
  D().Key(VK_RETURN);
  EXPECT_EQ(cb->Text(), "100%");
  // A click elsewhere on the form closes it, and the click still lands.
  D().Key(VK_F4);
  ASSERT_TRUE(cb->DroppedDown());
  D().ClickAt(*other, 5, 5);
  EXPECT_FALSE(cb->DroppedDown());
  EXPECT_EQ(form->ActiveControl(), other);
  // A click on the open combo's own button closes it (it does not reopen at once).
  cb->SetFocus();
  D().ClickAt(*cb, 110, 10);
  ASSERT_TRUE(cb->DroppedDown());
  D().ClickAt(*cb, 110, 10);
  EXPECT_FALSE(cb->DroppedDown());
  EXPECT_EQ(changes.n, 3);
  // Keys the window system gives the drop-down itself reach the combo.
  D().Key(VK_F4);
  ASSERT_TRUE(cb->DroppedDown());
  TRawEvent k;
  k.What = TRawEvent::reKeyDown;
  k.Window = cb->PopupWindow()->Handle();
  k.Key = VK_ESCAPE;
  hl->Inject(k);
  Pump();
  EXPECT_FALSE(cb->DroppedDown());
  // Near the bottom of the screen the list opens upwards.
  int below = cb->ClientToScreen(TPoint{0, cb->Height()}).Y;
  D().Key(VK_F4);
  EXPECT_EQ(cb->PopupWindow()->Top(), below);
  D().Key(VK_ESCAPE);
  form->SetTop(Screen().Height() - 40);
  D().Key(VK_F4);
  EXPECT_EQ(cb->PopupWindow()->Top() + cb->PopupWindow()->Height(), cb->ClientToScreen(TPoint{0, 0}).Y);
  D().Key(VK_ESCAPE);
  form->SetTop(0);
  // Letters pick by first character.
  D().Type("2");
  EXPECT_EQ(cb->Text(), "25%");

  // Editable style: the text is free, and matches select the item.
  auto* ed = Add<TComboBox>("ed", 150, 10, 120, 21);
  ed->Items().Assign({"alpha", "beta"});
  D().Type("ed", "beta");
  EXPECT_EQ(ed->ItemIndex(), 1);
  D().Type("ed", "gamma");
  EXPECT_EQ(ed->ItemIndex(), -1);
  EXPECT_EQ(ed->Text(), "gamma");
  D().Key(VK_UP);
  EXPECT_EQ(ed->Text(), "alpha");
  // Destroyed while open: the application forgets the pop-up.
  D().Key(VK_F4);
  ASSERT_TRUE(ed->DroppedDown());
  delete ed;
  EXPECT_EQ(Application().Popup(), nullptr);
  D().ClickAt(*other, 5, 5);
}

TEST_F(Controls, SpeedButtonGroupsKeepOneDownUnlessAllUpIsAllowed) {
  std::vector<TSpeedButton*> b;
  for (int i = 0; i < 3; ++i) {
    b.push_back(Add<TSpeedButton>("b" + std::to_string(i), 10 + 25 * i, 10, 23, 22));
    b.back()->SetGroupIndex(1);
  }
  auto* plain = Add<TSpeedButton>("plain", 100, 10, 23, 22);
  D().Click("b0");
  EXPECT_TRUE(b[0]->Down());
  D().Click("b2");
  EXPECT_TRUE(b[2]->Down());
  EXPECT_FALSE(b[0]->Down());
  D().Click("b2");  // without AllowAllUp it stays down
  EXPECT_TRUE(b[2]->Down());
  b[0]->SetAllowAllUp(true);
  EXPECT_TRUE(b[2]->AllowAllUp());
  D().Click("b2");
  EXPECT_FALSE(b[2]->Down());
  Counter c;
  plain->OnClick = TNotifyEvent(&c, &Counter::On);
  D().Click("plain");
  EXPECT_EQ(c.n, 1);
  EXPECT_FALSE(plain->Down());
  // Pressed then released outside: no click.
  D().MouseDown(*plain, 5, 5);
  D().MouseMove(*plain, 60, 5, ssLeft);
  D().MouseUp(*plain, 60, 5);
  EXPECT_EQ(c.n, 1);
}

TEST_F(Controls, HintShowsAfterAPauseAndHidesOnPress) {
  auto* b = Add<TButton>("b", 10, 10, 75, 25);
  b->SetHint("Lock preview");
  b->SetShowHint(true);
  auto* nohint = Add<TButton>("n", 100, 10, 75, 25);
  D().MouseMove(*b, 5, 5);
  D().Tick(kHintPauseMs - 10);
  EXPECT_TRUE(!ActiveHintWindow() || !ActiveHintWindow()->Visible());
  D().Tick(20);
  ASSERT_NE(ActiveHintWindow(), nullptr);
  EXPECT_TRUE(ActiveHintWindow()->Visible());
  EXPECT_EQ(ActiveHintWindow()->Text(), "Lock preview");
  // The hint lets the mouse through to what is below it.
  EXPECT_EQ(ActiveHintWindow()->Perform(wmNCHitTest), htTransparent);
  const auto* rec = hl->Window(ActiveHintWindow()->Handle());
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->X, b->ClientToScreen(TPoint{5, 5}).X);
  D().MouseDown(*b, 5, 5);
  EXPECT_FALSE(ActiveHintWindow()->Visible());
  D().MouseUp(*b, 5, 5);
  D().MouseMove(*nohint, 5, 5);
  D().Tick(2000);
  EXPECT_FALSE(ActiveHintWindow()->Visible());
  // Shown again elsewhere, the window system's window moves along.
  nohint->SetHint("Another");
  nohint->SetShowHint(true);
  D().MouseMove(*b, 30, 5);
  D().MouseMove(*nohint, 40, 5);
  D().Tick(kHintPauseMs);
  ASSERT_TRUE(ActiveHintWindow()->Visible());
  EXPECT_EQ(rec->X, nohint->ClientToScreen(TPoint{40, 5}).X);
  EXPECT_EQ(rec->W, ActiveHintWindow()->Width());
  D().MouseDown(*nohint, 40, 5);
  D().MouseUp(*nohint, 40, 5);
  // Destroyed while its hint is pending: nothing shows, nothing breaks.
  D().MouseMove(*b, 6, 6);
  delete b;
  D().Tick(2000);
  EXPECT_FALSE(ActiveHintWindow()->Visible());
}

TEST_F(Controls, DestroyedWhileHoldingTheMouseCapture) {
  auto* tb = Add<TTrackBar>("tb", 10, 10, 200, 45);
  TRect t = tb->ThumbRect();
  D().MouseDown(*tb, t.Left + 2, t.Top + 2);
  ASSERT_TRUE(tb->MouseCapture());
  delete tb;
  EXPECT_EQ(Application().Capture(), nullptr);
  auto* e = Add<TEdit>("e", 10, 100, 80, 21);
  D().MouseMove(*e, 5, 5, ssLeft);
  D().MouseUp(*e, 5, 5);
  auto* ud = Add<TUpDown>("ud", 100, 100, 17, 21);
  D().MouseDown(*ud, 5, 2);
  delete ud;  // its repeat timer goes with it
  D().Tick(1000);
  D().MouseUp(*e, 5, 5);
}

TEST_F(Controls, ScrollBoxScrollsChildrenThatReachPastIt) {
  auto* sb = Add<TScrollBox>("sb", 10, 10, 104, 84);  // 100 × 80 inside the edge
  auto* far = Add<TButton>("far", 150, 200, 75, 25, sb);
  auto* near = Add<TEdit>("near", 5, 5, 50, 21, sb);
  sb->UpdateScrollRange();
  EXPECT_TRUE(sb->ScrollBar(sbVertical).Visible);
  EXPECT_TRUE(sb->ScrollBar(sbHorizontal).Visible);
  sb->Perform(wmVScroll, scPageDown);
  EXPECT_EQ(sb->ScrollPos().Y, sb->ClientHeight());
  EXPECT_EQ(near->Top(), 5 - sb->ClientHeight());
  sb->Perform(wmVScroll, scBottom);
  EXPECT_EQ(far->Top() + far->Height(), sb->ClientHeight());  // the far edge meets the bottom
  sb->Perform(wmHScroll, scTrack, 1 << 20);                  // clamped to the content
  EXPECT_EQ(far->Left() + far->Width(), sb->ClientWidth());
  sb->ScrollTo(0, 0);
  EXPECT_EQ(near->Left(), 5);
  EXPECT_EQ(far->Top(), 200);
  // Without children reaching out there is nothing to scroll.
  delete far;
  sb->UpdateScrollRange();
  EXPECT_FALSE(sb->ScrollBar(sbVertical).Visible);
  sb->Perform(wmVScroll, scPageDown);
  EXPECT_EQ(sb->ScrollPos().Y, 0);
  Pump();
}
