/*
 * Reads and writes the stored form of the vector objects: a signature with a version digit, a
 * scale, the bitmap slots with their pictures, then the object records. Versions 1 and 2 hold BMP
 * pictures and plain records of fixed size; 3 and 4 hold PNG pictures and one deflated section of
 * variable records, and writing produces version 4. Reading turns the nested frames into a flat
 * list in which a parent comes before its children and is named by its index. Counts and lengths
 * are checked against the bytes left before they size anything, and a damaged block ends in
 * EInvalidGraphic with an empty result.
 */
#include <vexora/vect/VxvStream.h>

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include <vexora/codecs/IOParams.h>
#include <vexora/codecs/bmp/BmpCodec.h>
#include <vexora/codecs/png/PngCodec.h>

namespace vx {

const char* const kVXVErrorText = "unrecognized VXV stream";

namespace {

[[noreturn]] void Fail() { throw EInvalidGraphic(kVXVErrorText); }

// Little-endian reading from memory, every read checked.
class TCursor {
 public:
  // The bytes are not copied, so the buffer must outlive the cursor and every pointer Take
  // returns.
  TCursor(const uint8_t* p, size_t n) : FP(p), FN(n) {}
  size_t Left() const { return FN - FPos; }
  size_t Pos() const { return FPos; }
  const uint8_t* Take(size_t n) {
    // Comparing with Left() instead of adding n to FPos keeps a huge n from wrapping round and
    // passing.
    if (n > Left()) Fail();
    const uint8_t* p = FP + FPos;
    FPos += n;
    return p;
  }
  uint8_t Byte() { return *Take(1); }
  int32_t I32() {
    const uint8_t* p = Take(4);
    return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
  }
  double F64() {
    const uint8_t* p = Take(8);
    uint64_t v = 0;
    // Starting at the highest byte makes the result independent of the machine's byte order;
    // memcpy then reinterprets the bits.
    for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
    double d;
    std::memcpy(&d, &v, 8);
    return d;
  }
  std::string Str() {
    int32_t n = I32();
    // Refused before the cast, which would turn a negative length into an enormous size. Zero is
    // valid and gives an empty string.
    if (n < 0) Fail();
    const uint8_t* p = Take(static_cast<size_t>(n));
    return std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(n));
  }

