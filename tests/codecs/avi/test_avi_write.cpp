// Videos we write play in ffmpeg: ffprobe reports what we wrote and ffmpeg
// decodes our pixels; our reader reads them back through each index.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "AviTestUtil.h"
#include <vexora/codecs/avi/AviFile.h>
#include <vexora/imaging/Primitives.h>

using namespace vx;
using namespace vx::avi;

namespace {

// Frame k of a small moving picture: few colours (bars and a moving box) or
// smooth gradients for the lossy compressor.
std::unique_ptr<TBitmap> Picture(int w, int h, int k, bool smooth, bool oneBit = false) {
  // Painting is done in 24 bits even for one-bit pictures, and the same arguments give the same
  // pixels, so tests can compare a decoded frame with its source byte for byte.
  auto b = std::make_unique<TBitmap>(w, h, pf24bit);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      TColor c;
      if (smooth) {
        // The divisors need w and h above 1. The first component reaches 150 at the right edge and
        // grows by 9 a frame, so it fits a byte up to k = 11: 150 + 99 = 249.
        c = RGB2TColor(x * 150 / (w - 1) + k * 9, y * 255 / (h - 1), 128 + (x + y) / 4);
      } else {
        static const TColor bars[6] = {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF, 0x808080, 0x00FFFF};
        // For w = 64 the first bar covers x = 0 to 10, since 10 * 6 / 64 is 0 and 11 * 6 / 64 is
        // 1.
        c = bars[(x * 6 / w) % 6];
        if (x >= k * 3 && x < k * 3 + 10 && y >= 5 && y < 15) c = 0x000000;
        // Diagonal lines that shift with k cut the runs short. Six bars, the black box and this
        // colour make eight colours at most, few enough for an exact 8-bit table; that is why the
        // RLE8 cases can demand a tolerance of 0.
        if ((x + y + k) % 17 == 0) c = 0x123456;
      }
      b->SetPixel(x, y, c);
    }
  }
  // Converting last lets the bitmap class reduce the finished colour picture; the loop above never
  // has to pack bits.
  if (oneBit) b->SetPixelFormat(pf1bit);
  return b;
}

// One row of the parameter table. The delay is in milliseconds, the segment is the size limit that
// makes the writer start another RIFF, and ffcodec and rate are compared with the text ffprobe
// prints.
struct WriteCase {
  const char* name;
  TAviCompressor comp;
  bool oneBit;
  int delay;
  int64_t segment;
  int frames;
  const char* ffcodec;
  const char* rate;
  int tolerance;  // against the source pictures
};

// A raw 64 x 48 frame has 9,216 bytes, so 20 of them (184,320) overrun a 65,536-byte segment.
// Run-length frames are much smaller, which is why that case takes 150. The slow case has a delay
// above one second: 1000 / 1500 is the rate 2/3.
const WriteCase kWrite[] = {
    {"raw24", acUncompressed, false, 40, int64_t(1) << 30, 6, "rawvideo", "25/1", 0},
    {"raw1", acUncompressed, true, 100, int64_t(1) << 30, 4, "rawvideo", "10/1", 0},
    {"rle8", acRLE8, false, 40, int64_t(1) << 30, 6, "msrle", "25/1", 0},
    {"mjpg", acMJPG, false, 50, int64_t(1) << 30, 5, "mjpeg", "20/1", 24},
    {"slow", acUncompressed, false, 1500, int64_t(1) << 30, 3, "rawvideo", "2/3", 0},
    {"segments", acUncompressed, false, 40, 1 << 16, 20, "rawvideo", "25/1", 0},
    {"rle8_segments", acRLE8, false, 40, 1 << 16, 150, "msrle", "25/1", 0},
};

class Write : public ::testing::TestWithParam<WriteCase> {};

