// The parameter record: defaults, copying, descriptions and its stored form.
// Expected streams are built here field by field from the stored layout
// (not with the record's own writer), so a writer and a reader that agree
// on a wrong layout still fail.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "AllocWatch.h"
#include <vexora/codecs/IOParams.h>
#include <vexora/platform/core/Exceptions.h>

using namespace vx;

namespace {

// Little-endian byte builder for hand-made stored records.
struct Bytes {
  std::vector<uint8_t> b;
  Bytes& i32(int32_t v) {
    // Going through uint32_t makes the shift well defined for negative values too: -1 becomes FF
    // FF FF FF, and 640 (0x280) becomes 80 02 00 00.
    for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k)));
    return *this;
  }
  Bytes& u8(int v) {
    b.push_back(static_cast<uint8_t>(v));
    return *this;
  }
  // A string is stored as a 4-byte length and then the raw characters with no terminator, so
  // "pic.tif" takes 11 bytes and "" takes four zero bytes.
  Bytes& str(const std::string& s) {
    i32(static_cast<int32_t>(s.size()));
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
  // Colours are stored blue first, while CreateRGB takes red first. That is why rgb(4, 5, 6) is
  // expected back as CreateRGB(6, 5, 4).
  Bytes& rgb(int bl, int g, int r) { return u8(bl).u8(g).u8(r); }
  size_t size() const { return b.size(); }
};

// Reads through at(), so an offset that runs past the end throws and fails the test instead of
// reading foreign memory.
int32_t I32At(const std::vector<uint8_t>& v, size_t off) {
  uint32_t x = 0;
  for (int k = 0; k < 4; ++k) x |= static_cast<uint32_t>(v.at(off + k)) << (8 * k);
  return static_cast<int32_t>(x);
}

std::vector<uint8_t> Store(const TIOParamsVals& p) {
  TMemoryStream m;
  p.SaveToStream(&m);
  return m.Bytes();
}

// The default len is cut down to the whole buffer. A smaller len makes the stream end early, which
// is how the truncation test cuts a record at a chosen byte.
bool LoadBytes(TIOParamsVals& p, const std::vector<uint8_t>& b, size_t len = SIZE_MAX) {
  TReadOnlyMemoryStream s(b.data(), std::min(len, b.size()));
  return p.LoadFromStream(&s);
}

// A record in the given version (0, 1 or 2) with distinct values in every
// field, as a writer of that version lays it out.
Bytes Handmade(int version) {
  Bytes x;
  x.i32(version).str("pic.tif");
  // FileType takes four bytes in version 2 and one byte before that, so in the older versions
  // everything behind it sits three bytes earlier.
  if (version == 2)
    x.i32(1);
  else
    x.u8(1);
  x.i32(4).i32(1).i32(640).i32(480).i32(300).i32(150);  // bits, samples, w, h, dpi
  // The count comes first, then three bytes per entry. In version 2 the count is at offset 43 and
  // the entries start at 47, numbers that the hostile tests below rely on.
  x.i32(2).rgb(1, 2, 3).rgb(4, 5, 6);                   // palette
  x.u8(ioTIFF_PACKBITS).i32(3).u8(ioTIFF_RGBPALETTE).i32(2).i32(11).i32(12);
  x.str("doc").str("").str("page");
  x.i32(7).i32(9);
  x.str("GIF87a").i32(5).i32(21).i32(22).i32(33);
  x.u8(1).rgb(10, 20, 30).u8(1).i32(320).i32(200).rgb(40, 50, 60).i32(49);
  x.u8(ioJPEG_CMYK).i32(85).u8(ioJPEG_FLOAT).u8(1).i32(17).u8(1);
  // Version 0 has no scale byte. With the wider FileType this gives records of 185, 186 and 189
  // bytes for versions 0, 1 and 2.
  if (version >= 1) x.u8(ioJPEG_QUARTER);
  x.i32(3).u8(ioPCX_UNCOMPRESSED).u8(ioBMP_BMOS2V2).u8(ioBMP_RLE);
  x.i32(101).i32(102).i32(103).i32(104);  // ICO/CUR (other meaning in version 0)
  x.u8(1).rgb(70, 80, 90).u8(ioPNG_FILTER_PAETH).i32(9);
  return x;
}