 private:
  const uint8_t* FP;
  size_t FN;
  size_t FPos = 0;
};

// The smallest record of each format, for checking counts against the data.
constexpr size_t kMinRecord34 = 16 + 1 + 4 + 4 + 4 + 1 + 4 + 4 + 1 + 1;
// The fixed part of a version 1 or 2 record; a text object's string and font follow it outside
// these 96 bytes.
constexpr size_t kOldRecord = 96;

// System colours are stored as 0xFF0000nn (the host toolkit's form); here
// they are negative values with the index in the low byte.
int32_t StoredColour(TColor c) {
  uint32_t u = static_cast<uint32_t>(c);
  // System colour 5 becomes 0xFF000005, whatever the middle bytes held; a plain colour passes
  // unchanged.
  return (u & 0x80000000u) ? static_cast<int32_t>(0xFF000000u | (u & 0xFFu)) : static_cast<int32_t>(u);
}
TColor LoadedColour(int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  // A plain colour loses its top byte here, so a stored 0x02123456 loads as 0x00123456.
  return (u & 0x80000000u) ? SysColor(static_cast<int>(u & 0xFFu)) : static_cast<TColor>(u & 0x00FFFFFFu);
}

// The range is checked before the cast, so later switches and tables see only declared values.
// Count is one past the last value, hence calls such as psInsideFrame + 1.
template <class E>
E Enum(uint8_t v, int count) {
  if (v >= count) Fail();
  return static_cast<E>(v);
}

TLogFontA Font(TCursor& c) {
  const uint8_t* p = c.Take(TLogFontA::kSize);
  // The face name must end inside its field.
  if (!std::memchr(p + 28, 0, 32)) Fail();
  return TLogFontA::FromBytes(p);
}

// ------------------------------------------------------------- pictures

uint32_t BE32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// The byte length of the PNG stream at the position (chunk by chunk up to
// and including IEND; the position is restored), refusing pictures that
// claim more pixels than their compressed data could ever give (deflate
// expands at most about 1032:1).
size_t PngLength(TStream* S) {
  static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  int64_t start = S->Position();
  uint8_t b[13];
  if (S->Read(b, 8) != 8 || std::memcmp(b, sig, 8) != 0) Fail();
  // pos starts at 8 for the signature already read; idat sums the compressed bytes and raw is what
  // the header says they must inflate to.
  uint64_t pos = 8, idat = 0, raw = 0;
  bool header = false;
  for (;;) {
    if (S->Read(b, 8) != 8) Fail();
    uint32_t len = BE32(b);
    char type[4];
    std::memcpy(type, b + 4, 4);
    // The extra 4 bytes are the chunk's CRC. Checking against the remaining data first keeps the
    // seeks below inside the stream.
    if (len > 0x7FFFFFFFu || static_cast<int64_t>(len) + 4 > S->Remaining()) Fail();
    if (std::memcmp(type, "IHDR", 4) == 0) {
      if (header || len != 13 || S->Read(b, 13) != 13) Fail();
      header = true;
      uint64_t w = BE32(b), h = BE32(b + 4);
      unsigned depth = b[8], ctype = b[9];
      unsigned channels = ctype == 0 ? 1 : ctype == 2 ? 3 : ctype == 3 ? 1 : ctype == 4 ? 2 : ctype == 6 ? 4 : 0;
      // Sides of at most 2^24, with 4 channels of 16 bits, keep raw near 2^51, well inside 64
      // bits.
      if (!channels || !depth || depth > 16 || w == 0 || h == 0 || w > (1u << 24) || h > (1u << 24)) Fail();
      // Each row has one filter byte plus its pixels rounded up to whole bytes: 10 pixels of 1 bit
      // in 1 channel take 1 + 17 / 8 = 3 bytes.
      raw = h * (1 + (w * channels * depth + 7) / 8);
      S->Seek(4, soCurrent);
    } else {
      if (!header) Fail();
      if (std::memcmp(type, "IDAT", 4) == 0) idat += len;
      S->Seek(static_cast<int64_t>(len) + 4, soCurrent);
    }
    // The 12 bytes are the chunk's length, type and CRC fields, which len does not count.
    pos += 12 + uint64_t(len);
    if (std::memcmp(type, "IEND", 4) == 0) break;
  }
  // With 1000 bytes of IDAT up to 1064 * 1100 = 1170400 raw bytes pass. The 64 gives very small
  // pictures some slack.
  if (raw > (idat + 64) * 1100) Fail();
  S->SetPosition(start);
  return static_cast<size_t>(pos);
}

std::unique_ptr<TBitmap> ReadPng(TStream* S) {
  int64_t start = S->Position();
  size_t len = PngLength(S);
  // The decoder gets exactly the picture, so the next field starts right
  // after its last chunk whatever the decoder reads ahead.
  TMemoryStream buf;
  buf.SetSize(static_cast<int64_t>(len));
  if (S->Read(buf.Memory(), static_cast<int64_t>(len)) != static_cast<int64_t>(len)) Fail();
  S->SetPosition(start + static_cast<int64_t>(len));
  buf.SetPosition(0);
  auto b = std::make_unique<TBitmap>();
  TIOParamsVals params;
  bool aborting = false;
  TProgressRec pr;
  pr.Aborting = &aborting;
  try {
    ReadPNGStream(&buf, b.get(), params, pr, false);
  } catch (const std::exception&) {
    Fail();
  }
  if (aborting || b->Width() < 1 || b->Height() < 1) Fail();
  return b;
}

std::unique_ptr<TBitmap> ReadBmp(TStream* S) {
  int64_t start = S->Position();
  uint8_t h[54];
  if (S->Remaining() < 54 || S->Read(h, 54) != 54) Fail();
  if (h[0] != 'B' || h[1] != 'M') Fail();
  // The file size field of the BMP header is what tells where this picture ends and the next slot
  // begins.
  uint32_t size = uint32_t(h[2]) | uint32_t(h[3]) << 8 | uint32_t(h[4]) << 16 | uint32_t(h[5]) << 24;
  // The 54 header bytes are already consumed, so they are added back before comparing with what
  // remains.
  if (size < 54 || size > static_cast<uint64_t>(S->Remaining() + 54)) Fail();
  int32_t w, ht;
  std::memcpy(&w, h + 18, 4);
  std::memcpy(&ht, h + 22, 4);
  // A negative height marks a top-down picture. Widening to 64 bits before abs keeps the most
  // negative 32-bit value from overflowing.
  uint64_t aw = static_cast<uint64_t>(std::abs(static_cast<int64_t>(w)));
  uint64_t ah = static_cast<uint64_t>(std::abs(static_cast<int64_t>(ht)));
  // Run-length data expands at most 255 pixels per two bytes.
  if (aw == 0 || ah == 0 || aw * ah > (uint64_t(size) + 64) * 128) Fail();
  TMemoryStream buf;
  buf.SetSize(size);
  S->SetPosition(start);
  if (S->Read(buf.Memory(), size) != static_cast<int64_t>(size)) Fail();
  buf.SetPosition(0);
  auto b = std::make_unique<TBitmap>();
  TIOParamsVals params;
  bool aborting = false;
  TProgressRec pr;
  pr.Aborting = &aborting;
  try {
    BMPReadStream(&buf, b.get(), size, params, pr, false);
  } catch (const std::exception&) {
    Fail();
  }
  if (aborting || b->Width() < 1 || b->Height() < 1) Fail();
  return b;
}

// --------------------------------------------------------------- records

struct TParser {
  TCursor& C;
  TVXVBlock& B;
  int Version;

