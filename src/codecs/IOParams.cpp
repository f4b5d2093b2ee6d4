/*
 * Holds the parameters of one image, fills them with defaults, copies them and stores them as a
 * versioned binary record. Saving and loading walk the fields in the same fixed order with no tags
 * or lengths between them, so the two methods must change together, with a new version number when
 * the layout changes. Loading treats the record as outside input: it bounds the palette by the
 * bytes left and checks enumeration values against their ranges. An optional owner supplies
 * picture size and resolution when defaults are set, and is neither copied nor stored.
 */
#include <vexora/codecs/IOParams.h>
#include <vexora/platform/core/ByteOrder.h>

#include <algorithm>

#include <vexora/foundation/VxUtils.h>
#include <vexora/codecs/FormatRegistry.h>
#include <vexora/platform/core/Exceptions.h>
#include <vexora/platform/core/AtomicFile.h>

namespace vx {

// The owner is queried during construction, so it must already be able to answer for its bitmap
// and resolution.
TIOParamsVals::TIOParamsVals(TIOParamsOwner* Owner) : FOwner(Owner) { SetDefaultParams(); }

void TIOParamsVals::FreeColorMap() {
  ColorMap.clear();
  // clear alone keeps the capacity; this asks the vector to give the memory back as well.
  ColorMap.shrink_to_fit();
  ColorMapCount = 0;
}

void TIOParamsVals::SetColorMap(const TRGB* Map, int Count) {
  // The old palette goes first, so Map must not point into this object's own ColorMap. A null Map
  // or a Count of zero or less leaves the palette empty.
  FreeColorMap();
  if (Count <= 0 || !Map) return;
  ColorMap.assign(Map, Map + Count);
  ColorMapCount = Count;
}

void TIOParamsVals::SetDefaultParams() {
  FreeColorMap();
  FileName.clear();
  FileType = 0;
  Alpha = ioALPHA_NONE;
  Orientation = 1;
  FlattenTransparency = false;
  FlattenColor = TRGB{255, 255, 255};
  BitsPerSample = 8;
  SamplesPerPixel = 3;
  // Size and resolution come only from the owner. Without one, or when it has no bitmap or
  // resolution to give, these fields keep the values they had.
  if (FOwner) {
    if (TBitmap* b = FOwner->ParamsOwnerBitmap()) {
      Width = b->Width();
      Height = b->Height();
    }
    int dx, dy;
    if (FOwner->ParamsOwnerDPI(dx, dy)) {
      DpiX = dx;
      DpiY = dy;
    }
  }
  TIFF_Compression = ioTIFF_UNCOMPRESSED;
  TIFF_ImageIndex = 0;
  TIFF_PhotometInterpret = ioTIFF_RGB;
  TIFF_PlanarConf = 1;
  TIFF_XPos = 0;
  TIFF_YPos = 0;
  TIFF_DocName.clear();
  TIFF_ImageDescription.clear();
  TIFF_PageName.clear();
  TIFF_PageNumber = 0;
  TIFF_PagesCount = 0;
  TIFF_LZWDecompFunc = DefTIFF_LZWDECOMPFUNC;
  TIFF_LZWCompFunc = DefTIFF_LZWCOMPFUNC;
  GIF_Version = "GIF89a";
  GIF_ImageIndex = 0;
  GIF_XPos = 0;
  GIF_YPos = 0;
  GIF_DelayTime = 0;
  GIF_FlagTranspColor = false;
  GIF_TranspColor = TRGB{};
  GIF_Interlaced = false;
  GIF_WinWidth = 0;
  GIF_WinHeight = 0;
  GIF_Background = TRGB{};
  GIF_Ratio = 0;
  GIF_LZWDecompFunc = DefGIF_LZWDECOMPFUNC;
  GIF_LZWCompFunc = DefGIF_LZWCOMPFUNC;
  JPEG_ColorSpace = ioJPEG_YCbCr;
  JPEG_Quality = 50;
  JPEG_DCTMethod = ioJPEG_ISLOW;
  JPEG_OptimalHuffman = false;
  JPEG_Smooth = 0;
  JPEG_Progressive = false;
  JPEG_Scale = ioJPEG_FULLSIZE;
  PCX_Version = 5;
  PCX_Compression = ioPCX_RLE;
  BMP_Version = ioBMP_BM3;
  BMP_Compression = ioBMP_UNCOMPRESSED;
  ICO_ImageIndex = 0;
  CUR_ImageIndex = 0;
  CUR_XHotSpot = 0;
  CUR_YHotSpot = 0;
  PNG_Interlaced = false;
  PNG_Background = TRGB{};
  PNG_Filter = ioPNG_FILTER_NONE;
  PNG_Compression = 5;
}

// Copies field by field and leaves the owner of the target in place. A new field must be added
// here by hand, as well as to the defaults and, if it is to be stored, to both stream methods.
void TIOParamsVals::Assign(const TIOParamsVals& s) {
  if (&s == this) return;
  TIOParamsOwner* keep = FOwner;
  // Takes the smaller of the vector's size and the declared count, with a negative count as zero:
  // 256 entries with a count of 16 copy 16. The count set further down then equals the size of the
  // copied vector.
  std::vector<TRGB> map(s.ColorMap.begin(), s.ColorMap.begin() + std::min<size_t>(s.ColorMap.size(), std::max(0, s.ColorMapCount)));
  BitsPerSample = s.BitsPerSample; SamplesPerPixel = s.SamplesPerPixel; Width = s.Width; Height = s.Height;
  DpiX = s.DpiX; DpiY = s.DpiY; FileType = s.FileType;
  TIFF_Compression = s.TIFF_Compression; TIFF_ImageIndex = s.TIFF_ImageIndex;
  TIFF_PhotometInterpret = s.TIFF_PhotometInterpret; TIFF_PlanarConf = s.TIFF_PlanarConf;
  TIFF_XPos = s.TIFF_XPos; TIFF_YPos = s.TIFF_YPos; TIFF_DocName = s.TIFF_DocName;
  TIFF_ImageDescription = s.TIFF_ImageDescription; TIFF_PageName = s.TIFF_PageName;
  TIFF_PageNumber = s.TIFF_PageNumber; TIFF_PagesCount = s.TIFF_PagesCount;
  TIFF_LZWDecompFunc = s.TIFF_LZWDecompFunc; TIFF_LZWCompFunc = s.TIFF_LZWCompFunc;
  GIF_Version = s.GIF_Version; GIF_ImageIndex = s.GIF_ImageIndex; GIF_XPos = s.GIF_XPos; GIF_YPos = s.GIF_YPos;
  GIF_DelayTime = s.GIF_DelayTime; GIF_FlagTranspColor = s.GIF_FlagTranspColor; GIF_TranspColor = s.GIF_TranspColor;
  GIF_Interlaced = s.GIF_Interlaced; GIF_WinWidth = s.GIF_WinWidth; GIF_WinHeight = s.GIF_WinHeight;
  GIF_Background = s.GIF_Background; GIF_Ratio = s.GIF_Ratio;
  GIF_LZWDecompFunc = s.GIF_LZWDecompFunc; GIF_LZWCompFunc = s.GIF_LZWCompFunc;
  JPEG_ColorSpace = s.JPEG_ColorSpace; JPEG_Quality = s.JPEG_Quality; JPEG_DCTMethod = s.JPEG_DCTMethod;
  JPEG_OptimalHuffman = s.JPEG_OptimalHuffman; JPEG_Smooth = s.JPEG_Smooth; JPEG_Progressive = s.JPEG_Progressive;
  JPEG_Scale = s.JPEG_Scale; PCX_Version = s.PCX_Version; PCX_Compression = s.PCX_Compression;
  BMP_Version = s.BMP_Version; BMP_Compression = s.BMP_Compression;
  ICO_ImageIndex = s.ICO_ImageIndex; CUR_ImageIndex = s.CUR_ImageIndex;
  CUR_XHotSpot = s.CUR_XHotSpot; CUR_YHotSpot = s.CUR_YHotSpot;
  PNG_Interlaced = s.PNG_Interlaced; PNG_Background = s.PNG_Background; PNG_Filter = s.PNG_Filter;
  PNG_Compression = s.PNG_Compression; FileName = s.FileName;
  Alpha = s.Alpha; Orientation = s.Orientation;
  FlattenTransparency = s.FlattenTransparency; FlattenColor = s.FlattenColor;
  ColorMap = std::move(map);
  ColorMapCount = static_cast<int>(ColorMap.size());
  FOwner = keep;
}

namespace {
// Colours are stored as the raw first three bytes of TRGB, so its memory layout is part of the
// record format.
void WriteRGB(TStream* s, const TRGB& c) { s->WriteBuffer(&c, 3); }
bool ReadRGB(TStream* s, TRGB& c) { return s->Read(&c, 3) == 3; }

// Reads one enumeration byte; values outside the type's range keep the
// field's current value (a stored record is outside input).
template <class E>
void ReadEnum(TStream* s, E& field, int count) {
  // The byte is consumed even when its value is refused, which keeps the fields after it aligned.
  uint8_t b = s->ReadByte();
  if (b < count) field = static_cast<E>(b);
}
void ReadBool(TStream* s, bool& field) { field = s->ReadByte() != 0; }
}  // namespace

// Writes version 2 of the record. Alpha, Orientation, the two flatten settings and the LZW
// function pointers are not part of it, so loading leaves those fields as they are.
void TIOParamsVals::SaveToStream(TStream* s) const {
  s->WriteI32LE(2);
  SaveStringToStream(s, FileName);
  s->WriteI32LE(FileType);
  for (int v : {BitsPerSample, SamplesPerPixel, Width, Height, DpiX, DpiY}) s->WriteI32LE(v);
  // The count written must equal the number of entries that follow, or the loader would read
  // palette bytes as later fields. It is therefore limited to what the vector really holds.
  int count = std::min<int>(ColorMapCount, static_cast<int>(ColorMap.size()));
  if (count < 0) count = 0;
  s->WriteI32LE(count);
  // Widened before multiplying, so a large count times 3 can't overflow an int.
  if (count > 0) s->WriteBuffer(ColorMap.data(), static_cast<int64_t>(count) * 3);
  s->WriteByte(TIFF_Compression);
  s->WriteI32LE(TIFF_ImageIndex);
  s->WriteByte(TIFF_PhotometInterpret);
  for (int v : {TIFF_PlanarConf, TIFF_XPos, TIFF_YPos}) s->WriteI32LE(v);
  SaveStringToStream(s, TIFF_DocName);
  SaveStringToStream(s, TIFF_ImageDescription);
  SaveStringToStream(s, TIFF_PageName);
  s->WriteI32LE(TIFF_PageNumber);
  s->WriteI32LE(TIFF_PagesCount);
  SaveStringToStream(s, GIF_Version);
  for (int v : {GIF_ImageIndex, GIF_XPos, GIF_YPos, GIF_DelayTime}) s->WriteI32LE(v);
  s->WriteByte(GIF_FlagTranspColor ? 1 : 0);
  WriteRGB(s, GIF_TranspColor);
  s->WriteByte(GIF_Interlaced ? 1 : 0);
  s->WriteI32LE(GIF_WinWidth);
  s->WriteI32LE(GIF_WinHeight);
  WriteRGB(s, GIF_Background);
  s->WriteI32LE(GIF_Ratio);
  s->WriteByte(JPEG_ColorSpace);
  s->WriteI32LE(JPEG_Quality);
  s->WriteByte(JPEG_DCTMethod);
  s->WriteByte(JPEG_OptimalHuffman ? 1 : 0);
  s->WriteI32LE(JPEG_Smooth);
  s->WriteByte(JPEG_Progressive ? 1 : 0);
  s->WriteByte(JPEG_Scale);
  s->WriteI32LE(PCX_Version);
  s->WriteByte(PCX_Compression);
  s->WriteByte(BMP_Version);
  s->WriteByte(BMP_Compression);
  for (int v : {ICO_ImageIndex, CUR_ImageIndex, CUR_XHotSpot, CUR_YHotSpot}) s->WriteI32LE(v);
  s->WriteByte(PNG_Interlaced ? 1 : 0);
  WriteRGB(s, PNG_Background);
  s->WriteByte(PNG_Filter);
  s->WriteI32LE(PNG_Compression);
}

// Returns true only when the whole record was read. A short or unknown version leaves the object
// untouched, but a later failure leaves it partly overwritten, so callers wanting the old values
// must load into a separate object.
bool TIOParamsVals::LoadFromStream(TStream* s) {
  uint8_t vb[4];
  if (s->Read(vb, 4) != 4) return false;
  int32_t version = GetLEi32(vb);
  if (version > 2 || version < 0) return false;  // the record keeps its contents
  try {
    // A failed string does not stop the load; ok remembers it and the method returns false at the
    // end.
    bool ok = LoadStringFromStream(s, FileName);
    // Version 2 stores the type in four bytes, earlier versions in one. Reading the wrong width
    // would shift everything after it.
    FileType = version == 2 ? s->ReadI32LE() : s->ReadByte();
    BitsPerSample = s->ReadI32LE();
    SamplesPerPixel = s->ReadI32LE();
    Width = s->ReadI32LE();
    Height = s->ReadI32LE();
    DpiX = s->ReadI32LE();
    DpiY = s->ReadI32LE();
    // Dropped before the count is read, so a record with no palette does not keep the previous
    // one.
    FreeColorMap();
    int32_t count = s->ReadI32LE();
    if (count > 0) {
      // Never allocate more than the stream can hold.
      int64_t fits = s->Remaining() / 3;
      // With a count of 1000000 and 30 bytes left, fits is 10, so ten entries are allocated and
      // read. ColorMapCount becomes 10 and the load returns false, because fewer entries arrived
      // than were promised.
      int64_t n = std::min<int64_t>(count, fits);
      ColorMap.resize(static_cast<size_t>(n));
      int64_t got = n > 0 ? s->Read(ColorMap.data(), n * 3) / 3 : 0;
      if (got < 0) got = 0;
      ColorMap.resize(static_cast<size_t>(got));
      ColorMapCount = static_cast<int>(got);
      if (got < count) return false;
    }
    // The last argument is the number of valid values, counted from 0. For the TIFF compression,
    // JPEG colour space and BMP version it matches the size of the name tables in GetFileTypeStr,
    // so extend both together.
    ReadEnum(s, TIFF_Compression, 9);
    TIFF_ImageIndex = s->ReadI32LE();
    ReadEnum(s, TIFF_PhotometInterpret, 8);
    TIFF_PlanarConf = s->ReadI32LE();
    TIFF_XPos = s->ReadI32LE();
    TIFF_YPos = s->ReadI32LE();
    // The call stands before "&& ok" on purpose: the other way round, an earlier failure would
    // skip the read and leave the string's bytes to be taken as the next field.
    ok = LoadStringFromStream(s, TIFF_DocName) && ok;
    ok = LoadStringFromStream(s, TIFF_ImageDescription) && ok;
    ok = LoadStringFromStream(s, TIFF_PageName) && ok;
    TIFF_PageNumber = s->ReadI32LE();
    TIFF_PagesCount = s->ReadI32LE();
    ok = LoadStringFromStream(s, GIF_Version) && ok;
    GIF_ImageIndex = s->ReadI32LE();
    GIF_XPos = s->ReadI32LE();
    GIF_YPos = s->ReadI32LE();
    GIF_DelayTime = s->ReadI32LE();
    ReadBool(s, GIF_FlagTranspColor);
    if (!ReadRGB(s, GIF_TranspColor)) return false;
    ReadBool(s, GIF_Interlaced);
    GIF_WinWidth = s->ReadI32LE();
    GIF_WinHeight = s->ReadI32LE();
    if (!ReadRGB(s, GIF_Background)) return false;
    GIF_Ratio = s->ReadI32LE();
    ReadEnum(s, JPEG_ColorSpace, 5);
    JPEG_Quality = s->ReadI32LE();
    ReadEnum(s, JPEG_DCTMethod, 3);
    ReadBool(s, JPEG_OptimalHuffman);
    JPEG_Smooth = s->ReadI32LE();
    ReadBool(s, JPEG_Progressive);
    // Version 0 records have no scale byte; the field then keeps its current value.
    if (version >= 1) ReadEnum(s, JPEG_Scale, 5);
    PCX_Version = s->ReadI32LE();
    ReadEnum(s, PCX_Compression, 2);
    ReadEnum(s, BMP_Version, 4);
    ReadEnum(s, BMP_Compression, 2);
    if (version == 0) {
      // Version 0 has 16 bytes where later versions keep these four 32-bit fields. They are read
      // past to reach the PNG fields, and the indexes and hot spot are set to zero.
      uint8_t skip[16];
      s->ReadBuffer(skip, 16);
      ICO_ImageIndex = CUR_ImageIndex = CUR_XHotSpot = CUR_YHotSpot = 0;
    } else {
      ICO_ImageIndex = s->ReadI32LE();
      CUR_ImageIndex = s->ReadI32LE();
      CUR_XHotSpot = s->ReadI32LE();
      CUR_YHotSpot = s->ReadI32LE();
    }
    ReadBool(s, PNG_Interlaced);
    if (!ReadRGB(s, PNG_Background)) return false;
    ReadEnum(s, PNG_Filter, 3);
    PNG_Compression = s->ReadI32LE();
    return ok;
  } catch (const EReadError&) {
    // The stream ended early: the fields read so far stay.
    return false;
  }
}

void TIOParamsVals::SaveToFile(const std::string& Name) const {
  TAtomicFileStream f(Name);
  SaveToStream(&f);
  // Reached only when the whole record was written; an exception in SaveToStream skips the commit.
  f.Commit();
}

bool TIOParamsVals::LoadFromFile(const std::string& Name) {
  // Opening happens outside the loader's try block, so an exception from it reaches the caller,
  // whereas a record that ends early gives false.
  TFileStream f(Name, fmOpenRead);
  return LoadFromStream(&f);
}

// Joins the registry's name, the first extension and a detail of the format: an interlaced GIF
// gives "CompuServe Bitmap (GIF) Interlaced". If the registry has no entry for the type, the name
// is left out but the detail is still added.
std::string TIOParamsVals::GetFileTypeStr() const {
  std::string r;
  PVXFileFormatInfo info = VXFileFormatGetInfo(FileType);
  if (info) r = info->FullName + " (" + VXFirstExtension(*info) + ")";
  switch (FileType) {
    case 1: {
      static const char* k[] = {" Uncompressed", " Huffman", " Group 3 Fax", " Group 3 Fax 2D", " Group 4 Fax",
                                " LZW", " Jpeg v.5", " Jpeg", " PackBits RLE"};
      // The enumeration value indexes the table directly, so the names must stay in the order of
      // the enumerators, and the bound must equal the table's length.
      if (TIFF_Compression < 9) r += k[TIFF_Compression];
      break;
    }
    case 2:
      if (GIF_Interlaced) r += " Interlaced";
      break;
    case 3: {
      // The first entry is empty, so colour space 0 adds nothing to the text.
      static const char* k[] = {"", " Gray level", " YCbCr", " CMYK", " YCbCrK"};
      if (JPEG_ColorSpace < 5) r += k[JPEG_ColorSpace];
      break;
    }
    case 4:
      if (PCX_Compression == ioPCX_UNCOMPRESSED) r += " Uncompressed";
      break;
    case 5: {
      static const char* k[] = {" ver.1", " ver.3", " OS/2 v.1", " OS/2 v.2"};
      if (BMP_Version < 4) r += k[BMP_Version];
      break;
    }
    case 8:
      if (PNG_Interlaced) r += " Interlaced";
      break;
    default: break;
  }
  return r;
}

}  // namespace vx
