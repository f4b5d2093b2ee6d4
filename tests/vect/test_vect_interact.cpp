// Mouse and keyboard on the vector view (headless window system, injected
// input): inserting objects by dragging, selecting by click and rubber
// band, grip drags, in-place text editing, and the measuring hints.
#include <cmath>
#include <string>
#include <vector>

#include "VectFixture.h"
#include <vexora/vect/VectTextEdit.h>

using namespace vx;
using namespace vxtest;

namespace {
struct Events {
  int changed = 0, selected = 0, added = 0;
  void Changed(TObject*) { ++changed; }
  void Selected(TObject*) { ++selected; }
  void Added(TObject*) { ++added; }
};
}  // namespace

class VectInteract : public VectForm {
 protected:
  TVexoraVect* View(int zoom = 100) {
    TVexoraVect* v = MakeVect(300, 200, 400, 300);
    v->SetZoom(zoom);
    v->OnVectorialChanged = TNotifyEvent(&ev, &Events::Changed);
    v->OnSelectObject = TNotifyEvent(&ev, &Events::Selected);
    v->OnNewObject = TNotifyEvent(&ev, &Events::Added);
    Pump();
    return v;
  }
  void Drag(TControl* c, int x1, int y1, int x2, int y2, TShiftState sh = 0) {
    Down(c, x1, y1, mbLeft, sh);
    Move(c, (x1 + x2) / 2, (y1 + y2) / 2, ssLeft | sh);
    Move(c, x2, y2, ssLeft | sh);
    Up(c, x2, y2, mbLeft, sh);
  }
  void Type(const std::string& s) {
    for (char ch : s) {
      TRawEvent e;
      e.What = TRawEvent::reChar;
      e.Window = form->Handle();
      e.Key = static_cast<unsigned char>(ch);
      hl->Inject(e);
    }
    Pump();
  }
  Events ev;
};

TEST_F(VectInteract, ChoosingModes) {
  TVexoraVect* v = View();
  v->SetMouseInteract(MI(miZoom));
  v->SetMouseInteractVt(MIV(miPutBox) | MIV(miPutText));
  EXPECT_EQ(v->MouseInteractVt(), MIV(miPutBox));
  EXPECT_EQ(v->MouseInteract(), 0);
  // Only removing modes stores the set as given; adding picks the first new one.
  v->SetMouseInteractVt(0);
  EXPECT_EQ(v->MouseInteractVt(), 0);
  v->SetMouseInteractVt(MIV(miLineLen) | MIV(miArea));
  EXPECT_EQ(v->MouseInteractVt(), MIV(miArea));
  EXPECT_TRUE(v->Hint()->Visible());
  v->SetMouseInteractVt(MIV(miArea) | MIV(miDragLen));
  EXPECT_EQ(v->MouseInteractVt(), MIV(miDragLen));
  EXPECT_FALSE(v->Hint()->Visible());
  // The image view's modes keep only the measuring ones of the vector modes.
  v->SetMouseInteractVt(MIV(miObjectSelect));
  v->SetMouseInteract(MI(miSelect));
  EXPECT_EQ(v->MouseInteractVt(), 0);
}

TEST_F(VectInteract, PutLineAtZoom200) {
  TVexoraVect* v = View(200);
  v->SetMouseInteractVt(MIV(miPutLine));
  Drag(v, 20, 20, 100, 60);
  ASSERT_EQ(v->ObjectsCount(), 1);
  EXPECT_EQ(v->GetObjKind(0), vxkLINE);
  EXPECT_EQ(v->GetObjRect(0), (TRect{10, 10, 50, 30}));
  EXPECT_EQ(ev.changed, 1);
  EXPECT_EQ(ev.added, 1);
  EXPECT_EQ(v->SelObjectsCount(), 1);
  EXPECT_TRUE(v->IsSelObject(0));
  // A line dragged up and left keeps its direction.
  Drag(v, 100, 60, 20, 20);
  EXPECT_EQ(v->GetObjRect(1), (TRect{50, 30, 10, 10}));
  EXPECT_EQ(ev.changed, 2);
}

