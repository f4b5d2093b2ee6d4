// The stored form of the vector objects: the bytes of a version-4 block
// (checked by Python's zlib), round trips of every kind and field, the
// older versions, and hostile blocks that must all be refused the same way
// without leaving anything half-added.
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "VectFixture.h"
#include "support/Shell.h"
#include <vexora/codecs/IOParams.h>
#include <vexora/codecs/bmp/BmpCodec.h>
#include <vexora/codecs/png/PngCodec.h>
#include <vexora/vect/VxvStream.h>

using namespace vx;
using namespace vxtest;

namespace {
using Bytes = std::vector<uint8_t>;

// Builds byte blocks by hand, independently of the library's own writer. Its methods return *this,
// so a record reads as one chain of fields in stored order. Integers and doubles go out low byte
// first.
struct W {
  Bytes b;
  W& u8(int v) { b.push_back(static_cast<uint8_t>(v)); return *this; }
  // The 64-bit parameter takes sizes, colours and negative values without a narrowing cast. Only
  // the low four bytes are kept, so -2 becomes FE FF FF FF.
  W& i32(int64_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i)));
    return *this;
  }
  // The bits are copied into an integer first, so shifting yields the same byte order whatever the
  // host's own order is.
  W& f64(double d) {
    uint64_t v;
    std::memcpy(&v, &d, 8);
    for (int i = 0; i < 8; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  // A string is a 4-byte length followed by its bytes, with no terminator; an empty one is just
  // four zero bytes.
  W& str(const std::string& s) { i32(static_cast<int64_t>(s.size())); b.insert(b.end(), s.begin(), s.end()); return *this; }
  W& raw(const Bytes& x) { b.insert(b.end(), x.begin(), x.end()); return *this; }
  // Reads exactly four characters and writes no length, so the argument must hold at least four.
  W& magic(const char* m) { for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(m[i])); return *this; }
};

Bytes Deflate(const Bytes& in) {
  // compressBound gives the worst-case size for this input. compress2 then overwrites n with the
  // length really used, and the resize below trims the buffer to it.
  uLongf n = compressBound(static_cast<uLong>(in.size()));
  Bytes out(n);
  compress2(out.data(), &n, in.data(), static_cast<uLong>(in.size()), Z_DEFAULT_COMPRESSION);
  out.resize(n);
  return out;
}

// The common head of a version-4 record.
W& Head(W& w, int kind, int x1 = 1, int y1 = 2, int x2 = 30, int y2 = 40) {
  // These fields take 40 bytes: four coordinates, kind, empty name, ID, pen colour, style and
  // width, then brush colour, brush style and the style mask. Callers append whatever the kind
  // needs after them.
  w.i32(x1).i32(y1).i32(x2).i32(y2).u8(kind).str("").i32(0).i32(0).u8(0).i32(1).i32(0xFFFFFF).u8(1).u8(15);
  return w;
}

// A version-4 block with no slots around an object section.
Bytes Block4(const Bytes& objects, int32_t slots = 0, const Bytes& slotBytes = {}) {
  W w;
  // The header is 20 bytes: magic, length, scale and slot count. Slot bytes stay uncompressed and
  // only the object section is deflated. The length is left 0, which the loader accepts, so tests
  // need not patch it.
  w.magic("VXV4").i32(0).f64(1.0).i32(slots).raw(slotBytes).raw(Deflate(objects));
  return w.b;
}

// Encodes a bitmap with the library's PNG writer, for use as slot contents. A 1-bit bitmap needs
// its sample layout set explicitly. The abort flag is a local that has to outlive the write,
// because the progress record holds only a pointer to it.
Bytes PngOf(TBitmap* b) {
  TMemoryStream s;
  TIOParamsVals p;
  if (b->PixelFormat() == pf1bit) p.BitsPerSample = 1, p.SamplesPerPixel = 1;
  bool ab = false;
  TProgressRec pr;
  pr.Aborting = &ab;
  WritePNGStream(&s, b, p, pr);
  return Bytes(s.Memory(), s.Memory() + s.Size());
}

// Returns the whole stream, including the filler bytes in front. With a nonzero offset the block
// starts later in the stream, so a writer that assumed position 0 would be caught.
Bytes Save(TVexoraVect* v, int offset = 0) {
  TMemoryStream s;
  for (int i = 0; i < offset; ++i) s.WriteByte(0xEE);
  v->SaveToStreamVXV(&s);
  return Bytes(s.Memory(), s.Memory() + s.Size());
}

