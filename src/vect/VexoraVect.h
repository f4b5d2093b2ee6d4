// The vector view: an image view that keeps lines, boxes, ellipses, arcs,
// bitmaps, texts and frames over its picture, draws them at the view's
// zoom, lets the mouse insert, select and edit them, and measures lengths
// and areas in pixels or physical units.
//
// Object indices address one array owned by the view; removing an object
// leaves its slot vacant so the other indices stay valid. Besides indices
// ≥ 0 every index parameter accepts kObjTemplate (−1, the record new objects
// are copied from), kObjLast (−2), kObjRoot (−3) and kObjNone (−4). Every
// index is checked: a vacant slot, an index past the array or −2 with no
// objects makes a getter return its default and a setter do nothing.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <vexora/foundation/VxHint.h>
#include <vexora/platform/core/Streams.h>
#include <vexora/vect/VectObjects.h>
#include <vexora/views/VexoraView.h>

namespace vx {

enum TVXMouseInteractVtItems {
  miArea, miLineLen, miPutLine, miPutBox, miPutEllipse, miPutBitmap, miPutText, miObjectSelect, miDragLen
};
using TVXMouseInteractVt = uint16_t;  // bit set of TVXMouseInteractVtItems
constexpr TVXMouseInteractVt MIV(TVXMouseInteractVtItems i) { return static_cast<TVXMouseInteractVt>(1u << i); }

using TVXVMeasureHintEvent = TMethod<void(TObject* Sender, std::string& Text, double Value)>;

class TVXVTextEdit;

// One slot of the bitmap store.
struct TVXVBitmapSlot {
  std::unique_ptr<TBitmap> Bitmap;
  int RefCount = 0;
};

class TVexoraVect : public TVexoraView {
 public:
  explicit TVexoraVect(TComponent* AOwner);
  ~TVexoraVect() override;
  std::string ClassName() const override { return "TVexoraVect"; }

  // ---- properties
  bool ZoomObjectsWidth() const { return FZoomObjectsWidth; }
  void SetZoomObjectsWidth(bool v);
  bool ShareBitmaps() const { return FShareBitmaps; }
  void SetShareBitmaps(bool v) { FShareBitmaps = v; }
  TNotifyEvent OnSelectObject;
  TNotifyEvent OnVectorialChanged;
  // Raised when an object was added by the mouse (its index is the last one).
  TNotifyEvent OnNewObject;
  TVXVMeasureHintEvent OnMeasureHint;

  // ---- per-object properties
  TVXVObjectKind GetObjKind(int Index) const;
  void SetObjKind(int Index, TVXVObjectKind v);
  TColor GetObjPenColor(int Index) const;
  void SetObjPenColor(int Index, TColor v);
  TPenStyle GetObjPenStyle(int Index) const;
  void SetObjPenStyle(int Index, TPenStyle v);
  int GetObjPenWidth(int Index) const;
  void SetObjPenWidth(int Index, int v);
  TColor GetObjBrushColor(int Index) const;
  void SetObjBrushColor(int Index, TColor v);
  TBrushStyle GetObjBrushStyle(int Index) const;
  void SetObjBrushStyle(int Index, TBrushStyle v);
  TVXShape GetObjBeginShape(int Index) const;
  void SetObjBeginShape(int Index, TVXShape v);
  TVXShape GetObjEndShape(int Index) const;
  void SetObjEndShape(int Index, TVXShape v);
  int GetObjShapeWidth(int Index) const;
  void SetObjShapeWidth(int Index, int v);
  int GetObjShapeHeight(int Index) const;
  void SetObjShapeHeight(int Index, int v);
  TAlignment GetObjTextAlign(int Index) const;
  void SetObjTextAlign(int Index, TAlignment v);
  TVXVStyle GetObjStyle(int Index) const;
  void SetObjStyle(int Index, TVXVStyle v);
  TRect GetObjRect(int Index) const;  // (X1, Y1, X2, Y2) as stored
  void SetObjRect(int Index, const TRect& R);
  int GetObjLeft(int Index) const;
  void SetObjLeft(int Index, int v);
  int GetObjTop(int Index) const;
  void SetObjTop(int Index, int v);
  int GetObjWidth(int Index) const;
  void SetObjWidth(int Index, int v);
  int GetObjHeight(int Index) const;
  void SetObjHeight(int Index, int v);
  int GetObjID(int Index) const;
  void SetObjID(int Index, int v);
  std::string GetObjText(int Index) const;
  void SetObjText(int Index, const std::string& v);
  std::string GetObjName(int Index) const;
  void SetObjName(int Index, const std::string& v);
  double GetObjStartAngle(int Index) const;
  void SetObjStartAngle(int Index, double v);
  double GetObjEndAngle(int Index) const;
  void SetObjEndAngle(int Index, double v);
  void SetObjFont(int Index, const TFont* Font);
  int GetObjFontHeight(int Index) const;
  void SetObjFontHeight(int Index, int v);
  double GetObjFontAngle(int Index) const;
  void SetObjFontAngle(int Index, double Degrees);
  std::string GetObjFontName(int Index) const;
  void SetObjFontName(int Index, const std::string& v);
  TFontStyles GetObjFontStyles(int Index) const;
  void SetObjFontStyles(int Index, TFontStyles v);
  TBitmap* GetObjBitmap(int Index) const;
  void SetObjBitmap(int Index, const TBitmap* Bitmap);
  // The stock picture with that identifier drawn into a Width × Height bitmap.
  void SetObjBitmapICO(int Index, int IconId, int Width, int Height);