  void Check(TVXVObject& o) {
    // −1 means a bitmap object without a picture. The slots must therefore be loaded before any
    // record is parsed.
    if (o.Kind == vxkBITMAP &&
        (o.BitmapIndex < -1 || (o.BitmapIndex >= 0 && static_cast<size_t>(o.BitmapIndex) >= B.Slots.size())))
      Fail();
  }

  // One record and, for a frame, its children; returns the number of objects read.
  size_t Read(int Parent, int Depth) {
    // Read calls itself for each level of frames, so this limit keeps a damaged block from
    // exhausting the stack. Top-level objects have depth 0.
    if (Depth >= kVXVMaxNesting) Fail();
    TVXVObject o;
    int32_t children = 0;
    if (Version >= 3) {
      if (C.Left() < kMinRecord34) Fail();
      // The comma operator fixes the order of the reads; passed as arguments of one call they
      // could run in any order and swap coordinates.
      o.X1 = C.I32(), o.Y1 = C.I32(), o.X2 = C.I32(), o.Y2 = C.I32();
      o.Kind = Enum<TVXVObjectKind>(C.Byte(), kVXVKindCount);
      o.Name = C.Str();
      o.ID = C.I32();
      o.PenColor = LoadedColour(C.I32());
      o.PenStyle = Enum<TPenStyle>(C.Byte(), psInsideFrame + 1);
      o.PenWidth = C.I32();
      o.BrushColor = LoadedColour(C.I32());
      o.BrushStyle = Enum<TBrushStyle>(C.Byte(), bsDiagCross + 1);
      uint8_t st = C.Byte();
      if (st > kVXVStyleAll) Fail();
      o.Style = st;
      switch (o.Kind) {
        case vxkFRAME: children = C.I32(); break;
        case vxkLINE:
          o.BeginShape = Enum<TVXShape>(C.Byte(), kVXShapeCount);
          o.EndShape = Enum<TVXShape>(C.Byte(), kVXShapeCount);
          o.ShapeWidth = C.I32();
          o.ShapeHeight = C.I32();
          break;
        case vxkARC: o.StartAngle = C.F64(); o.EndAngle = C.F64(); break;
        case vxkBITMAP: o.BitmapIndex = C.I32(); break;
        case vxkTEXT: {
          // Version 3 has no alignment byte. Reading one there would shift every field after it.
          o.TextAlign = Version >= 4 ? Enum<TAlignment>(C.Byte(), kAlignmentCount) : TAlignment::taLeftJustify;
          o.Text = C.Str();
          uint8_t has = C.Byte();
          if (has > 1) Fail();
          if (has) o.Font = Font(C);
          break;
        }
        default: break;
      }
    } else {
      // The fixed part has its own cursor, so C already stands behind all 96 bytes when the text
      // and font are read from it, although the last 3 are never looked at.
      TCursor r(C.Take(kOldRecord), kOldRecord);
      o.X1 = r.I32(), o.Y1 = r.I32(), o.X2 = r.I32(), o.Y2 = r.I32();
      o.Kind = Enum<TVXVObjectKind>(r.Byte(), kVXVKindCount);
      // The skipped bytes keep the later fields at their offsets: children is at 24, BeginShape at
      // 32, PenColor at 44 and StartAngle at 64.
      r.Take(3 + 4);
      children = r.I32();
      r.Take(4);
      o.BeginShape = Enum<TVXShape>(r.Byte(), kVXShapeCount);
      o.EndShape = Enum<TVXShape>(r.Byte(), kVXShapeCount);
      r.Take(2);
      o.ShapeWidth = r.I32();
      o.ShapeHeight = r.I32();
      o.PenColor = LoadedColour(r.I32());
      o.PenStyle = Enum<TPenStyle>(r.Byte(), psInsideFrame + 1);
      r.Take(3);
      o.PenWidth = r.I32();
      o.BrushColor = LoadedColour(r.I32());
      o.BrushStyle = Enum<TBrushStyle>(r.Byte(), bsDiagCross + 1);
      r.Take(3);
      o.StartAngle = r.F64();
      o.EndAngle = r.F64();
      o.BitmapIndex = r.I32();
      r.Take(4);
      int32_t fontWord = r.I32();
      uint8_t align = r.Byte();
      if (o.Kind == vxkTEXT) {
        o.TextAlign = Enum<TAlignment>(align, kAlignmentCount);
        o.Text = C.Str();
        // The word only tells whether a font follows the string; its value is not used otherwise.
        if (fontWord != 0) o.Font = Font(C);
      }
      // Old records carry this field for every kind, and Check looks at bitmap objects only, so a
      // leftover index is cleared here.
      if (o.Kind != vxkBITMAP) o.BitmapIndex = -1;
      o.Style = kVXVStyleAll;
    }
    // Old records also carry a child count for every kind; only a frame's may be followed.
    if (o.Kind != vxkFRAME) children = 0;
    Check(o);
    // Every child needs at least its smallest record.
    if (children < 0 || static_cast<uint64_t>(children) > C.Left() / (Version >= 3 ? kMinRecord34 : kOldRecord))
      Fail();
    // The index is taken before the push and handed to the children as their parent. A reference
    // would not do, since their own pushes can move the array.
    int self = static_cast<int>(B.Objects.size());
    B.Objects.push_back(TVXVStoredObject{std::move(o), Parent});
    size_t n = 1;
    // Returns the whole subtree's size: a frame with two lines gives 3.
    for (int32_t i = 0; i < children; ++i) n += Read(self, Depth + 1);
    return n;
  }
};

// Inflates the section at the stream position, leaving the stream just past it.
std::vector<uint8_t> Inflate(TStream* S) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) Fail();
  std::vector<uint8_t> out;
  uint8_t in[16384];
  int ret = Z_OK;
  try {
    while (ret != Z_STREAM_END) {
      if (z.avail_in == 0) {
        int64_t got = S->Read(in, sizeof in);
        if (got <= 0) Fail();  // the section ends before the compressed data does
        z.next_in = in;
        z.avail_in = static_cast<uInt>(got);
      }
      const size_t used = out.size();
      if (used >= kVXVMaxInflated) Fail();
      // Room grows by at least 64 KB and otherwise doubles the output, capped by the limit: 200000
      // bytes so far ask for 200000 more.
      const size_t room = std::min(kVXVMaxInflated - used, std::max<size_t>(used, 65536));
      out.resize(used + room);
      z.next_out = out.data() + used;
      z.avail_out = static_cast<uInt>(room);
      ret = inflate(&z, Z_NO_FLUSH);
      const size_t produced = room - std::min<size_t>(z.avail_out, room);
      // Cutting the unused room off keeps out.size() equal to the bytes really produced, which the
      // next pass uses as its write offset.
      out.resize(used + produced);
      // Z_BUF_ERROR only means that no progress was possible with the current buffers; the next
      // pass supplies more.
      if (ret != Z_OK && ret != Z_STREAM_END && ret != Z_BUF_ERROR) Fail();
    }
  } catch (...) {
    inflateEnd(&z);
    throw;
  }
  // Input is read in blocks of up to 16384 bytes and may run past the compressed data. If 384
  // bytes are left unused, the stream steps back by 384.
  S->Seek(-static_cast<int64_t>(z.avail_in), soCurrent);
  inflateEnd(&z);
  return out;
}