// Turns a refusal into false plus its message. Only EInvalidGraphic counts as a refusal: anything
// else, such as a failed allocation, leaves this function and fails the test.
bool Load(TVexoraVect* v, const Bytes& b, std::string* why = nullptr) {
  TMemoryStream s;
  s.WriteBuffer(b.data(), static_cast<int64_t>(b.size()));
  // Writing left the position at the end, so it has to go back before the load.
  s.SetPosition(0);
  try {
    v->LoadFromStreamVXV(&s);
    return true;
  } catch (const EInvalidGraphic& e) {
    if (why) *why = e.what();
    return false;
  }
}

// Python's zlib inflating the section that starts at Offset.
std::string PyInflate(const Bytes& b, size_t offset) {
  // The process ID in the name keeps test processes running side by side from overwriting each
  // other's file.
  std::string f = "/tmp/vx_vxv_" + std::to_string(getpid()) + ".bin";
  std::ofstream(f, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  int st = 0;
  // The bytes come back as hex text, so a mismatch prints readably and can be compared with a
  // literal. The offset must point at the first byte of the deflated section.
  std::string out = ShellOutput("/usr/bin/python3 -c \"import zlib,sys; d=open(sys.argv[1],'rb').read()[" +
                                    std::to_string(offset) + ":]; print(zlib.decompress(d).hex())\" " + ShellQuote(f),
                                &st);
  std::remove(f.c_str());
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  // A failed script yields a text that can't equal a hex string, so the caller's comparison fails
  // and shows the cause.
  return ExitCodeOf(st) == 0 ? out : "python failed";
}

int32_t I32At(const Bytes& b, size_t at) {
  // Reads low byte first. The top byte is widened to unsigned before the shift, since a value of
  // 0x80 or more would not fit a signed int there.
  return static_cast<int32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24);
}
}  // namespace

class Vxv : public VectForm {};

TEST_F(Vxv, FreshViewBlockBytes) {
  TVexoraVect* v = MakeVect(100, 80, 64, 48);
  Bytes b = Save(v);
  ASSERT_GE(b.size(), 24u);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "VXV4");
  // The length field counts the complete block, magic and length field included.
  EXPECT_EQ(I32At(b, 4), static_cast<int32_t>(b.size()));
  double scale;
  std::memcpy(&scale, b.data() + 8, 8);
  EXPECT_EQ(scale, 1.0);
  EXPECT_EQ(I32At(b, 16), 1);  // the template's picture has a slot ...
  EXPECT_EQ(I32At(b, 20), 0);  // ... that no object uses
  // A slot with count 0 stores its count and no picture, so the deflated section begins at 20 + 4
  // = 24. It holds only the object count M, here 0.
  EXPECT_EQ(PyInflate(b, 24), "00000000");
  // With the store emptied: 20 bytes of header and M = 0.
  v->RemoveAllObjects();
  b = Save(v);
  EXPECT_EQ(I32At(b, 16), 0);
  EXPECT_EQ(I32At(b, 4), static_cast<int32_t>(b.size()));
  EXPECT_EQ(PyInflate(b, 20), "00000000");
}

TEST_F(Vxv, OneDefaultLineRecordBytes) {
  TVexoraVect* v = MakeVect(100, 80, 64, 48);
  v->AddNewObject();
  Bytes b = Save(v);
  // Written as hex in stored order, low byte first, so 63 reads 3f000000. The count takes 4 bytes,
  // the common head 40, and the line's own part 10: two shape codes and two sizes.
  std::string want = "01000000"                          // M
                     "00000000" "00000000" "3f000000" "3f000000"  // 0, 0, 63, 63
                     "01"                                 // vxkLINE
                     "00000000"                           // name ""
                     "00000000"                           // ID
                     "080000ff"                           // clWindowText
                     "00"                                 // psSolid
                     "01000000"                           // width 1
                     "ffffff00"                           // brush white
                     "01"                                 // bsClear
                     "0f"                                 // all four style members
                     "00" "00"                            // no shapes
                     "0a000000" "14000000";               // 10, 20
  // Offset 24 again: the line uses no picture, so the template's slot still has count 0 and takes
  // four bytes.
  EXPECT_EQ(PyInflate(b, 24), want);
}