TEST_F(VectInteract, PutBoxDragThenClick) {
  TVexoraVect* v = View();
  v->SetMouseInteractVt(MIV(miPutBox));
  Drag(v, 10, 10, 40, 30);
  EXPECT_EQ(v->GetObjRect(0), (TRect{10, 10, 40, 30}));
  Click(v, 100, 100);
  EXPECT_EQ(v->GetObjRect(1), (TRect{100, 100, 130, 120}));
  EXPECT_EQ(v->GetObjKind(1), vxkBOX);
  // Dragged up-left, a box is stored ordered.
  Drag(v, 60, 80, 20, 50);
  EXPECT_EQ(v->GetObjRect(2), (TRect{20, 50, 60, 80}));
  // While dragging, the band is drawn inverted on white.
  Down(v, 150, 150);
  Move(v, 200, 180, ssLeft);
  EXPECT_EQ(v->ClientPixel(175, 150), clBlack);
  EXPECT_EQ(v->ClientPixel(175, 165), clWhite);
  Up(v, 200, 180);
  EXPECT_EQ(v->ObjectsCount(), 4);
}

TEST_F(VectInteract, CtrlEllipseIsACircle) {
  TVexoraVect* v = View();
  v->SetMouseInteractVt(MIV(miPutEllipse));
  Drag(v, 10, 10, 50, 30, ssCtrl);
  EXPECT_EQ(v->GetObjKind(0), vxkELLIPSE);
  EXPECT_EQ(v->GetObjRect(0), (TRect{10, 10, 50, 50}));
  Drag(v, 100, 100, 110, 60, ssCtrl);  // the larger movement is vertical, upwards
  EXPECT_EQ(v->GetObjRect(1), (TRect{60, 60, 100, 100}));
  // Ctrl on a line snaps it to 45°.
  v->SetMouseInteractVt(MIV(miPutLine));
  Drag(v, 10, 150, 50, 112, ssCtrl);
  TRect r = v->GetObjRect(2);
  EXPECT_EQ(std::abs(r.Right - r.Left), std::abs(r.Bottom - r.Top));
}

TEST_F(VectInteract, DragLengthAtZoom50) {
  TVexoraVect* v = View(50);
  v->SetMouseInteractVt(MIV(miDragLen));
  Down(v, 10, 10);
  Move(v, 40, 50, ssLeft);
  EXPECT_TRUE(v->Hint()->Visible());
  EXPECT_EQ(v->Hint()->Text(), "100.00 Pixels");
  EXPECT_DOUBLE_EQ(v->DragLength(40, 50), 100);
  Up(v, 40, 50);
  EXPECT_FALSE(v->Hint()->Visible());
  EXPECT_EQ(v->ObjectsCount(), 0);
  EXPECT_EQ(ev.changed, 0);
}

TEST_F(VectInteract, ClickAndRubberBandSelection) {
  TVexoraVect* v = View();
  int a = v->AddVObject(kObjRoot, Obj(vxkBOX, 10, 10, 50, 50));
  int b = v->AddVObject(kObjRoot, Obj(vxkLINE, 100, 10, 200, 10));
  int c = v->AddVObject(kObjRoot, Obj(vxkELLIPSE, 100, 100, 160, 160));
  TVXVObject fixed = Obj(vxkBOX, 250, 150, 260, 160);
  fixed.Style = VS(vxvsVisible);  // never picked by a click
  v->AddVObject(kObjRoot, fixed);
  v->SetMouseInteractVt(MIV(miObjectSelect));
  auto sel = [&] {
    std::vector<int> s;
    for (int i = 0; i < v->SelObjectsCount(); ++i) s.push_back(v->GetSelObjects(i));
    return s;
  };
  Click(v, 150, 12);  // near the line
  EXPECT_EQ(sel(), (std::vector<int>{b}));
  Click(v, 52, 30);  // near the box outline
  EXPECT_EQ(sel(), (std::vector<int>{a}));
  Down(v, 130, 99, mbLeft, ssShift);
  Up(v, 130, 99, mbLeft, ssShift);
  EXPECT_EQ(sel(), (std::vector<int>{a, c}));
  Down(v, 52, 30, mbLeft, ssShift);  // Shift on a selected one takes it out
  Up(v, 52, 30, mbLeft, ssShift);
  EXPECT_EQ(sel(), (std::vector<int>{c}));
  v->AddSelObject(a);
  Click(v, 52, 30);  // plain click on a selected one: only it
  EXPECT_EQ(sel(), (std::vector<int>{a}));
  Click(v, 255, 155);  // the fixed box is skipped; the nearest selectable wins
  EXPECT_EQ(sel(), (std::vector<int>{c}));
  // A band from (90, 0) to (210, 170) holds the line and the ellipse.
  Down(v, 90, 0);
  Move(v, 150, 100, ssLeft);
  Move(v, 210, 170, ssLeft);
  Up(v, 210, 170);
  EXPECT_EQ(sel(), (std::vector<int>{b, c}));
  EXPECT_GT(ev.selected, 5);
}

