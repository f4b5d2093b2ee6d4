// The object array, the bitmap store, selection of objects and drawing.
#include <vexora/vect/VexoraVect.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include <vexora/foundation/VxGeometry.h>
#include <vexora/imaging/Primitives.h>
#include <vexora/platform/core/Num.h>
#include <vexora/vect/VectTextEdit.h>
#include <vexora/vect/VxvStream.h>

namespace vx {

namespace {
// Arrays grow in steps of this many entries.
constexpr size_t kGrowStep = 512;

// Grows only when the list is full. With 512 entries in room for 512, it asks for room for 1024,
// so the next 512 appends move nothing.
void Reserve(std::vector<int32_t>& v) {
  if (v.size() == v.capacity()) v.reserve(v.size() + kGrowStep);
}

// A client coordinate from a zoomed bitmap coordinate, kept in a range the
// canvas's 64-bit arithmetic handles with room to spare.
int ClientCoord(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, -(int64_t(1) << 30), int64_t(1) << 30)); }

// The default picture of bitmap objects: a red disc with a white bar, the
// look of a stop sign, so an object without its own picture is obvious.
void StockPicture(TBitmap& B, int W, int H) {
  B.SetPixelFormat(pf24bit);
  // A width or height below 1 is raised to 1, so the canvas has at least one pixel to draw on.
  B.SetSize(std::max(W, 1), std::max(H, 1));
  B.Fill(clWhite);
  TCanvas* c = B.Canvas();
  c->Pen()->SetColor(clMaroon);
  c->Brush()->SetColor(clRed);
  c->Brush()->SetStyle(bsSolid);
  c->Ellipse(0, 0, B.Width(), B.Height());
  c->Pen()->SetStyle(psClear);
  c->Brush()->SetColor(clWhite);
  // The bar spans the middle three fifths across and the middle fifth down. For 64 by 64 the
  // corners come out as 12, 25 and 52, 39.
  c->Rectangle(B.Width() / 5, B.Height() * 2 / 5, B.Width() * 4 / 5 + 1, B.Height() * 3 / 5 + 1);
}
}  // namespace

// Prepares the two records that live outside the array: the template that AddNewObject copies, and
// the root frame whose child list is the top level of the drawing. The stock picture enters the
// store through SetObjBitmap, so the template holds a counted reference just as an object does.
TVexoraVect::TVexoraVect(TComponent* AOwner) : TVexoraView(AOwner) {
  FHint = new TVXHint(this);
  FHint->SetVisible(false);
  FTemplate.X1 = FTemplate.Y1 = 0;
  // Right and bottom are inclusive, so 0 to 63 spans 64 pixels, the size of the stock picture made
  // below.
  FTemplate.X2 = FTemplate.Y2 = 63;
  FTemplate.Parent = kObjRoot;
  TFont f;
  f.Assign(Canvas()->Font());
  f.SetName("Arial");
  FTemplate.Font = f.ToLogFont();
  FTemplate.PenColor = f.Color();
  TBitmap pic;
  StockPicture(pic, 64, 64);
  SetObjBitmap(kObjTemplate, &pic);
  FRoot.Kind = vxkFRAME;
  FRoot.Parent = kObjNone;
  FRoot.Style = kVXVStyleAll;
  // With inclusive edges, -1 stands for an empty area; Update puts in the bitmap's real size.
  FRoot.X2 = -1;
  FRoot.Y2 = -1;
  ComputeCoefficients();
}

// The editors go first, while the view's own members still exist, since members are destroyed only
// after this body ends.
TVexoraVect::~TVexoraVect() {
  delete FEdit;
  FEdit = nullptr;
  delete FDeadEdit;
  FDeadEdit = nullptr;
}

// ------------------------------------------------------------- indices

int TVexoraVect::Resolve(int Index) const {
  // Turns an index into an occupied slot, or -1. On an empty array kObjLast becomes 0 - 1 = -1,
  // which the next test rejects along with vacant slots.
  if (Index == kObjLast) Index = static_cast<int>(FObjects.size()) - 1;
  if (Index < 0 || static_cast<size_t>(Index) >= FObjects.size() || !FObjects[static_cast<size_t>(Index)]) return -1;
  return Index;
}

// The template and the root are tested first because Resolve knows only array slots. A slot owns
// its record through a unique_ptr, so the pointer returned here survives growth of FObjects but
// not the removal of that object.
const TVXVObject* TVexoraVect::Rec(int Index) const {
  if (Index == kObjTemplate) return &FTemplate;
  if (Index == kObjRoot) return &FRoot;
  int s = Resolve(Index);
  return s < 0 ? nullptr : FObjects[static_cast<size_t>(s)].get();
}

// Both overloads share one lookup; const may be cast away because this one is called on a
// non-const view.
TVXVObject* TVexoraVect::Rec(int Index) { return const_cast<TVXVObject*>(std::as_const(*this).Rec(Index)); }

const TVXVObject* TVexoraVect::GetObj(int Index) const { return Rec(Index); }
TVXVObject* TVexoraVect::GetObj(int Index) { return Rec(Index); }

// Apart from kObjRoot, a negative index is never a container, and a slot counts only while it
// holds a frame.
bool TVexoraVect::IsContainer(int Index) const {
  if (Index == kObjRoot) return true;
  const TVXVObject* o = Index >= 0 ? Rec(Index) : nullptr;
  return o && o->Kind == vxkFRAME;
}

std::vector<int32_t>* TVexoraVect::ChildList(int Index) {
  if (!IsContainer(Index)) return nullptr;
  return &Rec(Index)->Children;
}

bool TVexoraVect::IsDescendant(int Index, int Of) const {
  // Walks up from Index; the depth is bounded by the array size.
  size_t guard = FObjects.size() + 1;
  // Index counts as its own descendant, which is how ReInsertVObject refuses to put a frame into
  // itself. The walk ends with false at the root, whose index is negative, and guard ends it if
  // the parent links form a loop.
  for (int p = Index; p >= 0 && guard--;) {
    if (p == Of) return true;
    const TVXVObject* o = Rec(p);
    if (!o) return false;
    p = o->Parent;
  }
  return false;
}

// How many frames lie above an object (0 for the root's children).
int TVexoraVect::Depth(int Index) const {
  int d = 0;
  size_t guard = FObjects.size() + 1;
  // For a box in frame B, which is in frame A at the top level, the steps go to B and then to A,
  // giving 2.
  for (const TVXVObject* o = Rec(Index); o && o->Parent >= 0 && guard--; o = Rec(o->Parent)) ++d;
  return d;
}