// Expects the values that Handmade writes, so the two must be changed together. A failing ASSERT
// in here only leaves this helper; the calling test goes on.
void ExpectHandmadeFields(const TIOParamsVals& p, int version) {
  EXPECT_EQ(p.FileName, "pic.tif");
  EXPECT_EQ(p.FileType, 1);
  EXPECT_EQ(p.BitsPerSample, 4);
  EXPECT_EQ(p.SamplesPerPixel, 1);
  EXPECT_EQ(p.Width, 640);
  EXPECT_EQ(p.Height, 480);
  EXPECT_EQ(p.DpiX, 300);
  EXPECT_EQ(p.DpiY, 150);
  // Both checks are ASSERTs because ColorMap[1] is indexed right after them.
  ASSERT_EQ(p.ColorMapCount, 2);
  ASSERT_EQ(p.ColorMap.size(), 2u);
  EXPECT_EQ(p.ColorMap[1], CreateRGB(6, 5, 4));
  EXPECT_EQ(p.TIFF_Compression, ioTIFF_PACKBITS);
  EXPECT_EQ(p.TIFF_ImageIndex, 3);
  EXPECT_EQ(p.TIFF_PhotometInterpret, ioTIFF_RGBPALETTE);
  EXPECT_EQ(p.TIFF_PlanarConf, 2);
  EXPECT_EQ(p.TIFF_XPos, 11);
  EXPECT_EQ(p.TIFF_YPos, 12);
  EXPECT_EQ(p.TIFF_DocName, "doc");
  EXPECT_EQ(p.TIFF_ImageDescription, "");
  EXPECT_EQ(p.TIFF_PageName, "page");
  EXPECT_EQ(p.TIFF_PageNumber, 7);
  EXPECT_EQ(p.TIFF_PagesCount, 9);
  EXPECT_EQ(p.GIF_Version, "GIF87a");
  EXPECT_EQ(p.GIF_ImageIndex, 5);
  EXPECT_EQ(p.GIF_XPos, 21);
  EXPECT_EQ(p.GIF_YPos, 22);
  EXPECT_EQ(p.GIF_DelayTime, 33);
  EXPECT_TRUE(p.GIF_FlagTranspColor);
  EXPECT_EQ(p.GIF_TranspColor, CreateRGB(30, 20, 10));
  EXPECT_TRUE(p.GIF_Interlaced);
  EXPECT_EQ(p.GIF_WinWidth, 320);
  EXPECT_EQ(p.GIF_WinHeight, 200);
  EXPECT_EQ(p.GIF_Background, CreateRGB(60, 50, 40));
  EXPECT_EQ(p.GIF_Ratio, 49);
  EXPECT_EQ(p.JPEG_ColorSpace, ioJPEG_CMYK);
  EXPECT_EQ(p.JPEG_Quality, 85);
  EXPECT_EQ(p.JPEG_DCTMethod, ioJPEG_FLOAT);
  EXPECT_TRUE(p.JPEG_OptimalHuffman);
  EXPECT_EQ(p.JPEG_Smooth, 17);
  EXPECT_TRUE(p.JPEG_Progressive);
  EXPECT_EQ(p.PCX_Version, 3);
  EXPECT_EQ(p.PCX_Compression, ioPCX_UNCOMPRESSED);
  EXPECT_EQ(p.BMP_Version, ioBMP_BMOS2V2);
  EXPECT_EQ(p.BMP_Compression, ioBMP_RLE);
  // The four integers are present in a version 0 record but do not carry these meanings, so the
  // reader has to step over them and leave zeros in the fields.
  if (version == 0) {
    EXPECT_EQ(p.ICO_ImageIndex, 0);
    EXPECT_EQ(p.CUR_ImageIndex, 0);
    EXPECT_EQ(p.CUR_XHotSpot, 0);
    EXPECT_EQ(p.CUR_YHotSpot, 0);
  } else {
    EXPECT_EQ(p.JPEG_Scale, ioJPEG_QUARTER);
    EXPECT_EQ(p.ICO_ImageIndex, 101);
    EXPECT_EQ(p.CUR_ImageIndex, 102);
    EXPECT_EQ(p.CUR_XHotSpot, 103);
    EXPECT_EQ(p.CUR_YHotSpot, 104);
  }
  EXPECT_TRUE(p.PNG_Interlaced);
  EXPECT_EQ(p.PNG_Background, CreateRGB(90, 80, 70));
  EXPECT_EQ(p.PNG_Filter, ioPNG_FILTER_PAETH);
  EXPECT_EQ(p.PNG_Compression, 9);
}

