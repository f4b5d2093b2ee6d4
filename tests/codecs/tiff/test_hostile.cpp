// Hostile and broken TIFFs: loops, huge counts, offsets past the end and
// garbage give the aborting flag, never a crash, a hang or a huge allocation.
#include <random>

#include "codecs/tiff/TiffTestUtil.h"

using namespace tifftest;

namespace {

// Little-endian TIFF assembler: entries with inline values or data blocks.
struct Builder {
  // Starts as an 8-byte header: byte order, 42, and a first-IFD offset that stays 0 until First
  // patches it. The vector begins at the file's first byte, so a size of `b` is also the file
  // offset of whatever is appended next.
  std::vector<uint8_t> b{'I', 'I', 42, 0, 0, 0, 0, 0};
  void Put16(uint16_t v) { b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8)); }
  void Put32(uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
  }
  // Overwrites four bytes that must already be there, which allows links to pages assembled later.
  // Nothing grows and no bound is checked.
  void Set32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = uint8_t(v >> (8 * i));
  }
  // Pads to an even offset first, because TIFF wants values and IFDs on word boundaries. Use the
  // returned offset rather than the size before the call: the two differ by one after an odd
  // block.
  uint32_t Data(const std::vector<uint8_t>& d) {
    if (b.size() & 1) b.push_back(0);
    uint32_t at = static_cast<uint32_t>(b.size());
    b.insert(b.end(), d.begin(), d.end());
    return at;
  }
  // `value` holds the data itself when it fits in four bytes, otherwise an offset returned by
  // Data. The count is written as given, so a test can make it lie.
  struct E {
    uint16_t tag, type;
    uint32_t count, value;
  };
  // Returns the IFD's offset; *link gets the position of its next field.
  uint32_t Ifd(std::vector<E> es, uint32_t next = 0, size_t* link = nullptr) {
    if (b.size() & 1) b.push_back(0);
    uint32_t at = static_cast<uint32_t>(b.size());
    Put16(static_cast<uint16_t>(es.size()));
    for (auto& e : es) {
      Put16(e.tag), Put16(e.type), Put32(e.count);
      // A lone SHORT fills the first two bytes of the value field and the rest is zero. Two SHORTs
      // take the other branch, so the caller packs them with the first in the low half.
      if (e.type == 3 && e.count == 1) Put16(static_cast<uint16_t>(e.value)), Put16(0);
      else Put32(e.value);
    }
    if (link) *link = b.size();
    Put32(next);
    return at;
  }
  // A small 8-bit grey page of w × h with one strip at `data`.
  uint32_t GreyPage(uint32_t w, uint32_t h, uint32_t data, uint32_t count, uint32_t next = 0, size_t* link = nullptr,
                    uint16_t comp = 1) {
    // Tags must ascend in an IFD, and entries are written in the order given. The
    // IfdLoopsEndEverywhere test relies on there being nine of them when it computes where the
    // next link lies.
    return Ifd({{256, 4, 1, w}, {257, 4, 1, h}, {258, 3, 1, 8}, {259, 3, 1, comp}, {262, 3, 1, 1},
                {273, 4, 1, data}, {277, 3, 1, 1}, {278, 4, 1, h}, {279, 4, 1, count}},
               next, link);
  }
  void First(uint32_t off) { Set32(4, off); }
};

// Goes through DecodeStream, so every call installs the LZW coders again. A test that needs them
// absent has to call TIFFReadStream itself.
Decoded Read(const std::vector<uint8_t>& bytes, int index = 0, bool paramsOnly = false) {
  vx::TReadOnlyMemoryStream s(bytes.data(), bytes.size());
  Decoded d;
  DecodeStream(s, index, d, paramsOnly);
  return d;
}

}  // namespace