// Levels of frames below an object (0 for anything but a non-empty frame).
int TVexoraVect::SubtreeHeight(int Index, int Depth) const {
  const TVXVObject* o = Rec(Index);
  // The depth test ends the recursion when damaged child lists lead back to a frame above.
  if (!o || o->Kind != vxkFRAME || Depth > kVXVMaxNesting) return 0;
  // An empty frame has height 0, a frame holding a box 1, and a frame holding that frame 2.
  int h = 0;
  for (int32_t c : o->Children)
    if (c != Index && Rec(c)) h = std::max(h, 1 + SubtreeHeight(c, Depth + 1));
  return h;
}

// Whether Index (and what it holds) fits under Parent within the nesting bound.
bool TVexoraVect::FitsUnder(int Parent, int Index) const {
  // The first term is the depth Index itself would get, the second how far its contents reach
  // below it. Moving a frame that holds a box into a top-level frame gives 1 + 1 = 2, which must
  // stay below kVXVMaxNesting.
  int d = Parent >= 0 ? Depth(Parent) + 1 : 0;
  return d + SubtreeHeight(Index, 0) < kVXVMaxNesting;
}

// The template is not part of the drawing, so changing it normally needs no repaint. The position,
// size and ID setters pass Always and update even then.
void TVexoraVect::SetterDone(int Index, bool Always) {
  if (Always || Index != kObjTemplate) Update();
}

// ----------------------------------------------------- per-object fields

#define VX_FIELD(Getter, Setter, Type, Field, Default)                \
  Type TVexoraVect::Getter(int Index) const {                          \
    const TVXVObject* o = Rec(Index);                                  \
    return o ? o->Field : Default;                                     \
  }                                                                    \
  void TVexoraVect::Setter(int Index, Type v) {                        \
    TVXVObject* o = Rec(Index);                                        \
    if (!o) return;                                                    \
    o->Field = v;                                                      \
    SetterDone(Index);                                                 \
  }

// The last column is what the getter returns when the index names no object; the setter then does
// nothing. The template and the root can be used as indices too, because both go through Rec.
VX_FIELD(GetObjKind, SetObjKind, TVXVObjectKind, Kind, vxkFRAME)
VX_FIELD(GetObjPenColor, SetObjPenColor, TColor, PenColor, clBlack)
VX_FIELD(GetObjPenStyle, SetObjPenStyle, TPenStyle, PenStyle, psSolid)
VX_FIELD(GetObjPenWidth, SetObjPenWidth, int, PenWidth, 0)
VX_FIELD(GetObjBrushColor, SetObjBrushColor, TColor, BrushColor, clWhite)
VX_FIELD(GetObjBrushStyle, SetObjBrushStyle, TBrushStyle, BrushStyle, bsClear)
VX_FIELD(GetObjBeginShape, SetObjBeginShape, TVXShape, BeginShape, vxsNONE)
VX_FIELD(GetObjEndShape, SetObjEndShape, TVXShape, EndShape, vxsNONE)
VX_FIELD(GetObjShapeWidth, SetObjShapeWidth, int, ShapeWidth, 0)
VX_FIELD(GetObjShapeHeight, SetObjShapeHeight, int, ShapeHeight, 0)
VX_FIELD(GetObjTextAlign, SetObjTextAlign, TAlignment, TextAlign, TAlignment::taLeftJustify)
VX_FIELD(GetObjStartAngle, SetObjStartAngle, double, StartAngle, 0.0)
VX_FIELD(GetObjEndAngle, SetObjEndAngle, double, EndAngle, 0.0)
#undef VX_FIELD

TVXVStyle TVexoraVect::GetObjStyle(int Index) const {
  const TVXVObject* o = Rec(Index);
  return o ? o->Style : 0;
}

void TVexoraVect::SetObjStyle(int Index, TVXVStyle v) {
  TVXVObject* o = Rec(Index);
  if (!o) return;
  // An object that loses vxvsSelectable must also leave the selection, or its grips would still be
  // drawn. OnSelectObject is not raised for this.
  if (!(v & VS(vxvsSelectable)) && Index >= 0) {
    int s = Resolve(Index);
    FSel.erase(std::remove(FSel.begin(), FSel.end(), s), FSel.end());
  }
  o->Style = v;
  SetterDone(Index);
}

TRect TVexoraVect::GetObjRect(int Index) const {
  const TVXVObject* o = Rec(Index);
  return o ? TRect{o->X1, o->Y1, o->X2, o->Y2} : TRect{};
}

// The edges are stored as given, right and bottom inclusive, and are not put in order. Code that
// reads them later, such as SelInRect, therefore takes the minimum and maximum itself.
void TVexoraVect::SetObjRect(int Index, const TRect& R) {
  TVXVObject* o = Rec(Index);
  if (!o) return;
  o->X1 = R.Left;
  o->Y1 = R.Top;
  o->X2 = R.Right;
  o->Y2 = R.Bottom;
  SetterDone(Index, true);
}

int TVexoraVect::GetObjLeft(int Index) const { return Rec(Index) ? Rec(Index)->X1 : 0; }
int TVexoraVect::GetObjTop(int Index) const { return Rec(Index) ? Rec(Index)->Y1 : 0; }

void TVexoraVect::SetObjLeft(int Index, int v) {
  TVXVObject* o = Rec(Index);
  if (!o) return;
  // Moves the right edge by the same distance, so the width stays. With X1 = 10, X2 = 19 and v =
  // 30, X2 becomes 19 + 30 - 10 = 39. This has to come before X1 is overwritten, and the sum is
  // made in 64 bits so it cannot overflow on the way.
  o->X2 = static_cast<int32_t>(static_cast<int64_t>(o->X2) + v - o->X1);
  o->X1 = v;
  SetterDone(Index, true);
}

void TVexoraVect::SetObjTop(int Index, int v) {
  TVXVObject* o = Rec(Index);
  if (!o) return;
  // Same order as in SetObjLeft: the bottom edge needs the old Y1.
  o->Y2 = static_cast<int32_t>(static_cast<int64_t>(o->Y2) + v - o->Y1);
  o->Y1 = v;
  SetterDone(Index, true);
}

