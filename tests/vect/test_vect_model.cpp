// The object array of the vector view: indices and their checks, the tree
// of frames, z-order, the bitmap store with shared slots, extents, fonts
// and the per-object properties.
#include <vector>

#include "VectFixture.h"

using namespace vx;
using namespace vxtest;

// Drives the object store through its public calls and reads the results back by index. Each test
// makes a view with a 120 x 80 bitmap; objects go in through AddVObject or AddNewObject, and the
// index returned is what later setters, moves and removals take. Parent and child links, the
// selection and the bitmap slots refer to each other by such numbers, so one removal is checked in
// several places. State builds up within a test: an expectation often rests on calls far above it,
// so steps cannot be reordered freely.
class VectModel : public VectForm {};

TEST_F(VectModel, TemplateAndRootDefaults) {
  TVexoraVect* v = MakeVect(200, 100, 120, 80);
  const TVXVObject* t = v->GetObj(kObjTemplate);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(v->GetObjRect(kObjTemplate), (TRect{0, 0, 63, 63}));
  EXPECT_EQ(t->PenStyle, psSolid);
  EXPECT_EQ(t->PenWidth, 1);
  EXPECT_EQ(t->BrushColor, 0xFFFFFF);
  EXPECT_EQ(t->BrushStyle, bsClear);
  EXPECT_EQ(t->ShapeWidth, 10);
  EXPECT_EQ(t->ShapeHeight, 20);
  EXPECT_DOUBLE_EQ(t->EndAngle, 2 * std::numbers::pi);
  EXPECT_EQ(t->PenColor, clWindowText);
  EXPECT_EQ(v->GetObjFontName(kObjTemplate), "Arial");
  EXPECT_EQ(t->Style, kVXVStyleAll);
  ASSERT_NE(v->GetObjBitmap(kObjTemplate), nullptr);
  EXPECT_EQ(v->GetObjBitmap(kObjTemplate)->Width(), 64);
  EXPECT_EQ(v->GetObjBitmap(kObjTemplate)->PixelFormat(), pf24bit);
  EXPECT_EQ(v->GetObjKind(kObjRoot), vxkFRAME);
  EXPECT_EQ(v->GetObj(kObjRoot)->Parent, kObjNone);
  // Right and bottom are inclusive: a 120 x 80 bitmap gives a root frame ending at 119, 79. After
  // the resize to 50 x 40 and Update it ends at 49, 39.
  EXPECT_EQ(v->GetObjRect(kObjRoot), (TRect{0, 0, 119, 79}));
  v->Bitmap()->SetSize(50, 40);
  v->Update();
  EXPECT_EQ(v->GetObjRect(kObjRoot), (TRect{0, 0, 49, 39}));
  // The template and the root are reachable by index but are not counted as objects.
  EXPECT_EQ(v->ObjectsCount(), 0);
}

