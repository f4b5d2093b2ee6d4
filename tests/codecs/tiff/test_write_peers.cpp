// Our TIFFs are read by libtiff (tiffinfo -D clean, tiffcp -c none gives our
// pixels) and ImageMagick; inserting, appending and deleting pages of an
// ImageMagick file gives the page order tiffinfo shows.
#include "codecs/tiff/TiffTestUtil.h"

using namespace tifftest;

namespace {

// Builds the same picture for a given size each time, mixing busy and flat areas so that run-based
// and dictionary codings both get work. Values wrap at 256: blue at x = 37, y = 0 is 259, stored
// as 3.
std::unique_ptr<vx::TBitmap> ColourPicture(int w, int h) {
  auto bm = std::make_unique<vx::TBitmap>(w, h, vx::pf24bit);
  for (int y = 0; y < h; ++y) {
    uint8_t* r = bm->Scanline(y);
    for (int x = 0; x < w; ++x) {
      r[3 * x] = static_cast<uint8_t>(x * 7 + y);          // blue
      r[3 * x + 1] = static_cast<uint8_t>(y < h / 2 ? 40 : x * 3);  // green, a flat half
      // Red changes every 9 pixels: x = 0 to 8 gives 0, x = 9 to 17 gives 30, and x = 81 wraps
      // from 270 to 14.
      r[3 * x + 2] = static_cast<uint8_t>((x / 9) * 30);  // red, runs
    }
  }
  return bm;
}

// Sets bits for white pixels only and relies on a new bitmap starting with zeroed rows, so
// whatever is left untouched is black.
std::unique_ptr<vx::TBitmap> BilevelPicture(int w, int h) {
  auto bm = std::make_unique<vx::TBitmap>(w, h, vx::pf1bit);
  for (int y = 0; y < h; ++y) {
    uint8_t* r = bm->Scanline(y);
    for (int x = 0; x < w; ++x) {
      const bool black = (x > 3 && x < 20 + y) || ((x - 2 * y) % 37 == 0) || (y == 5 && x > w / 3);
      // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1.
      if (!black) r[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
    }
  }
  return bm;
}

// With append set, the page goes into the existing file at TIFF_ImageIndex; otherwise the file is
// created anew. Each stream closes at the end of its block, so the outside tools see a finished
// file once this returns. The result is the page count reported by the writer.
int WriteTo(const std::string& path, vx::TBitmap& bm, vx::TIOParamsVals& p, bool append = false) {
  vx::VXInstallLzwCoders();
  bool aborting = false;
  vx::TProgressRec pr;
  pr.Aborting = &aborting;
  int pages;
  if (append) {
    vx::TFileStream s(path, vx::fmOpenReadWrite);
    pages = vx::TIFFWriteStream(&s, true, &bm, pr, p);
  } else {
    vx::TFileStream s(path, vx::fmCreate);
    pages = vx::TIFFWriteStream(&s, false, &bm, pr, p);
  }
  // EXPECT is used because ASSERT returns without a value and does not compile in a function that
  // returns int.
  EXPECT_FALSE(aborting);
  return pages;
}

// tiffinfo -D must decode every strip without a complaint on stderr.
void ExpectLibtiffClean(const std::string& path) {
  // The order of the redirections matters: stderr is first pointed at the captured output, then
  // stdout is discarded. The other way round both would be thrown away and the check could not
  // fail.
  std::string err = Capture("tiffinfo -D " + Quote(path) + " 2>&1 >/dev/null");
  EXPECT_EQ(err, "") << path;
}

// The text after every "Key: " up to the end of its line.
std::vector<std::string> Fields(const std::string& text, const std::string& key) {
  std::vector<std::string> out;
  for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
    const size_t from = at + key.size();
    // On a last line without a newline, find gives npos and the huge length is cut by substr to
    // the end of the text.
    out.push_back(text.substr(from, text.find('\n', from) - from));
  }
  return out;
}

// Lists the widths in the order tiffinfo walks the pages. The tests give their pages different
// widths, so this list shows the page order at a glance.
std::vector<int> PageWidths(const std::string& path) {
  std::vector<int> w;
  // The length follows on the same line, as in 30 Image Length: 10; stoi stops at the first
  // character that is not a digit.
  for (const std::string& f : Fields(Capture("tiffinfo " + Quote(path) + " 2>/dev/null"), "Image Width: "))
    w.push_back(std::stoi(f));
  return w;
}

}  // namespace