TEST_F(Vxv, RoundTripOfEveryKindAtAnOffset) {
  TVexoraVect* v = MakeVect(100, 80, 64, 48);
  TBitmap pic(5, 3);
  pic.Fill(clRed);
  pic.SetPixel(1, 1, clBlue);
  TBitmap mono(9, 4, pf1bit);
  mono.Fill(clWhite);
  mono.SetPixel(2, 2, clBlack);
  auto add = [&](TVXVObject o) { return v->AddVObject(kObjRoot, o); };
  // The fields get unusual and mutually different values, including a negative coordinate and a
  // negative ID, so that a swapped, skipped or sign-damaged field shows up in the comparison.
  TVXVObject line = Obj(vxkLINE, 50, 40, -5, 3, static_cast<TColor>(0x123456));
  line.BeginShape = vxsINARROW, line.EndShape = vxsOUTARROW, line.ShapeWidth = 7, line.ShapeHeight = 9;
  line.PenStyle = psDashDotDot, line.PenWidth = 4, line.Name = "the line", line.ID = -77, line.Style = 5;
  TVXVObject box = Obj(vxkBOX, 1, 2, 3, 4, clWindowText);
  box.BrushStyle = bsDiagCross, box.BrushColor = 0x00ABCDEF, box.PenStyle = psInsideFrame;
  TVXVObject ell = Obj(vxkELLIPSE, 10, 10, 20, 30);
  TVXVObject arc = Obj(vxkARC, 0, 0, 40, 20);
  // Both angles are exact in binary, so the loaded values can be compared with plain equality.
  arc.StartAngle = 0.125, arc.EndAngle = -3.75;
  TVXVObject bmp1 = Obj(vxkBITMAP, 0, 0, 9, 9), bmp2 = Obj(vxkBITMAP, 5, 5, 19, 9), bmp3 = Obj(vxkBITMAP, 1, 1, 8, 3);
  TVXVObject text = Obj(vxkTEXT, 3, 4, 60, 24, clNavy);
  text.Text = std::string("h\xC3\xA9llo"), text.TextAlign = TAlignment::taCenter;
  text.Font = v->GetObj(kObjTemplate)->Font;
  text.Font->lfEscapement = -123;
  text.Font->lfWeight = 700;
  TVXVObject bare = Obj(vxkTEXT, 0, 0, 5, 5);  // a text without a font record
  bare.Text = std::string("x");
  std::vector<int> ids = {add(line), add(box), add(ell), add(arc), add(bmp1), add(bmp2), add(bmp3), add(text), add(bare)};
  v->SetObjBitmap(ids[4], &pic);
  v->SetObjBitmap(ids[5], &pic);
  v->SetObjBitmap(ids[6], &mono);
  // The font is removed after the object is in the store, so the saved record says that no font
  // follows and the loaded object must have none either.
  v->GetObj(ids[8])->Font.reset();
  v->SetScale(0.5);
  Bytes b = Save(v, 10);
  // With ten filler bytes in front, the length field moves from 4 to 14 and the slot count from 16
  // to 26. The length must not include the filler.
  EXPECT_EQ(I32At(b, 14), static_cast<int32_t>(b.size() - 10));
  // The template's own picture, the shared one (count 2) and the 1-bit one.
  EXPECT_EQ(I32At(b, 10 + 16), 3);
  TVexoraVect* w = MakeVect(100, 80, 64, 48);
  TMemoryStream s;
  s.WriteBuffer(b.data(), static_cast<int64_t>(b.size()));
  // A loader that reads ahead while inflating could swallow this byte, so it has to put the stream
  // position back to the end of the block.
  s.WriteByte(0x55);  // something after the block
  s.SetPosition(10);
  w->LoadFromStreamVXV(&s);
  EXPECT_EQ(s.ReadByte(), 0x55) << "the position is just past the block";
  EXPECT_EQ(w->Scale(), 0.5);
  ASSERT_EQ(w->ObjectsCount(), 9);
  // The objects were added to the root one after another, so the i-th ID in the first view
  // corresponds to index i in the loaded one.
  for (size_t i = 0; i < ids.size(); ++i) {
    const TVXVObject& a = *v->GetObj(ids[i]);
    const TVXVObject& c = *w->GetObj(static_cast<int>(i));
    EXPECT_EQ(TRect({a.X1, a.Y1, a.X2, a.Y2}), TRect({c.X1, c.Y1, c.X2, c.Y2})) << i;
    EXPECT_EQ(a.Kind, c.Kind) << i;
    EXPECT_EQ(a.Name, c.Name) << i;
    EXPECT_EQ(a.ID, c.ID) << i;
    EXPECT_EQ(a.PenColor, c.PenColor) << i;
    EXPECT_EQ(a.PenStyle, c.PenStyle) << i;
    EXPECT_EQ(a.PenWidth, c.PenWidth) << i;
    EXPECT_EQ(a.BrushColor, c.BrushColor) << i;
    EXPECT_EQ(a.BrushStyle, c.BrushStyle) << i;
    EXPECT_EQ(a.Style, c.Style) << i;
    if (a.Kind == vxkLINE) {
      EXPECT_EQ(a.BeginShape, c.BeginShape);
      EXPECT_EQ(a.EndShape, c.EndShape);
      EXPECT_EQ(a.ShapeWidth, c.ShapeWidth);
      EXPECT_EQ(a.ShapeHeight, c.ShapeHeight);
    }
    if (a.Kind == vxkARC) {
      EXPECT_EQ(a.StartAngle, c.StartAngle);
      EXPECT_EQ(a.EndAngle, c.EndAngle);
    }
    if (a.Kind == vxkTEXT) {
      EXPECT_EQ(a.Text, c.Text) << i;
      EXPECT_EQ(a.TextAlign, c.TextAlign) << i;
      ASSERT_EQ(a.Font.has_value(), c.Font.has_value()) << i;
      // Fonts are compared in their 60-byte stored form, which covers the face name and the
      // numeric fields in one step.
      if (a.Font) {
        uint8_t fa[60], fc[60];
        a.Font->ToBytes(fa);
        c.Font->ToBytes(fc);
        EXPECT_EQ(0, std::memcmp(fa, fc, 60));
      }
    }
  }
  // One shared slot with count 2; the 1-bit picture stays 1-bit.
  int shared = w->GetObj(4)->BitmapIndex;
  EXPECT_EQ(w->GetObj(5)->BitmapIndex, shared);
  EXPECT_EQ(w->GetBitmapRefCount(shared), 2);
  ASSERT_NE(w->GetObjBitmap(4), nullptr);
  EXPECT_EQ(w->GetObjBitmap(4)->GetPixel(1, 1), clBlue);
  ASSERT_NE(w->GetObjBitmap(6), nullptr);
  EXPECT_EQ(w->GetObjBitmap(6)->PixelFormat(), pf1bit);
  EXPECT_EQ(w->GetObjBitmap(6)->GetPixel(2, 2), clBlack);
  // The neighbour of the single black pixel must stay white; a wrong bit order or a shifted row
  // would move or spread the dot.
  EXPECT_EQ(w->GetObjBitmap(6)->GetPixel(3, 2), clWhite);
  // The template has its own picture back.
  ASSERT_NE(w->GetObjBitmap(kObjTemplate), nullptr);
  EXPECT_EQ(w->GetObjBitmap(kObjTemplate)->Width(), 64);
}

