// Behaviour checked against peers: float TIFF files as ImageMagick and
// libtiff's tools write them, icon and cursor files under either name, and
// every writer's progress ending at 100.
#include "IoTestUtil.h"

#include <vexora/codecs/gif/GifCodec.h>
#include <vexora/codecs/jpeg/JpegCodec.h>
#include <vexora/codecs/png/PngCodec.h>
#include <vexora/codecs/tiff/TiffCodec.h>

using namespace vxt;
using namespace vx;

namespace {

class CheckedParts : public TempDirTest {};

struct ProgressLog : TObject {
  std::vector<int> seen;
  void On(TObject*, int p) { seen.push_back(p); }
};

}  // namespace

// Floating-point samples (32 and 64 bits, 0..1 to 0..255), plain and with the
// floating-point predictor (3) under LZW and deflate: the pixels ImageMagick
// decodes from the plain 32-bit file.
TEST_F(CheckedParts, FloatTiffsOfImageMagickAndTiffcp) {
  const std::string im = IM();
  ASSERT_EQ(Sh(im + " -size 24x12 gradient:red-blue -depth 8 " + P("s.ppm")), 0);
  // ImageMagick complains about its own predictor tag and exits 1, but writes the file.
  for (int bits : {32, 64}) {
    const std::string f = P("f" + std::to_string(bits) + ".tif");
    Sh(im + " " + P("s.ppm") + " -define quantum:format=floating-point -depth " + std::to_string(bits) + " " + f +
       " 2>/dev/null");
    ASSERT_EQ(Sh("tiffinfo " + f + " 2>/dev/null | grep -q 'IEEE floating point'"), 0) << f;
  }
  ASSERT_EQ(Sh("tiffcp -c lzw:3 " + P("f32.tif") + " " + P("f32_lzw3.tif")), 0);
  ASSERT_EQ(Sh("tiffcp -c lzw:3 " + P("f64.tif") + " " + P("f64_lzw3.tif")), 0);
  ASSERT_EQ(Sh("tiffcp -c zip:3 " + P("f32.tif") + " " + P("f32_zip3.tif")), 0);
  ASSERT_EQ(Sh("tiffcp -c zip:3 -s -r 5 " + P("f64.tif") + " " + P("f64_zip3_strips.tif")), 0);
  const Bytes want = PeerRGB(P("f32.tif"));
  ASSERT_EQ(want.size(), 24u * 12 * 3);
  for (const char* f : {"f32.tif", "f64.tif", "f32_lzw3.tif", "f64_lzw3.tif", "f32_zip3.tif", "f64_zip3_strips.tif"}) {
    SCOPED_TRACE(f);
    Loaded L;
    Load(P(f), L);
    ASSERT_FALSE(L.aborting) << L.reason;
    const Bytes got = OurRGB(L.bmp);
    ASSERT_EQ(got.size(), want.size());
    int worst = 0;
    for (size_t i = 0; i < got.size(); ++i) worst = std::max(worst, std::abs(int(got[i]) - int(want[i])));
    EXPECT_LE(worst, 1);
  }
}

// The two directory layouts are the same but for the type word: a file
// whose type says icon, named .cur (ImageMagick writes cursors so), and a
// cursor named .ico, both load under their name and by content.
TEST_F(CheckedParts, IconsAndCursorsUnderEitherName) {
  ASSERT_EQ(Sh(std::string(IM()) + " -size 16x16 gradient:red-blue " + P("s.png")), 0);
  ASSERT_EQ(Sh(std::string(IM()) + " " + P("s.png") + " " + P("im.cur")), 0);
  ASSERT_EQ(Sh(std::string(IM()) + " " + P("s.png") + " " + P("im.ico")), 0);
  Bytes cur = ReadFile(P("im.ico"));
  cur[2] = 2;                  // a cursor directory
  cur[6 + 4] = 3, cur[6 + 6] = 5;  // its hot spot, where an icon keeps planes and bit count
  WriteFile(P("cursor.ico"), cur);
  WriteFile(P("cursor.cur"), cur);
  const Bytes want = PeerRGB(P("s.png"));
  for (const char* f : {"im.cur", "im.ico", "cursor.ico", "cursor.cur"}) {
    for (bool byContent : {false, true}) {
      SCOPED_TRACE(std::string(f) + (byContent ? " by content" : ""));
      Loaded L;
      Load(P(f), L, byContent);
      ASSERT_FALSE(L.aborting) << L.reason;
      EXPECT_EQ(OurRGB(L.bmp), want);
    }
  }
  TBitmap b;
  TVexoraIO io;
  io.SetAttachedBitmap(&b);
  io.LoadFromFileCUR(P("cursor.cur"));
  EXPECT_EQ(io.IOParams().CUR_XHotSpot, 3);
  EXPECT_EQ(io.IOParams().CUR_YHotSpot, 5);
  TVexoraIO io2;  // an icon's planes and bit count are no hot spot
  io2.SetAttachedBitmap(&b);
  io2.LoadFromFileCUR(P("im.cur"));
  EXPECT_EQ(io2.IOParams().CUR_XHotSpot, 0);
  EXPECT_EQ(io2.IOParams().CUR_YHotSpot, 0);
}

TEST_F(CheckedParts, EveryWriterEndsItsProgressAt100) {
  TBitmap b;
  Pattern(b, 30, 10);
  using W = void (*)(TStream*, TBitmap*, TIOParamsVals&, TProgressRec&);
  struct Case {
    const char* name;
    W write;
  } cases[] = {
      {"bmp", BMPWriteStream}, {"pcx", WritePcxStream}, {"gif", WriteGifStream},
      {"jpg", WriteJPegStream}, {"png", WritePNGStream},
      {"tif", [](TStream* s, TBitmap* bm, TIOParamsVals& p, TProgressRec& r) { TIFFWriteStream(s, false, bm, r, p); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProgressLog log;
    TMemoryStream ms;
    TIOParamsVals p;
    bool aborting = false;
    TProgressRec r;
    r.Aborting = &aborting;
    r.ProgressEvent = TProgressEvent(&log, &ProgressLog::On);
    r.Sender = &log;
    c.write(&ms, &b, p, r);
    ASSERT_FALSE(log.seen.empty());
    EXPECT_EQ(log.seen.back(), 100);
  }
}