TEST(TiffWritePeers, EveryCompressionReadsBackInLibtiffAndImageMagick) {
  TempDir dir;
  struct Case {
    vx::TIOTIFFCompression c;
    bool bilevel;
    bool cmyk;
    int tag;  // compression libtiff must report
  } cases[] = {
      {vx::ioTIFF_UNCOMPRESSED, false, false, 1}, {vx::ioTIFF_LZW, false, false, 5},
      {vx::ioTIFF_PACKBITS, false, false, 32773}, {vx::ioTIFF_LZW, false, true, 5},
      {vx::ioTIFF_UNCOMPRESSED, false, true, 1},  {vx::ioTIFF_UNCOMPRESSED, true, false, 1},
      {vx::ioTIFF_CCITT1D, true, false, 2},       {vx::ioTIFF_G3FAX1D, true, false, 3},
      {vx::ioTIFF_G3FAX2D, true, false, 3},       {vx::ioTIFF_G4FAX, true, false, 4},
      {vx::ioTIFF_LZW, true, false, 5},           {vx::ioTIFF_PACKBITS, true, false, 32773},
      {vx::ioTIFF_G4FAX, false, false, 1},  // fax codes on a colour page fall back to none
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.c) + (k.bilevel ? " bilevel" : "") + (k.cmyk ? " cmyk" : ""));
    auto bm = k.bilevel ? BilevelPicture(3000, 29) : ColourPicture(83, 41);
    // Group 4 keeps the 3000-pixel picture with its long runs. The other bilevel cases use 101
    // pixels, which is 13 bytes with three padding bits.
    if (k.bilevel && k.c != vx::ioTIFF_G4FAX) bm = BilevelPicture(101, 37);
    vx::TIOParamsVals p;
    p.BitsPerSample = k.bilevel ? 1 : 8;
    p.SamplesPerPixel = k.bilevel ? 1 : 3;
    p.TIFF_Compression = k.c;
    p.TIFF_PhotometInterpret = k.cmyk ? vx::ioTIFF_CMYK : vx::ioTIFF_RGB;
    p.DpiX = 300;
    p.DpiY = 200;
    p.TIFF_PageNumber = 2;
    p.TIFF_PagesCount = 5;
    p.TIFF_DocName = "doc";
    const std::string path = dir / "ours.tif";
    EXPECT_EQ(WriteTo(path, *bm, p), 1);
    ExpectLibtiffClean(path);
    const std::string info = Capture("tiffinfo " + Quote(path) + " 2>&1");
    // The page numbers are copied from the record and are not derived from the file, which holds
    // one page.
    EXPECT_NE(info.find("Page Number: 2-5"), std::string::npos) << info;
    EXPECT_NE(info.find("Resolution: 300, 200 pixels/inch"), std::string::npos) << info;
    const std::string plain = dir / "plain.tif";
    // Here libtiff does the decoding, so plain.tif shows how it reads our codes without relying on
    // our own reader.
    ASSERT_TRUE(Sh("tiffcp -c none " + Quote(path) + " " + Quote(plain)));
    const std::string ci = Capture("tiffinfo " + Quote(path));
    const auto scheme = Fields(ci, "Compression Scheme: ");
    // Exactly one scheme line means exactly one page was written.
    ASSERT_EQ(scheme.size(), 1u);
    const std::map<int, std::string> names = {{1, "None"}, {2, "CCITT RLE"}, {3, "CCITT Group 3"},
                                              {4, "CCITT Group 4"}, {5, "LZW"}, {32773, "PackBits"}};
    // Both Group 3 variants report the same scheme, so the pixel checks below have to prove the
    // one- and two-dimensional codings.
    EXPECT_EQ(scheme[0], names.at(k.tag));
    auto ours = RGBOf(*bm);
    // CMYK is lossy through its conversion; the rest must be exact.
    const int tol = k.cmyk ? 2 : 0;
    EXPECT_LE(MaxDiff(PeerRGB(plain), ours), tol);
    EXPECT_LE(MaxDiff(PeerRGB(path), ours), tol);
    Decoded back = DecodeFile(path);
    ASSERT_FALSE(back.aborting);
    EXPECT_LE(MaxDiff(RGBOf(*back.bm), ours), tol);
    EXPECT_EQ(back.params->TIFF_PageNumber, 2);
    EXPECT_EQ(back.params->TIFF_PagesCount, 5);
    EXPECT_EQ(back.params->TIFF_DocName, "doc");
    // The same codes in the other fill order, as libtiff rewrites them.
    const std::string lsb = dir / "lsb.tif";
    // Reversing the fill order mirrors the bits in each byte, and our reader has to undo that
    // before decoding.
    ASSERT_TRUE(Sh("tiffcp -f lsb2msb " + Quote(path) + " " + Quote(lsb)));
    Decoded rev = DecodeFile(lsb);
    ASSERT_FALSE(rev.aborting);
    EXPECT_LE(MaxDiff(RGBOf(*rev.bm), ours), tol);
  }
}