TEST_F(Vxv, TemplatePictureSharesALoadedSlot) {
  TVexoraVect* v = MakeVect(100, 80, 64, 48);
  // The copy carries the template's BitmapIndex along, so both added objects refer to the same
  // slot: one reference from the template and two from the objects make 3.
  TVXVObject rec = *v->GetObj(kObjTemplate);
  rec.Kind = vxkBITMAP;
  v->AddVObject(kObjRoot, rec);
  v->AddVObject(kObjRoot, rec);
  int slot = v->GetObj(kObjTemplate)->BitmapIndex;
  EXPECT_EQ(v->GetBitmapRefCount(slot), 3);
  Bytes b = Save(v);
  EXPECT_EQ(I32At(b, 16), 1);
  EXPECT_EQ(I32At(b, 20), 2);  // the template's reference is not counted
  TVexoraVect* w = MakeVect(100, 80, 64, 48);
  ASSERT_TRUE(Load(w, b));
  // The second view has an equal template picture of its own. After loading, that template refers
  // to slot 0 instead of taking a second slot, which brings the stored count of 2 up to 3.
  EXPECT_EQ(w->BitmapSlotCount(), 1);
  EXPECT_EQ(w->GetObj(kObjTemplate)->BitmapIndex, 0);
  EXPECT_EQ(w->GetBitmapRefCount(0), 3);
}