int TVexoraVect::GetObjWidth(int Index) const {
  const TVXVObject* o = Rec(Index);
  // Both edges belong to the object, so 10 to 19 is 10 wide. A line stored from right to left, 19
  // to 10, gives -8.
  return o ? static_cast<int>(static_cast<int64_t>(o->X2) - o->X1 + 1) : 0;
}

int TVexoraVect::GetObjHeight(int Index) const {
  const TVXVObject* o = Rec(Index);
  return o ? static_cast<int>(static_cast<int64_t>(o->Y2) - o->Y1 + 1) : 0;
}

void TVexoraVect::SetObjWidth(int Index, int v) {
  TVXVObject* o = Rec(Index);
  if (!o) return;
  // The inverse of GetObjWidth: from X1 = 10 a width of 10 puts the right edge at 19, and a width
  // of 0 puts it at 9, just left of X1.
  o->X2 = static_cast<int32_t>(static_cast<int64_t>(o->X1) + v - 1);
  SetterDone(Index, true);
}

void TVexoraVect::SetObjHeight(int Index, int v) {
  TVXVObject* o = Rec(Index);
  if (!o) return;
  o->Y2 = static_cast<int32_t>(static_cast<int64_t>(o->Y1) + v - 1);
  SetterDone(Index, true);
}

int TVexoraVect::GetObjID(int Index) const { return Rec(Index) ? Rec(Index)->ID : 0; }

void TVexoraVect::SetObjID(int Index, int v) {
  TVXVObject* o = Rec(Index);
  if (!o) return;
  o->ID = v;
  SetterDone(Index, true);
}

std::string TVexoraVect::GetObjText(int Index) const {
  const TVXVObject* o = Rec(Index);
  // A record without text and one with an empty text both read as an empty string.
  return o && o->Text ? *o->Text : std::string();
}

void TVexoraVect::SetObjText(int Index, const std::string& v) {
  TVXVObject* o = Rec(Index);
  if (!o) return;
  o->Text = v;
  SetterDone(Index);
}

std::string TVexoraVect::GetObjName(int Index) const { return Rec(Index) ? Rec(Index)->Name : std::string(); }

void TVexoraVect::SetObjName(int Index, const std::string& v) {
  TVXVObject* o = Rec(Index);
  if (!o) return;
  o->Name = v;
  SetterDone(Index);
}

void TVexoraVect::SetObjFont(int Index, const TFont* Font) {
  TVXVObject* o = Rec(Index);
  if (!o || !Font) return;
  o->Font = Font->ToLogFont();
  // A log font has no colour field, so the font's colour is kept in PenColor, where DrawObjectText
  // picks it up.
  o->PenColor = Font->Color();
  SetterDone(Index);
}

int TVexoraVect::GetObjFontHeight(int Index) const {
  const TVXVObject* o = Rec(Index);
  return o && o->Font ? o->Font->lfHeight : 0;
}

void TVexoraVect::SetObjFontHeight(int Index, int v) {
  TVXVObject* o = Rec(Index);
  // Only a record that already has a font can take a height; none is created here.
  if (!o || !o->Font) return;
  o->Font->lfHeight = v;
  SetterDone(Index);
}

double TVexoraVect::GetObjFontAngle(int Index) const {
  const TVXVObject* o = Rec(Index);
  return o && o->Font ? o->Font->lfEscapement / 10.0 : 0;
}

void TVexoraVect::SetObjFontAngle(int Index, double Degrees) {
  TVXVObject* o = Rec(Index);
  if (!o || !o->Font) return;
  // The log font counts the angle in tenths of a degree, so 45.5 is stored as 455 and anything
  // finer is cut off.
  o->Font->lfEscapement = Trunc(Degrees * 10);
  SetterDone(Index);
}

std::string TVexoraVect::GetObjFontName(int Index) const {
  const TVXVObject* o = Rec(Index);
  if (!o || !o->Font) return std::string();
  // The length is bounded by the array because a face name that fills it has no terminating zero.
  return std::string(o->Font->lfFaceName, strnlen(o->Font->lfFaceName, sizeof o->Font->lfFaceName));
}

void TVexoraVect::SetObjFontName(int Index, const std::string& v) {
  TVXVObject* o = Rec(Index);
  if (!o || !o->Font) return;
  // Clearing the array first removes the tail of a longer old name. At most 31 bytes are then
  // copied, which leaves the last of the 32 as the terminator.
  std::memset(o->Font->lfFaceName, 0, sizeof o->Font->lfFaceName);
  std::memcpy(o->Font->lfFaceName, v.data(), std::min<size_t>(v.size(), 31));
}

TFontStyles TVexoraVect::GetObjFontStyles(int Index) const {
  const TVXVObject* o = Rec(Index);
  if (!o || !o->Font) return 0;
  const TLogFontA& f = *o->Font;
  return static_cast<TFontStyles>((f.lfWeight >= 700 ? fsBold : 0) | (f.lfItalic ? fsItalic : 0) |
                                  (f.lfUnderline ? fsUnderline : 0) | (f.lfStrikeOut ? fsStrikeOut : 0));
}

void TVexoraVect::SetObjFontStyles(int Index, TFontStyles v) {
  TVXVObject* o = Rec(Index);
  if (!o || !o->Font) return;
  // Only two weights are written, while the getter calls 700 and above bold. A weight of 600
  // therefore reads as not bold and becomes 400 when the same styles are set again.
  o->Font->lfWeight = (v & fsBold) ? 700 : 400;
  o->Font->lfItalic = (v & fsItalic) ? 1 : 0;
  o->Font->lfUnderline = (v & fsUnderline) ? 1 : 0;
  o->Font->lfStrikeOut = (v & fsStrikeOut) ? 1 : 0;
}

// ---------------------------------------------------------- bitmap store

TBitmap* TVexoraVect::GetBitmap(int Slot) const {
  // A slot within range can still give null: released slots stay in the store, empty, so that the
  // numbers objects hold for later slots do not shift.
  if (Slot < 0 || static_cast<size_t>(Slot) >= FStore.size()) return nullptr;
  return FStore[static_cast<size_t>(Slot)].Bitmap.get();
}

int TVexoraVect::GetBitmapRefCount(int Slot) const {
  if (Slot < 0 || static_cast<size_t>(Slot) >= FStore.size()) return 0;
  return FStore[static_cast<size_t>(Slot)].RefCount;
}