TEST(TiffWritePeers, InsertAppendDeleteInImageMagickFile) {
  TempDir dir;
  const std::string path = dir / "multi.tif";
  ASSERT_TRUE(Sh("convert-im6.q16 -size 30x10 xc:red -size 40x10 xc:green -size 50x10 xc:blue -compress lzw " + Quote(path)));
  // The indices used further on count on this starting order, so the test stops if it is wrong.
  ASSERT_EQ(PageWidths(path), (std::vector<int>{30, 40, 50}));
  auto bm = ColourPicture(77, 12);
  vx::TIOParamsVals p;
  p.TIFF_Compression = vx::ioTIFF_LZW;
  p.TIFF_ImageIndex = 1;
  // Index 1 places the new page before the one that held that index: 30, 77, 40, 50.
  EXPECT_EQ(WriteTo(path, *bm, p, true), 4);
  EXPECT_EQ(PageWidths(path), (std::vector<int>{30, 77, 40, 50}));
  p.TIFF_ImageIndex = 0;
  auto first = ColourPicture(11, 5);
  EXPECT_EQ(WriteTo(path, *first, p, true), 5);
  // An index beyond the last page appends, so 99 puts the page at the end of the five.
  p.TIFF_ImageIndex = 99;
  auto last = BilevelPicture(13, 7);
  p.BitsPerSample = p.SamplesPerPixel = 1;
  p.TIFF_Compression = vx::ioTIFF_G4FAX;
  EXPECT_EQ(WriteTo(path, *last, p, true), 6);
  EXPECT_EQ(PageWidths(path), (std::vector<int>{11, 30, 77, 40, 50, 13}));
  ExpectLibtiffClean(path);
  {
    vx::TFileStream s(path, vx::fmOpenReadWrite);
    // Removes the page 40 pixels wide, number 3 counted from 0, and returns the count from before
    // the removal.
    EXPECT_EQ(vx::algo::DeleteTIFFImStream(&s, 3), 6);
  }
  EXPECT_EQ(PageWidths(path), (std::vector<int>{11, 30, 77, 50, 13}));
  ExpectLibtiffClean(path);
  // Every page keeps its pixels.
  EXPECT_EQ(MaxDiff(PeerRGB(path, 2), RGBOf(*bm)), 0);
  EXPECT_EQ(MaxDiff(PeerRGB(path, 4), RGBOf(*last)), 0);
  Decoded red = DecodeFile(path, 1);
  EXPECT_EQ(red.pages, 5);
  EXPECT_EQ(MaxDiff(RGBOf(*red.bm), PeerRGB(path, 1)), 0);
  // An index past the end changes nothing.
  const auto before = ReadAll(path);
  {
    vx::TFileStream s(path, vx::fmOpenReadWrite);
    // Nothing is removed for index 9, so the count returned is the current 5.
    EXPECT_EQ(vx::algo::DeleteTIFFImStream(&s, 9), 5);
  }
  EXPECT_EQ(ReadAll(path), before);
  {
    vx::TFileStream s(path, vx::fmOpenRead);
    EXPECT_EQ(vx::algo::EnumTIFFImStream(&s), 5);
  }
}

TEST(TiffWritePeers, DeletingFromBigEndianFileKeepsByteOrder) {
  TempDir dir;
  const std::string im = dir / "im.tif", path = dir / "be.tif";
  ASSERT_TRUE(Sh("convert-im6.q16 rose: \\( rose: -flip \\) \\( rose: -flop \\) -compress RLE " + Quote(im)));
  // The -B option rewrites the file in big-endian order, which puts MM at its start.
  ASSERT_TRUE(Sh("tiffcp -B " + Quote(im) + " " + Quote(path)));
  {
    vx::TFileStream s(path, vx::fmOpenReadWrite);
    EXPECT_EQ(vx::algo::DeleteTIFFImStream(&s, 0), 3);
  }
  ExpectLibtiffClean(path);
  EXPECT_EQ(ReadAll(path)[0], 'M');
  // With the first page gone, page 0 here is page 1 of the source file, and so on.
  EXPECT_EQ(MaxDiff(PeerRGB(path, 0), PeerRGB(im, 1)), 0);
  EXPECT_EQ(MaxDiff(PeerRGB(path, 1), PeerRGB(im, 2)), 0);
  // Appending to a big-endian file is refused and leaves it alone.
  const auto before = ReadAll(path);
  auto bm = ColourPicture(5, 5);
  vx::TIOParamsVals p;
  bool aborting = false;
  vx::TProgressRec pr;
  pr.Aborting = &aborting;
  {
    vx::TFileStream s(path, vx::fmOpenReadWrite);
    // A refusal shows as a count of 0 together with the abort flag. WriteTo is not used here
    // because it expects the flag to stay clear.
    EXPECT_EQ(vx::TIFFWriteStream(&s, true, bm.get(), pr, p), 0);
  }
  EXPECT_TRUE(aborting);
  EXPECT_EQ(ReadAll(path), before);
}