  // ---- the object list
  int AddNewObject();
  // A copy of Record under Parent (the root or a frame); kObjNone when
  // Parent is neither.
  int AddVObject(int Parent, const TVXVObject& Record);
  void RemoveObject(int Index);
  void RemoveAllObjects();
  // The record, or null for an index that names none.
  const TVXVObject* GetObj(int Index) const;
  TVXVObject* GetObj(int Index);
  int GetObjFromName(const std::string& Name) const;
  int GetObjFromID(int ID) const;
  int GetObjPos(int Parent, int Index) const;
  void ReInsertVObject(int Parent, int Index, int Pos);
  void SetObjFrontOf(int Index, int Ref);
  void SetObjBackTo(int Index, int Ref);
  bool AllObjectsHidden() const { return FAllHidden; }
  void SetAllObjectsHidden(bool Hidden);
  TRect GetObjectsExtents() const;
  void CopyObjectsToBack();
  int ObjectsCount() const { return FObjectsCount; }
  // Slots of the object array, vacant ones included.
  int ObjectSlots() const { return static_cast<int>(FObjects.size()); }
  int DrawnObjects() const { return FDrawnCount; }

  // ---- selection of objects
  void AddSelObject(int Index);
  void AddSelObjectNS(int Index);
  bool IsSelObject(int Index) const;
  void UnSelObject(int Index);
  void UnSelAllObjects();
  void SelAllObjects();
  void SelInRect(int Parent, int X1, int Y1, int X2, int Y2);
  int GetSelObjects(int I) const;
  int SelObjectsCount() const { return static_cast<int>(FSel.size()); }

  // ---- bitmap store
  TBitmap* GetBitmap(int Slot) const;
  int GetBitmapRefCount(int Slot) const;
  int BitmapSlotCount() const { return static_cast<int>(FStore.size()); }
  // The last slot holding pixels identical to Bitmap, or −1.
  int FindBitmap(const TBitmap* Bitmap) const;
  void PackBMP();

  // ---- stored form (VXV) and DXF import
  void SaveToStreamVXV(TStream* Stream);
  // Replaces every object and the bitmap store with the block at the
  // position; a damaged block raises EInvalidGraphic and leaves no objects.
  void LoadFromStreamVXV(TStream* Stream);
  void SaveToFileVXV(const std::string& FileName);
  void LoadFromFileVXV(const std::string& FileName);
  // Adds the drawing's lines, circles, arcs and light-weight polylines,
  // fitted into the bitmap; a value that is not a number raises
  // EConvertError after the objects before it were added.
  void ImportDXF(const std::string& FileName);

  // ---- drawing
  void Update() override;
  void Paint() override;
  void PaintTo(TCanvas* Canvas) override;
  void VPaintTo(TCanvas* Canvas);
  void DrawObject(TCanvas* Canvas, const TVXVObject& Object, bool Direct);
  void DrawLineShape(TCanvas* Canvas, int X, int Y, int X2, int Y2, TVXShape Shape, int W, int H);
  void DrawObjectText(TCanvas* Canvas, int x1, int y1, int x2, int y2, const TVXVObject& Object, double f);
  void DrawSelGrips(TCanvas* Canvas);
  void DrawObjectGrips(TCanvas* Canvas, const TVXVObject& Object);
  // The client rectangle of an object at the current zoom and origin.
  TRect ObjClientRect(const TVXVObject& Object) const;