TEST_F(Vxv, OlderVersions) {
  TVexoraVect* v = MakeVect(100, 80, 64, 48);
  // Version 3: like 4 without the alignment byte; texts come back left-justified.
  W o3;
  o3.i32(2);
  // The text goes straight from the common head to its string, then a 0 for no font. Version 4
  // would have the alignment byte before the string.
  Head(o3, vxkTEXT).str("three").u8(0);
  Head(o3, vxkLINE).u8(2).u8(1).i32(11).i32(12);
  Bytes b3 = Block4(o3.b);
  // The header and the deflated section are laid out as in version 4, so changing the digit is
  // enough to make this a version-3 block.
  b3[3] = '3';
  ASSERT_TRUE(Load(v, b3));
  ASSERT_EQ(v->ObjectsCount(), 2);
  EXPECT_EQ(v->GetObjText(0), "three");
  EXPECT_EQ(v->GetObjTextAlign(0), TAlignment::taLeftJustify);
  EXPECT_EQ(v->GetObjEndShape(1), vxsINARROW);
  // Version 1: the scale as an integer, BMP pictures, old fixed records.
  TBitmap pic(4, 2);
  pic.Fill(clLime);
  TMemoryStream bmp;
  TIOParamsVals p;
  bool ab = false;
  TProgressRec pr;
  pr.Aborting = &ab;
  BMPWriteStream(&bmp, &pic, p, pr);
  Bytes bmpBytes(bmp.Memory(), bmp.Memory() + bmp.Size());
  // Builds one fixed 96-byte record. Bytes not set here stay zero, including the gaps between
  // fields. A text's string, and its font when fontWord is nonzero, follow the record and are
  // appended by the caller.
  auto old = [](int kind, int x1, int y1, int x2, int y2, int children, int bitmap, int fontWord, int align) {
    Bytes r(96, 0);
    auto put = [&](size_t at, int32_t val) { std::memcpy(r.data() + at, &val, 4); };
    put(0, x1), put(4, y1), put(8, x2), put(12, y2);
    r[16] = static_cast<uint8_t>(kind);
    put(24, children);
    r[32] = 1;  // begin shape
    put(36, 10), put(40, 20), put(44, 0x0000FF), put(52, 2), put(56, 0xFFFFFF);
    r[60] = 0;
    double a = 0.5, e = 1.5;
    std::memcpy(r.data() + 64, &a, 8);
    std::memcpy(r.data() + 72, &e, 8);
    put(80, bitmap), put(88, fontWord);
    r[92] = static_cast<uint8_t>(align);
    return r;
  };
  W v1;
  // After the magic and the length come scale 3, one slot with count 1 and its BMP, then three
  // objects. Nothing in this version's block is deflated.
  v1.magic("VXV1").i32(0).i32(3).i32(1).i32(1).raw(bmpBytes).i32(3);
  // The corners are given in reverse, (9, 9) before (1, 1); the loader has to put them in order,
  // as the rectangle check below expects.
  v1.raw(old(vxkBITMAP, 9, 9, 1, 1, 0, 0, 0, 0));
  v1.raw(old(vxkTEXT, 0, 0, 50, 10, 0, -1, 1, 2)).str("old text");
  TLogFontA lf{};
  lf.lfHeight = -13;
  std::strcpy(lf.lfFaceName, "Old Face");
  uint8_t fb[60];
  lf.ToBytes(fb);
  // The font follows the text's string because that record was built with fontWord 1.
  v1.raw(Bytes(fb, fb + 60));
  v1.raw(old(vxkLINE, 1, 2, 3, 4, 0, 0, 0, 0));
  ASSERT_TRUE(Load(v, v1.b));
  EXPECT_EQ(v->Scale(), 3.0);
  ASSERT_EQ(v->ObjectsCount(), 3);
  EXPECT_EQ(v->GetObjRect(0), (TRect{1, 1, 9, 9}));
  ASSERT_NE(v->GetObjBitmap(0), nullptr);
  EXPECT_EQ(v->GetObjBitmap(0)->GetPixel(3, 1), clLime);
  EXPECT_EQ(v->GetObjText(1), "old text");
  EXPECT_EQ(v->GetObjTextAlign(1), TAlignment::taCenter);
  EXPECT_EQ(v->GetObjFontName(1), "Old Face");
  EXPECT_EQ(v->GetObjFontHeight(1), -13);
  // Old records have no name and no style mask, so the loader must fill in an empty name and the
  // full set of styles.
  EXPECT_EQ(v->GetObjName(2), "");
  EXPECT_EQ(v->GetObjStyle(2), kVXVStyleAll);
  EXPECT_EQ(v->GetObjBeginShape(2), vxsINARROW);
  EXPECT_EQ(v->GetObjPenWidth(2), 2);
  // Version 2: the scale as a double; a frame with its child follows.
  W v2;
  v2.magic("VXV2").i32(0).f64(2.5).i32(0).i32(2);
  // The frame's child count of 1 makes the next record its child. The object count before them is
  // 2, so it includes the child.
  v2.raw(old(vxkFRAME, 0, 0, 60, 40, 1, 0, 0, 0)).raw(old(vxkBOX, 5, 5, 1, 1, 0, 0, 0, 0));
  ASSERT_TRUE(Load(v, v2.b));
  EXPECT_EQ(v->Scale(), 2.5);
  ASSERT_EQ(v->ObjectsCount(), 2);
  EXPECT_EQ(v->GetObj(1)->Parent, 0);
  EXPECT_EQ(v->GetObjRect(1), (TRect{1, 1, 5, 5}));
}

