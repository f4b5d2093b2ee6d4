// TIFFs written at test time by ImageMagick, libtiff's tools and Pillow
// decode to the pixels ImageMagick (through libtiff) gives, page by page.
#include "codecs/tiff/TiffTestUtil.h"

using namespace tifftest;

namespace {

// The trailing space lets callers append their arguments straight after the program name.
const char* kIM = "convert-im6.q16 ";

struct Source {
  const char* name;
  const char* make;  // ImageMagick arguments between input and output
  // Comes before make on the command line, so it can carry settings a generator needs ahead of it,
  // as in -seed 7 -size 93x61 plasma:.
  const char* input;
};

// The name is more than a label: IsBilevel and Tolerance choose the fax variants and the allowed
// error by it, so a renamed or added row may need a change there too. The rows are all stored
// uncompressed, which leaves the choice of coding to tiffcp.
const Source kSources[] = {
    {"rgb", "-compress none", "rose:"},
    {"plasma", "-compress none", "-seed 7 -size 93x61 plasma: -depth 8"},
    {"grey", "-colorspace gray -compress none", "rose:"},
    {"greymw", "-colorspace gray -define quantum:polarity=min-is-white -compress none", "rose:"},
    {"bw", "-monochrome -depth 1 -compress none", "rose:"},
    {"bwmw", "-threshold 50% -type bilevel -depth 1 -define quantum:polarity=min-is-white -compress none", "rose:"},
    {"pal8", "-colors 200 -type palette -compress none", "rose:"},
    {"pal4", "-colors 12 -type palette -depth 4 -compress none", "rose:"},
    {"cmyk", "-colorspace cmyk -compress none", "rose:"},
    {"rgb16", "-depth 16 -compress none", "rose:"},
    {"grey16", "-colorspace gray -depth 16 -compress none", "rose:"},
    {"grey4", "-colorspace gray -depth 4 -compress none", "rose:"},
    {"grey2", "-colorspace gray -depth 2 -compress none", "rose:"},
    {"rgba", "-alpha set -channel A -evaluate set 60% +channel -compress none", "rose:"},
};

// tiffcp options; bilevel-only codes are applied to 1-bit sources only.
struct Variant {
  // Goes into the shell command unquoted, so that several options split into separate words.
  const char* opts;
  bool bilevelOnly;
};
// Seventeen layouts are tried on every source and eight on 1-bit sources only, so the 14 sources
// give at most 12 x 17 + 2 x 25 = 254 files.
const Variant kVariants[] = {
    {"-c none", false},          {"-c lzw", false},          {"-c lzw:2", false},
    {"-c packbits", false},      {"-c zip", false},          {"-c zip:2", false},
    {"-c lzw -r 7", false},      {"-c packbits -r 1", false}, {"-c none -r 5 -B", false},
    {"-c lzw:2 -B", false},      {"-c lzw -p separate", false}, {"-c none -p separate -r 3", false},
    {"-c none -f lsb2msb", false}, {"-c lzw -t -w 32 -l 16", false}, {"-c none -t -w 16 -l 32 -p separate", false},
    {"-8 -c lzw:2", false},      {"-8 -c none -t -w 16 -l 16", false},
    {"-c g3", true},             {"-c g3:2d", true},         {"-c g3:2d:fill", true},
    {"-c g4", true},             {"-c g4 -f lsb2msb", true}, {"-c g3 -r 9", true},
    {"-c g4 -r 4 -B", true},     {"-c g3:fill -f lsb2msb", true},
};

// Decides by name, not by looking at the file. A new 1-bit source has to be listed here, or it
// gets neither the fax variants nor the pf1bit check.
bool IsBilevel(const std::string& n) { return n == "bw" || n == "bwmw"; }

// 16-bit samples and 16-bit palettes: we take the high byte, ImageMagick rounds.
int Tolerance(const std::string& n) {
  // For the 16-bit sample 0x12FF the high byte is 0x12, while rounding 4863 / 257 = 18.9 gives
  // 0x13, hence one step of slack. The rfind call with position 0 is a prefix test that catches
  // both pal8 and pal4; names not matched here must agree exactly.
  return (n == "rgb16" || n == "grey16" || n == "cmyk" || n.rfind("pal", 0) == 0) ? 1 : 0;
}

}  // namespace