TEST_F(VectInteract, GripDrags) {
  TVexoraVect* v = View();
  int a = v->AddVObject(kObjRoot, Obj(vxkBOX, 20, 20, 60, 40));
  v->SetMouseInteractVt(MIV(miObjectSelect));
  v->AddSelObject(a);
  int grip = -1;
  EXPECT_EQ(v->FindSelGrip(41, 31, grip), 0);
  EXPECT_EQ(grip, 3);
  EXPECT_EQ(v->FindSelGrip(59, 22, grip), 0);
  EXPECT_EQ(grip, 4);
  EXPECT_EQ(v->FindSelGrip(150, 150, grip), kObjNone);
  EXPECT_EQ(grip, 0);
  // Move by the centre.
  Drag(v, 41, 31, 51, 36);
  EXPECT_EQ(v->GetObjRect(a), (TRect{30, 25, 70, 45}));
  EXPECT_EQ(ev.changed, 1);
  // Resize by the bottom-right grip past the top-left: ordered on release.
  Drag(v, 70, 45, 10, 10);
  EXPECT_EQ(v->GetObjRect(a), (TRect{10, 10, 30, 25}));
  // Without the sizeable style only the centre grip works.
  v->SetObjStyle(a, VS(vxvsSelectable) | VS(vxvsMoveable) | VS(vxvsVisible));
  Drag(v, 30, 25, 80, 80);
  EXPECT_EQ(v->GetObjRect(a), (TRect{10, 10, 30, 25}));
}

TEST_F(VectInteract, GripStepsRoundSeparatelyAtZoom400) {
  TVexoraVect* v = View(400);
  int a = v->AddVObject(kObjRoot, Obj(vxkBOX, 10, 10, 20, 20));
  v->SetMouseInteractVt(MIV(miObjectSelect));
  v->AddSelObject(a);
  TRect r = v->ObjClientRect(*v->GetObj(a));
  int cx = r.Left + (r.Right - r.Left + 1) / 2, cy = r.Top + (r.Bottom - r.Top + 1) / 2;
  Down(v, cx, cy);
  for (int i = 1; i <= 10; ++i) Move(v, cx + i, cy, ssLeft);
  Up(v, cx + 10, cy);
  EXPECT_EQ(v->GetObjRect(a), (TRect{10, 10, 20, 20}));
  // A four-pixel step is one bitmap pixel (a second later: not a double click).
  Tick(1000);
  Down(v, cx, cy);
  Move(v, cx + 4, cy + 8, ssLeft);
  Up(v, cx + 4, cy + 8);
  EXPECT_EQ(v->GetObjRect(a), (TRect{11, 12, 21, 22}));
}