TEST_F(Vxv, HostileBlocksAreRefused) {
  TVexoraVect* v = MakeVect(100, 80, 64, 48);
  TBitmap pic(3, 3);
  pic.Fill(clRed);
  Bytes png = PngOf(&pic);
  W good;
  good.i32(1);
  Head(good, vxkBITMAP).i32(0);
  W slot;
  slot.i32(1).raw(png);
  // The base for the damaged blocks: one bitmap object using slot 0, whose picture is a 3 by 3
  // PNG. It must load first, otherwise the refusals below would prove nothing about the damage.
  const Bytes valid = Block4(good.b, 1, slot.b);
  ASSERT_TRUE(Load(v, valid));
  ASSERT_EQ(v->ObjectsCount(), 1);

  std::vector<std::pair<std::string, Bytes>> cases;
  // Every truncation of a valid block.
  for (size_t n = 0; n < valid.size(); ++n) cases.emplace_back("cut at " + std::to_string(n), Bytes(valid.begin(), valid.begin() + static_cast<ptrdiff_t>(n)));
  {
    W w;
    w.magic("VXV4").i32(0).f64(1).i32(-1);
    cases.emplace_back("N = -1", w.b);
  }
  {
    W w;
    // No slot data follows. Reserving memory for the claimed count up front could raise an
    // allocation error, which Load does not turn into a refusal.
    w.magic("VXV4").i32(0).f64(1).i32(0x7FFFFFFF);
    cases.emplace_back("N huge", w.b);
  }
  {
    W o;
    // The length is just below the 32-bit signed limit, so adding it to a read position in 32 bits
    // could wrap round and slip past a bounds check.
    o.i32(1).i32(0).i32(0).i32(1).i32(1).u8(vxkBOX).i32(0x7FFFFFF0);
    cases.emplace_back("name length 0x7FFFFFF0", Block4(o.b));
  }
  {
    W o;
    o.i32(1);
    Head(o, vxkBITMAP).i32(5);
    // The one slot has count 0 and therefore no picture bytes; the object's index 5 lies outside
    // the table.
    cases.emplace_back("BitmapIndex 5 with N = 1", Block4(o.b, 1, W().i32(0).b));
  }
  {
    W o;
    o.i32(1);
    Head(o, vxkBITMAP).i32(-2);
    cases.emplace_back("BitmapIndex -2", Block4(o.b));
  }
  {
    // 10^5 nested frames, each holding the next.
    W o;
    o.i32(100000);
    // A loader that recursed once per frame without a depth limit could use up the stack here.
    for (int i = 0; i < 100000; ++i) Head(o, vxkFRAME).i32(1);
    Head(o, vxkBOX);
    cases.emplace_back("10^5 nested frames", Block4(o.b));
  }
  {
    W o;
    o.i32(1);
    Head(o, 9);
    cases.emplace_back("kind 9", Block4(o.b));
  }
  {
    W o;
    // The head is spelled out because Head always writes valid styles. Only the pen style is out
    // of range; the other fields are acceptable, so nothing else can cause the refusal.
    o.i32(1).i32(0).i32(0).i32(1).i32(1).u8(vxkBOX).str("").i32(0).i32(0).u8(7).i32(1).i32(0).u8(0).u8(15);
    cases.emplace_back("pen style 7", Block4(o.b));
  }
  {
    W o;
    o.i32(1).i32(0).i32(0).i32(1).i32(1).u8(vxkBOX).str("").i32(0).i32(0).u8(0).i32(1).i32(0).u8(8).u8(15);
    cases.emplace_back("brush style 8", Block4(o.b));
  }
  {
    W o;
    // The style mask has four members, bits 0 to 3, making 15 the largest valid value; 16 sets the
    // first bit beyond them.
    o.i32(1).i32(0).i32(0).i32(1).i32(1).u8(vxkBOX).str("").i32(0).i32(0).u8(0).i32(1).i32(0).u8(0).u8(16);
    cases.emplace_back("style bit 4", Block4(o.b));
  }
  {
    W o;
    o.i32(1);
    Head(o, vxkLINE).u8(3).u8(0).i32(1).i32(1);
    cases.emplace_back("shape 3", Block4(o.b));
  }
  {
    W o;
    o.i32(1);
    Head(o, vxkTEXT).u8(3).str("t").u8(0);
    cases.emplace_back("alignment 3", Block4(o.b));
  }
  {
    W o;
    o.i32(1);
    Head(o, vxkTEXT).u8(0).str("t").u8(2);
    cases.emplace_back("font flag 2", Block4(o.b));
  }
  {
    W o;
    o.i32(1);
    Head(o, vxkTEXT).u8(0).str("t").u8(1);
    // The last 32 of the 60 bytes are the face name. With no zero among them, reading it as a C
    // string would run past the record.
    Bytes font(60, 'A');
    o.raw(font);
    cases.emplace_back("face name without terminator", Block4(o.b));
  }
  {
    W o;
    o.i32(1);
    Head(o, vxkFRAME).i32(-1);
    cases.emplace_back("child count -1", Block4(o.b));
  }
  {
    W o;
    o.i32(1);
    // Each child would need at least a 40-byte head, and no data follows at all.
    Head(o, vxkFRAME).i32(1000000);
    cases.emplace_back("child count past the data", Block4(o.b));
  }
  {
    W o;
    o.i32(-1);
    cases.emplace_back("M = -1", Block4(o.b));
  }
  {
    W o;
    o.i32(2);
    Head(o, vxkBOX);
    cases.emplace_back("M past the records", Block4(o.b));
  }
  {
    // A picture whose chunk claims more bytes than there are.
    Bytes bad = png;
    // Offset 8 is just past the PNG signature, where IHDR's big-endian length starts. Changing its
    // low byte turns 13 into 127.
    bad[8 + 3] = 0x7F;
    cases.emplace_back("damaged PNG length", Block4(good.b, 1, W().i32(1).raw(bad).b));
    Bytes crc = png;
    crc[8 + 8 + 13] ^= 0xFF;  // IHDR's CRC
    cases.emplace_back("damaged PNG checksum", Block4(good.b, 1, W().i32(1).raw(crc).b));
    Bytes big = png;
    // The width is stored high byte first at offsets 16 to 19. The low bytes still hold 3, so it
    // becomes 0x00100003, or 1048579 pixels.
    big[16] = 0x00, big[17] = 0x10;  // width 1 << 20 ... with a few bytes of data
    cases.emplace_back("PNG far larger than its data", Block4(good.b, 1, W().i32(1).raw(big).b));
  }
  cases.emplace_back("bad magic", Bytes{'V', 'X', 'V', '5', 0, 0, 0, 0});
  cases.emplace_back("zlib garbage", [&] {
    W w;
    // 78 9C is a well-formed zlib header, so the failure comes later: the low bits of the next FF
    // select the reserved deflate block type.
    w.magic("VXV4").i32(0).f64(1).i32(0).raw(Bytes{0x78, 0x9C, 0xFF, 0xFF, 0xFF, 0x00});
    return w.b;
  }());
  {
    W w;
    // The four bytes after BM are the file size, low byte first: 0x7FFFFFFF, with nothing behind
    // it.
    w.magic("VXV2").i32(0).f64(1).i32(1).i32(1).raw(Bytes{'B', 'M', 0xFF, 0xFF, 0xFF, 0x7F});
    cases.emplace_back("BMP size past the end", w.b);
  }
  for (const auto& [what, bytes] : cases) {
    // Loading the good block first gives the view an object and a picture. The zero counts below
    // then show that a refused load empties the store, and that nothing from the earlier or the
    // damaged block remains.
    ASSERT_TRUE(Load(v, valid));
    std::string why;
    EXPECT_FALSE(Load(v, bytes, &why)) << what;
    EXPECT_EQ(why, "unrecognized VXV stream") << what;
    EXPECT_EQ(v->ObjectsCount(), 0) << what;
    EXPECT_EQ(v->ObjectSlots(), 0) << what;
    EXPECT_NE(v->GetObjBitmap(kObjTemplate), nullptr) << what;
  }
}