TEST(TiffHostile, IfdLoopsEndEverywhere) {
  Builder t;
  uint32_t px = t.Data(std::vector<uint8_t>(16, 0x40));
  size_t linkB;
  uint32_t a = t.GreyPage(4, 4, px, 16);
  uint32_t b = t.GreyPage(4, 4, px, 16, a, &linkB);
  // The link follows the 2-byte entry count and nine 12-byte entries. Here the pixels lie at 8 and
  // `a` at 24, so its link is at 24 + 2 + 108 = 134 and `b` starts at 138.
  t.Set32(static_cast<size_t>(a) + 2 + 9 * 12, b);  // a -> b -> a
  t.First(a);
  Decoded d = Read(t.b, 1);
  EXPECT_FALSE(d.aborting);
  EXPECT_EQ(d.pages, 2);
  EXPECT_EQ(d.bm->Width(), 4);
  {
    vx::TMemoryStream ms;
    ms.WriteBuffer(t.b.data(), static_cast<int64_t>(t.b.size()));
    ms.SetPosition(0);
    EXPECT_EQ(vx::algo::EnumTIFFImStream(&ms), 2);
    ms.SetPosition(0);
    // The result is the number of pages before the deletion, so 2 here although one page is left.
    // A refused deletion gives 0.
    EXPECT_EQ(vx::algo::DeleteTIFFImStream(&ms, 0), 2);
    ms.SetPosition(0);
    EXPECT_EQ(vx::algo::EnumTIFFImStream(&ms), 1);
  }
  {
    // Appending into a looping chain ends and leaves a sound chain.
    vx::TMemoryStream ms;
    ms.WriteBuffer(t.b.data(), static_cast<int64_t>(t.b.size()));
    ms.SetPosition(0);
    vx::TBitmap bm(3, 3, vx::pf24bit);
    vx::TIOParamsVals p;
    // Index 50 lies far behind the two pages, so the new one goes to the end of the chain and the
    // call returns the new count, 3.
    p.TIFF_ImageIndex = 50;
    bool ab = false;
    vx::TProgressRec pr;
    pr.Aborting = &ab;
    EXPECT_EQ(vx::TIFFWriteStream(&ms, true, &bm, pr, p), 3);
    ms.SetPosition(0);
    EXPECT_EQ(vx::algo::EnumTIFFImStream(&ms), 3);
  }
  // A self loop is one page.
  Builder s;
  uint32_t spx = s.Data(std::vector<uint8_t>(4, 1));
  size_t link;
  uint32_t self = s.GreyPage(2, 2, spx, 4, 0, &link);
  s.Set32(link, self);
  s.First(self);
  // Asking for page 3 makes the reader walk the chain beyond its only page, which is where the
  // link back to itself would keep it going.
  EXPECT_EQ(Read(s.b, 3).pages, 1);
}