TEST_F(VectInteract, TextEditingInPlace) {
  TVexoraVect* v = View();
  v->SetMouseInteractVt(MIV(miPutText));
  Drag(v, 20, 20, 150, 50);
  ASSERT_EQ(v->ObjectsCount(), 1);
  EXPECT_EQ(v->GetObjKind(0), vxkTEXT);
  EXPECT_EQ(v->EditedObject(), 0);
  ASSERT_NE(v->TextEdit(), nullptr);
  EXPECT_EQ(v->TextEdit()->Left(), 20);
  EXPECT_EQ(v->TextEdit()->Width(), 131);
  Type("Hallo");
  Key(VK_BACK);
  EXPECT_EQ(v->TextEdit()->Text(), "Hall");
  int before = ev.changed;
  Key(VK_RETURN);
  EXPECT_EQ(v->GetObjText(0), "Hall");
  EXPECT_EQ(v->EditedObject(), -1);
  EXPECT_EQ(v->TextEdit(), nullptr);
  EXPECT_EQ(ev.changed, before + 1);
  // F2 on the selected text edits it again; Escape in the edit undoes the last change.
  v->SetMouseInteractVt(MIV(miObjectSelect));
  v->AddSelObject(0);
  Key(VK_F1 + 1);
  ASSERT_NE(v->TextEdit(), nullptr);
  EXPECT_EQ(v->TextEdit()->Text(), "Hall");
  Type("o");
  Key(VK_ESCAPE);
  EXPECT_EQ(v->GetObjText(0), "Hall");
  EXPECT_EQ(v->TextEdit(), nullptr);
  // While edited, the object shows only its frame; a double click edits too.
  Pump();
  Down(v, 60, 30);
  Up(v, 60, 30);
  Down(v, 60, 30);
  Up(v, 60, 30);
  ASSERT_EQ(v->EditedObject(), 0);
  ASSERT_NE(v->TextEdit(), nullptr);
  // A press elsewhere ends editing and keeps the typed text.
  Type("!");
  Click(v, 250, 150);
  EXPECT_EQ(v->GetObjText(0), "Hall!");
  EXPECT_EQ(v->EditedObject(), -1);
  // Removing the edited object ends the editing first.
  v->AddSelObject(0);
  Key(VK_F1 + 1);
  v->RemoveObject(0);
  EXPECT_EQ(v->TextEdit(), nullptr);
  EXPECT_EQ(v->ObjectsCount(), 0);
}

TEST_F(VectInteract, MeasuringTheSelection) {
  TVexoraVect* v = View();
  v->SetSelectionBase(vxsbBitmap);
  // The lasso (10,10),(50,10),(30,40).
  v->AddSelPoint(10, 10);
  v->AddSelPoint(50, 10);
  v->AddSelPoint(30, 40);
  EXPECT_DOUBLE_EQ(v->GetSelectionArea(), 600);
  v->SetMouseInteractVt(MIV(miArea));
  EXPECT_EQ(v->Hint()->Text(), "600.00 Pixels\xC2\xB2");
  v->SetMouseInteractVt(MIV(miLineLen));
  EXPECT_EQ(v->Hint()->Text(), "112.11 Pixels");
  struct Case {
    TVXUnits unit;
    int dpi;
    const char* area;
    const char* len;
  } cases[] = {{vxuINCHES, 100, "0.060 Inches\xC2\xB2", "1.121 Inches"},
               {vxuMILLIMETERS, 254, "6.000 MM\xC2\xB2", "11.211 MM"},
               {vxuCENTIMETERS, 254, "0.060 CM\xC2\xB2", "1.121 CM"},
               {vxuINCHES, 0, "0.000 Inches\xC2\xB2", "0.000 Inches"}};
  v->SetFloatDigits(3);
  for (const auto& c : cases) {
    v->SetDPI(c.dpi, c.dpi);
    v->SetMUnit(c.unit);
    EXPECT_EQ(v->AreaHintText(), c.area) << c.dpi;
    EXPECT_EQ(v->LengthHintText(), c.len) << c.dpi;
  }
  // The rectangle (0,0)-(100,100) in centimetres at 254 dpi, at any zoom.
  v->SetFloatDigits(2);
  v->SetDPI(254, 254);
  v->SetMUnit(vxuCENTIMETERS);
  v->DeSelect();
  v->Select(0, 0, 100, 100);
  for (int zoom : {100, 50, 400}) {
    v->SetZoom(zoom);
    EXPECT_EQ(v->AreaHintText(), "1.00 CM\xC2\xB2") << zoom;
    EXPECT_EQ(v->LengthHintText(), "4.00 CM") << zoom;
  }
  // The application may rewrite the text.
  struct Rewrite {
    double seen = -1;
    void On(TObject*, std::string& t, double value) {
      seen = value;
      t = "about " + t;
    }
  } rw;
  v->OnMeasureHint = TVXVMeasureHintEvent(&rw, &Rewrite::On);
  EXPECT_EQ(v->LengthHintText(), "about 4.00 CM");
  EXPECT_DOUBLE_EQ(rw.seen, 4.0);
}