TEST_F(Vxv, FilesAndDeepFramesOfOurOwn) {
  TVexoraVect* v = MakeVect(100, 80, 64, 48);
  // Frames nest only as deep as a block can hold; the deepest one is kept.
  int parent = kObjRoot, added = 0;
  // Tries ten levels more than allowed, so the loop ends through the negative result of AddVObject
  // and not by running out.
  for (int i = 0; i < kVXVMaxNesting + 10; ++i) {
    int f = v->AddVObject(parent, Obj(vxkFRAME, 0, 0, 10, 10));
    if (f < 0) break;
    parent = f;
    ++added;
  }
  EXPECT_EQ(added, kVXVMaxNesting);
  // The limit applies to any kind of object, not just frames: a box inside the deepest frame would
  // lie one level too deep.
  EXPECT_EQ(v->AddVObject(parent, Obj(vxkBOX, 1, 1, 2, 2)), kObjNone);
  v->AddVObject(kObjRoot, Obj(vxkBOX, 1, 1, 2, 2));
  std::string file = "/tmp/vx_vxv_file_" + std::to_string(getpid()) + ".vxv";
  v->SaveToFileVXV(file);
  TVexoraVect* w = MakeVect(100, 80, 64, 48);
  w->LoadFromFileVXV(file);
  EXPECT_EQ(w->ObjectsCount(), v->ObjectsCount());
  EXPECT_EQ(w->GetObjKind(kObjLast), vxkBOX);
  std::remove(file.c_str());
  // A file that can't be opened is a stream error, distinct from the EInvalidGraphic raised for
  // bad contents.
  EXPECT_THROW(w->LoadFromFileVXV(file), EStreamError);
}