struct FakeOwner : TIOParamsOwner {
  TBitmap* bmp = nullptr;
  bool view = false;
  TBitmap* ParamsOwnerBitmap() override { return bmp; }
  bool ParamsOwnerDPI(int& x, int& y) override {
    // Returning before x and y are written models an owner without a resolution; the record must
    // then keep the one it has.
    if (!view) return false;
    x = 72;
    y = 144;
    return true;
  }
};

}  // namespace

TEST(IOParams, DefaultRecordStoresTheFixedLayout) {
  TIOParamsVals p;
  EXPECT_EQ(p.Width, 0);
  EXPECT_EQ(p.Height, 0);
  EXPECT_EQ(p.DpiX, 0);
  EXPECT_EQ(p.DpiY, 0);
  std::vector<uint8_t> got = Store(p);

  // Field order and widths are spelled out here by hand. A new stored field or a changed default
  // has to be entered in this list, and the offsets further down move with it.
  Bytes want;
  want.i32(2).str("").i32(0);
  want.i32(8).i32(3).i32(0).i32(0).i32(0).i32(0);
  want.i32(0);                                   // no palette
  want.u8(0).i32(0).u8(2).i32(1).i32(0).i32(0);  // TIFF: uncompressed, RGB, planar 1
  want.str("").str("").str("").i32(0).i32(0);
  want.str("GIF89a").i32(0).i32(0).i32(0).i32(0);
  want.u8(0).rgb(0, 0, 0).u8(0).i32(0).i32(0).rgb(0, 0, 0).i32(0);
  want.u8(2).i32(50).u8(0).u8(0).i32(0).u8(0).u8(1);  // JPEG: YCbCr, 50, ISLOW, -, 0, -, full size
  want.i32(5).u8(1).u8(1).u8(0);                      // PCX 5 RLE, BMP ver.3 uncompressed
  want.i32(0).i32(0).i32(0).i32(0);
  want.u8(0).rgb(0, 0, 0).u8(0).i32(5);
  // Compares the whole record byte by byte; the offset checks that follow also guard against a
  // mistake in the hand-made list itself.
  EXPECT_EQ(got, want.b);

  // Size and a few offsets, summed up from the layout table.
  ASSERT_EQ(got.size(), 169u);
  EXPECT_EQ(I32At(got, 0), 2);   // version
  EXPECT_EQ(I32At(got, 8), 0);   // FileType, 4 bytes in version 2
  EXPECT_EQ(I32At(got, 12), 8);  // BitsPerSample
  // 4 for the version, 4 for the empty FileName, 4 for FileType and 6 * 4 for the integers give
  // 36.
  EXPECT_EQ(I32At(got, 36), 0);  // ColorMapCount
  EXPECT_EQ(got[45], 2);         // TIFF_PhotometInterpret = RGB
  // From the photometric byte at 45: 1 for itself, 3 * 4 for the planar and position integers, 3 *
  // 4 for three empty strings and 2 * 4 for the page numbers lead to 78.
  EXPECT_EQ(I32At(got, 78), 6);  // length of GIF_Version
  EXPECT_EQ(std::string(got.begin() + 82, got.begin() + 88), "GIF89a");
  // The six characters of GIF_Version end at 88. Four integers (16 bytes) and the 20 bytes from
  // the transparency flag to the ratio lead to 124, the colour space byte, with the quality right
  // behind it.
  EXPECT_EQ(I32At(got, 125), 50);  // JPEG_Quality
  EXPECT_EQ(got[136], 1);          // JPEG_Scale = full size
  EXPECT_EQ(I32At(got, 137), 5);   // PCX_Version
  EXPECT_EQ(I32At(got, 165), 5);   // PNG_Compression, the last field
}