TEST_P(Write, PlaysInFfmpegAndReadsBack) {
  const WriteCase& c = GetParam();
  const int w = 64, h = 48;
  std::vector<std::unique_ptr<TBitmap>> pics;
  std::vector<TBitmap*> ptrs;
  for (int k = 0; k < c.frames; ++k) {
    // The remainder keeps the moving parts in range: at k = 11 the box covers x = 33 to 42 and the
    // gradient still fits a byte. Longer cases repeat the same twelve pictures. The pics vector
    // owns the bitmaps while ptrs only lends them to the writer, so pics has to stay alive until
    // the comparisons are done.
    pics.push_back(Picture(w, h, k % 12, c.comp == acMJPG, c.oneBit));
    ptrs.push_back(pics.back().get());
  }
  const std::string file = avt::TempPath(std::string("w_") + c.name + ".avi");
  TAviFixedOptions opts({c.comp, 90});
  std::string err;
  ASSERT_TRUE(SaveBitmapsToAvi(file, ptrs, c.delay, opts, &err, c.segment)) << err;

  const avt::Probe p = avt::FfProbe(file);
  EXPECT_EQ(p.codec, c.ffcodec);
  EXPECT_EQ(p.width, w);
  EXPECT_EQ(p.height, h);
  EXPECT_EQ(p.frames, c.frames);
  EXPECT_EQ(p.rate, c.rate);
  const auto ff = avt::FfmpegFrames(file, w, h);
  ASSERT_EQ(static_cast<int>(ff.size()), c.frames);

  TAviReader r;
  ASSERT_TRUE(r.OpenFile(file)) << r.LastError();
  EXPECT_STREQ(r.IndexKind(), "extended");
  // Only the two segment cases set a limit below 1 << 20. They must spread over several RIFF
  // chunks, and the cases with a limit of 1 << 30 must stay in one.
  EXPECT_EQ(r.RiffCount() > 1, c.segment < (1 << 20));
  ASSERT_EQ(r.FrameCount(), c.frames);
  EXPECT_EQ(r.FrameDelay(), c.delay);
  for (int k = 0; k < c.frames; ++k) {
    TBitmap ours;
    ASSERT_TRUE(r.GetFrameBitmap(k, &ours)) << r.LastError();
    // One-bit frames keep their format when read; run-length and JPEG frames arrive as 24-bit. The
    // format is checked before the conversion below hides it.
    EXPECT_EQ(ours.PixelFormat(), c.oneBit ? pf1bit : pf24bit);
    TBitmap src;
    src.Assign(pics[static_cast<size_t>(k)].get());
    // The ffmpeg frames hold three bytes a pixel, so both bitmaps are brought to 24 bits first.
    // The source is converted in a copy, which leaves pics unchanged.
    src.SetPixelFormat(pf24bit);
    ours.SetPixelFormat(pf24bit);
    // ffmpeg shows our pixels; we read back what we wrote.
    EXPECT_LE(avt::MaxDiff(src, ff[static_cast<size_t>(k)]), c.tolerance) << c.name << " frame " << k;
    // Two JPEG decoders may round differently, so 3 levels are allowed between ours and ffmpeg's.
    // The lossless formats must agree exactly.
    EXPECT_LE(avt::MaxDiff(ours, ff[static_cast<size_t>(k)]), c.comp == acMJPG ? 3 : 0) << c.name << " frame " << k;
  }
}

// The case name becomes part of the test name, so it has to be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Ours, Write, ::testing::ValuesIn(kWrite),
                         [](const auto& i) { return std::string(i.param.name); });

// Renames the first chunk id found (an index) so that readers skip it.
void Hide(avt::Bytes& b, const char* id) {
  // Every byte offset is tried, not just chunk starts, so the chunk structure need not be parsed.
  // JUNK is the standard RIFF filler and as long as the id it replaces, so sizes and offsets in
  // the file stay valid.
  for (size_t k = 0; k + 4 <= b.size(); ++k) {
    if (std::memcmp(b.data() + k, id, 4) == 0) {
      std::memcpy(b.data() + k, "JUNK", 4);
      // Only indx stops at its first hit. The other ids are renamed wherever they occur, because a
      // file of several segments can hold an ix00 for each.
      if (std::strcmp(id, "indx") == 0) return;
    }
  }
}