TEST_F(VectModel, AddCopiesOrdersAndCounts) {
  TVexoraVect* v = MakeVect(200, 100, 120, 80);
  // The corners are given in reverse, right and bottom first, so the box shows the reordering that
  // the line below must not get.
  TVXVObject box = Obj(vxkBOX, 40, 30, 10, 5);
  box.Name = "b";
  box.Text = std::string("ignored for boxes");
  int b = v->AddVObject(kObjRoot, box);
  int l = v->AddVObject(kObjRoot, Obj(vxkLINE, 40, 30, 10, 5));
  TVXVObject text = Obj(vxkTEXT, 0, 0, 50, 10);
  int t = v->AddVObject(kObjRoot, text);
  EXPECT_EQ((std::vector<int>{b, l, t}), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(v->GetObjRect(b), (TRect{10, 5, 40, 30}));   // ordered
  EXPECT_EQ(v->GetObjRect(l), (TRect{40, 30, 10, 5}));   // a line keeps its ends
  EXPECT_FALSE(v->GetObj(b)->Text.has_value());
  ASSERT_TRUE(v->GetObj(t)->Text.has_value());           // texts always get one
  EXPECT_EQ(*v->GetObj(t)->Text, "");
  EXPECT_EQ(v->GetObjName(b), "b");
  EXPECT_EQ(v->GetObj(l)->Parent, kObjRoot);
  EXPECT_EQ(v->ObjectsCount(), 3);
  // kObjLast is resolved on each call to the object in the highest slot, here t, so both lookups
  // give the same record.
  EXPECT_EQ(v->GetObj(kObjLast), v->GetObj(t));
  EXPECT_EQ(v->GetObj(kObjRoot)->Children, (std::vector<int32_t>{0, 1, 2}));
  // Only the root and frames take children.
  EXPECT_EQ(v->AddVObject(b, Obj(vxkLINE, 0, 0, 1, 1)), kObjNone);
  // An index that names no object is refused as a parent just like a box is, and the refused calls
  // must not use up a slot or change the count.
  EXPECT_EQ(v->AddVObject(99, Obj(vxkLINE, 0, 0, 1, 1)), kObjNone);
  EXPECT_EQ(v->ObjectsCount(), 3);
}

TEST_F(VectModel, EveryIndexIsChecked) {
  TVexoraVect* v = MakeVect(200, 100, 120, 80);
  // No objects: −2 names nothing; so do indices past the end and −4.
  for (int bad : {kObjLast, kObjNone, 0, 5, -7, 1 << 30}) {
    EXPECT_EQ(v->GetObj(bad), nullptr) << bad;
    // These calls have nothing to check here; they must simply return without touching anything.
    // The empty selection after the loop shows that AddSelObject took none of the indices.
    v->SetObjPenColor(bad, clRed);
    v->SetObjText(bad, "x");
    v->SetObjRect(bad, TRect{1, 2, 3, 4});
    v->AddSelObject(bad);
    v->RemoveObject(bad);
    v->SetObjFrontOf(bad, -1);
    v->TraslateObject(bad, 1, 1);
    // The template's pen width is 1, so 0 shows that a bad index gets a neutral value and does not
    // fall back on the template.
    EXPECT_EQ(v->GetObjPenWidth(bad), 0);
    EXPECT_EQ(v->GetObjBitmap(bad), nullptr);
  }
  EXPECT_EQ(v->SelObjectsCount(), 0);
  int a = v->AddNewObject();
  int b = v->AddNewObject();
  int c = v->AddNewObject();
  v->AddSelObject(b);
  // Removing from the middle leaves the others where they are.
  v->RemoveObject(b);
  EXPECT_EQ(v->GetObj(b), nullptr);
  EXPECT_NE(v->GetObj(a), nullptr);
  EXPECT_NE(v->GetObj(c), nullptr);
  // Slots and objects are counted apart: the vacancy at b still takes a slot, so 3 slots hold 2
  // objects and the index of c stays valid.
  EXPECT_EQ(v->ObjectSlots(), 3);
  EXPECT_EQ(v->SelObjectsCount(), 0);
  EXPECT_EQ(v->ObjectsCount(), 2);
  // A second removal of the same index changes nothing.
  v->RemoveObject(b);
  EXPECT_EQ(v->ObjectsCount(), 2);
  EXPECT_EQ(v->GetObj(kObjRoot)->Children, (std::vector<int32_t>{a, c}));
  v->SetObjPenColor(b, clRed);  // a vacant slot takes no value
  EXPECT_EQ(v->GetObj(b), nullptr);
  // The last slot goes away, and the vacancy before it with it.
  v->RemoveObject(kObjLast);
  // Slot 2 goes with c and slot 1 was already vacant, so trimming stops at a in slot 0.
  EXPECT_EQ(v->ObjectSlots(), 1);
  EXPECT_EQ(v->ObjectsCount(), 1);
  EXPECT_EQ(v->GetObj(kObjLast), v->GetObj(a));
}

TEST_F(VectModel, FramesZOrderAndSearch) {
  TVexoraVect* v = MakeVect(200, 100, 120, 80);
  int a = v->AddVObject(kObjRoot, Obj(vxkLINE, 0, 0, 5, 5));
  TVXVObject fr = Obj(vxkFRAME, 0, 0, 119, 79);
  fr.Name = "frame";
  int f = v->AddVObject(kObjRoot, fr);
  TVXVObject inner = Obj(vxkBOX, 1, 1, 9, 9);
  inner.Name = "inner";
  inner.ID = 77;
  int i = v->AddVObject(f, inner);
  int b = v->AddVObject(kObjRoot, Obj(vxkBOX, 2, 2, 3, 3));
  EXPECT_EQ(v->GetObj(i)->Parent, f);
  EXPECT_EQ(v->GetObjFromName("inner"), i);
  EXPECT_EQ(v->GetObjFromName("frame"), -1);  // frames are not matched
  EXPECT_EQ(v->GetObjFromID(77), i);
  EXPECT_EQ(v->GetObjFromID(12345), -1);
  // The position counts siblings only. The root holds a, f, b, so b is at 2 although its index is
  // 3; the inner box belongs to the frame.
  EXPECT_EQ(v->GetObjPos(kObjRoot, b), 2);
  EXPECT_EQ(v->GetObjPos(f, i), 0);
  // With −1 as the target the object stays under its parent and goes to the end of the child list,
  // which is the front; SetObjBackTo with −1 puts it at the start.
  v->SetObjFrontOf(a, -1);
  EXPECT_EQ(v->GetObj(kObjRoot)->Children, (std::vector<int32_t>{f, b, a}));
  v->SetObjBackTo(a, -1);
  EXPECT_EQ(v->GetObj(kObjRoot)->Children, (std::vector<int32_t>{a, f, b}));
  v->SetObjFrontOf(b, i);  // into the frame, after i
  EXPECT_EQ(v->GetObj(f)->Children, (std::vector<int32_t>{i, b}));
  EXPECT_EQ(v->GetObj(b)->Parent, f);
  v->SetObjBackTo(a, i);  // into the frame, before i
  EXPECT_EQ(v->GetObj(f)->Children, (std::vector<int32_t>{a, i, b}));
  EXPECT_EQ(v->GetObj(kObjRoot)->Children, (std::vector<int32_t>{f}));
  // A frame cannot go inside itself.
  v->SetObjFrontOf(f, i);
  EXPECT_EQ(v->GetObj(kObjRoot)->Children, (std::vector<int32_t>{f}));
  v->ReInsertVObject(f, f, 0);
  EXPECT_EQ(v->GetObj(f)->Children, (std::vector<int32_t>{a, i, b}));
  // Removing the frame releases everything below it.
  v->AddSelObject(i);
  v->RemoveObject(f);
  EXPECT_EQ(v->ObjectsCount(), 0);
  EXPECT_EQ(v->SelObjectsCount(), 0);
  // By now a, i and b all sit inside f, so removing f vacates all four slots and trimming leaves
  // none.
  EXPECT_EQ(v->ObjectSlots(), 0);
  EXPECT_TRUE(v->GetObj(kObjRoot)->Children.empty());
}

TEST_F(VectModel, ExtentsSkipFramesAndVacantSlots) {
  TVexoraVect* v = MakeVect(200, 100, 120, 80);
  EXPECT_EQ(v->GetObjectsExtents(), (TRect{0, 0, 0, 0}));
  v->AddVObject(kObjRoot, Obj(vxkLINE, 30, 70, 5, 2));
  int far = v->AddVObject(kObjRoot, Obj(vxkBOX, 0, 0, 500, 400));
  v->AddVObject(kObjRoot, Obj(vxkFRAME, 0, 0, 900, 900));
  v->AddVObject(kObjRoot, Obj(vxkBOX, 0, 0, 1, 1));
  // The extents end one past the inclusive corners: 500, 400 becomes 501, 401. The 900 x 900 frame
  // would dominate if frames counted. Once the far box is gone, the line's larger ends 30 and 70
  // give 31, 71.
  EXPECT_EQ(v->GetObjectsExtents(), (TRect{0, 0, 501, 401}));
  v->RemoveObject(far);
  EXPECT_EQ(v->GetObjectsExtents(), (TRect{0, 0, 31, 71}));
}

TEST_F(VectModel, GeometrySettersAndFonts) {
  TVexoraVect* v = MakeVect(200, 100, 120, 80);
  int o = v->AddVObject(kObjRoot, Obj(vxkBOX, 10, 20, 30, 60));
  // Setting left or top moves the object and keeps its size: 10..30 becomes 15..35, and 20..60
  // becomes 0..40.
  v->SetObjLeft(o, 15);
  v->SetObjTop(o, 0);
  EXPECT_EQ(v->GetObjRect(o), (TRect{15, 0, 35, 40}));
  // Sizes count both edges, 35 - 15 + 1 = 21. Setting works the same way back: width 5 from left
  // 15 ends at 19, height 7 from top 0 ends at 6.
  EXPECT_EQ(v->GetObjWidth(o), 21);
  v->SetObjWidth(o, 5);
  v->SetObjHeight(o, 7);
  EXPECT_EQ(v->GetObjRect(o), (TRect{15, 0, 19, 6}));
  v->TraslateObject(o, -15, 3);
  EXPECT_EQ(v->GetObjRect(o), (TRect{0, 3, 4, 9}));
  // Right is 4 at this point, so a plain int sum would pass the largest int.
  v->ChangeObjectCoor(o, 0, 0, 2147483647, 0);  // saturates, no overflow
  EXPECT_EQ(v->GetObjRect(o).Right, 2147483647);

  int t = v->AddNewObject();
  v->SetObjKind(t, vxkTEXT);
  EXPECT_EQ(v->GetObjFontHeight(t), 0);  // the template's kind was a line: no font copied
  // The record is a copy, so changing its kind leaves the template alone. Added as a text from the
  // start, the new object does get a font, which the font setters below need.
  TVXVObject rec = *v->GetObj(kObjTemplate);
  rec.Kind = vxkTEXT;
  t = v->AddVObject(kObjRoot, rec);
  struct AngleCase {
    // Angles are kept in tenths of a degree and cut toward zero, not rounded: 359.99 gives 359.9
    // and not 360, and 0.05 gives 0.
    double set, get;
  } angles[] = {{-12.34, -12.3}, {30, 30}, {0.05, 0}, {359.99, 359.9}};
  for (auto& c : angles) {
    v->SetObjFontAngle(t, c.set);
    EXPECT_NEAR(v->GetObjFontAngle(t), c.get, 1e-12) << c.set;
  }
  // 31 characters are what a LOGFONT face name of 32 holds beside its terminating null.
  v->SetObjFontName(t, std::string(40, 'F'));
  EXPECT_EQ(v->GetObjFontName(t), std::string(31, 'F'));
  v->SetObjFontStyles(t, fsBold | fsUnderline);
  EXPECT_EQ(v->GetObj(t)->Font->lfWeight, 700);
  EXPECT_EQ(v->GetObjFontStyles(t), fsBold | fsUnderline);
  // The styles given replace the whole set: bold and underline go, and the weight falls back from
  // 700 to 400.
  v->SetObjFontStyles(t, fsItalic);
  EXPECT_EQ(v->GetObj(t)->Font->lfWeight, 400);
  EXPECT_EQ(v->GetObjFontStyles(t), fsItalic);
  TFont f;
  f.SetName("DejaVu Sans");
  f.SetHeight(-20);
  f.SetColor(clRed);
  // A text has no colour field of its own in use here: the font's colour ends up as the object's
  // pen colour.
  v->SetObjFont(t, &f);
  EXPECT_EQ(v->GetObjFontHeight(t), -20);
  EXPECT_EQ(v->GetObjPenColor(t), clRed);
  EXPECT_EQ(v->GetObjFontName(t), "DejaVu Sans");
  // Taking selectability away takes the object out of the selection.
  v->AddSelObject(t);
  v->AddSelObject(o);
  v->SetObjStyle(t, VS(vxvsVisible));
  EXPECT_EQ(v->SelObjectsCount(), 1);
  EXPECT_EQ(v->GetSelObjects(0), o);
}

TEST_F(VectModel, SelectionOperations) {
  TVexoraVect* v = MakeVect(200, 100, 120, 80);
  int events = 0;
  struct Counter {
    int* n;
    void On(TObject*) { ++*n; }
  } counter{&events};
  v->OnSelectObject = TNotifyEvent(&counter, &Counter::On);
  int in1 = v->AddVObject(kObjRoot, Obj(vxkBOX, 10, 10, 20, 20));
  int out = v->AddVObject(kObjRoot, Obj(vxkBOX, 100, 70, 130, 90));  // past the bitmap
  int fr = v->AddVObject(kObjRoot, Obj(vxkFRAME, 0, 0, 50, 50));
  // This line reaches past its frame's 50 x 50 rectangle but lies within the bitmap, and it is
  // still selected.
  int in2 = v->AddVObject(fr, Obj(vxkLINE, 60, 40, 5, 5));
  TVXVObject hidden = Obj(vxkBOX, 1, 1, 2, 2);
  hidden.Style = 0;  // selected by SelAll whatever its style
  int h = v->AddVObject(kObjRoot, hidden);
  v->SelAllObjects();
  // Three objects become selected, yet the event fires once for the whole call.
  EXPECT_EQ(events, 1);
  std::vector<int> sel;
  for (int i = 0; i < v->SelObjectsCount(); ++i) sel.push_back(v->GetSelObjects(i));
  // The root's own children come first and the frame's contents after them, so h (index 4)
  // precedes in2 (index 3).
  EXPECT_EQ(sel, (std::vector<int>{in1, h, in2}));
  EXPECT_FALSE(v->IsSelObject(out));
  EXPECT_FALSE(v->IsSelObject(fr));
  v->UnSelObject(out);  // not selected: no event
  EXPECT_EQ(events, 1);
  v->UnSelObject(in1);
  EXPECT_EQ(events, 2);
  EXPECT_EQ(v->GetSelObjects(5), kObjNone);
  // kObjLast stands for h here. The NS call must not raise the event, so the count stays at 2.
  v->AddSelObjectNS(kObjLast);
  EXPECT_TRUE(v->IsSelObject(kObjLast));
  EXPECT_EQ(events, 2);
  v->UnSelAllObjects();
  EXPECT_EQ(v->SelObjectsCount(), 0);
  EXPECT_EQ(events, 3);
}

TEST_F(VectModel, BitmapStoreSharesAndReusesSlots) {
  TVexoraVect* v = MakeVect(200, 100, 120, 80);
  // Both bitmaps have the same size and differ only in colour, so equal dimensions must not be
  // enough to share a slot.
  TBitmap p(8, 6), q(8, 6);
  p.Fill(clRed);
  q.Fill(clBlue);
  int a = v->AddNewObject(), b = v->AddNewObject(), c = v->AddNewObject();
  int templateSlot = v->GetObj(kObjTemplate)->BitmapIndex;
  v->SetObjBitmap(a, &p);
  v->SetObjBitmap(b, &p);
  int s = v->GetObj(a)->BitmapIndex;
  EXPECT_EQ(v->GetObj(b)->BitmapIndex, s);
  EXPECT_EQ(v->GetBitmapRefCount(s), 2);
  EXPECT_NE(v->GetObjBitmap(a), &p);  // the store keeps its own copy
  v->SetObjBitmap(c, &q);
  int sq = v->GetObj(c)->BitmapIndex;
  EXPECT_NE(sq, s);
  EXPECT_EQ(v->FindBitmap(&q), sq);
  v->RemoveObject(a);
  EXPECT_EQ(v->GetBitmapRefCount(s), 1);
  // This gives back the last reference: the slot is emptied but stays in the store, so the numbers
  // of the other slots do not shift.
  v->SetObjBitmap(b, nullptr);
  EXPECT_EQ(v->GetObj(b)->BitmapIndex, -1);
  EXPECT_EQ(v->GetBitmap(s), nullptr);
  EXPECT_EQ(v->GetBitmapRefCount(s), 0);
  // The first empty slot is reused.
  v->SetObjBitmap(b, &q);
  // The store already holds q, so b joins that slot; the empty slot s is filled only when r, which
  // is not stored yet, arrives.
  EXPECT_EQ(v->GetObj(b)->BitmapIndex, sq);
  EXPECT_EQ(v->GetBitmapRefCount(sq), 2);
  TBitmap r(3, 3);
  r.Fill(clLime);
  v->SetObjBitmap(b, &r);
  EXPECT_EQ(v->GetObj(b)->BitmapIndex, s);
  // Without sharing every object holds its own copy.
  v->SetShareBitmaps(false);
  int d = v->AddNewObject();
  v->SetObjBitmap(d, &q);
  EXPECT_NE(v->GetObj(d)->BitmapIndex, sq);
  // Bitmap objects added from a record take a reference to its slot.
  v->SetShareBitmaps(true);
  TVXVObject rec = *v->GetObj(c);
  rec.Kind = vxkBITMAP;
  int e = v->AddVObject(kObjRoot, rec);
  EXPECT_EQ(v->GetObj(e)->BitmapIndex, sq);
  // The two users are c and e. The reference b held was given back when it took r, and d has a
  // copy in another slot.
  EXPECT_EQ(v->GetBitmapRefCount(sq), 2);
  // Packing drops empty slots and renumbers every user.
  v->SetObjBitmap(b, nullptr);  // slot s empties
  int before = v->BitmapSlotCount();
  // The pointer is kept because slot numbers may change: packing must renumber c and e while they
  // still reach the same bitmap object.
  TBitmap* qs = v->GetBitmap(sq);
  v->PackBMP();
  EXPECT_EQ(v->BitmapSlotCount(), before - 1);
  EXPECT_EQ(v->GetObjBitmap(c), qs);
  EXPECT_EQ(v->GetObjBitmap(e), qs);
  EXPECT_NE(v->GetObjBitmap(kObjTemplate), nullptr);
  (void)templateSlot;
  // The template's bitmap is released as well, which is why the store can end up with no slots at
  // all.
  v->RemoveAllObjects();
  EXPECT_EQ(v->BitmapSlotCount(), 0);
  EXPECT_EQ(v->GetObj(kObjTemplate)->BitmapIndex, -1);
  EXPECT_EQ(v->ObjectsCount(), 0);
}