TEST(IOParams, DefaultsComeFromTheOwnerOnlyWhenItHasThem) {
  FakeOwner o;
  TIOParamsVals p(&o);
  // Values that differ from the defaults, so that a field which is reset can be told from one that
  // is left alone.
  p.Width = 11;
  p.Height = 12;
  p.DpiX = 13;
  p.DpiY = 14;
  p.ICO_ImageIndex = 3;
  p.CUR_XHotSpot = 4;
  p.FileName = "x";
  p.FileType = 5;
  TRGB pal[2];
  p.SetColorMap(pal, 2);
  p.SetDefaultParams();
  EXPECT_EQ(p.Width, 11);  // no bitmap, no view: sizes and resolution stay
  EXPECT_EQ(p.DpiY, 14);
  EXPECT_EQ(p.ICO_ImageIndex, 0);
  EXPECT_EQ(p.CUR_XHotSpot, 0);
  EXPECT_EQ(p.FileName, "");
  EXPECT_EQ(p.FileType, 0);
  EXPECT_EQ(p.ColorMapCount, 0);
  EXPECT_TRUE(p.ColorMap.empty());

  TBitmap b(33, 44);
  o.bmp = &b;
  o.view = true;
  // The owner is asked again on each call, so a bitmap or view that appears after construction is
  // picked up here.
  p.SetDefaultParams();
  EXPECT_EQ(p.Width, 33);
  EXPECT_EQ(p.Height, 44);
  EXPECT_EQ(p.DpiX, 72);
  EXPECT_EQ(p.DpiY, 144);
}

TEST(IOParams, DefaultsFollowTheGlobalLzwHooks) {
  auto dec = [](TStream*, int, int, bool, uint8_t*) {};
  // The hook is a global shared with other tests, so it is saved here and put back below. The
  // check in between is an EXPECT, which does not leave the test before the restore.
  TGIFLZWDecompFunc saved = DefGIF_LZWDECOMPFUNC;
  DefGIF_LZWDECOMPFUNC = dec;
  TIOParamsVals p;
  EXPECT_EQ(p.GIF_LZWDecompFunc, static_cast<TGIFLZWDecompFunc>(dec));
  DefGIF_LZWDECOMPFUNC = saved;
  // A record takes the hook when its defaults are set. Changing the global afterwards does not
  // reach an existing record until SetDefaultParams runs again.
  p.SetDefaultParams();
  EXPECT_EQ(p.GIF_LZWDecompFunc, saved);
}