// Each source is written once by ImageMagick and then rewritten by tiffcp in one layout after
// another, so the same picture passes through strips, tiles, separate planes, both byte orders and
// both fill orders.
TEST(TiffReadPeers, LibtiffVariantsOfImageMagickFiles) {
  TempDir dir;
  for (const Source& s : kSources) {
    const std::string src = dir / (std::string(s.name) + ".tif");
    ASSERT_TRUE(Sh(std::string(kIM) + s.input + " " + s.make + " " + Quote(src)));
    for (const Variant& v : kVariants) {
      if (v.bilevelOnly && !IsBilevel(s.name)) continue;
      const std::string out = dir / "v.tif";
      // The combinations share this one output name; removing it first keeps a file from the
      // previous round from being taken for this round's result.
      std::filesystem::remove(out);
      // Called directly instead of through Sh because a nonzero exit status is an expected outcome
      // here: it skips the combination and does not fail the test.
      if (std::system(("tiffcp " + std::string(v.opts) + " " + Quote(src) + " " + Quote(out) + " 2>/dev/null").c_str()) != 0)
        continue;  // a layout libtiff itself does not write for this source
      SCOPED_TRACE(std::string(s.name) + " " + v.opts);
      Decoded d = DecodeFile(out);
      ASSERT_FALSE(d.aborting);
      EXPECT_EQ(d.pages, 1);
      // The peer reads the rewritten file, not the source, so both decoders start from the same
      // bytes and a change made by tiffcp does not count against ours.
      const auto peer = PeerRGB(out);
      EXPECT_LE(MaxDiff(RGBOf(*d.bm), peer), Tolerance(s.name));
      if (IsBilevel(s.name)) {
        // The RGB comparison cannot show this: a 1-bit page expanded to 24 bits would give the
        // same colours.
        EXPECT_EQ(d.bm->PixelFormat(), vx::pf1bit);
      }
    }
  }
}

TEST(TiffReadPeers, DeflateUnderItsOlderCode) {
  TempDir dir;
  const std::string src = dir / "s.tif", z = dir / "z.tif";
  ASSERT_TRUE(Sh(std::string(kIM) + "rose: -compress none " + Quote(src)));
  // tiffcp stores Deflate under code 8. tiffset then changes just the Compression tag (259) to
  // 32946 and leaves the zlib data as it is, so the reader must send both codes to the same
  // decoder.
  ASSERT_TRUE(Sh("tiffcp -c zip " + Quote(src) + " " + Quote(z) + " && tiffset -s 259 32946 " + Quote(z)));
  Decoded d = DecodeFile(z);
  ASSERT_FALSE(d.aborting);
  // Checked against the uncompressed source, which is possible because Deflate loses nothing.
  EXPECT_EQ(MaxDiff(RGBOf(*d.bm), PeerRGB(src)), 0);
}

TEST(TiffReadPeers, LongRunsAndOddWidthsInFaxCodes) {
  // Runs beyond 2560 pixels need the shared makeup codes; widths that are
  // not whole bytes need the row padding right.
  TempDir dir;
  const std::string src = dir / "wide.tif";
  // The first rectangle makes black runs of 2990 - 5 + 1 = 2986 pixels, coded as 2560 + 384 + 42.
  // A row of 3001 pixels takes 376 bytes, and the last byte holds one pixel and seven padding
  // bits.
  ASSERT_TRUE(Sh(std::string(kIM) +
                 "-size 3001x23 xc:white -fill black -draw 'rectangle 5,2 2990,6' -draw 'line 0,10 3000,20' "
                 "-draw 'rectangle 1500,0 1502,22' -monochrome -depth 1 -compress none " + Quote(src)));
  // LZW and PackBits run on the same picture because long rows strain them too: one PackBits run
  // covers at most 128 bytes, so a blank stretch of a 376-byte row needs several.
  for (const char* opts : {"-c g3", "-c g3:2d", "-c g4", "-c lzw", "-c packbits"}) {
    SCOPED_TRACE(opts);
    const std::string out = dir / "w.tif";
    // Unlike in the variant test, tiffcp must succeed here, since each of these codings can hold a
    // 1-bit page.
    ASSERT_TRUE(Sh(std::string("tiffcp ") + opts + " " + Quote(src) + " " + Quote(out)));
    Decoded d = DecodeFile(out);
    ASSERT_FALSE(d.aborting);
    EXPECT_EQ(MaxDiff(RGBOf(*d.bm), PeerRGB(out)), 0);
  }
}