TEST(Write, EveryIndexLeadsToTheSameFrames) {
  std::vector<std::unique_ptr<TBitmap>> pics;
  std::vector<TBitmap*> ptrs;
  for (int k = 0; k < 16; ++k) {
    pics.push_back(Picture(64, 48, k, false));
    ptrs.push_back(pics.back().get());
  }
  const std::string file = avt::TempPath("indexes.avi");
  TAviFixedOptions opts({acUncompressed, 0});
  // Sixteen raw frames of 9,216 bytes make 147,456, well over the 65,536-byte limit, so each index
  // has to lead across a segment border.
  ASSERT_TRUE(SaveBitmapsToAvi(file, ptrs, 40, opts, nullptr, 1 << 16));
  const avt::Bytes full = avt::ReadFile(file);
  // The variants take away the preferred index step by step: with nothing hidden the extended one
  // is used, without indx the legacy one, and with all three gone the reader has to scan the
  // chunks. Unused slots of hide are null and are skipped.
  struct Variant {
    const char* hide[3];
    const char* kind;
  } variants[] = {{{nullptr}, "extended"}, {{"indx"}, "legacy"}, {{"indx", "idx1", "ix00"}, "scan"}};
  for (const Variant& v : variants) {
    // Each variant starts from the untouched file; otherwise the renames of one would carry over
    // into the next.
    avt::Bytes b = full;
    for (const char* id : v.hide)
      if (id) Hide(b, id);
    TReadOnlyMemoryStream ms(b.data(), b.size());
    TAviReader r;
    ASSERT_TRUE(r.Open(&ms)) << r.LastError();
    EXPECT_STREQ(r.IndexKind(), v.kind);
    ASSERT_EQ(r.FrameCount(), 16) << v.kind;
    for (int k = 0; k < 16; ++k) {
      TBitmap got;
      ASSERT_TRUE(r.GetFrameBitmap(k, &got)) << v.kind << " " << r.LastError();
      ASSERT_EQ(got.Width(), 64);
      // Comparing raw memory works because both bitmaps are 24-bit and a row of 64 * 3 = 192 bytes
      // is already a multiple of 4, with no padding to differ.
      EXPECT_EQ(std::memcmp(got.Bits(), pics[static_cast<size_t>(k)]->Bits(), got.ByteSize()), 0) << v.kind << k;
    }
  }
}

TEST(Write, OneBitFramesCarryTheirTwoColourTable) {
  auto pic = Picture(32, 16, 0, false, true);
  const std::string file = avt::TempPath("table1.avi");
  TAviFixedOptions opts({acUncompressed, 0});
  ASSERT_TRUE(SaveBitmapsToAvi(file, {pic.get()}, 100, opts));
  TAviReader r;
  ASSERT_TRUE(r.OpenFile(file));
  // A 40-byte header plus two colour entries of 4 bytes makes 48, so the table is stored right
  // behind the header.
  ASSERT_EQ(r.Format().size(), 48u);
  // Black comes first, then white; the fourth byte of each entry is the reserved one and stays 0.
  const uint8_t want[8] = {0, 0, 0, 0, 255, 255, 255, 0};
  EXPECT_EQ(std::memcmp(r.Format().data() + 40, want, 8), 0);
  EXPECT_EQ(r.BitCount(), 1);
}

TEST(Write, FramesOfAnotherSizeRepeatTheLastOfTheFirstSize) {
  // Sizes 100 x 100, 50 x 50 and 100 x 100 give frames 0, 0 and 2.
  auto a = Picture(100, 100, 0, false), b = Picture(50, 50, 1, false), c = Picture(100, 100, 2, false);
  const std::string file = avt::TempPath("sizes.avi");
  TAviFixedOptions opts({acUncompressed, 0});
  ASSERT_TRUE(SaveBitmapsToAvi(file, {a.get(), b.get(), c.get()}, 40, opts));
  TAviReader r;
  ASSERT_TRUE(r.OpenFile(file));
  ASSERT_EQ(r.FrameCount(), 3);
  // The small picture keeps its place in time: the file still has three frames, and the middle one
  // shows the first picture again.
  TBitmap* want[3] = {a.get(), a.get(), c.get()};
  for (int k = 0; k < 3; ++k) {
    TBitmap got;
    ASSERT_TRUE(r.GetFrameBitmap(k, &got));
    EXPECT_EQ(std::memcmp(got.Bits(), want[k]->Bits(), got.ByteSize()), 0) << k;
  }
}