TEST(TiffWritePeers, OffsetsCountFromTheStartOfTheTiff) {
  // Behind a 12-byte stream header the TIFF starts at 12; cut out, it is a plain file.
  TempDir dir;
  vx::VXInstallLzwCoders();
  vx::TMemoryStream ms;
  const uint8_t header[12] = {'T', 'I', 'F', 'F', 0, 0, 0, 0, 0, 0, 0, 0};
  ms.WriteBuffer(header, 12);
  auto bm = ColourPicture(20, 9);
  vx::TIOParamsVals p;
  p.TIFF_Compression = vx::ioTIFF_LZW;
  bool aborting = false;
  vx::TProgressRec pr;
  pr.Aborting = &aborting;
  // The writer takes the current stream position, 12 after the header, as the start of the TIFF.
  EXPECT_EQ(vx::TIFFWriteStream(&ms, false, bm.get(), pr, p), 1);
  // Each call leaves the position somewhere else, so it is set back to 12 before the next one;
  // otherwise that call would look for the TIFF header in the wrong place.
  ms.SetPosition(12);
  auto bm2 = ColourPicture(7, 3);
  // There is one page, so index 5 appends.
  p.TIFF_ImageIndex = 5;
  EXPECT_EQ(vx::TIFFWriteStream(&ms, true, bm2.get(), pr, p), 2);
  ms.SetPosition(12);
  EXPECT_EQ(vx::algo::EnumTIFFImStream(&ms), 2);
  const std::string path = dir / "cut.tif";
  {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(ms.Memory()) + 12, ms.Size() - 12);
  }
  ExpectLibtiffClean(path);
  EXPECT_EQ(MaxDiff(PeerRGB(path, 1), RGBOf(*bm2)), 0);
  ms.SetPosition(12);
  EXPECT_EQ(vx::algo::DeleteTIFFImStream(&ms, 0), 2);
  ms.SetPosition(12);
  Decoded d;
  // The first page was deleted, so index 0 now finds the 7x3 picture.
  DecodeStream(ms, 0, d);
  EXPECT_FALSE(d.aborting);
  EXPECT_EQ(d.pages, 1);
  EXPECT_EQ(MaxDiff(RGBOf(*d.bm), RGBOf(*bm2)), 0);
}

TEST(TiffWritePeers, UncompressedLayoutAndPredictor) {
  vx::TMemoryStream ms;
  auto bm = ColourPicture(10, 4);
  vx::TIOParamsVals p;
  bool aborting = false;
  vx::TProgressRec pr;
  pr.Aborting = &aborting;
  vx::TIFFWriteStream(&ms, false, bm.get(), pr, p);
  const uint8_t* m = ms.Memory();
  // BitsPerSample values right after the header, then the pixels as R, G, B.
  EXPECT_EQ(m[8], 8);
  EXPECT_EQ(m[10], 8);
  EXPECT_EQ(m[12], 8);
  // The bitmap keeps B, G, R and the file wants R, G, B, so the first byte written is the third
  // one in memory.
  EXPECT_EQ(m[14], bm->Scanline(0)[2]);
  EXPECT_EQ(m[15], bm->Scanline(0)[1]);
  EXPECT_EQ(m[16], bm->Scanline(0)[0]);
  // LZW with 3 samples carries the predictor; with 4 it does not.
  vx::VXInstallLzwCoders();
  for (int spp : {3, 4}) {
    vx::TMemoryStream s;
    p.TIFF_Compression = vx::ioTIFF_LZW;
    p.SamplesPerPixel = spp;
    vx::TIFFWriteStream(&s, false, bm.get(), pr, p);
    s.SetPosition(0);
    vx::tiff::TTiffFile f;
    ASSERT_TRUE(f.Open(&s));
    std::vector<vx::tiff::TEntry> es;
    uint64_t next;
    ASSERT_TRUE(f.ReadIFD(f.FirstIFD(), &es, next));
    // Tag 317 is the Predictor; the check demands it for 3 samples and its absence for 4.
    EXPECT_EQ(vx::tiff::Find(es, 317) != nullptr, spp == 3);
  }
}