TEST(IOParams, RoundTripKeepsEveryStoredField) {
  TIOParamsVals a;
  ASSERT_TRUE(LoadBytes(a, Handmade(2).b));
  std::vector<TRGB> pal(256);
  // The first component alone runs through 0 to 255, so no two entries are equal and a swapped or
  // dropped entry shows up.
  for (int i = 0; i < 256; ++i)
    pal[i] = CreateRGB(static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 7));
  a.SetColorMap(pal.data(), 256);
  // Empty strings in the middle of the record check that a zero length is written and read without
  // shifting the fields behind it.
  a.TIFF_DocName.clear();
  a.FileName.clear();
  a.GIF_Version.clear();
  std::vector<uint8_t> bytes = Store(a);
  EXPECT_EQ(I32At(bytes, 36), 256) << "ColorMapCount follows an empty FileName, FileType and the 6 integers";

  TIOParamsVals b;
  ASSERT_TRUE(LoadBytes(b, bytes));
  EXPECT_EQ(b.ColorMapCount, 256);
  EXPECT_EQ(b.ColorMap, pal);
  EXPECT_EQ(b.FileName, "");
  EXPECT_EQ(b.TIFF_DocName, "");
  EXPECT_EQ(b.GIF_Version, "");
  // Storing the loaded record again also covers the fields that are not compared one by one above.
  EXPECT_EQ(Store(b), bytes);  // nothing lost or added on the way
}

TEST(IOParams, OlderVersionsLoad) {
  for (int version : {0, 1, 2}) {
    SCOPED_TRACE(version);
    TIOParamsVals p;
    // 77 is neither a default nor a stored value, so the zeros expected for version 0 can only
    // come from the load itself.
    p.ICO_ImageIndex = p.CUR_ImageIndex = p.CUR_XHotSpot = p.CUR_YHotSpot = 77;
    Bytes b = Handmade(version);
    // The stream is built here and not in LoadBytes because its position is needed after the load.
    TReadOnlyMemoryStream s(b.b.data(), b.size());
    ASSERT_TRUE(p.LoadFromStream(&s));
    EXPECT_EQ(s.Position(), static_cast<int64_t>(b.size())) << "reads exactly the record";
    ExpectHandmadeFields(p, version);
    if (version == 0) {
      EXPECT_EQ(p.JPEG_Scale, ioJPEG_FULLSIZE) << "not stored in version 0: keeps its value";
    }
  }
}

TEST(IOParams, UnknownVersionLeavesTheRecordUnchanged) {
  TIOParamsVals p;
  p.FileName = "keep";
  p.JPEG_Quality = 93;
  TRGB pal[3] = {CreateRGB(1, 2, 3), CreateRGB(4, 5, 6), CreateRGB(7, 8, 9)};
  p.SetColorMap(pal, 3);
  std::vector<uint8_t> before = Store(p);
  for (int v : {3, 100, -1}) {
    Bytes b = Handmade(2);
    // Only the version integer is replaced: 3 gives 03 00 00 00 and -1 gives FF FF FF FF. The rest
    // stays a valid version 2 record, so a reader that went on regardless would overwrite "keep"
    // with "pic.tif".
    b.b[0] = static_cast<uint8_t>(v);
    b.b[1] = b.b[2] = b.b[3] = v < 0 ? 0xFF : 0;
    EXPECT_FALSE(LoadBytes(p, b.b));
    EXPECT_EQ(Store(p), before);
  }
}

TEST(IOParams, AssignGivesAnIndependentCopy) {
  // Lives on the heap so that it can be destroyed before the copy is examined; a palette shared
  // between the two would then show.
  auto* src = new TIOParamsVals;
  ASSERT_TRUE(LoadBytes(*src, Handmade(2).b));
  auto enc = [](const uint8_t*, int, TStream*, intptr_t&) {};
  // The hooks are not part of the stored form, so comparing Store results cannot see them and this
  // one is checked directly.
  src->TIFF_LZWCompFunc = enc;
  FakeOwner o;
  TIOParamsVals dst(&o);
  // The target starts with a longer palette, so Assign has to replace five entries by two and not
  // just overwrite the first ones.
  TRGB old[5];
  dst.SetColorMap(old, 5);
  dst.Assign(*src);
  EXPECT_EQ(dst.Owner(), &o) << "the owner is not copied";
  EXPECT_EQ(dst.TIFF_LZWCompFunc, static_cast<TTIFFLZWCompFunc>(enc));
  std::vector<uint8_t> copy = Store(dst);
  EXPECT_EQ(copy, Store(*src));
  src->ColorMap[0] = CreateRGB(99, 99, 99);
  delete src;
  ASSERT_EQ(dst.ColorMapCount, 2);
  EXPECT_EQ(dst.ColorMap[0], CreateRGB(3, 2, 1));
  EXPECT_EQ(Store(dst), copy);
}