TEST(Write, CancellingLeavesTheEmptyFileWithoutError) {
  auto a = Picture(16, 16, 0, false);
  const std::string file = avt::TempPath("cancel.avi");
  // The second argument makes the options report a cancel. The call still returns true, so the
  // result alone does not tell a cancelled save from a finished one; the zero file size does.
  TAviFixedOptions cancel({acMJPG, 50}, true);
  EXPECT_TRUE(SaveBitmapsToAvi(file, {a.get()}, 40, cancel));
  EXPECT_EQ(FileSize64(file), 0);
}

TEST(Write, AFileThatCannotBeCreatedRaises) {
  auto a = Picture(16, 16, 0, false);
  TAviFixedOptions opts({acUncompressed, 0});
  // The message is checked as well as the type, so the exception is caught by hand.
  try {
    SaveBitmapsToAvi("/nonexistent-dir/x.avi", {a.get()}, 40, opts);
    FAIL() << "no exception";
  } catch (const EInvalidGraphic& e) {
    EXPECT_STREQ(e.what(), "unable to create AVI file");
  }
}

TEST(Write, RatesOfDelaysNeverReachZero) {
  struct {
    int delay;
    uint32_t rate, scale;
  } cases[] = {{0, 1000, 1}, {1, 1000, 1}, {40, 25, 1}, {30, 33, 1}, {1000, 1, 1}, {1001, 1000, 1001}, {5000, 1000, 5000}};
  // Up to one second the rate is the whole part of 1000 / delay over 1: 30 ms gives 33. Above that
  // the division would give 0, so the rate is 1000 and the delay itself becomes the scale. Delay 0
  // is treated like 1.
  for (const auto& c : cases) {
    uint32_t rate = 0, scale = 0;
    AviRateOfDelay(c.delay, rate, scale);
    EXPECT_EQ(rate, c.rate) << c.delay;
    EXPECT_EQ(scale, c.scale) << c.delay;
    // Only the long delays keep their exact value in the scale. Delay 0, for one, shares 1000/1
    // with delay 1 and cannot come back.
    if (c.delay > 1000) {
      EXPECT_EQ(AviFrameDelay(rate, scale), c.delay);
    }
  }
}

TEST(Write, RecordingRatesKeepTheirPeriod) {
  // A 15 frames-per-second recording: 66667 microseconds per frame.
  auto a = Picture(16, 16, 0, false);
  TMemoryStream ms;
  TAviWriter w;
  TAviWriteFormat f;
  f.Width = f.Height = 16;
  // Rate over scale is frames per second, so one frame lasts Scale / Rate seconds: 66667 /
  // 1000000, or 66667 microseconds.
  f.Rate = 1000000;
  f.Scale = 66667;
  ASSERT_TRUE(w.Begin(&ms, f));
  ASSERT_TRUE(w.AddFrame(a.get()));
  ASSERT_TRUE(w.Finish());
  // Writer and reader share this stream, so it goes back to the start before reading.
  ms.SetPosition(0);
  TAviReader r;
  ASSERT_TRUE(r.Open(&ms));
  EXPECT_EQ(r.MainHeader().MicroSecPerFrame, 66667u);
  // The delay is cut to whole milliseconds, not rounded: 66.667 becomes 66.
  EXPECT_EQ(r.FrameDelay(), 66);
  // A frame of another size is refused, not written.
  auto b = Picture(8, 8, 0, false);
  TAviWriter w2;
  TMemoryStream ms2;
  ASSERT_TRUE(w2.Begin(&ms2, f));
  EXPECT_FALSE(w2.AddFrame(b.get()));
}

}  // namespace