TEST(TiffHostile, CountsAndSizesAreCheckedBeforeUse) {
  struct Case {
    const char* what;
    std::function<void(Builder&)> make;
  };
  const std::vector<Case> cases = {
      {"huge picture from a tiny file", [](Builder& t) {
         // 60000 × 60000 grey pixels would need 3.6 billion bytes, while the strip has 64. The
         // ByteSize check below shows that no such bitmap was allocated.
         uint32_t px = t.Data(std::vector<uint8_t>(64, 0));
         t.First(t.GreyPage(60000, 60000, px, 64));
       }},
      {"strip past the end", [](Builder& t) { t.First(t.GreyPage(4, 4, 100000, 16)); }},
      {"offsets count beyond the file", [](Builder& t) {
         // 0x40000000 offsets of four bytes make 2^32 bytes, a product that wraps to 0 in 32-bit
         // arithmetic and would then pass for a fitting size.
         uint32_t px = t.Data(std::vector<uint8_t>(16, 0));
         t.First(t.Ifd({{256, 4, 1, 4}, {257, 4, 1, 4}, {258, 3, 1, 8}, {262, 3, 1, 1},
                        {273, 4, 0x40000000, px}, {279, 4, 1, 16}}));
       }},
      {"no strips at all", [](Builder& t) { t.First(t.Ifd({{256, 4, 1, 4}, {257, 4, 1, 4}, {258, 3, 1, 8}, {262, 3, 1, 1}})); }},
      {"palette of 2^24 entries", [](Builder& t) {
         // The colour map claims 3 × 2^24 SHORTs, about 100 MB, three for each value a 24-bit
         // index can take.
         uint32_t px = t.Data(std::vector<uint8_t>(64, 0));
         t.First(t.Ifd({{256, 4, 1, 4}, {257, 4, 1, 4}, {258, 3, 1, 24}, {262, 3, 1, 3}, {273, 4, 1, px},
                        {279, 4, 1, 64}, {320, 3, 3u << 24, px}}));
       }},
      {"palette shorter than its depth", [](Builder& t) {
         // Eight bits need 3 × 256 = 768 SHORTs. The 30 given here cover ten colours, so most
         // indices would point behind the map.
         uint32_t px = t.Data(std::vector<uint8_t>(64, 0));
         t.First(t.Ifd({{256, 4, 1, 4}, {257, 4, 1, 4}, {258, 3, 1, 8}, {262, 3, 1, 3}, {273, 4, 1, px},
                        {279, 4, 1, 16}, {320, 3, 30, px}}));
       }},
      {"garbage LZW strip", [](Builder& t) {
         // The bytes start F0 D5, so the first 9-bit code is 481, a table entry that cannot exist
         // before any string has been added.
         std::vector<uint8_t> junk(64);
         for (size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<uint8_t>(0xF0 ^ (i * 37));
         uint32_t px = t.Data(junk);
         t.First(t.GreyPage(8, 8, px, 64, 0, nullptr, 5));
       }},
      {"uncompressed YCbCr", [](Builder& t) {
         // 48 bytes are exactly 4 × 4 × 3, so the refusal comes from the colour space and not from
         // missing data.
         uint32_t px = t.Data(std::vector<uint8_t>(48, 0));
         t.First(t.Ifd({{256, 4, 1, 4}, {257, 4, 1, 4}, {258, 3, 1, 8}, {262, 3, 1, 6}, {273, 4, 1, px},
                        {277, 3, 1, 3}, {279, 4, 1, 48}}));
       }},
      {"old-style JPEG", [](Builder& t) {
         uint32_t px = t.Data(std::vector<uint8_t>(16, 0));
         t.First(t.GreyPage(4, 4, px, 16, 0, nullptr, 6));
       }},
      {"tile of width 0", [](Builder& t) {
         // The number of tiles across is the picture width divided by the tile width, which makes
         // 0 a divisor here.
         uint32_t px = t.Data(std::vector<uint8_t>(16, 0));
         t.First(t.Ifd({{256, 4, 1, 4}, {257, 4, 1, 4}, {258, 3, 1, 8}, {262, 3, 1, 1}, {322, 4, 1, 0},
                        {323, 4, 1, 16}, {324, 4, 1, px}, {325, 4, 1, 16}}));
       }},
      {"IFD past the end", [](Builder& t) { t.First(0x7FFFFFF0); }},
      {"entry count beyond the file", [](Builder& t) {
         // The IFD starts at offset 8 and the file ends right after its count, where 60000 entries
         // would take 720000 bytes.
         t.First(static_cast<uint32_t>(t.b.size()));
         t.Put16(60000);
       }},
      {"bits per sample that differ", [](Builder& t) {
         uint32_t bps = t.Data({8, 0, 16, 0, 8, 0});
         uint32_t px = t.Data(std::vector<uint8_t>(64, 0));
         t.First(t.Ifd({{256, 4, 1, 4}, {257, 4, 1, 4}, {258, 3, 3, bps}, {262, 3, 1, 2}, {273, 4, 1, px},
                        {277, 3, 1, 3}, {279, 4, 1, 64}}));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Builder t;
    c.make(t);
    Decoded d = Read(t.b);
    EXPECT_TRUE(d.aborting);
    // One MiB is far above what a 4 × 4 or 8 × 8 page needs, so only an allocation driven by a
    // false size can reach it.
    EXPECT_LT(d.bm->ByteSize(), 1u << 20);
  }
}

TEST(TiffHostile, StripByteCountsLargerThanTheFileAreCut) {
  Builder t;
  std::vector<uint8_t> px(16);
  for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(i * 10);
  uint32_t at = t.Data(px);
  // The strip starts at 8, and 8 + 0xFFFFFFFF wraps to 7 in 32 bits, so an end computed that way
  // would seem to lie inside the file.
  t.First(t.GreyPage(4, 4, at, 0xFFFFFFFFu));
  Decoded d = Read(t.b);
  ASSERT_FALSE(d.aborting);
  // Byte 9 is the fourth pixel of a 24-bit row. In the last row that is sample 15, hence 15 × 10 =
  // 150.
  EXPECT_EQ(d.bm->Scanline(3)[9], 150);
}

TEST(TiffHostile, LzwWithoutCoderFailsEvenForParameters) {
  Builder t;
  uint32_t px = t.Data(std::vector<uint8_t>(16, 0));
  t.First(t.GreyPage(4, 4, px, 16, 0, nullptr, 5));
  vx::TReadOnlyMemoryStream s(t.b.data(), t.b.size());
  // Must come after any use of Read or DecodeStream, since both put the coders back.
  vx::VXRemoveLzwCoders();
  vx::TIOParamsVals p;
  vx::TBitmap bm;
  bool ab = false;
  vx::TProgressRec pr;
  pr.Aborting = &ab;
  int pages;
  vx::TIFFReadStream(&bm, &s, pages, &p, pr, true);
  EXPECT_TRUE(ab);
  // The size is filled in even though the read aborts, so callers cannot take a set Width as a
  // sign of success.
  EXPECT_EQ(p.Width, 4);
  // The checks above are EXPECT and not ASSERT, so this line is reached even when one fails, and
  // later tests find the coders installed.
  vx::VXInstallLzwCoders();
}

TEST(TiffHostile, DeletionRefusesUncopyablePagesAndDropsForeignPointers) {
  // Counts that do not match the offsets: the file is left as it was.
  Builder t;
  uint32_t px = t.Data(std::vector<uint8_t>(16, 0));
  uint32_t two = t.Data({0, 0, 0, 0, 8, 0, 0, 0});
  // Two strip offsets stand against one byte count. This is the second page, the one that has to
  // be copied when page 0 is deleted.
  uint32_t a = t.Ifd({{256, 4, 1, 4}, {257, 4, 1, 4}, {258, 3, 1, 8}, {262, 3, 1, 1}, {273, 4, 2, two},
                      {278, 4, 1, 2}, {279, 4, 1, 16}});
  uint32_t b = t.GreyPage(4, 4, px, 16, a);
  t.First(b);
  vx::TMemoryStream ms;
  ms.WriteBuffer(t.b.data(), static_cast<int64_t>(t.b.size()));
  ms.SetPosition(0);
  EXPECT_EQ(vx::algo::DeleteTIFFImStream(&ms, 0), 0);
  EXPECT_EQ(ms.Bytes(), t.b);

  // An Exif pointer and a SubIFD cannot be followed by the copy: they go, the page stays sound.
  TempDir dir;
  Builder u;
  std::vector<uint8_t> pix(16);
  for (size_t i = 0; i < pix.size(); ++i) pix[i] = static_cast<uint8_t>(i * 15);
  uint32_t upx = u.Data(pix);
  uint32_t exif = u.Ifd({{0x9000, 7, 4, 0x30333230}});
  uint32_t p1 = u.Ifd({{256, 4, 1, 4}, {257, 4, 1, 4}, {258, 3, 1, 8}, {259, 3, 1, 1}, {262, 3, 1, 1},
                       {273, 4, 1, upx}, {277, 3, 1, 1}, {278, 4, 1, 4}, {279, 4, 1, 16}, {330, 4, 1, exif},
                       {34665, 4, 1, exif}});
  // Both pages use the same strip, so deleting this one must leave the pixels for the page that
  // stays. The 225 at the end (15 × 15) checks that.
  uint32_t p0 = u.GreyPage(4, 4, upx, 16, p1);
  u.First(p0);
  const std::string path = dir / "exif.tif";
  {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(u.b.data()), static_cast<std::streamsize>(u.b.size()));
  }
  {
    // The inner scope closes the file before the peer tools open it by name.
    vx::TFileStream s(path, vx::fmOpenReadWrite);
    EXPECT_EQ(vx::algo::DeleteTIFFImStream(&s, 0), 2);
  }
  // The order of the redirections matters: stderr goes to the captured pipe first, then stdout is
  // dropped. An empty result thus means the tool printed no warning or error.
  EXPECT_EQ(Capture("tiffinfo -D " + Quote(path) + " 2>&1 >/dev/null"), "");
  const std::string info = Capture("tiffdump " + Quote(path));
  EXPECT_EQ(info.find("34665"), std::string::npos) << info;
  EXPECT_EQ(info.find("330 "), std::string::npos) << info;
  Decoded d = DecodeFile(path);
  EXPECT_FALSE(d.aborting);
  EXPECT_EQ(d.pages, 1);
  EXPECT_EQ(d.bm->Scanline(3)[9], 225);
}

TEST(TiffHostile, MutatedFilesNeverCrash) {
  TempDir dir;
  const std::string src = dir / "s.tif";
  ASSERT_TRUE(Sh("convert-im6.q16 -seed 4 -size 37x23 plasma: -depth 8 -compress none " + Quote(src)));
  std::vector<std::vector<uint8_t>> seeds;
  // Together these cover LZW with a predictor, short PackBits strips, deflated tiles, and separate
  // planes in big-endian order. The two fax files follow below.
  for (const char* opts : {"-c lzw:2", "-c packbits -r 3", "-c zip -t -w 16 -l 16", "-c none -p separate -B"}) {
    ASSERT_TRUE(Sh(std::string("tiffcp ") + opts + " " + Quote(src) + " " + Quote(dir / "m.tif")));
    seeds.push_back(ReadAll(dir / "m.tif"));
  }
  ASSERT_TRUE(Sh("convert-im6.q16 " + Quote(src) + " -monochrome -depth 1 " + Quote(dir / "bw.tif") + " && tiffcp -c g4 " +
                 Quote(dir / "bw.tif") + " " + Quote(dir / "m.tif")));
  seeds.push_back(ReadAll(dir / "m.tif"));
  ASSERT_TRUE(Sh("tiffcp -c g3:2d " + Quote(dir / "bw.tif") + " " + Quote(dir / "m.tif")));
  seeds.push_back(ReadAll(dir / "m.tif"));
  // The fixed seed makes the same seed files give the same mutations, so a failing trial can be
  // repeated.
  std::mt19937 rng(77);
  for (int trial = 0; trial < 1200; ++trial) {
    // Works on a copy, so damage does not pile up from trial to trial. Each of the six seeds gets
    // 200 trials.
    std::vector<uint8_t> f = seeds[static_cast<size_t>(trial) % seeds.size()];
    const int flips = 1 + static_cast<int>(rng() % 8);
    for (int k = 0; k < flips; ++k) {
      size_t at = rng() % f.size();
      switch (rng() % 4) {
        case 0: f[at] = static_cast<uint8_t>(rng()); break;
        case 1: f[at] ^= static_cast<uint8_t>(1u << (rng() % 8)); break;
        case 2: f[at] = 0xFF; break;
        // Keeps at least the 8 header bytes, which also keeps the modulo above from dividing by
        // zero on the next flip.
        case 3: f.resize(std::max<size_t>(8, at)); break;
      }
    }
    // The outcome is not checked, because a mutated file may still be valid. Returning from both
    // the read and the deletion is the whole test.
    Decoded d = Read(f, static_cast<int>(rng() % 2));
    vx::TMemoryStream ms;
    ms.WriteBuffer(f.data(), static_cast<int64_t>(f.size()));
    ms.SetPosition(0);
    vx::algo::DeleteTIFFImStream(&ms, 0);
  }
}

TEST(TiffCrafted, SixteenBitGreyAndItsTwelveBitWriter) {
  // Samples 0x0FF0 and 0x8000: shifted by 8 normally, by 4 for the one
  // writer that stores 12-bit data in 16-bit samples.
  for (bool molli : {false, true}) {
    Builder t;
    uint32_t px = t.Data({0xF0, 0x0F, 0x00, 0x80});
    uint32_t sw = t.Data({'L', 'o', 'o', 'k', '@', 'M', 'o', 'l', 'l', 'i', ' ', 'v', '1', '.', '1', 0});
    std::vector<Builder::E> es = {{256, 4, 1, 2}, {257, 4, 1, 1}, {258, 3, 1, 16}, {262, 3, 1, 1},
                                  {273, 4, 1, px}, {279, 4, 1, 4}};
    // The string is in the file both times and only this entry differs, so the entry alone selects
    // the shift. 0x0FF0 gives 0x0F when shifted by 8 and 0xFF when shifted by 4.
    if (molli) es.push_back({305, 2, 16, sw});
    t.First(t.Ifd(es));
    Decoded d = Read(t.b);
    ASSERT_FALSE(d.aborting);
    EXPECT_EQ(d.bm->Scanline(0)[0], molli ? 0xFF : 0x0F);
    EXPECT_EQ(d.bm->Scanline(0)[3], molli ? 0xFF : 0x80);  // 0x800 saturates
  }
}

TEST(TiffCrafted, PageNumberInsideTheEntryAndPlanarCountsShort) {
  // PageNumber's two SHORTs sit in the entry itself.
  Builder t;
  uint32_t px = t.Data(std::vector<uint8_t>(12, 100));
  // 3 | (7 << 16) is stored as the SHORTs 3 and 7: the page number, then the page count.
  t.First(t.Ifd({{256, 4, 1, 2}, {257, 4, 1, 2}, {258, 3, 1, 8}, {262, 3, 1, 1}, {273, 4, 1, px},
                 {279, 4, 1, 4}, {297, 3, 2, 3 | (7u << 16)}}));
  Decoded d = Read(t.b);
  ASSERT_FALSE(d.aborting);
  EXPECT_EQ(d.params->TIFF_PageNumber, 3);
  EXPECT_EQ(d.params->TIFF_PagesCount, 7);
  // A planar RGB page with offsets for only two planes is refused.
  Builder u;
  uint32_t upx = u.Data(std::vector<uint8_t>(12, 1));
  // The one-byte casts hold only because `upx` is 8, the first block after the header. A larger
  // offset would lose its upper bytes.
  uint32_t offs = u.Data({static_cast<uint8_t>(upx), 0, 0, 0, static_cast<uint8_t>(upx + 4), 0, 0, 0});
  uint32_t bps = u.Data({8, 0, 8, 0, 8, 0});
  // Without RowsPerStrip a plane is a single strip, so three planes need three offsets and counts.
  // The two counts of 4 are packed into the entry itself.
  u.First(u.Ifd({{256, 4, 1, 2}, {257, 4, 1, 2}, {258, 3, 3, bps}, {262, 3, 1, 2}, {273, 4, 2, offs},
                 {277, 3, 1, 3}, {279, 3, 2, 4 | (4u << 16)}, {284, 3, 1, 2}}));
  EXPECT_TRUE(Read(u.b).aborting);
}

TEST(TiffCrafted, EntriesWithoutValues) {
  Builder t;
  uint32_t px = t.Data(std::vector<uint8_t>(4, 9));
  t.First(t.Ifd({{256, 4, 1, 2}, {257, 4, 1, 2}, {258, 3, 0, 0}, {262, 3, 1, 1}, {270, 2, 0, 0},
                 {273, 4, 1, px}, {279, 4, 1, 4}, {297, 3, 0, 0}}));
  // Whether the page decodes is left open. Only the description is checked, which must come out
  // empty when its count is 0.
  Decoded d = Read(t.b);
  EXPECT_TRUE(d.params->TIFF_ImageDescription.empty());
  vx::TMemoryStream ms;
  ms.WriteBuffer(t.b.data(), static_cast<int64_t>(t.b.size()));
  ms.SetPosition(0);
  // There is no page 5, so nothing is deleted and the result is still the page count.
  EXPECT_EQ(vx::algo::DeleteTIFFImStream(&ms, 5), 1);
}