TEST(IOParams, FileTypeDescriptions) {
  struct Case {
    int type;
    // Lambdas without captures convert to plain function pointers, which keeps the table a simple
    // aggregate.
    void (*set)(TIOParamsVals&);
    const char* want;
  } cases[] = {
      {0, [](TIOParamsVals&) {}, ""},
      {77, [](TIOParamsVals&) {}, ""},
      {5, [](TIOParamsVals& p) { p.BMP_Version = ioBMP_BMOS2V1; }, "Windows Bitmap (BMP) OS/2 v.1"},
      {5, [](TIOParamsVals& p) { p.BMP_Version = ioBMP_BM; }, "Windows Bitmap (BMP) ver.1"},
      {3, [](TIOParamsVals& p) { p.JPEG_ColorSpace = ioJPEG_YCbCr; }, "JPEG Bitmap (JPG) YCbCr"},
      {3, [](TIOParamsVals& p) { p.JPEG_ColorSpace = ioJPEG_RGB; }, "JPEG Bitmap (JPG)"},
      {1, [](TIOParamsVals& p) { p.TIFF_Compression = ioTIFF_G3FAX2D; }, "TIFF Bitmap (TIF) Group 3 Fax 2D"},
      {1, [](TIOParamsVals& p) { p.TIFF_Compression = ioTIFF_PACKBITS; }, "TIFF Bitmap (TIF) PackBits RLE"},
      {2, [](TIOParamsVals& p) { p.GIF_Interlaced = true; }, "CompuServe Bitmap (GIF) Interlaced"},
      {2, [](TIOParamsVals&) {}, "CompuServe Bitmap (GIF)"},
      {4, [](TIOParamsVals& p) { p.PCX_Compression = ioPCX_UNCOMPRESSED; }, "PaintBrush (PCX) Uncompressed"},
      {4, [](TIOParamsVals&) {}, "PaintBrush (PCX)"},
      {8, [](TIOParamsVals& p) { p.PNG_Interlaced = true; }, "Portable Network Graphics (PNG) Interlaced"},
      {6, [](TIOParamsVals&) {}, "Windows Icon (ICO)"},
      // Enumeration values no stored record can produce still describe safely.
      {1, [](TIOParamsVals& p) { p.TIFF_Compression = static_cast<TIOTIFFCompression>(200); }, "TIFF Bitmap (TIF)"},
      {5, [](TIOParamsVals& p) { p.BMP_Version = static_cast<TIOBMPVersion>(9); }, "Windows Bitmap (BMP)"},
  };
  for (const auto& c : cases) {
    // A fresh record for each case, so the rows with an empty setter describe the defaults: GIF
    // not interlaced and PCX with RLE, neither of which adds a suffix.
    TIOParamsVals p;
    p.FileType = c.type;
    c.set(p);
    EXPECT_EQ(p.GetFileTypeStr(), c.want) << "type " << c.type;
  }
}