// ----------------------------------------------------------------- writing

class TOut {
 public:
  void Byte(uint8_t v) { FB.push_back(v); }
  void I32(int32_t v) {
    for (int i = 0; i < 4; ++i) FB.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
  }
  void F64(double d) {
    uint64_t v;
    std::memcpy(&v, &d, 8);
    for (int i = 0; i < 8; ++i) FB.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  // The length and the bytes are capped alike, so the prefix matches what follows it.
  void Str(const std::string& s) {
    I32(static_cast<int32_t>(std::min<size_t>(s.size(), INT32_MAX)));
    FB.insert(FB.end(), s.begin(), s.begin() + static_cast<ptrdiff_t>(std::min<size_t>(s.size(), INT32_MAX)));
  }
  void Bytes(const uint8_t* p, size_t n) { FB.insert(FB.end(), p, p + n); }
  std::vector<uint8_t>& Data() { return FB; }

 private:
  std::vector<uint8_t> FB;
};

// Mirrors the version 4 path of TParser::Read; field order and widths must change in both
// together. Children counts direct children and is stored for frames only.
void WriteRecord(TOut& o, const TVXVObject& r, int Children) {
  o.I32(r.X1), o.I32(r.Y1), o.I32(r.X2), o.I32(r.Y2);
  o.Byte(r.Kind);
  o.Str(r.Name);
  o.I32(r.ID);
  o.I32(StoredColour(r.PenColor));
  o.Byte(r.PenStyle);
  o.I32(r.PenWidth);
  o.I32(StoredColour(r.BrushColor));
  o.Byte(r.BrushStyle);
  o.Byte(r.Style);
  switch (r.Kind) {
    case vxkFRAME: o.I32(Children); break;
    case vxkLINE:
      o.Byte(r.BeginShape), o.Byte(r.EndShape);
      o.I32(r.ShapeWidth), o.I32(r.ShapeHeight);
      break;
    case vxkARC: o.F64(r.StartAngle), o.F64(r.EndAngle); break;
    case vxkBITMAP: o.I32(r.BitmapIndex); break;
    case vxkTEXT:
      o.Byte(static_cast<uint8_t>(r.TextAlign));
      // An object without text is stored with an empty string, because the reader expects a length
      // here for every text object.
      o.Str(r.Text ? *r.Text : std::string());
      o.Byte(r.Font ? 1 : 0);
      if (r.Font) {
        uint8_t f[TLogFontA::kSize];
        r.Font->ToBytes(f);
        o.Bytes(f, sizeof f);
      }
      break;
    default: break;
  }
}

}  // namespace