  // ---- measuring
  TVXUnits MUnit() const { return FMUnit; }
  void SetMUnit(TVXUnits v);
  int FloatDigits() const { return FFloatDigits; }
  void SetFloatDigits(int v);
  int FloatPrecision() const { return FFloatPrecision; }
  void SetFloatPrecision(int v);
  double Scale() const { return FScale; }
  // A scale that is not a finite positive number is refused.
  void SetScale(double v);
  double CoefX() const { return FCoefX; }
  double CoefY() const { return FCoefY; }
  bool MeasureToMouse = true;
  double GetSelectionArea() const;
  double GetSelectionLen() const;
  void SetScaleFromPixels(int Pixels, double Value);
  void SetScaleFromSelectionLen(double Value);
  void SetDPIX(int Value) override;
  void SetDPIY(int Value) override;
  TVXHint* Hint() const { return FHint; }
  // The texts the hint shows, as the current state gives them.
  std::string AreaHintText();
  std::string LengthHintText();
  std::string DragLengthHintText(int X, int Y) const;
  double DragLength(int X, int Y) const;

  // ---- interaction
  TVXMouseInteractVt MouseInteractVt() const { return FMouseInteractVt; }
  void SetMouseInteractVt(TVXMouseInteractVt New);
  void SetMouseInteract(TVXMouseInteract Value) override;
  void CancelInteracts();
  void ActiveTextEdit();
  void RemoveTextEdit();
  int EditedObject() const { return FEditIndex; }
  TVXVTextEdit* TextEdit() const { return FEdit; }
  int FindNearObj(int Parent, int X, int Y, double& Dist) const;
  double CalcDistPtObj(const TVXVObject& Object, int X, int Y) const;
  int FindSelGrip(int X, int Y, int& Grip) const;
  void TraslateObject(int Index, int DX, int DY);
  void ChangeObjectCoor(int Index, int dx1, int dy1, int dx2, int dy2);
  void CopyToClipboard() {}
  void CutToClipboard() {}
  void PasteFromClipboard() {}
  void InsertFromClipboard() {}
  void SubMouseMoveScroll(int DX, int DY) override;
  void ViewChange(int Change) override;

 protected:
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void KeyDown(int& Key, TShiftState Shift) override;

 private:
  friend class TVXVTextEdit;
  int Resolve(int Index) const;  // a live object's slot, or −1
  TVXVObject* Rec(int Index);
  const TVXVObject* Rec(int Index) const;
  bool IsContainer(int Index) const;
  std::vector<int32_t>* ChildList(int Index);
  void ReleaseData(int Slot);
  int ReferenceSlot(int Slot);
  void ReleaseSlot(int& BitmapIndex);
  void SetterDone(int Index, bool Always = false);
  void ComputeCoefficients();
  void UpdateHint(int X, int Y);
  void PlaceHint(int X, int Y);
  void TextEditKeyDown(int& Key, TShiftState Shift);
  void DrawFrameGrips(TCanvas* C, const TVXVObject& O, int Depth);
  void Square(TCanvas* C, int X, int Y);
  bool IsDescendant(int Index, int Of) const;
  int Depth(int Index) const;
  int SubtreeHeight(int Index, int Depth) const;
  bool FitsUnder(int Parent, int Index) const;
  void Unlink(int Slot);
  void DrawBand(TCanvas* C);
  TCanvas* WindowCanvas() { return HandleAllocated() ? Canvas() : nullptr; }

  std::vector<std::unique_ptr<TVXVObject>> FObjects;
  TVXVObject FTemplate;
  TVXVObject FRoot;
  std::vector<TVXVBitmapSlot> FStore;
  std::vector<int> FSel;
  int FObjectsCount = 0;
  int FDrawnCount = 0;
  bool FZoomObjectsWidth = true;
  bool FShareBitmaps = true;
  bool FAllHidden = false;

  TVXUnits FMUnit = vxuPIXELS;
  double FScale = 1.0;
  double FCoefX = 1.0, FCoefY = 1.0;
  int FFloatDigits = 2;
  int FFloatPrecision = 15;
  TVXHint* FHint = nullptr;

  TVXMouseInteractVt FMouseInteractVt = 0;
  int FInsertKind = -1;  // the kind being inserted, −1 none
  int FGrip = 0;
  int FEditIndex = -1;
  TVXVTextEdit* FEdit = nullptr;
  TVXVTextEdit* FDeadEdit = nullptr;  // an edit that left the window tree, freed later
  bool FVPressed = false;
  // The vector drag's last pointer position (client coordinates); the press
  // point is the image view's clamped one.
  int FVLastX = 0, FVLastY = 0;
  // The rubber band being dragged (0 none, 1 line, 2 rectangle, 3 ellipse).
  int FBand = 0;
};

}  // namespace vx