int TVexoraVect::FindBitmap(const TBitmap* Bitmap) const {
  if (!Bitmap) return -1;
  for (int i = static_cast<int>(FStore.size()) - 1; i >= 0; --i) {
    TBitmap* b = FStore[static_cast<size_t>(i)].Bitmap.get();
    // Comparing the sizes first spares the pixel comparison for pictures that cannot match.
    if (b && b->Width() == Bitmap->Width() && b->Height() == Bitmap->Height() &&
        algo::BitmapCompareX(b, const_cast<TBitmap*>(Bitmap)))
      return i;
  }
  return -1;
}

// Drops one reference and frees the picture with the last one. The caller's index is taken by
// reference and set to -1, so calling this twice for one object releases only once.
void TVexoraVect::ReleaseSlot(int& BitmapIndex) {
  if (BitmapIndex >= 0 && static_cast<size_t>(BitmapIndex) < FStore.size()) {
    TVXVBitmapSlot& s = FStore[static_cast<size_t>(BitmapIndex)];
    if (s.RefCount <= 1) {
      s.Bitmap.reset();
      s.RefCount = 0;
    } else {
      --s.RefCount;
    }
  }
  BitmapIndex = -1;
}

// A new reference to a known slot: shared, or a private copy.
int TVexoraVect::ReferenceSlot(int Slot) {
  if (Slot < 0 || static_cast<size_t>(Slot) >= FStore.size() || !FStore[static_cast<size_t>(Slot)].Bitmap) return -1;
  // Sharing costs just a count. Without it the picture is copied into the first vacant slot, or a
  // new one at the end, with a count of 1, and the source slot's count stays as it was.
  if (FShareBitmaps) {
    ++FStore[static_cast<size_t>(Slot)].RefCount;
    return Slot;
  }
  auto copy = std::make_unique<TBitmap>();
  algo::CopyBitmap(FStore[static_cast<size_t>(Slot)].Bitmap.get(), copy.get());
  size_t i = 0;
  while (i < FStore.size() && FStore[i].Bitmap) ++i;
  if (i == FStore.size()) FStore.emplace_back();
  FStore[i].Bitmap = std::move(copy);
  FStore[i].RefCount = 1;
  return static_cast<int>(i);
}

TBitmap* TVexoraVect::GetObjBitmap(int Index) const {
  const TVXVObject* o = Rec(Index);
  return o ? GetBitmap(o->BitmapIndex) : nullptr;
}

void TVexoraVect::SetObjBitmap(int Index, const TBitmap* Bitmap) {
  TVXVObject* o = Rec(Index);
  if (!o) return;
  ReleaseSlot(o->BitmapIndex);
  if (Bitmap) {
    // With sharing on, a picture equal to a stored one only raises that slot's count. With it off
    // no search is made, and each object gets a copy of its own.
    int found = FShareBitmaps ? FindBitmap(Bitmap) : -1;
    if (found >= 0) {
      ++FStore[static_cast<size_t>(found)].RefCount;
      o->BitmapIndex = found;
    } else {
      auto copy = std::make_unique<TBitmap>();
      algo::CopyBitmap(const_cast<TBitmap*>(Bitmap), copy.get());
      size_t i = 0;
      while (i < FStore.size() && FStore[i].Bitmap) ++i;
      if (i == FStore.size()) FStore.emplace_back();
      FStore[i].Bitmap = std::move(copy);
      // The new slot starts with exactly one reference, that of this object.
      FStore[i].RefCount = 1;
      o->BitmapIndex = static_cast<int>(i);
    }
  }
  SetterDone(Index);
}

void TVexoraVect::SetObjBitmapICO(int Index, int /*IconId*/, int Width, int Height) {
  // There is one stock picture here, whatever identifier is asked for.
  if (Width < 1 || Height < 1 || Width > 4096 || Height > 4096) return;
  TBitmap pic;
  StockPicture(pic, Width, Height);
  // The local picture is only a source: SetObjBitmap stores a copy or finds an equal one, so it
  // may go away on return.
  SetObjBitmap(Index, &pic);
}

// Closes the gaps that released slots leave. With pictures in slots 0 and 2 and slot 1 vacant, map
// holds 0, -1, 1, and an object that used slot 2 now uses 1. Slot numbers noted before this call
// are no longer valid.
void TVexoraVect::PackBMP() {
  std::vector<int> map(FStore.size(), -1);
  std::vector<TVXVBitmapSlot> packed;
  for (size_t i = 0; i < FStore.size(); ++i)
    if (FStore[i].Bitmap) {
      map[i] = static_cast<int>(packed.size());
      packed.push_back(std::move(FStore[i]));
    }
  FStore = std::move(packed);
  auto renumber = [&](TVXVObject& o) {
    // An index that points past the store or at a vacant slot becomes -1, meaning no picture.
    if (o.BitmapIndex >= 0) o.BitmapIndex = static_cast<size_t>(o.BitmapIndex) < map.size() ? map[static_cast<size_t>(o.BitmapIndex)] : -1;
  };
  renumber(FTemplate);
  renumber(FRoot);
  for (auto& o : FObjects)
    if (o) renumber(*o);
}

// ------------------------------------------------------------ object list

int TVexoraVect::AddNewObject() { return AddVObject(kObjRoot, FTemplate); }

// Adds a copy of Record as the last child of Parent and returns its slot, or kObjNone if Parent is
// no container or lies too deep. Children, picture, text and font are dropped from the copy first,
// and only what the kind uses is put back.
int TVexoraVect::AddVObject(int Parent, const TVXVObject& Record) {
  if (Parent == kObjLast) Parent = Resolve(kObjLast);
  std::vector<int32_t>* list = ChildList(Parent);
  // Frames nest only as deep as the stored form can hold.
  if (!list || (Parent >= 0 && Depth(Parent) + 1 >= kVXVMaxNesting)) return kObjNone;
  auto o = std::make_unique<TVXVObject>(Record);
  // The listed children still belong to the source frame; keeping them would put them under two
  // parents.
  o->Children.clear();
  o->Parent = Parent;
  o->BitmapIndex = -1;
  o->Text.reset();
  o->Font.reset();
  // Record.BitmapIndex is read as a slot of this view's own store. LoadFromStreamVXV therefore
  // fills FStore before it adds any object.
  if (Record.Kind == vxkBITMAP) o->BitmapIndex = ReferenceSlot(Record.BitmapIndex);
  if (Record.Kind == vxkTEXT) {
    o->Text = Record.Text ? *Record.Text : std::string();
    o->Font = Record.Font;
  }
  // A line keeps its direction, because its begin and end shapes belong to particular ends. Other
  // kinds get ordered edges, so X1 = 50, X2 = 10 becomes 10 and 50.
  if (Record.Kind != vxkLINE) {
    if (o->X1 > o->X2) std::swap(o->X1, o->X2);
    if (o->Y1 > o->Y2) std::swap(o->Y1, o->Y2);
  }
  if (FObjects.size() == FObjects.capacity()) FObjects.reserve(FObjects.size() + kGrowStep);
  // New objects go at the end; vacant slots in the middle are not filled again, so an old index
  // there does not start to name another object.
  FObjects.push_back(std::move(o));
  int index = static_cast<int>(FObjects.size()) - 1;
  list = ChildList(Parent);  // the array may have moved the records' storage
  Reserve(*list);
  // Children are drawn in list order, so the newest object lies on top of its siblings.
  list->push_back(index);
  ++FObjectsCount;
  return index;
}

