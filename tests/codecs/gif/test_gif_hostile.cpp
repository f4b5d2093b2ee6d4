// Hostile and malformed GIFs: the reader and the frame editor end with the
// aborting flag or quietly, never with a crash, a hang or a huge allocation.
#include <gtest/gtest.h>

#include <functional>

#include "GifTestUtil.h"
#include <vexora/codecs/gif/GifCodec.h>
#include <vexora/codecs/gif/GifLzw.h>
#include <vexora/io/LzwCoders.h>

using namespace vx;

namespace {

using Bytes = std::vector<uint8_t>;

// Low byte first, as GIF stores its 16-bit fields: 300 becomes 0x2C, 0x01.
void U16(Bytes& b, int v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}

// Header with a global table of 2^bits entries (none when bits is 0).
Bytes Header(int w, int h, int bits, int background = 0) {
  // Signature, screen descriptor and table take 13 + 3 × 2^bits bytes, or 13 without a table.
  // Tests that patch bytes by offset rely on this.
  Bytes b = {'G', 'I', 'F', '8', '9', 'a'};
  U16(b, w);
  U16(b, h);
  // The top bit announces the table and the low three bits hold bits - 1: for 3 bits the byte is
  // 0x82, which stands for 8 entries.
  b.push_back(uint8_t(bits ? 0x80 | (bits - 1) : 0));
  b.push_back(uint8_t(background));
  b.push_back(0);
  for (int i = 0; i < (bits ? 1 << bits : 0); ++i) {
    // Red is 10 plus the index, so a test can read the index of a decoded pixel back from its
    // colour.
    b.push_back(uint8_t(10 + i));
    b.push_back(uint8_t(20 + i));
    b.push_back(uint8_t(30 + i));
  }
  return b;
}
// Appends an 8-byte graphic control extension. A negative transparent index leaves the
// transparency flag clear, and the delay must fit in one byte because the high byte is fixed at 0.
void Control(Bytes& b, int transparent, int delay = 0) {
  Bytes g = {0x21, 0xF9, 4, uint8_t(transparent >= 0 ? 1 : 0), uint8_t(delay), 0, uint8_t(transparent < 0 ? 0 : transparent), 0};
  b.insert(b.end(), g.begin(), g.end());
}
// Appends the 10 bytes of an image descriptor at position 0,0. In packed, 0x40 means interlaced,
// 0x80 a local table, and the low three bits are that table's size code.
void Descriptor(Bytes& b, int w, int h, uint8_t packed) {
  b.push_back(0x2C);
  U16(b, 0);
  U16(b, 0);
  U16(b, w);
  U16(b, h);
  b.push_back(packed);
}
// Gives all that follows a descriptor: the code size byte, the sub-blocks and their terminator.
// Idx must hold w × h indices below 2^bits.
Bytes Coded(int w, int h, const Bytes& idx, int bits) {
  TMemoryStream m;
  // The height goes before the width here, the other way round than in Coded itself.
  GIFLZWCompress(&m, h, w, false, idx.data(), bits);
  return m.Bytes();
}

// Use a new one for each read: Read does not clear aborting, and count starts at -1 to show
// whether the reader set it.
struct Result {
  bool aborting = false;
  int count = -1;
  TIOParamsVals params;
  TBitmap bmp;
};
// Only the frame index of the parameters is set here, so a test can fill in other fields
// beforehand and see what the reader does with them.
void Read(const Bytes& data, Result& r, int index = 0) {
  TReadOnlyMemoryStream s(data.data(), data.size());
  TProgressRec pr;
  pr.Aborting = &r.aborting;
  r.params.GIF_ImageIndex = index;
  ReadGifStream(&s, &r.bmp, r.count, r.params, pr, false);
}

// Every edit on a copy must end, and a failed one must leave the bytes alone.
void EditWalks(const Bytes& data) {
  TBitmap bmp(3, 2);
  // No valid position, the first two frames, and a position that lies past the end of the small
  // files.
  for (int index : {-1, 0, 1, 5}) {
    bool aborting = false;
    TProgressRec pr;
    pr.Aborting = &aborting;
    TMemoryStream m;
    m.WriteBuffer(data.data(), int64_t(data.size()));
    m.SetPosition(0);
    TIOParamsVals p;
    p.GIF_ImageIndex = index;
    int r = algo::InsertGifImStream(&m, &bmp, p, pr);
    if (r == 0) {
      EXPECT_EQ(m.Bytes(), data);
    }
    aborting = false;
    // Each operation takes the GIF from the stream position, so it is put back to the start before
    // every call.
    m.SetPosition(0);
    algo::DeleteGifImStream(&m, index, true, pr);
    if (aborting) {
      EXPECT_EQ(m.Bytes(), data) << "a failed delete changed the data";
    }
    m.SetPosition(0);
    // The results of the last two calls are not checked; here they only have to come to an end.
    algo::GifMakeAnimateStream(&m, 1, 10, 10);
    m.SetPosition(0);
    algo::CheckGifAnimateStream(&m);
  }
}

class GifHostile : public testing::Test {
 protected:
  void SetUp() override { VXInstallLzwCoders(); }
};

}  // namespace