TEST(IOParams, FilesRoundTripAndMissingFilesRaise) {
  // The process id keeps test processes that run at the same time from sharing a file.
  std::string name = ::testing::TempDir() + "vx_params_" + std::to_string(::getpid()) + ".bin";
  TIOParamsVals a;
  ASSERT_TRUE(LoadBytes(a, Handmade(2).b));
  a.SaveToFile(name);
  TIOParamsVals b;
  EXPECT_TRUE(b.LoadFromFile(name));
  ExpectHandmadeFields(b, 2);

  // A hostile file goes through the buffered file stream the same way.
  Bytes h = Handmade(2);
  int32_t huge = INT32_MAX;
  // 43 = 4 (version) + 11 (FileName) + 4 (FileType) + 24 (six integers).
  std::memcpy(h.b.data() + 43, &huge, 4);  // ColorMapCount
  {
    // The inner scope destroys the stream, and so closes the file, before it is opened again for
    // loading.
    TFileStream f(name, fmCreate);
    // The palette entries start at 47, so 60 bytes leave 13 for them: four whole entries and one
    // spare byte, against a count that claims INT32_MAX.
    f.WriteBuffer(h.b.data(), 60);
  }
  TIOParamsVals c;
  AllocWatch w;
  EXPECT_FALSE(c.LoadFromFile(name));
  EXPECT_LT(w.Largest(), 1u << 17);  // the file buffer itself is 64 KiB
  EXPECT_EQ(c.ColorMapCount, (60 - 47) / 3);
  // Removing the file also sets up the next check, which needs a name that does not exist.
  std::remove(name.c_str());
  EXPECT_THROW(b.LoadFromFile(name), EFOpenError);
  EXPECT_THROW(a.SaveToFile("/nonexistent-dir/x.bin"), EFCreateError);
}

// ---------------------------------------------------------------- hostile records

TEST(IOParamsHostile, HugeOrNegativePaletteCounts) {
  const size_t countAt = 4 + 4 + 7 + 4 + 24;  // version, FileName "pic.tif", FileType, 6 integers
  // 0x40000000 entries of three bytes exceed a signed 32-bit size, 1000 is a modest count that
  // still runs past the end, and the negative ones must not turn into huge unsigned sizes.
  for (int32_t count : {INT32_MAX, 0x40000000, 1000, -1, INT32_MIN}) {
    SCOPED_TRACE(count);
    Bytes b = Handmade(2);
    // Confirms that the computed offset really hits the count before it is overwritten.
    ASSERT_EQ(I32At(b.b, countAt), 2);
    std::memcpy(b.b.data() + countAt, &count, 4);  // the test machine is little-endian like the layout
    TIOParamsVals p;
    AllocWatch w;
    bool ok = LoadBytes(p, b.b);
    EXPECT_LT(w.Largest(), 1u << 16) << "no allocation beyond what the stream holds";
    EXPECT_GT(w.Largest(), 0u) << "the watch sees the library's allocations";
    // Count and palette size have to agree even after a failed load, since callers may index
    // ColorMap by ColorMapCount.
    EXPECT_EQ(p.ColorMap.size(), static_cast<size_t>(p.ColorMapCount));
    if (count < 0) {
      // No palette; the next bytes (the old palette) are read as the following fields.
      EXPECT_EQ(p.ColorMapCount, 0);
    } else {
      EXPECT_FALSE(ok);
      // 189 - 43 - 4 = 142 bytes are left, which makes 47 entries with one byte over. The two
      // genuine entries come first; the others are the following fields read as colours.
      const int64_t left = static_cast<int64_t>(b.size() - countAt - 4);
      EXPECT_EQ(p.ColorMapCount, left / 3) << "entries actually read";
      EXPECT_EQ(p.ColorMap[1], CreateRGB(6, 5, 4));
    }
  }
}

TEST(IOParamsHostile, HugeOrNegativeStringLengths) {
  // Comes to 71. The last terms are the compression byte, the image index, the photometric byte
  // and the three integers for planar configuration and position.
  const size_t docAt = 4 + 4 + 7 + 4 + 24 + 4 + 6 + 1 + 4 + 1 + 12;  // TIFF_DocName length
  for (size_t at : {size_t(4), docAt}) {
    for (int32_t len : {INT32_MAX, 0x7FFFFFF0, -1, INT32_MIN}) {
      SCOPED_TRACE(testing::Message() << at << " " << len);
      Bytes b = Handmade(2);
      std::memcpy(b.b.data() + at, &len, 4);
      TIOParamsVals p;
      AllocWatch w;
      EXPECT_FALSE(LoadBytes(p, b.b));
      EXPECT_LT(w.Largest(), 1u << 16);
      // Whatever length is claimed, a string cannot hold more characters than the record has
      // bytes.
      EXPECT_LE(p.FileName.size(), b.size());
      EXPECT_LE(p.TIFF_DocName.size(), b.size());
      if (len < 0 && at == 4) {
        EXPECT_EQ(p.FileName, "");
      }
    }
  }
}