// Takes Slot out of its parent's child list.
void TVexoraVect::Unlink(int Slot) {
  // The record's Parent is left as it was, so a caller must link the object again or release it.
  TVXVObject* o = Rec(Slot);
  if (!o) return;
  if (std::vector<int32_t>* list = ChildList(o->Parent)) {
    auto it = std::find(list->begin(), list->end(), Slot);
    if (it != list->end()) list->erase(it);
  }
}

// Frees a slot and, for a frame, every object below it.
void TVexoraVect::ReleaseData(int Slot) {
  std::vector<int> todo{Slot};
  while (!todo.empty()) {
    int s = todo.back();
    todo.pop_back();
    if (s < 0 || static_cast<size_t>(s) >= FObjects.size() || !FObjects[static_cast<size_t>(s)]) continue;
    // The record leaves its slot before its children are queued. If damaged lists name an object
    // twice or lead back to it, the second visit finds the slot empty and is skipped, so nothing
    // is released or counted twice.
    std::unique_ptr<TVXVObject> o = std::move(FObjects[static_cast<size_t>(s)]);
    for (int32_t c : o->Children)
      if (c != s) todo.push_back(c);
    ReleaseSlot(o->BitmapIndex);
    FSel.erase(std::remove(FSel.begin(), FSel.end(), s), FSel.end());
    if (s == FEditIndex) FEditIndex = -1;
    // FObjectsCount counts occupied slots only, whereas FObjects.size() includes vacant ones.
    --FObjectsCount;
  }
}

void TVexoraVect::RemoveObject(int Index) {
  int s = Resolve(Index);
  if (s < 0) return;  // a vacant slot (an object removed twice) or no object at all
  CancelInteracts();
  // Unlinking comes first because it reads the parent from the record that ReleaseData frees.
  // Vacant slots are then trimmed from the end only: of slots 0 to 4, removing 3 leaves a gap, and
  // removing 4 afterwards shrinks the array to 3 entries. The other objects keep their indices.
  Unlink(s);
  ReleaseData(s);
  while (!FObjects.empty() && !FObjects.back()) FObjects.pop_back();
  Update();
}

void TVexoraVect::RemoveAllObjects() {
  CancelInteracts();
  FObjects.clear();
  FRoot.Children.clear();
  FSel.clear();
  FStore.clear();
  // The store was just emptied, so the template's slot number must go too, or it would name
  // whatever picture is stored there next. The template has no picture after this;
  // LoadFromStreamVXV saves a copy beforehand and sets it again.
  FTemplate.BitmapIndex = -1;
  FRoot.BitmapIndex = -1;
  FObjectsCount = 0;
  Update();
}

int TVexoraVect::GetObjFromName(const std::string& Name) const {
  // Searches depth first in drawing order, and the first match wins when names repeat. Frames are
  // searched through but never compared, so a frame's own name is not found.
  std::function<int(const TVXVObject&, int)> walk = [&](const TVXVObject& f, int depth) -> int {
    if (depth > static_cast<int>(FObjects.size())) return -1;
    for (int32_t c : f.Children) {
      const TVXVObject* o = Rec(c);
      if (!o) continue;
      if (o->Kind == vxkFRAME) {
        int r = walk(*o, depth + 1);
        if (r >= 0) return r;
      } else if (o->Name == Name) {
        return c;
      }
    }
    return -1;
  };
  return walk(FRoot, 0);
}

int TVexoraVect::GetObjFromID(int ID) const {
  // Works like GetObjFromName: frames are entered but their own ID is not compared, and the first
  // of several equal IDs is returned.
  std::function<int(const TVXVObject&, int)> walk = [&](const TVXVObject& f, int depth) -> int {
    if (depth > static_cast<int>(FObjects.size())) return -1;
    for (int32_t c : f.Children) {
      const TVXVObject* o = Rec(c);
      if (!o) continue;
      if (o->Kind == vxkFRAME) {
        int r = walk(*o, depth + 1);
        if (r >= 0) return r;
      } else if (o->ID == ID) {
        return c;
      }
    }
    return -1;
  };
  return walk(FRoot, 0);
}

int TVexoraVect::GetObjPos(int Parent, int Index) const {
  if (!IsContainer(Parent)) return -1;
  const std::vector<int32_t>& l = Rec(Parent)->Children;
  // Positions count from the back: 0 is the child drawn first.
  auto it = std::find(l.begin(), l.end(), Index == kObjLast ? Resolve(kObjLast) : Index);
  return it == l.end() ? -1 : static_cast<int>(it - l.begin());
}

void TVexoraVect::ReInsertVObject(int Parent, int Index, int Pos) {
  int s = Resolve(Index);
  // The checks come before Unlink, so a refused move leaves the tree as it was. The descendant
  // test keeps a frame out of its own contents, which would cut both off from the root.
  if (s < 0 || !IsContainer(Parent) || IsDescendant(Parent, s) || !FitsUnder(Parent, s)) return;
  Unlink(s);
  std::vector<int32_t>* list = ChildList(Parent);
  Reserve(*list);
  // Pos refers to the list without the moved object, hence the clamp after Unlink. With A, B, C,
  // moving A to 1 gives B, A, C, and moving it to 5 is cut to 2 and gives B, C, A.
  Pos = std::clamp(Pos, 0, static_cast<int>(list->size()));
  list->insert(list->begin() + Pos, s);
  Rec(s)->Parent = Parent;
}