TEST_F(GifHostile, HugeFrameWithLittleDataIsRefusedBeforeAllocating) {
  Bytes b = Header(65535, 65535, 1);
  Descriptor(b, 65535, 65535, 0);
  // Code size 2, one sub-block of 4 bytes and the terminator, against a claim of over four
  // thousand million pixels.
  Bytes data = {2, 4, 0x84, 0x8F, 0xA9, 0xCB, 0};
  b.insert(b.end(), data.begin(), data.end());
  b.push_back(0x3B);
  Result r;
  Read(b, r);
  EXPECT_TRUE(r.aborting);
  // A width of 0 shows that the bitmap was not even sized.
  EXPECT_EQ(r.bmp.Width(), 0);
  EditWalks(b);
  // A long thin frame that its data really fills reads.
  Bytes idx(60000, 1);
  // The counterpart: a large side alone is no reason to refuse a frame whose data covers it.
  Bytes ok = Header(60000, 1, 1);
  Descriptor(ok, 60000, 1, 0);
  Bytes coded = Coded(60000, 1, idx, 1);
  ok.insert(ok.end(), coded.begin(), coded.end());
  ok.push_back(0x3B);
  Result r2;
  Read(ok, r2);
  EXPECT_FALSE(r2.aborting);
  EXPECT_EQ(r2.bmp.Width(), 60000);
}

TEST_F(GifHostile, MostCompressibleFramesPassTheSizeCheck) {
  // One colour is the best case of LZW: every code one pixel longer than the
  // last. The check against the data must still let such frames through.
  const int w = 2048, h = 1024;
  // The smallest and the largest table, and so the two ends of the code sizes. Each frame has
  // 2,097,152 pixels of one index.
  for (int bits : {1, 8}) {
    Bytes b = Header(w, h, bits);
    Descriptor(b, w, h, 0);
    Bytes coded = Coded(w, h, Bytes(size_t(w) * h, 1), bits);
    b.insert(b.end(), coded.begin(), coded.end());
    b.push_back(0x3B);
    Result r;
    Read(b, r);
    EXPECT_FALSE(r.aborting) << bits << " bits, " << coded.size() << " bytes of data";
    EXPECT_EQ(r.bmp.Height(), h);
  }
}

TEST_F(GifHostile, InterlacedFrameOfHeightZeroEnds) {
  Bytes b = Header(10, 10, 2);
  Descriptor(b, 10, 0, 0x40);
  // Fifty pixels are coded for a frame without rows. Looking for the next interlaced row inside
  // the picture would never succeed, so the decoder has to stop by itself.
  Bytes coded = Coded(10, 5, Bytes(50, 1), 2);
  b.insert(b.end(), coded.begin(), coded.end());
  b.push_back(0x3B);
  Result r;
  Read(b, r);
  EXPECT_FALSE(r.aborting);
  // The empty frame still counts as a frame and is no error.
  EXPECT_EQ(r.count, 1);
  EXPECT_EQ(r.bmp.Height(), 0);
  EditWalks(b);
}