TEST_F(VectInteract, ScaleSettings) {
  TVexoraVect* v = View();
  v->SetScaleFromPixels(50, 2);
  EXPECT_DOUBLE_EQ(v->Scale(), 0.04);
  EXPECT_DOUBLE_EQ(v->CoefX() * 50, 2);
  // Values that would give NaN or infinity are refused.
  for (double bad : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()}) v->SetScale(bad);
  v->SetScaleFromPixels(0, 5);
  EXPECT_DOUBLE_EQ(v->Scale(), 0.04);
  v->SetDPI(0, 0);
  v->SetMUnit(vxuINCHES);
  v->SetScaleFromPixels(10, 5);  // no resolution to derive a scale from
  EXPECT_DOUBLE_EQ(v->Scale(), 0.04);
  // From the selection's length: a 100-pixel line measures 25 units.
  v->SetDPI(100, 100);
  v->SetMUnit(vxuPIXELS);
  v->SetSelectionBase(vxsbBitmap);
  v->AddSelPoint(0, 0);
  v->AddSelPoint(60, 80);
  v->SetScaleFromSelectionLen(25);
  EXPECT_DOUBLE_EQ(v->Scale(), 0.25);
  EXPECT_NEAR(v->GetSelectionLen(), 25, 1e-12);
  v->DeSelect();
  v->SetScaleFromSelectionLen(40);  // no selection: nothing to measure
  EXPECT_DOUBLE_EQ(v->Scale(), 0.25);
}

TEST_F(VectInteract, MeasuringALassoWhileItIsDrawn) {
  TVexoraVect* v = View();
  v->SetMouseInteract(MI(miSelectPolygon));
  v->SetMouseInteractVt(MIV(miLineLen));
  EXPECT_EQ(v->MouseInteract(), MI(miSelectPolygon)) << "measuring keeps the image view's modes";
  Click(v, 10, 10);
  Tick(1000);
  Click(v, 50, 10);
  Tick(1000);
  Move(v, 30, 40);
  ASSERT_TRUE(v->PolySelecting());
  // Open while drawn, with the segment to the pointer.
  EXPECT_NEAR(v->GetSelectionLen(), 40 + std::sqrt(1300.0), 1e-9);
  EXPECT_EQ(v->Hint()->Text(), "76.06 Pixels");
  v->MeasureToMouse = false;
  EXPECT_NEAR(v->GetSelectionLen(), 40, 1e-9);
  v->MeasureToMouse = true;
  Click(v, 30, 40);
  Tick(1000);
  Click(v, 11, 11);  // near the first vertex: the lasso closes
  ASSERT_FALSE(v->PolySelecting());
  ASSERT_EQ(v->GetPolySelCount(), 3);
  EXPECT_DOUBLE_EQ(v->GetSelectionArea(), 600);
  Move(v, 100, 100);
  EXPECT_EQ(v->Hint()->Text(), "112.11 Pixels");
  // The hint follows the pointer and stays inside the view near its edges.
  TPoint at = v->ClientToScreen(TPoint{100, 100});
  EXPECT_EQ(v->Hint()->Left(), at.X);
  EXPECT_EQ(v->Hint()->Top(), at.Y);
  Move(v, 299, 199);
  TPoint edge = v->ClientToScreen(TPoint{299 - v->Hint()->Width(), 199 - v->Hint()->Height()});
  EXPECT_EQ(v->Hint()->Left(), edge.X);
  EXPECT_EQ(v->Hint()->Top(), edge.Y);
  EXPECT_GT(v->Hint()->Width(), 20);
  v->SetMouseInteractVt(MIV(miArea));
  EXPECT_EQ(v->Hint()->Text(), "600.00 Pixels\xC2\xB2");
}