TEST(TiffReadPeers, MultiPageFilesPageByPage) {
  TempDir dir;
  const std::string a = dir / "multi.tif";
  // The escaped parentheses reach ImageMagick as groups, so the settings inside one apply to that
  // page alone. The pages differ in size or colour, which makes a mixed-up page index visible.
  ASSERT_TRUE(Sh(std::string(kIM) + "rose: \\( -seed 3 -size 40x30 plasma: -depth 8 \\) \\( rose: -colorspace gray \\) -compress lzw " + Quote(a)));
  const std::string b = dir / "multi_g4.tif";
  // These two pages have the same size and differ by a mirror flip, so the pixels have to tell
  // them apart.
  ASSERT_TRUE(Sh(std::string(kIM) + "rose: -monochrome \\( rose: -flop -monochrome \\) -compress group4 " + Quote(b)));
  for (const auto& [path, n] : {std::pair{a, 3}, std::pair{b, 2}}) {
    for (int page = 0; page < n; ++page) {
      SCOPED_TRACE(path + " page " + std::to_string(page));
      Decoded d = DecodeFile(path, page);
      ASSERT_FALSE(d.aborting);
      // The count covers the whole file whichever page was asked for.
      EXPECT_EQ(d.pages, n);
      EXPECT_EQ(MaxDiff(RGBOf(*d.bm), PeerRGB(path, page)), 0);
    }
  }
  // An index past the last page: the count comes back, nothing else changes.
  Decoded d = DecodeFile(a, 5);
  EXPECT_FALSE(d.aborting);
  // Index 5 in a three-page file is not reported as an abort; a caller finds out by comparing the
  // index with the returned count.
  EXPECT_EQ(d.pages, 3);
  EXPECT_EQ(d.bm->Width(), 0);
}

TEST(TiffReadPeers, PillowFiles) {
  TempDir dir;
  const std::string script = dir / "mk.py";
  {
    // The inner block closes the stream, so the script is completely on disk before Python opens
    // it.
    std::ofstream py(script);
    // The seeded generator gives the same pixels on each run. Rows 10 to 19 are copies of one row,
    // so the compressors meet repeats as well as noise. A width of 53 leaves three padding bits in
    // the 1-bit page, and the float ramp runs from -0.2 to 1.3 to cover values below 0 and above
    // 1.
    py << "import sys\nfrom PIL import Image\nimport numpy as np\n"
          "d=sys.argv[1]\n"
          "rng=np.random.default_rng(5)\n"
          "a=rng.integers(0,255,(37,53,3),dtype=np.uint8)\n"
          "a[10:20,:,:]=a[10:11,:,:]\n"
          "im=Image.fromarray(a,'RGB')\n"
          "im.save(d+'/p_raw.tif')\n"
          "im.save(d+'/p_lzw.tif',compression='tiff_lzw')\n"
          "im.save(d+'/p_pack.tif',compression='packbits')\n"
          "im.save(d+'/p_zip.tif',compression='tiff_adobe_deflate')\n"
          "im.convert('RGBA').save(d+'/p_rgba.tif')\n"
          "im.convert('L').save(d+'/p_l.tif',compression='tiff_lzw')\n"
          "im.convert('1').save(d+'/p_1.tif',compression='group4')\n"
          "im.convert('P').save(d+'/p_p.tif')\n"
          "g=(rng.integers(0,65535,(21,33))).astype(np.uint16)\n"
          "Image.fromarray(g,'I;16').save(d+'/p_i16.tif')\n"
          "im.convert('CMYK').save(d+'/p_cmyk.tif')\n"
          "f=np.linspace(-0.2,1.3,37*53,dtype=np.float32).reshape(37,53)\n"
          "Image.fromarray(f,'F').save(d+'/p_f.tif')\n";
  }
  ASSERT_TRUE(Sh("/usr/bin/python3 " + Quote(script) + " " + Quote(dir / "")));
  // These names must match the files the script saves above.
  for (const char* n : {"p_raw", "p_lzw", "p_pack", "p_zip", "p_rgba", "p_l", "p_1", "p_p", "p_i16", "p_cmyk", "p_f"}) {
    SCOPED_TRACE(n);
    const std::string path = dir / (std::string(n) + ".tif");
    Decoded d = DecodeFile(path);
    ASSERT_FALSE(d.aborting);
    // The 16-bit, CMYK, palette and float pages are converted on the way to 8-bit RGB and may land
    // one step apart; the others must match exactly.
    EXPECT_LE(MaxDiff(RGBOf(*d.bm), PeerRGB(path)), std::string(n) == "p_i16" || std::string(n) == "p_cmyk" || std::string(n) == "p_p" || std::string(n) == "p_f" ? 1 : 0);
  }
}