namespace algo {

// B is emptied first and again on the failures caught below, so no half-read block is left in it.
// The stream position is not restored on failure.
void ReadVXVBlock(TStream* S, TVXVBlock& B) {
  B = TVXVBlock{};
  try {
    uint8_t magic[4];
    if (S->Read(magic, 4) != 4 || std::memcmp(magic, "VXV", 3) != 0 || magic[3] < '1' || magic[3] > '4') Fail();
    B.Version = magic[3] - '0';
    uint8_t head[16];
    // Version 1 stores the scale as a 4-byte integer, the others as an 8-byte double: 4 + 4 + 4 =
    // 12 against 4 + 8 + 4 = 16.
    size_t headLen = B.Version == 1 ? 12 : 16;
    if (S->Read(head, static_cast<int64_t>(headLen)) != static_cast<int64_t>(headLen)) Fail();
    TCursor h(head, headLen);
    h.I32();  // the stored length is not needed to read the block
    B.Scale = B.Version == 1 ? static_cast<double>(h.I32()) : h.F64();
    int32_t n = h.I32();
    // Every slot takes at least its 4-byte count, so 1000 remaining bytes allow 250 slots. This
    // holds before the resize allocates anything.
    if (n < 0 || static_cast<uint64_t>(n) > static_cast<uint64_t>(std::max<int64_t>(S->Remaining(), 0)) / 4) Fail();
    B.Slots.resize(static_cast<size_t>(n));
    for (auto& slot : B.Slots) {
      uint8_t c[4];
      if (S->Read(c, 4) != 4) Fail();
      slot.Count = TCursor(c, 4).I32();
      // A slot with a count of zero or less has no picture after it but keeps its place, since the
      // records refer to slots by index.
      if (slot.Count > 0) slot.Bitmap = B.Version >= 3 ? ReadPng(S) : ReadBmp(S);
    }
    std::vector<uint8_t> data;
    int64_t start = S->Position();
    if (B.Version >= 3) {
      data = Inflate(S);
    } else {
      // The plain records carry no byte length, so everything up to the limit is read and the
      // excess is given back after parsing.
      int64_t left = std::max<int64_t>(S->Remaining(), 0);
      data.resize(static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(kVXVMaxInflated))));
      if (S->Read(data.data(), static_cast<int64_t>(data.size())) != static_cast<int64_t>(data.size())) Fail();
    }
    TCursor c(data.data(), data.size());
    B.StoredCount = c.I32();
    int32_t m = B.StoredCount;
    if (m < 0 || static_cast<uint64_t>(m) > c.Left() / (B.Version >= 3 ? kMinRecord34 : kOldRecord)) Fail();
    // M counts every object, frames' children included; blocks whose M
    // counts only the top level hold no frames, so both read the same.
    TParser p{c, B, B.Version};
    // Each pass reads one top-level object with its subtree: a count of 3 made of one frame with
    // two lines is done after a single pass.
    size_t read = 0;
    while (read < static_cast<size_t>(m)) read += p.Read(-1, 0);
    if (B.Version < 3) S->SetPosition(start + static_cast<int64_t>(c.Pos()));
  } catch (const EInvalidGraphic&) {
    B = TVXVBlock{};
    throw;
  } catch (const std::bad_alloc&) {
    B = TVXVBlock{};
    Fail();
  } catch (const EStreamError&) {
    B = TVXVBlock{};
    Fail();
  }
}