TEST_F(GifHostile, SurplusPixelsOfAnInterlacedFrameAreDropped) {
  // 4 × 3 interlaced: stream rows 0, 1, 2 fill picture rows 0, 2, 1; three
  // more rows follow in the data and must not overwrite anything.
  Bytes idx;
  for (int row = 0; row < 6; ++row)
    for (int x = 0; x < 4; ++x) idx.push_back(uint8_t(row < 3 ? row + 1 : 7));
  Bytes b = Header(4, 3, 3);
  Descriptor(b, 4, 3, 0x40);
  Bytes coded = Coded(4, 6, idx, 3);
  b.insert(b.end(), coded.begin(), coded.end());
  b.push_back(0x3B);
  Result r;
  Read(b, r);
  ASSERT_FALSE(r.aborting);
  // For a height of 3 the first pass takes row 0, the second would start at row 4, the third takes
  // row 2 and the fourth row 1. Stream rows with indices 1, 2, 3 therefore land as 1, 3, 2; a
  // surplus row would show as index 7, red 17.
  const int expectRow[3] = {1, 3, 2};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) {
      TRGB c = gt::PixelOf(r.bmp, x, y);
      EXPECT_EQ(c.r, 10 + expectRow[y]) << x << "," << y;
    }
}

TEST_F(GifHostile, IndicesOutsideTheTablesGiveBlack) {
  // Background and transparent index 200 in a 2-entry table.
  Bytes b = Header(2, 1, 1, 200);
  Control(b, 200, 9);
  Descriptor(b, 2, 1, 0);
  Bytes coded = Coded(2, 1, Bytes{0, 1}, 1);
  b.insert(b.end(), coded.begin(), coded.end());
  b.push_back(0x3B);
  Result r;
  // Set to something other than black, so that black after the read shows the reader wrote it.
  r.params.GIF_Background = CreateRGB(1, 2, 3);
  Read(b, r);
  ASSERT_FALSE(r.aborting);
  EXPECT_EQ(r.params.GIF_Background, TRGB{});
  EXPECT_TRUE(r.params.GIF_FlagTranspColor);
  EXPECT_EQ(r.params.GIF_TranspColor, TRGB{});
  EXPECT_EQ(r.params.GIF_DelayTime, 9);

  // No table anywhere: the palette and every pixel are black; indices past
  // a small table show black too.
  Bytes none = Header(3, 1, 0);
  Descriptor(none, 3, 1, 0x01);  // size code 1 but no table flag
  // Coded with 2 bits so that the indices 2 and 3 can occur, both past the two-entry palette
  // expected below.
  Bytes c2 = Coded(3, 1, Bytes{0, 3, 2}, 2);
  none.insert(none.end(), c2.begin(), c2.end());
  none.push_back(0x3B);
  Result r2;
  r2.params.GIF_Background = CreateRGB(1, 2, 3);
  Read(none, r2);
  ASSERT_FALSE(r2.aborting);
  EXPECT_EQ(r2.params.GIF_Background, CreateRGB(1, 2, 3));  // no global table: unchanged
  // Size code 1 would mean four entries, but without the table flag it does not count.
  ASSERT_EQ(r2.params.ColorMapCount, 2);
  for (const TRGB& c : r2.params.ColorMap) EXPECT_EQ(c, TRGB{});
  for (int x = 0; x < 3; ++x) EXPECT_EQ(gt::PixelOf(r2.bmp, x, 0), TRGB{});
}