TEST(TiffReadPeers, FaxFromFax2tiff) {
  // Raw Group 3 data taken out of a libtiff file, wrapped again by fax2tiff.
  TempDir dir;
  const std::string src = dir / "page.tif";
  // The polarity setting stores white as 0, the sense fax data uses, and 1728 is the usual fax
  // line width.
  ASSERT_TRUE(Sh(std::string(kIM) + "-size 1728x40 xc:white -fill black -draw 'rectangle 100,5 1600,12' "
                 "-draw 'circle 800,25 810,30' -monochrome -depth 1 -define quantum:polarity=min-is-white "
                 "-compress none " + Quote(src)));
  const std::string g3 = dir / "g3.tif";
  // With 1000 rows allowed per strip the 40-row page fits in one, so its fax data is a single
  // unbroken block of bytes.
  ASSERT_TRUE(Sh("tiffcp -c g3 -r 1000 " + Quote(src) + " " + Quote(g3)));
  // The strip of a one-strip file written by tiffcp: its offset and count from our own directory reader.
  Decoded info = DecodeFile(g3);
  // This decode also serves as the reference picture for the last check in the loop.
  ASSERT_FALSE(info.aborting);
  const std::string raw = dir / "page.g3";
  // Pillow looks up the first strip offset (tag 273) and byte count (tag 279), and exactly that
  // slice of the file is written out without any TIFF structure around it.
  ASSERT_TRUE(Sh("/usr/bin/python3 -c \"from PIL import Image; im=Image.open('" + g3 +
                 "'); o=im.tag_v2[273][0]; n=im.tag_v2[279][0]; f=open('" + g3 +
                 "','rb').read(); open('" + raw + "','wb').write(f[o:o+n])\""));
  for (const char* opts : {"-7 -5", "-7 -6", "-8", "-7 -6 -p -m", "-8 -r 7", "-z"}) {
    SCOPED_TRACE(opts);
    const std::string out = dir / "fax.tif";
    std::filesystem::remove(out);
    // Raw fax data does not state its own layout, so -M, -1 and -X give the bit order, the
    // one-dimensional coding and the width of the input. The loop's options choose how the output
    // is coded.
    ASSERT_TRUE(Sh(std::string("fax2tiff -M -1 ") + opts + " -X 1728 -o " + Quote(out) + " " + Quote(raw)));
    Decoded d = DecodeFile(out);
    ASSERT_FALSE(d.aborting);
    // The height is not passed to fax2tiff, so it has to come out of the coded lines themselves.
    EXPECT_EQ(d.bm->Height(), 40);
    EXPECT_EQ(MaxDiff(RGBOf(*d.bm), PeerRGB(out)), 0);
    // Guards against a page that both readers decode alike but that lost or changed lines while
    // being wrapped again.
    EXPECT_EQ(MaxDiff(RGBOf(*d.bm), RGBOf(*info.bm)), 0);
  }
}