TEST(TiffWritePeers, CmykBlackAndWhite) {
  vx::TBitmap bm(2, 1, vx::pf24bit);
  uint8_t* r = bm.Scanline(0);
  // Bytes 3 to 5 are the second pixel; the first is left at the zeros of a new bitmap.
  r[3] = r[4] = r[5] = 255;  // pixel 1 white, pixel 0 black
  vx::TIOParamsVals p;
  p.TIFF_PhotometInterpret = vx::ioTIFF_CMYK;
  bool aborting = false;
  vx::TProgressRec pr;
  pr.Aborting = &aborting;
  vx::TMemoryStream ms;
  vx::TIFFWriteStream(&ms, false, &bm, pr, p);
  // Pixel data follows the four BitsPerSample values.
  const uint8_t* m = ms.Memory() + 16;
  // Ink amounts run opposite to light: black is written with all four inks at 255, white with
  // none.
  EXPECT_EQ((std::vector<uint8_t>(m, m + 8)), (std::vector<uint8_t>{255, 255, 255, 255, 0, 0, 0, 0}));
  ms.SetPosition(0);
  Decoded d;
  DecodeStream(ms, 0, d);
  EXPECT_EQ(RGBOf(*d.bm), (std::vector<uint8_t>{0, 0, 0, 255, 255, 255}));
}

TEST(TiffWritePeers, ColourPicturesSavedAsBilevelPages) {
  TempDir dir;
  // Two colours become a 1-bit page with the brighter one white.
  vx::TBitmap two(37, 9, vx::pf24bit);
  two.Fill(0x00F0F0F0);
  // Draws a dark line of 17 pixels, x = 3 to 19 in row 4.
  for (int x = 3; x < 20; ++x) two.SetPixel(x, 4, 0x00100010);
  vx::TIOParamsVals p;
  p.BitsPerSample = p.SamplesPerPixel = 1;
  p.TIFF_Compression = vx::ioTIFF_G4FAX;
  const std::string path = dir / "two.tif";
  WriteTo(path, two, p);
  ExpectLibtiffClean(path);
  Decoded d = DecodeFile(path);
  ASSERT_FALSE(d.aborting);
  ASSERT_EQ(d.bm->PixelFormat(), vx::pf1bit);
  const auto px = RGBOf(*d.bm);
  // Three bytes per pixel and 37 pixels per row put row 4, column 10 at (4 x 37 + 10) x 3 = 474,
  // inside the dark line.
  EXPECT_EQ(px[(4 * 37 + 10) * 3], 0);    // the dark line is black
  EXPECT_EQ(px[(2 * 37 + 10) * 3], 255);  // the light ground is white
  // Without fax coding the two colours stay: a two-entry palette page.
  for (auto comp : {vx::ioTIFF_UNCOMPRESSED, vx::ioTIFF_PACKBITS, vx::ioTIFF_LZW}) {
    p.TIFF_Compression = comp;
    const std::string pal = dir / "pal.tif";
    WriteTo(pal, two, p);
    ExpectLibtiffClean(pal);
    Decoded dp = DecodeFile(pal);
    ASSERT_FALSE(dp.aborting);
    EXPECT_EQ(RGBOf(*dp.bm), RGBOf(two)) << comp;
    EXPECT_EQ(PeerRGB(pal), RGBOf(two)) << comp;
  }
  // The record is shared with the loop above, which left LZW in it.
  p.TIFF_Compression = vx::ioTIFF_G4FAX;
  // More colours are dithered to black and white.
  auto colour = ColourPicture(40, 20);
  const std::string dith = dir / "dith.tif";
  WriteTo(dith, *colour, p);
  ExpectLibtiffClean(dith);
  EXPECT_EQ(DecodeFile(dith).bm->PixelFormat(), vx::pf1bit);
}

TEST(TiffWritePeers, BilevelBitmapSavedAsColourPage) {
  TempDir dir;
  auto bw = BilevelPicture(29, 11);
  vx::TIOParamsVals p;  // 8 bits, 3 samples
  p.TIFF_Compression = vx::ioTIFF_PACKBITS;
  const std::string path = dir / "rgb.tif";
  WriteTo(path, *bw, p);
  ExpectLibtiffClean(path);
  Decoded d = DecodeFile(path);
  ASSERT_FALSE(d.aborting);
  EXPECT_EQ(d.bm->PixelFormat(), vx::pf24bit);
  // Black and white must come through the widening to three samples as exactly 0 and 255.
  EXPECT_EQ(RGBOf(*d.bm), RGBOf(*bw));
  EXPECT_EQ(PeerRGB(path), RGBOf(*bw));
}