void TVexoraVect::SetObjFrontOf(int Index, int Ref) {
  int s = Resolve(Index);
  if (s < 0) return;
  // A negative Ref means in front of all siblings, which is the end of the list, as later children
  // are drawn over earlier ones.
  if (Ref < 0) {
    int parent = Rec(s)->Parent;
    Unlink(s);
    if (std::vector<int32_t>* list = ChildList(parent)) list->push_back(s);
  } else {
    int r = Resolve(Ref);
    if (r < 0 || r == s || IsDescendant(r, s) || !FitsUnder(Rec(r)->Parent, s)) return;
    Unlink(s);
    int parent = Rec(r)->Parent;
    std::vector<int32_t>* list = ChildList(parent);
    if (!list) return;
    // Looked up only after Unlink, since taking s out may have shifted r. In A, B, C, putting A in
    // front of B gives B, A, C.
    auto it = std::find(list->begin(), list->end(), r);
    list->insert(it == list->end() ? it : it + 1, s);
    Rec(s)->Parent = parent;
  }
  Update();
}

void TVexoraVect::SetObjBackTo(int Index, int Ref) {
  int s = Resolve(Index);
  if (s < 0) return;
  // A negative Ref means behind all siblings, the start of the list.
  if (Ref < 0) {
    int parent = Rec(s)->Parent;
    Unlink(s);
    if (std::vector<int32_t>* list = ChildList(parent)) list->insert(list->begin(), s);
  } else {
    int r = Resolve(Ref);
    if (r < 0 || r == s || IsDescendant(r, s) || !FitsUnder(Rec(r)->Parent, s)) return;
    Unlink(s);
    int parent = Rec(r)->Parent;
    std::vector<int32_t>* list = ChildList(parent);
    if (!list) return;
    // Inserting at r's place puts s just before it, so it is drawn first. In A, B, C, putting C
    // behind B gives A, C, B.
    list->insert(std::find(list->begin(), list->end(), r), s);
    Rec(s)->Parent = parent;
  }
  Update();
}

void TVexoraVect::SetAllObjectsHidden(bool Hidden) {
  if (Hidden == FAllHidden) return;
  FAllHidden = Hidden;
  // The root's rectangle does not depend on this flag, so the base class update is enough.
  // Walker::Draw tests the flag, which means CopyObjectsToBack also draws nothing while it is set.
  TVexoraView::Update();
}

TRect TVexoraVect::GetObjectsExtents() const {
  int64_t r = 0, b = 0;
  for (const auto& o : FObjects) {
    if (!o || o->Kind == vxkFRAME) continue;  // vacated slots hold nothing
    // The extents start at 0, 0 and have exclusive ends, so a box whose right edge is 99 gives
    // 100. The sum is made in 64 bits because an edge at INT32_MAX plus one would overflow an int;
    // sat then caps it.
    r = std::max<int64_t>(r, static_cast<int64_t>(std::max(o->X1, o->X2)) + 1);
    b = std::max<int64_t>(b, static_cast<int64_t>(std::max(o->Y1, o->Y2)) + 1);
  }
  auto sat = [](int64_t v) { return static_cast<int>(std::min<int64_t>(v, INT32_MAX)); };
  return TRect{0, 0, sat(r), sat(b)};
}

void TVexoraVect::CopyObjectsToBack() {
  TBitmap* b = Bitmap();
  if (!b || b->Width() < 1 || b->Height() < 1) return;
  // Direct drawing uses bitmap coordinates at scale 1, so the view's zoom and scroll position have
  // no effect on the result.
  DrawObject(b->Canvas(), FRoot, true);
  b->Changed();
  Update();
}

// -------------------------------------------------------------- selection

void TVexoraVect::AddSelObject(int Index) {
  AddSelObjectNS(Index);
  if (OnSelectObject) OnSelectObject(this);
}

// The resolved slot is stored, so kObjLast stays tied to the object that was last at the time of
// the call.
void TVexoraVect::AddSelObjectNS(int Index) {
  int s = Resolve(Index);
  if (s >= 0) FSel.push_back(s);
}

bool TVexoraVect::IsSelObject(int Index) const {
  int s = Resolve(Index);
  return s >= 0 && std::find(FSel.begin(), FSel.end(), s) != FSel.end();
}

void TVexoraVect::UnSelObject(int Index) {
  int s = Resolve(Index);
  auto it = std::find(FSel.begin(), FSel.end(), s);
  if (s < 0 || it == FSel.end()) return;
  FSel.erase(it);
  if (OnSelectObject) OnSelectObject(this);
}

void TVexoraVect::UnSelAllObjects() {
  FSel.clear();
  if (OnSelectObject) OnSelectObject(this);
}

void TVexoraVect::SelAllObjects() {
  FSel.clear();
  TBitmap* b = Bitmap();
  // Only objects that lie wholly within the bitmap are taken; one that sticks out over an edge
  // stays unselected.
  SelInRect(kObjRoot, 0, 0, b->Width() - 1, b->Height() - 1);
  if (OnSelectObject) OnSelectObject(this);
  Update();
}

void TVexoraVect::SelInRect(int Parent, int X1, int Y1, int X2, int Y2) {
  // Frames wait in a list instead of being entered by recursion. They are not selected themselves,
  // only the objects inside them, and guard limits the frames visited if child lists form a loop.
  std::vector<int> frames{Parent};
  size_t guard = FObjects.size() + 1;
  while (!frames.empty() && guard--) {
    int f = frames.back();
    frames.pop_back();
    if (!IsContainer(f)) continue;
    for (int32_t c : Rec(f)->Children) {
      const TVXVObject* o = Rec(c);
      if (!o) continue;
      if (o->Kind == vxkFRAME) {
        frames.push_back(c);
        continue;
      }
      int l = std::min(o->X1, o->X2), r = std::max(o->X1, o->X2), t = std::min(o->Y1, o->Y2),
          bt = std::max(o->Y1, o->Y2);
      // The object must lie entirely inside, with touching edges allowed: 0 to 99 fits in 0 to 99,
      // but 0 to 100 does not.
      if (l >= X1 && r <= X2 && t >= Y1 && bt <= Y2) FSel.push_back(c);
    }
  }
}

int TVexoraVect::GetSelObjects(int I) const {
  if (I < 0 || static_cast<size_t>(I) >= FSel.size()) return kObjNone;
  return FSel[static_cast<size_t>(I)];
}

// ---------------------------------------------------------------- drawing