TEST(TiffReadPeers, JpegCompressedPages) {
  TempDir dir;
  const std::string src = dir / "src.tif", grey = dir / "grey.tif";
  ASSERT_TRUE(Sh(std::string(kIM) + "rose: -compress none " + Quote(src)));
  ASSERT_TRUE(Sh(std::string(kIM) + "rose: -colorspace gray -compress none " + Quote(grey)));
  // The 46 rows of rose: do not divide evenly: -r 32 leaves a last strip of 14 rows, and 32x32
  // tiles are padded at the right and bottom. The jpeg:r form stores RGB instead of YCbCr, so the
  // reader must not convert colours there.
  for (const auto& [in, opts] : {std::pair{src, "-c jpeg -r 32"}, std::pair{src, "-c jpeg:90 -r 16"},
                                 std::pair{src, "-c jpeg -t -w 32 -l 32"}, std::pair{grey, "-c jpeg -r 8"},
                                 std::pair{src, "-c jpeg:r -r 16"}}) {
    SCOPED_TRACE(opts);
    const std::string out = dir / "j.tif";
    ASSERT_TRUE(Sh(std::string("tiffcp ") + opts + " " + Quote(in) + " " + Quote(out)));
    Decoded d = DecodeFile(out);
    ASSERT_FALSE(d.aborting);
    EXPECT_EQ(d.params->TIFF_Compression, vx::ioTIFF_JPEG);
    // Both sides decode through libjpeg; colour conversion and upsampling may round apart.
    EXPECT_LE(MaxDiff(RGBOf(*d.bm), PeerRGB(out)), 3);
  }
}

TEST(TiffReadPeers, RecordFields) {
  TempDir dir;
  const std::string cm = dir / "cm.tif";
  ASSERT_TRUE(Sh(std::string(kIM) + "rose: -units PixelsPerCentimeter -density 100 -set comment 'a rose' "
                 "-compress none " + Quote(cm)));
  Decoded d = DecodeFile(cm);
  ASSERT_FALSE(d.aborting);
  // 100 pixels per centimetre x 2.54 = 254 per inch.
  EXPECT_EQ(d.params->DpiX, 254);
  EXPECT_EQ(d.params->DpiY, 254);
  EXPECT_EQ(d.params->Width, 70);
  EXPECT_EQ(d.params->BitsPerSample, 8);
  EXPECT_EQ(d.params->SamplesPerPixel, 3);
  EXPECT_EQ(d.params->TIFF_ImageDescription, "a rose");
  EXPECT_EQ(d.params->TIFF_PhotometInterpret, vx::ioTIFF_RGB);
  // No resolution: the screen's.
  const std::string none = dir / "none.tif";
  // Tags 282 and 283 are the two resolutions. They are removed from cm.tif itself before the copy,
  // so that file has no resolution either when it is loaded again below.
  ASSERT_TRUE(Sh("tiffset -u 282 " + Quote(cm) + " && tiffset -u 283 " + Quote(cm) + " && cp " + Quote(cm) + " " + Quote(none)));
  d = DecodeFile(none);
  EXPECT_EQ(d.params->DpiX, vx::gSystemDPIX);
  // A palette page fills the record's palette.
  const std::string pal = dir / "pal.tif";
  ASSERT_TRUE(Sh(std::string(kIM) + "rose: -colors 16 -type palette -depth 4 -compress none " + Quote(pal)));
  d = DecodeFile(pal);
  // A 4-bit palette page has 2^4 = 16 entries.
  EXPECT_EQ(d.params->ColorMapCount, 16);
  EXPECT_EQ(d.params->TIFF_PhotometInterpret, vx::ioTIFF_RGBPALETTE);
  // CIELAB decodes (with its own conversion) to a picture of the same size.
  const std::string lab = dir / "lab.tif";
  ASSERT_TRUE(Sh(std::string(kIM) + "rose: -colorspace Lab -compress none " + Quote(lab)));
  d = DecodeFile(lab);
  EXPECT_FALSE(d.aborting);
  EXPECT_EQ(d.params->TIFF_PhotometInterpret, vx::ioTIFF_CIELAB);
  // Just the size is compared, because the two libraries may convert Lab to RGB differently.
  EXPECT_EQ(d.bm->Width(), 70);
  // Parameters only: the bitmap is left alone.
  vx::TMemoryStream ms;
  ms.LoadFromFile(cm);
  Decoded q;
  // The last argument asks for the parameters alone: the width arrives in the record while the new
  // bitmap stays empty.
  DecodeStream(ms, 0, q, true);
  EXPECT_FALSE(q.aborting);
  EXPECT_EQ(q.params->Width, 70);
  EXPECT_EQ(q.bm->Width(), 0);
}