TEST_F(Vxv, BlocksWrittenByPythonRead) {
  // The fuzzing seeds are written by a short Python script (struct, zlib,
  // Pillow's PNG writer), not by us: each must load.
  struct Case {
    const char* file;
    int objects;
  } cases[] = {{"empty.vxv", 0}, {"line.vxv", 1}, {"kinds.vxv", 6}, {"v3.vxv", 1}, {"v1.vxv", 1}};
  TVexoraVect* v = MakeVect(100, 80, 64, 48);
  for (const auto& c : cases) {
    std::string path = std::string(VX_SOURCE_DIR) + "/fuzz/corpus/vxv/" + c.file;
    ASSERT_NO_THROW(v->LoadFromFileVXV(path)) << c.file;
    // The same view is reused, so these exact counts also show that a load replaces the previous
    // objects instead of adding to them.
    EXPECT_EQ(v->ObjectsCount(), c.objects) << c.file;
  }
  v->LoadFromFileVXV(std::string(VX_SOURCE_DIR) + "/fuzz/corpus/vxv/kinds.vxv");
  EXPECT_EQ(v->GetObjText(0), "hello");
  EXPECT_EQ(v->GetObjName(0), "label");
  EXPECT_EQ(v->GetObjTextAlign(0), TAlignment::taCenter);
  EXPECT_DOUBLE_EQ(v->GetObjFontAngle(0), 30);
  EXPECT_EQ(v->GetObjPenColor(0), clWindowText);  // stored as 0xFF000008
  EXPECT_EQ(v->GetObj(3)->Parent, 2);             // the frame's two children
  EXPECT_EQ(v->GetObj(4)->Parent, 2);
  ASSERT_NE(v->GetObjBitmap(5), nullptr);
  EXPECT_EQ(v->GetObjBitmap(5)->PixelFormat(), pf1bit);
  EXPECT_EQ(v->GetObjBitmap(4)->GetPixel(0, 0), clRed);
}

TEST_F(Vxv, MovingFramesKeepsTheNestingBound) {
  TVexoraVect* v = MakeVect(100, 80, 64, 48);
  // Builds n frames, each inside the one before, and returns the outermost and the innermost.
  auto chain = [&](int n) {
    int top = v->AddVObject(kObjRoot, Obj(vxkFRAME, 0, 0, 10, 10)), p = top;
    for (int i = 1; i < n; ++i) p = v->AddVObject(p, Obj(vxkFRAME, 0, 0, 10, 10));
    return std::pair<int, int>{top, p};
  };
  auto [aTop, aDeep] = chain(200);
  auto [bTop, bDeep] = chain(100);
  // The box serves as a target: placing a frame in front of or behind it makes that frame its
  // sibling, and so a child of aDeep at level 201.
  int box = v->AddVObject(aDeep, Obj(vxkBOX, 1, 1, 2, 2));
  v->SetObjFrontOf(bTop, box);  // would nest 300 deep
  EXPECT_EQ(v->GetObj(bTop)->Parent, kObjRoot);
  v->SetObjBackTo(bTop, box);
  EXPECT_EQ(v->GetObj(bTop)->Parent, kObjRoot);
  // Reaches the same place by naming the parent directly, so this route has to check the depth of
  // the whole moved subtree too, 200 + 100 levels, and not just that of its top frame.
  v->ReInsertVObject(aDeep, bTop, 0);
  EXPECT_EQ(v->GetObj(bTop)->Parent, kObjRoot);
  // A shallow one fits.
  int small = v->AddVObject(kObjRoot, Obj(vxkFRAME, 0, 0, 10, 10));
  v->SetObjFrontOf(small, box);
  EXPECT_EQ(v->GetObj(small)->Parent, aDeep);
  // And the whole tree survives a round trip.
  Bytes b = Save(v);
  TVexoraVect* w = MakeVect(100, 80, 64, 48);
  ASSERT_TRUE(Load(w, b));
  EXPECT_EQ(w->ObjectsCount(), v->ObjectsCount());
  (void)bDeep;
}