namespace {

// Cameras often leave the standard Huffman tables out of motion-JPEG frames.
// Our frames use those tables, so with the tables cut out (a comment of the
// same length in their place) they must decode to the same pixels.
TEST(Write, MotionJpegFramesWithoutHuffmanTablesDecode) {
  auto pic = Picture(48, 32, 3, true);
  const std::string file = avt::TempPath("nodht.avi");
  TAviFixedOptions opts({acMJPG, 80});
  ASSERT_TRUE(SaveBitmapsToAvi(file, {pic.get()}, 40, opts));
  avt::Bytes b = avt::ReadFile(file);
  TBitmap before;
  {
    TReadOnlyMemoryStream ms(b.data(), b.size());
    TAviReader r;
    ASSERT_TRUE(r.Open(&ms));
    ASSERT_TRUE(r.GetFrameBitmap(0, &before));
  }
  // A chunk has a 4-byte id and a 4-byte size, so its data starts 8 bytes after the id. Asking for
  // FF D8, the JPEG start marker, passes over index entries that carry the same 00dc id.
  size_t at = std::string::npos;
  for (size_t k = 0; k + 4 < b.size(); ++k)
    if (std::memcmp(b.data() + k, "00dc", 4) == 0 && b[k + 8] == 0xFF && b[k + 9] == 0xD8) at = k + 8;
  ASSERT_NE(at, std::string::npos);
  size_t p = at + 2, cut = 0;
  // The walk starts behind the two-byte start marker and stops at FF DA, the start of scan,
  // because the coded data after it is no longer made of segments with a length.
  while (p + 4 < b.size() && b[p] == 0xFF && b[p + 1] != 0xDA) {
    const size_t len = (b[p + 2] << 8) | b[p + 3];
    // C4 marks a Huffman table segment and FE a comment. Only the marker byte changes, so the
    // chunk size and index of the file still hold.
    if (b[p + 1] == 0xC4) {
      b[p + 1] = 0xFE;  // the table becomes a comment
      ++cut;
    }
    // The big-endian length counts its own two bytes but not the marker, hence the extra 2.
    p += 2 + len;
  }
  // Without at least one table removed, the comparison below would prove nothing.
  ASSERT_GT(cut, 0u);
  TReadOnlyMemoryStream ms(b.data(), b.size());
  TAviReader r;
  ASSERT_TRUE(r.Open(&ms));
  TBitmap after;
  ASSERT_TRUE(r.GetFrameBitmap(0, &after)) << r.LastError();
  ASSERT_EQ(after.ByteSize(), before.ByteSize());
  EXPECT_EQ(std::memcmp(after.Bits(), before.Bits(), after.ByteSize()), 0);
}

}  // namespace

namespace {

// More than 256 colours for the run-length compressor: the table is chosen
// from the first frame and later colours take their nearest entry; ffmpeg
// and our reader see the same pixels, close to the source.
TEST(Write, RunLengthFramesOfManyColoursShareOneTable) {
  std::vector<std::unique_ptr<TBitmap>> pics;
  std::vector<TBitmap*> ptrs;
  for (int k = 0; k < 3; ++k) {
    // The smooth picture shifts its first component by 9 a frame, so later frames bring colours
    // that the first one lacks.
    pics.push_back(Picture(64, 48, k, true));
    ptrs.push_back(pics.back().get());
  }
  const std::string file = avt::TempPath("rle_many.avi");
  TAviFixedOptions opts({acRLE8, 0});
  ASSERT_TRUE(SaveBitmapsToAvi(file, ptrs, 40, opts));
  const auto ff = avt::FfmpegFrames(file, 64, 48);
  ASSERT_EQ(ff.size(), 3u);
  TAviReader r;
  ASSERT_TRUE(r.OpenFile(file));
  for (int k = 0; k < 3; ++k) {
    TBitmap b;
    ASSERT_TRUE(r.GetFrameBitmap(k, &b));
    // Both readers look up the same table, so they must agree exactly; the limit of 40 below is
    // only for the distance between a source colour and its table entry.
    EXPECT_EQ(avt::MaxDiff(b, ff[static_cast<size_t>(k)]), 0) << k;
    EXPECT_LE(avt::MaxDiff(*pics[static_cast<size_t>(k)], ff[static_cast<size_t>(k)]), 40) << k;
  }
}

}  // namespace