TEST_F(GifHostile, MalformedStreamsEndCleanly) {
  const Bytes good = [] {
    Bytes b = Header(5, 4, 2);
    Control(b, 1, 3);
    Descriptor(b, 5, 4, 0);
    Bytes idx(20);
    for (size_t i = 0; i < idx.size(); ++i) idx[i] = uint8_t(i % 4);
    Bytes c = Coded(5, 4, idx, 2);
    b.insert(b.end(), c.begin(), c.end());
    b.push_back(0x3B);
    return b;
  }();
  // 13 header bytes, 12 for the four-entry table and 8 for the control extension. The descriptor
  // takes 10, so image + 10 is the code size and image + 11 the length of the first sub-block.
  const size_t image = 13 + 12 + 8;  // offset of the image descriptor
  struct Case {
    const char* what;
    std::function<Bytes()> make;
    // Whether the reader must set the flag. Input that just ends before any frame, such as a bare
    // header, finishes quietly, while a frame begun but not decodable aborts.
    bool aborts;
  };
  std::vector<Case> cases = {
      {"empty", [] { return Bytes{}; }, true},
      {"not a GIF", [] { return Bytes(20, 'x'); }, true},
      {"header only", [] { return Header(5, 4, 0); }, false},
      {"table cut short", [&] { return Bytes(good.begin(), good.begin() + 16); }, false},
      {"descriptor cut short", [&] { return Bytes(good.begin(), good.begin() + long(image) + 5); }, true},
      {"code size 12", [&] { Bytes b = good; b[image + 10] = 12; return b; }, true},
      // one data byte cannot describe 20 pixels: refused before decoding
      {"data sub-block past the end", [&] { Bytes b(good.begin(), good.begin() + long(image) + 13); b[image + 11] = 200; return b; }, true},
      {"data cut after the frame is complete", [&] { return Bytes(good.begin(), good.end() - 2); }, false},
      {"extension sub-block past the end", [&] { Bytes b = Header(5, 4, 2); b.insert(b.end(), {0x21, 0xFE, 250, 'a', 'b'}); return b; }, false},
      {"control block of 255 bytes", [&] { Bytes b = Header(5, 4, 2); b.insert(b.end(), {0x21, 0xF9, 255}); b.resize(b.size() + 255, 1); b.push_back(0); Bytes t(good.begin() + long(image), good.end()); b.insert(b.end(), t.begin(), t.end()); return b; }, false},
      {"control block of 0 bytes", [&] { Bytes b = Header(5, 4, 2); b.insert(b.end(), {0x21, 0xF9, 0, 0}); Bytes t(good.begin() + long(image), good.end()); b.insert(b.end(), t.begin(), t.end()); return b; }, false},
      {"many empty frames", [] { Bytes b = Header(5, 4, 1); for (int i = 0; i < 2000; ++i) { Descriptor(b, 0, 0, 0); b.insert(b.end(), {2, 0}); } b.push_back(0x3B); return b; }, false},
      {"garbage between blocks", [&] { Bytes b = good; b.insert(b.begin() + long(image), {0x00, 0x99, 0x42}); return b; }, false},
      {"no trailer", [&] { return Bytes(good.begin(), good.end() - 1); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes data = c.make();
    Result r;
    Read(data, r);
    EXPECT_EQ(r.aborting, c.aborts);
    EditWalks(data);
  }
}

TEST_F(GifHostile, CommittedCrashersEndCleanly) {
  const std::string dir = std::string(VX_SOURCE_DIR) + "/fuzz/corpus/gif";
  std::string list = gt::Run("ls " + gt::Quote(dir) + " 2>/dev/null");
  size_t n = 0;
  std::string name;
  // The added line break closes the last name even if the output does not end in one; empty names
  // are skipped.
  for (char ch : list + "\n") {
    if (ch != '\n') { name += ch; continue; }
    if (name.empty()) continue;
    SCOPED_TRACE(name);
    Bytes data = gt::ReadFileBytes(dir + "/" + name);
    // Index 1 also takes the reader past the first frame. The flag is not checked, since these
    // inputs may fail or succeed as long as they end.
    for (int index : {0, 1}) {
      Result r;
      Read(data, r, index);
    }
    EditWalks(data);
    ++n;
    name.clear();
  }
  // The errors of ls are discarded, so without this a missing or empty folder would pass with
  // nothing tested.
  EXPECT_GT(n, 0u);
}