void TVexoraVect::Update() {
  TVexoraView::Update();
  TBitmap* b = Bitmap();
  // The root has to cover the whole bitmap, because drawing skips a frame outside the window
  // together with its children. A bitmap 640 wide gives X2 = 639.
  FRoot.X1 = FRoot.Y1 = 0;
  FRoot.X2 = b->Width() - 1;
  FRoot.Y2 = b->Height() - 1;
}

void TVexoraVect::SetZoomObjectsWidth(bool v) {
  FZoomObjectsWidth = v;
  Update();
}

void TVexoraVect::PaintTo(TCanvas* C) {
  TVexoraView::PaintTo(C);
  VPaintTo(C);
}

TRect TVexoraVect::ObjClientRect(const TVXVObject& O) const {
  // Zoom is in percent. At 200, with ViewX at 5 and OffsetX at 3, a bitmap coordinate of 10
  // becomes 20 - 5 + 3 = 18.
  double f = Zoom() / 100.0;
  auto cx = [&](int c) { return ClientCoord(static_cast<int64_t>(Trunc(c * f)) - ViewX() + OffsetX()); };
  auto cy = [&](int c) { return ClientCoord(static_cast<int64_t>(Trunc(c * f)) - ViewY() + OffsetY()); };
  return TRect{cx(O.X1), cy(O.Y1), cx(O.X2), cy(O.Y2)};
}

void TVexoraVect::VPaintTo(TCanvas* C) {
  if (!C) return;
  FDrawnCount = 0;
  DrawObject(C, FRoot, false);
  // Grips come after the objects so that none of them is covered.
  DrawSelGrips(C);
}

// The rubber band is drawn straight onto the window, inverted, so a drag
// costs two thin outlines per mouse move instead of a repaint of every
// object; a repaint in between draws it again (Paint), which keeps the
// erase-by-inverting in step.
void TVexoraVect::DrawBand(TCanvas* C) {
  if (!C || !FBand || !FVPressed) return;
  TCanvasSaver keep(*C);
  // Inverting twice restores the pixels, so drawing the same outline again erases it. That works
  // only while FPressX, FPressY, FVLastX and FVLastY still hold the values it was drawn with.
  C->Pen()->SetMode(pmNot);
  C->Pen()->SetStyle(psSolid);
  C->Pen()->SetWidth(1);
  C->Brush()->SetStyle(bsClear);
  if (FBand == 1) {
    C->MoveTo(FPressX, FPressY);
    C->LineTo(FVLastX, FVLastY);
    return;
  }
  int l = std::min(FPressX, FVLastX), r = std::max(FPressX, FVLastX), t = std::min(FPressY, FVLastY),
      b = std::max(FPressY, FVLastY);
  // One is added at the right and bottom because the canvas leaves those edges out of rectangles
  // and ellipses.
  if (FBand == 2)
    C->Rectangle(l, t, r + 1, b + 1);
  else
    C->Ellipse(l, t, r + 1, b + 1);
}

void TVexoraVect::Paint() {
  TVexoraView::Paint();
  if (HandleAllocated() && LockCount() == 0) DrawBand(Canvas());
}

void TVexoraVect::DrawObject(TCanvas* C, const TVXVObject& O, bool Direct) {
  // Frames nest; walking them with an explicit depth bound keeps a damaged
  // tree (a frame listing itself) from recursing without end.
  struct Walker {
    TVexoraVect* V;
    TCanvas* C;
    bool Direct;
    double f;
    void Draw(const TVXVObject& O, int Depth) {
      if (V->FAllHidden || Depth > kVXVMaxNesting) return;
      int x1, y1, x2, y2;
      if (Direct) {
        x1 = O.X1, y1 = O.Y1, x2 = O.X2, y2 = O.Y2;
      } else {
        TRect r = V->ObjClientRect(O);
        x1 = r.Left, y1 = r.Top, x2 = r.Right, y2 = r.Bottom;
      }
      // This comes before the frame branch, so hiding a frame hides what it holds, whatever the
      // children's own styles say.
      if (!(O.Style & VS(vxvsVisible))) return;
      if (!Direct && !algo::RectXRect(x1, y1, x2, y2, V->OffsetX(), V->OffsetY(), V->OffsetX() + V->DrawWidth(),
                                      V->OffsetY() + V->DrawHeight()))
        return;
      // A frame paints nothing itself. Since the window test above looks at the frame's rectangle,
      // children outside it vanish once the frame is out of view, so it should be kept around
      // them.
      if (O.Kind == vxkFRAME) {
        for (int32_t c : O.Children)
          if (const TVXVObject* k = V->Rec(c)) Draw(*k, Depth + 1);
        return;
      }
      TPen* pen = C->Pen();
      pen->SetColor(O.PenColor);
      pen->SetStyle(O.PenStyle);
      // With zoomed widths, a pen of 2 becomes 3 at 150 percent, and a pen of 1 at 25 percent
      // truncates to 0 and is raised to 1.
      pen->SetWidth(V->FZoomObjectsWidth ? std::max(1, Trunc(O.PenWidth * f)) : O.PenWidth);
      pen->SetMode(pmCopy);
      TBrush* brush = C->Brush();
      brush->SetColor(O.BrushColor);
      brush->SetStyle(O.BrushStyle);
      // Stored edges are inclusive but the canvas excludes right and bottom, hence the extra
      // pixel. In direct mode the edge can be INT32_MAX, so the sum is made in 64 bits and capped.
      auto x2e = static_cast<int>(std::min<int64_t>(int64_t(x2) + 1, INT32_MAX));
      auto y2e = static_cast<int>(std::min<int64_t>(int64_t(y2) + 1, INT32_MAX));
      switch (O.Kind) {
        case vxkLINE: {
          C->MoveTo(x1, y1);
          C->LineTo(x2, y2);
          // Line end shapes scale with the zoom even when FZoomObjectsWidth is off.
          int w = Trunc(O.ShapeWidth * f), h = Trunc(O.ShapeHeight * f);
          V->DrawLineShape(C, x1, y1, x2, y2, O.BeginShape, w, h);
          // The ends are swapped, so the second shape sits at the line's end and takes its
          // direction from there.
          V->DrawLineShape(C, x2, y2, x1, y1, O.EndShape, w, h);
          break;
        }
        case vxkBOX:
          C->Rectangle(x1, y1, x2e, y2e);
          break;
        case vxkELLIPSE:
          C->Ellipse(x1, y1, x2e, y2e);
          break;
        case vxkARC: {
          // The canvas wants points rather than angles for where an arc starts and ends, so both
          // angles are converted on the same rectangle.
          TPoint s = algo::ArcPoint(x1, y1, x2, y2, O.StartAngle), e = algo::ArcPoint(x1, y1, x2, y2, O.EndAngle);
          C->Arc(x1, y1, x2e, y2e, s.X, s.Y, e.X, e.Y);
          break;
        }
        case vxkBITMAP: {
          TBitmap* b = V->GetBitmap(O.BitmapIndex);
          if (b && b->Width() > 0 && b->Height() > 0) {
            int l = std::min(x1, x2), t = std::min(y1, y2);
            // The setters may leave the edges reversed, so the size comes from the absolute
            // distance; 10 to 19 gives 10 pixels either way.
            int64_t w = std::abs(int64_t(x2) - x1) + 1, h = std::abs(int64_t(y2) - y1) + 1;
            C->StretchDraw(TRect{l, t, ClientCoord(l + w), ClientCoord(t + h)}, b);
          } else {
            // Without a usable picture a crossed box marks the place, so the object can still be
            // seen.
            C->MoveTo(x1, y1);
            C->LineTo(x2, y2);
            C->MoveTo(x2, y1);
            C->LineTo(x1, y2);
            C->Rectangle(x1, y1, x2e, y2e);
          }
          break;
        }
        case vxkTEXT:
          V->DrawObjectText(C, x1, y1, x2, y2, O, f);
          break;
        default:
          return;  // a kind this view does not know draws nothing
      }
      ++V->FDrawnCount;
    }
  };
  TCanvasSaver keep(*C);
  Walker{this, C, Direct, Direct ? 1.0 : Zoom() / 100.0}.Draw(O, 0);
}