namespace {

// Frames handed over as packed DIBs (as the clipboard or a capture driver
// gives them) are written as the bitmaps they hold.
TEST(Write, PackedDibFramesAreWrittenAsTheirPictures) {
  auto a = Picture(24, 16, 1, false);
  auto mono = Picture(24, 16, 2, false, true);
  // The four zeros select the whole picture, as the full comparison with it below confirms.
  HGLOBAL ha = algo::CopyBitmaptoDIB(a.get(), 0, 0, 0, 0);
  ASSERT_NE(ha, 0u);
  // A two-colour DIB with its table white first and its bits turned.
  avt::Bytes wb = avt::DibHeader(24, 16, 1, 0, 2);
  wb.insert(wb.end(), {255, 255, 255, 0, 0, 0, 0, 0});
  // DIB rows run from the bottom up, so row 15 goes first. Its 24 pixels fill 3 bytes and the
  // fourth pads the row to a multiple of 4. Inverting the bits makes up for the swapped table, so
  // the picture stays the same.
  for (int y = 15; y >= 0; --y)
    for (size_t x = 0; x < 4; ++x) wb.push_back(static_cast<uint8_t>(x < 3 ? ~mono->Scanline(y)[x] : 0));
  TMemoryStream ms;
  TAviWriter w;
  TAviWriteFormat f;
  f.Width = 24;
  f.Height = 16;
  ASSERT_TRUE(w.Begin(&ms, f));
  ASSERT_TRUE(w.AddDIB(ha));
  ASSERT_TRUE(w.AddDIB(wb.data(), wb.size()));
  // Twenty bytes are less than the 40-byte header. The frame is refused, and the count of 2 below
  // shows that nothing of it was written.
  EXPECT_FALSE(w.AddDIB(wb.data(), 20));
  ASSERT_TRUE(w.Finish());
  // The handle still belongs to the test after AddDIB, so it is freed here, once the writer has
  // finished.
  GlobalFree(ha);
  ms.SetPosition(0);
  TAviReader r;
  ASSERT_TRUE(r.Open(&ms));
  ASSERT_EQ(r.FrameCount(), 2);
  TBitmap got, want;
  ASSERT_TRUE(r.GetFrameBitmap(0, &got));
  EXPECT_EQ(std::memcmp(got.Bits(), a->Bits(), got.ByteSize()), 0);
  ASSERT_TRUE(r.GetFrameBitmap(1, &got));
  want.Assign(mono.get());
  // The one-bit DIB is read back as a 24-bit frame, so the expected picture is converted before
  // the bytes are compared.
  want.SetPixelFormat(pf24bit);
  EXPECT_EQ(std::memcmp(got.Bits(), want.Bits(), got.ByteSize()), 0);
}

}  // namespace

namespace {

// Odd frame sizes: padded rows for every compressor, as ffmpeg reads them.
TEST(Write, OddSizesPlayInFfmpeg) {
  // A 24-bit row has 61 * 3 = 183 bytes and is padded to 184; a one-bit row uses 61 of its 64
  // bits. Neither side is a multiple of the 8-pixel JPEG block.
  const int w = 61, h = 37;
  struct {
    TAviCompressor comp;
    bool oneBit;
    int tolerance;
    const char* codec;
  } cases[] = {{acUncompressed, false, 0, "rawvideo"},
               {acUncompressed, true, 0, "rawvideo"},
               {acRLE8, false, 0, "msrle"},
               {acMJPG, false, 40, "mjpeg"}};
  for (const auto& c : cases) {
    auto a = Picture(w, h, 2, c.comp == acMJPG, c.oneBit), b = Picture(w, h, 5, c.comp == acMJPG, c.oneBit);
    const std::string file = avt::TempPath("odd.avi");
    TAviFixedOptions opts({c.comp, 95});
    ASSERT_TRUE(SaveBitmapsToAvi(file, {a.get(), b.get()}, 40, opts));
    const avt::Probe p = avt::FfProbe(file);
    EXPECT_EQ(p.codec, c.codec);
    EXPECT_EQ(p.width, w);
    EXPECT_EQ(p.height, h);
    const auto ff = avt::FfmpegFrames(file, w, h);
    ASSERT_EQ(ff.size(), 2u) << c.codec;
    TBitmap src;
    src.Assign(b.get());
    src.SetPixelFormat(pf24bit);
    EXPECT_LE(avt::MaxDiff(src, ff[1]), c.tolerance) << c.codec << (c.oneBit ? " 1-bit" : "");
  }
}

}  // namespace