// Items must be in the order the reader rebuilds: each frame directly followed by its children,
// theirs nested likewise. Count is written as given, and the stream must be seekable for the
// length.
void WriteVXVBlock(TStream* S, double Scale, const std::vector<std::pair<const TBitmap*, int32_t>>& Slots,
                   const std::vector<TVXVWriteItem>& Items, int32_t Count) {
  int64_t start = S->Position();
  TOut head;
  head.Bytes(reinterpret_cast<const uint8_t*>("VXV4"), 4);
  head.I32(0);  // the length, filled in at the end
  head.F64(Scale);
  head.I32(static_cast<int32_t>(Slots.size()));
  S->WriteBuffer(head.Data().data(), static_cast<int64_t>(head.Data().size()));
  for (const auto& [bmp, count] : Slots) {
    bool picture = bmp && count > 0;
    // A positive count promises the reader a picture, so a slot with count 3 but no bitmap is
    // written as 0. Zero and negative counts are kept.
    S->WriteI32LE(picture ? count : std::min(count, 0));
    if (!picture) continue;
    TIOParamsVals params;
    // One-bit bitmaps are stored as one-bit PNGs; the others go out with the default parameters.
    if (bmp->PixelFormat() == pf1bit) {
      params.BitsPerSample = 1;
      params.SamplesPerPixel = 1;
    }
    bool aborting = false;
    TProgressRec pr;
    pr.Aborting = &aborting;
    WritePNGStream(S, const_cast<TBitmap*>(bmp), params, pr);
    if (aborting) throw EWriteError("cannot store a bitmap of the vector objects");
  }
  TOut body;
  body.I32(Count);
  for (const auto& it : Items) WriteRecord(body, *it.Object, it.ChildCount);
  // compressBound gives the worst case, so the buffer is large enough. compress2 then replaces len
  // with the real size, and only that much is written.
  uLongf len = compressBound(static_cast<uLong>(body.Data().size()));
  std::vector<uint8_t> z(len);
  if (compress2(z.data(), &len, body.Data().data(), static_cast<uLong>(body.Data().size()), Z_DEFAULT_COMPRESSION) !=
      Z_OK)
    throw EWriteError("cannot compress the vector objects");
  S->WriteBuffer(z.data(), static_cast<int64_t>(len));
  int64_t end = S->Position();
  // The length sits right after the 4-byte signature and counts from the signature to the end of
  // the block. The position then returns to the end, so the caller can go on writing.
  S->SetPosition(start + 4);
  S->WriteI32LE(static_cast<int32_t>(std::min<int64_t>(end - start, INT32_MAX)));
  S->SetPosition(end);
}

}  // namespace algo
}  // namespace vx
