// Frames read through the one-walk frame index are the frames the full walk
// reads, on an optimised animation from ImageMagick (sub-frames at offsets,
// transparency, per-frame delays and tables) and on damaged input.
#include <gtest/gtest.h>

#include "GifTestUtil.h"
#include <vexora/io/LzwCoders.h>
#include <vexora/codecs/gif/GifCodec.h>
#include <vexora/platform/core/Streams.h>

using namespace vx;

namespace {
// Result of one read. The count starts at -1, which no real frame count can be, so a reader that
// never sets it shows up in the comparison.
struct Frame {
  TBitmap bmp;
  TIOParamsVals p;
  int count = -1;
  bool aborted = false;
};
// Reads frame i twice from the same stream, first by the full walk and then through the index. The
// stream is rewound before each read, because the first one moves it. Each result has its own
// abort flag, so a failure can be put down to one reader.
void ReadBoth(TStream& s, const TGifFrameIndex& ix, int i, Frame& full, Frame& fast) {
  for (Frame* f : {&full, &fast}) {
    s.SetPosition(0);
    f->p.GIF_ImageIndex = i;
    TProgressRec pr;
    pr.Aborting = &f->aborted;
    if (f == &full) ReadGifStream(&s, &f->bmp, f->count, f->p, pr, false);
    else ReadGifStreamIndexed(&s, ix, &f->bmp, f->count, f->p, pr);
  }
}
}  // namespace

TEST(GifIndex, IndexedFramesEqualTheFullWalk) {
  VXInstallLzwCoders();
  const std::string file = gt::TempPath("ix.gif");
  int st = -1;
  // Four pictures go in, hence the count of 4 below. A -delay setting holds for the pictures named
  // after it, so the delays differ between frames, and the optimise step crops later frames to the
  // area that changed.
  gt::Run("convert-im6.q16 -size 48x32 plasma:fractal -seed 3 -delay 7 plasma:fractal -delay 0 -size 48x32 "
          "xc:none -fill red -draw 'circle 20,16 26,20' -delay 30 plasma:fractal -layers optimize " +
              gt::Quote(file),
          &st);
  ASSERT_EQ(st, 0);
  TFileStream s(file, fmOpenRead);
  TGifFrameIndex ix;
  ASSERT_TRUE(IndexGifStream(&s, ix));
  // Indexing has to put the stream back where it started, here at the header.
  EXPECT_EQ(s.Position(), 0);
  ASSERT_EQ(ix.Count(), 4);
  for (int i = 0; i < ix.Count(); ++i) {
    Frame full, fast;
    ReadBoth(s, ix, i, full, fast);
    // The full walk is the reference, so nothing after this is worth comparing if it aborted.
    ASSERT_FALSE(full.aborted);
    EXPECT_FALSE(fast.aborted);
    EXPECT_EQ(fast.count, full.count);
    EXPECT_EQ(fast.p.GIF_DelayTime, full.p.GIF_DelayTime) << i;
    EXPECT_EQ(fast.p.GIF_FlagTranspColor, full.p.GIF_FlagTranspColor) << i;
    EXPECT_EQ(fast.p.GIF_XPos, full.p.GIF_XPos) << i;
    EXPECT_EQ(fast.p.GIF_YPos, full.p.GIF_YPos) << i;
    EXPECT_EQ(fast.p.ColorMapCount, full.p.ColorMapCount) << i;
    ASSERT_EQ(fast.bmp.Width(), full.bmp.Width());
    ASSERT_EQ(fast.bmp.Height(), full.bmp.Height());
    // Compares the whole pixel buffers byte by byte. The size checks above stop the test first if
    // the two pictures differ in shape.
    EXPECT_EQ(std::vector<uint8_t>(fast.bmp.Bits(), fast.bmp.Bits() + fast.bmp.ByteSize()),
              std::vector<uint8_t>(full.bmp.Bits(), full.bmp.Bits() + full.bmp.ByteSize()))
        << i;
  }
}

TEST(GifIndex, DamagedInput) {
  VXInstallLzwCoders();
  const std::string file = gt::TempPath("ix2.gif");
  int st = -1;
  gt::Run("convert-im6.q16 -size 16x16 xc:red xc:lime xc:blue " + gt::Quote(file), &st);
  ASSERT_EQ(st, 0);
  std::vector<uint8_t> bytes = gt::ReadFileBytes(file);
  // Not a GIF: no index. Cut short: the frames that are whole are indexed.
  TMemoryStream junk;
  // Six bytes like a GIF signature but with X as the third letter, so the refusal must come from
  // the signature itself.
  junk.WriteBuffer("GIX89a", 6);
  junk.SetPosition(0);
  TGifFrameIndex ix;
  EXPECT_FALSE(IndexGifStream(&junk, ix));
  EXPECT_EQ(ix.Count(), 0);
  TMemoryStream cut;
  // Dropping the last 12 bytes removes the trailer and reaches into the end of the last frame. The
  // first two frames stay whole, so the bounds below accept 2 or 3 frames.
  cut.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size() - 12));
  cut.SetPosition(0);
  ASSERT_TRUE(IndexGifStream(&cut, ix));
  EXPECT_GE(ix.Count(), 2);
  EXPECT_LE(ix.Count(), 3);
  // An index past its frames reads nothing and does not fail.
  Frame f;
  cut.SetPosition(0);
  // At most 3 frames are indexed, so 7 is past the end. The count is still reported, and the
  // bitmap stays empty.
  f.p.GIF_ImageIndex = 7;
  TProgressRec pr;
  pr.Aborting = &f.aborted;
  ReadGifStreamIndexed(&cut, ix, &f.bmp, f.count, f.p, pr);
  EXPECT_EQ(f.count, ix.Count());
  EXPECT_TRUE(f.bmp.Empty());
}