TEST(IOParamsHostile, OutOfRangeEnumerationBytesKeepTheField) {
  // Byte offsets of every enumeration in the hand-made version-2 record.
  const size_t tiffComp = 4 + 11 + 4 + 24 + 4 + 6;
  Bytes b = Handmade(2);
  std::vector<uint8_t> v = b.b;
  v[tiffComp] = 9;        // one past ioTIFF_PACKBITS
  // Five bytes on, past the compression byte and the 4-byte image index.
  v[tiffComp + 5] = 255;  // TIFF_PhotometInterpret
  // Counted from the end of the record, last field first: 45 bytes back from 189 is 144. The
  // ASSERT below checks the result before the byte is changed.
  const size_t jpegCs = b.size() - (4 + 1 + 3 + 1 + 16 + 3 + 4 + 1 + 1 + 4 + 1 + 1 + 4 + 1);
  ASSERT_EQ(v[jpegCs], ioJPEG_CMYK);
  v[jpegCs] = 5;
  const size_t pngFilter = b.size() - 5;
  ASSERT_EQ(v[pngFilter], ioPNG_FILTER_PAETH);
  v[pngFilter] = 3;
  TIOParamsVals p;
  // Set to something other than the default, to show that a bad byte keeps the value from before
  // the load and does not reset it. The other three fields keep their defaults.
  p.TIFF_Compression = ioTIFF_LZW;
  EXPECT_TRUE(LoadBytes(p, v));
  EXPECT_EQ(p.TIFF_Compression, ioTIFF_LZW);
  EXPECT_EQ(p.TIFF_PhotometInterpret, ioTIFF_RGB);
  EXPECT_EQ(p.JPEG_ColorSpace, ioJPEG_YCbCr);
  EXPECT_EQ(p.PNG_Filter, ioPNG_FILTER_NONE);
  EXPECT_EQ(p.PNG_Compression, 9) << "the fields after a bad byte still load";
  p.FileType = 1;
  EXPECT_EQ(p.GetFileTypeStr(), "TIFF Bitmap (TIF) LZW");
}

TEST(IOParamsHostile, TruncationAtEveryOffset) {
  for (int version : {0, 1, 2}) {
    Bytes b = Handmade(version);
    // Stops one short of the full size, so each of these loads lacks at least one byte and has to
    // report failure.
    for (size_t len = 0; len < b.size(); ++len) {
      SCOPED_TRACE(testing::Message() << "version " << version << " length " << len);
      TIOParamsVals p;
      AllocWatch w;
      EXPECT_FALSE(LoadBytes(p, b.b, len));
      EXPECT_LT(w.Largest(), 1u << 16);
      EXPECT_EQ(p.ColorMap.size(), static_cast<size_t>(p.ColorMapCount));
      // The count itself is not tampered with, so a cut can only lower it: a version 2 record of
      // 50 bytes holds one whole entry.
      EXPECT_LE(p.ColorMapCount, 2);
      TMemoryStream out;
      p.SaveToStream(&out);  // the partial record still stores consistently
      // Saving writes the version 2 layout whichever version was loaded, so the count sits at 36
      // plus the length of the FileName that was read.
      EXPECT_EQ(I32At(out.Bytes(), 4 + 4 + p.FileName.size() + 4 + 24), p.ColorMapCount);
    }
  }
}