void TVexoraVect::DrawLineShape(TCanvas* C, int X, int Y, int X2, int Y2, TVXShape Shape, int W, int H) {
  TPoint p[3];
  if (!algo::LineShapeTriangle(X, Y, X2, Y2, Shape, W, H, p)) return;
  C->Polygon(p, 3);
}

void TVexoraVect::DrawObjectText(TCanvas* C, int x1, int y1, int x2, int y2, const TVXVObject& O, double f) {
  if (!O.Text) return;
  // While this object is being edited only an outline is drawn, as the edit control shows the
  // text. O arrives without its index, so it is recognised by its address.
  if (FEditIndex >= 0 && Resolve(FEditIndex) == FEditIndex && FObjects[static_cast<size_t>(FEditIndex)].get() == &O) {
    TCanvasSaver keep(*C);
    C->Brush()->SetStyle(bsClear);
    C->Rectangle(x1 - 1, y1 - 1, x2 + 1, y2 + 1);
    return;
  }
  TFont font;
  if (O.Font) {
    font.FromLogFont(*O.Font);
  } else {
    font.SetName("Arial");
    font.SetHeight(0);
  }
  int stored = O.Font ? O.Font->lfHeight : 0;
  // A stored height of 0 means the text takes the height of its box. Otherwise the height is
  // scaled with its sign kept, so -12 at 150 percent becomes -18.
  font.SetHeight(stored == 0 ? y2 - y1 : Trunc(stored * f));
  font.SetColor(O.PenColor);
  TCanvasSaver keep(*C);
  C->SetFont(&font);
  TSize ext = C->TextExtent(*O.Text);
  int xo = 0, yo = 0;
  // The offsets place the text within its box according to its measured size, its alignment and
  // its angle in tenths of a degree; TextRect then clips it to the box.
  algo::TextOffsets(x1, y1, x2, y2, O.Font ? O.Font->lfEscapement : 0, O.TextAlign, ext.cx, ext.cy, xo, yo);
  C->TextRect(TRect{x1, y1, x2, y2}, x1 + xo, y1 + yo, *O.Text);
}

// The size is in client pixels, so grips do not grow with the zoom.
void TVexoraVect::Square(TCanvas* C, int X, int Y) { C->Rectangle(X - 4, Y - 4, X + 4, Y + 4); }

void TVexoraVect::DrawObjectGrips(TCanvas* C, const TVXVObject& O) {
  TCanvasSaver keep(*C);
  C->Pen()->SetStyle(psSolid);
  C->Pen()->SetWidth(1);
  // Inverted drawing keeps the grips visible on both light and dark backgrounds.
  C->Pen()->SetMode(pmNot);
  C->Brush()->SetStyle(bsClear);
  DrawFrameGrips(C, O, 0);
}

void TVexoraVect::DrawFrameGrips(TCanvas* C, const TVXVObject& O, int Depth) {
  if (Depth > kVXVMaxNesting) return;
  TRect r = ObjClientRect(O);
  int x1 = r.Left, y1 = r.Top, x2 = r.Right, y2 = r.Bottom;
  if (!algo::RectXRect(x1, y1, x2, y2, OffsetX(), OffsetY(), OffsetX() + DrawWidth(), OffsetY() + DrawHeight()))
    return;
  // For a selected frame the grips of its contents are drawn too, to show what belongs to it. The
  // root is left out, so its children do not get grips this way.
  if (O.Kind == vxkFRAME && &O != &FRoot)
    for (int32_t c : O.Children)
      if (const TVXVObject* k = Rec(c); k && k != &O) DrawFrameGrips(C, *k, Depth + 1);
  Square(C, x1, y1);
  Square(C, x2, y2);
  // The middle of 10 to 19 is 10 + 10 / 2 = 15. Client coordinates may reach 2^30 on either side
  // of zero, so their difference can be 2^31, too large for an int.
  int cx = static_cast<int>(x1 + (int64_t(x2) - x1 + 1) / 2), cy = static_cast<int>(y1 + (int64_t(y2) - y1 + 1) / 2);
  TPoint d[4] = {{cx, cy - 4}, {cx + 4, cy}, {cx, cy + 4}, {cx - 4, cy}};
  C->Polygon(d, 4);
  // A line has just two ends; for other kinds the remaining two corners get grips as well.
  if (O.Kind != vxkLINE) {
    Square(C, x2, y1);
    Square(C, x1, y2);
  }
}

void TVexoraVect::DrawSelGrips(TCanvas* C) {
  for (int s : FSel)
    if (const TVXVObject* o = Rec(s)) DrawObjectGrips(C, *o);
}

}  // namespace vx
