// Frame editing in place: insert, delete, count, the looping extension.
#include <gtest/gtest.h>

#include <sstream>

#include "GifTestUtil.h"
#include <vexora/codecs/gif/GifCodec.h>
#include <vexora/io/LzwCoders.h>

using namespace vx;

namespace {

// Ties the aborting flag to pr, so any edit that is passed pr reports its failure there. A test
// that provokes a failure clears the flag by hand before the next operation it wants to judge.
class GifEdit : public testing::Test {
 protected:
  void SetUp() override {
    VXInstallLzwCoders();
    pr.Aborting = &aborting;
  }
  // Makes a GIF with ImageMagick from pictures of the scratch folder.
  std::string Magick(const std::string& name, const std::string& args) {
    // The pictures are 16, 18 and 20 wide, 12 high and of at most 8 colours, so a frame can be
    // told by its width. They come from fixed seeds, and writing them again on each call gives the
    // same files. Args refers to them as e0.ppm, e1.ppm and e2.ppm.
    for (int i = 0; i < 3; ++i) gt::WritePPM(gt::TempPath("e" + std::to_string(i) + ".ppm"), gt::TestPicture(16 + 2 * i, 12, 8, 40 + unsigned(i)));
    int st = 0;
    gt::Run("cd " + gt::Quote(gt::TempDir()) + " && convert-im6.q16 " + args + " " + name + " 2>/dev/null", &st);
    EXPECT_EQ(st, 0);
    // With a format prefix in the name, as in GIF87:ins87.gif, this is not the path of the written
    // file; such a caller builds the path from the plain file name.
    return gt::TempPath(name);
  }
  bool aborting = false;
  TProgressRec pr;
};

// Counts the "Image:" headings in identify's verbose output, one for each frame. Iterations
// receives the number after the 11 characters of "Iterations:", or -1 when identify prints no such
// line.
int MagickFrames(const std::string& path, int* iterations) {
  std::string v = gt::Run("identify-im6.q16 -verbose " + gt::Quote(path) + " 2>/dev/null");
  int frames = 0;
  size_t at = 0;
  // Stepping one character on keeps find from returning the same heading for ever.
  while ((at = v.find("Image:", at)) != std::string::npos) { ++frames; ++at; }
  if (iterations) {
    size_t i = v.find("Iterations:");
    *iterations = i == std::string::npos ? -1 : std::stoi(v.substr(i + 11));
  }
  return frames;
}

}  // namespace

TEST_F(GifEdit, ThreeFramesBuiltByInsertion) {
  std::string path = gt::TempPath("built.gif");
  gt::Picture pics[3] = {gt::TestPicture(20, 14, 16, 1), gt::TestPicture(12, 8, 4, 2), gt::TestPicture(18, 10, 200, 3)};
  TBitmap bmp;
  TIOParamsVals p;
  gt::ToBitmap(pics[0], bmp);
  // Four bits hold the 16 colours of the first picture. The inserts below use 2 bits for 4 colours
  // and 8 bits for 200, so no frame loses a colour and the pixels can be compared exactly.
  p.BitsPerSample = 4;
  p.GIF_DelayTime = 10;
  WriteGif(path, &bmp, p, pr);
  ASSERT_FALSE(aborting);
  const int delays[3] = {10, 20, 30};
  const int xs[3] = {0, 9, 2};
  for (int k = 1; k < 3; ++k) {
    TIOParamsVals q;  // a fresh record, as an application would have it
    gt::ToBitmap(pics[k], bmp);
    q.BitsPerSample = k == 1 ? 2 : 8;
    q.GIF_ImageIndex = k;
    q.GIF_DelayTime = delays[k];
    q.GIF_XPos = xs[k];
    q.GIF_YPos = 1;
    q.GIF_Interlaced = k == 2;
    EXPECT_EQ(algo::InsertToFileGif(path, &bmp, q, pr), k + 1);
    ASSERT_FALSE(aborting);
  }
  // Neither a loop count nor the helper's -1, so a value that was never set would show.
  int iterations = -2;
  EXPECT_EQ(MagickFrames(path, &iterations), 3);
  // Zero means endless. Nothing here calls GifMakeAnimate, so the looping extension comes from
  // building the file frame by frame.
  EXPECT_EQ(iterations, 0);
  EXPECT_TRUE(algo::CheckGifAnimate(path));
  // With -1 and false the call only counts: it returns 3, and the dump below still finds all three
  // frames.
  EXPECT_EQ(algo::DeleteGifIm(path, -1, false), 3);
  gt::Dump d = gt::GiflibDump(path);
  ASSERT_EQ(d.frames.size(), 3u);
  EXPECT_EQ(d.screenWidth, 21);  // grown to hold frame 1 at x 9
  // The inserted frames sit at y 1 and end at rows 9 and 11, so the first frame's 14 still covers
  // them.
  EXPECT_EQ(d.screenHeight, 14);
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(d.frames[size_t(k)].delay, delays[k]);
    EXPECT_EQ(d.frames[size_t(k)].left, xs[k]);
    // Frame 0 uses the global table. The inserted frames have other colours and must bring local
    // tables, or they would be shown in the colours of frame 0.
    EXPECT_EQ(d.frames[size_t(k)].localMap.empty(), k == 0);
    EXPECT_EQ(gt::DumpPicture(d, d.frames[size_t(k)]).rgb, pics[k].rgb);
    EXPECT_EQ(gt::MagickFrame(path, k).rgb, pics[k].rgb);
  }
  EXPECT_TRUE(d.frames[2].interlaced);
}

TEST_F(GifEdit, InsertPlacesTheFrameWhereAsked) {
  TBitmap bmp;
  gt::Picture pic = gt::TestPicture(5, 4, 2, 7);
  gt::ToBitmap(pic, bmp);
  struct Case {
    const char* output;  // ImageMagick's output name; GIF87 frames carry no graphic control extension
    const char* file;
    int at;
  };
  // Without an extension in front of the first frame, the new frame still
  // goes right in front of the frame it displaces.
  for (const Case& c : {Case{"ins.gif", "ins.gif", 1}, Case{"ins.gif", "ins.gif", 2}, Case{"ins.gif", "ins.gif", 0},
                        Case{"GIF87:ins87.gif", "ins87.gif", 0}}) {
    // The GIF87 case starts from one frame, the others from two with a delay and so with control
    // extensions.
    const bool single = std::string(c.file) == "ins87.gif";
    SCOPED_TRACE(testing::Message() << c.output << " at " << c.at);
    Magick(c.output, single ? "e0.ppm" : "-delay 5 e0.ppm e1.ppm");
    // Built from the plain file name, since the output name may carry the GIF87 prefix.
    std::string path = gt::TempPath(c.file);
    gt::Dump before = gt::GiflibDump(path);
    const size_t n = single ? 1 : 2;
    ASSERT_EQ(before.frames.size(), n);
    TIOParamsVals p;
    p.BitsPerSample = 8;
    p.GIF_ImageIndex = c.at;
    EXPECT_EQ(algo::InsertGifIm(path, &bmp, p, pr), int(n + 1));
    ASSERT_FALSE(aborting);
    gt::Dump after = gt::GiflibDump(path);
    ASSERT_EQ(after.frames.size(), n + 1);
    // Byte 4 is the digit that tells "GIF87a" from "GIF89a".
    EXPECT_EQ(gt::ReadFileBytes(path)[4], '9');  // rewritten as 89a
    // k runs over the new file and old over the former one; old stands still at the inserted
    // frame. For an insert at 1 into two frames, new frames 0 and 2 are compared with old frames 0
    // and 1.
    for (int k = 0, old = 0; k < int(n + 1); ++k) {
      if (k == c.at) {
        EXPECT_EQ(gt::DumpPicture(after, after.frames[size_t(k)]).rgb, pic.rgb);
      } else {
        EXPECT_EQ(gt::DumpPicture(after, after.frames[size_t(k)]).rgb,
                  gt::DumpPicture(before, before.frames[size_t(old)]).rgb);
        ++old;
      }
    }
  }
}

TEST_F(GifEdit, DeleteKeepsTheOtherFramesIntact) {
  // Different delays and widths for the three frames show a control extension that was removed
  // with, or left to, the wrong frame.
  std::string path = Magick("del.gif", "-delay 7 e0.ppm -delay 9 e1.ppm -delay 11 e2.ppm -loop 0");
  gt::Dump before = gt::GiflibDump(path);
  ASSERT_EQ(before.frames.size(), 3u);
  EXPECT_EQ(algo::DeleteGifIm(path, 1, true, pr), 2);
  ASSERT_FALSE(aborting);
  gt::Dump after = gt::GiflibDump(path);
  ASSERT_EQ(after.frames.size(), 2u);
  for (int k : {0, 1}) {
    // With frame 1 gone, the new frames 0 and 1 are the old frames 0 and 2.
    const auto& o = before.frames[k == 0 ? 0u : 2u];
    const auto& n = after.frames[size_t(k)];
    EXPECT_EQ(n.delay, o.delay);
    EXPECT_EQ(n.width, o.width);
    EXPECT_EQ(gt::DumpPicture(after, n).rgb, gt::DumpPicture(before, o).rgb);
  }
  EXPECT_EQ(after.loop, before.loop);
  // Deleting the last frame leaves header, table, other extensions and trailer.
  EXPECT_EQ(algo::DeleteGifIm(path, 0, true), 1);
  // The result is the number of frames left, so 0 is a success here.
  EXPECT_EQ(algo::DeleteGifIm(path, 0, true), 0);
  auto bytes = gt::ReadFileBytes(path);
  EXPECT_EQ(bytes.back(), 0x3B);
  EXPECT_EQ(gt::GiflibDump(path).frames.size(), 0u);
  // The looping extension belongs to the file and not to a frame, so it outlives the last one.
  EXPECT_TRUE(algo::CheckGifAnimate(path));
}

TEST_F(GifEdit, FailedEditsLeaveTheFileAsItWas) {
  std::string path = Magick("keep.gif", "-delay 5 e0.ppm e1.ppm");
  const auto original = gt::ReadFileBytes(path);
  TBitmap bmp;
  gt::ToBitmap(gt::TestPicture(4, 4, 2, 1), bmp);
  TIOParamsVals p;
  p.BitsPerSample = 1;

  p.GIF_ImageIndex = 3;  // beyond the two frames and the end position
  EXPECT_EQ(algo::InsertGifIm(path, &bmp, p, pr), 0);
  EXPECT_TRUE(aborting);
  EXPECT_EQ(gt::ReadFileBytes(path), original);

  // Cut inside the last frame's data: insert and delete refuse and keep the file.
  auto cut = original;
  cut.resize(cut.size() - 6);
  std::string cutPath = gt::TempPath("cut.gif");
  gt::WriteFileBytes(cutPath, cut);
  aborting = false;
  // A valid position in a file of two frames, so the refusal can only come from the cut data.
  p.GIF_ImageIndex = 1;
  EXPECT_EQ(algo::InsertGifIm(cutPath, &bmp, p, pr), 0);
  EXPECT_TRUE(aborting);
  EXPECT_EQ(gt::ReadFileBytes(cutPath), cut);
  aborting = false;
  algo::DeleteGifIm(cutPath, 0, true, pr);
  EXPECT_TRUE(aborting);
  EXPECT_EQ(gt::ReadFileBytes(cutPath), cut);

  // No encoder: nothing written.
  aborting = false;
  // The record and the global default can each name an encoder, so both are emptied. The default
  // is shared by the whole process and is put back right after the call.
  p.GIF_LZWCompFunc = nullptr;
  auto saved = DefGIF_LZWCOMPFUNC;
  DefGIF_LZWCOMPFUNC = nullptr;
  EXPECT_EQ(algo::InsertGifIm(path, &bmp, p, pr), 0);
  DefGIF_LZWCOMPFUNC = saved;
  EXPECT_TRUE(aborting);
  EXPECT_EQ(gt::ReadFileBytes(path), original);

  // Not a GIF: 0, untouched, and no abort.
  std::string other = gt::TempPath("other.bin");
  gt::WriteFileBytes(other, std::vector<uint8_t>(40, 'x'));
  aborting = false;
  EXPECT_EQ(algo::InsertGifIm(other, &bmp, p, pr), 0);
  EXPECT_EQ(algo::DeleteGifIm(other, 0, true), 0);
  EXPECT_FALSE(algo::GifMakeAnimate(other, 0, 1, 1));
  EXPECT_FALSE(algo::CheckGifAnimate(other));
  EXPECT_EQ(gt::ReadFileBytes(other), std::vector<uint8_t>(40, 'x'));
}

TEST_F(GifEdit, InsertWithFreshRecordKeepsALargerScreen) {
  std::string path = Magick("screen.gif", "e0.ppm -page 100x80+0+0");
  ASSERT_EQ(gt::GiflibDump(path).screenWidth, 100);
  TBitmap bmp;
  gt::ToBitmap(gt::TestPicture(6, 5, 4, 3), bmp);
  TIOParamsVals fresh;
  fresh.BitsPerSample = 2;
  // The record says nothing of the screen size, and a 6 × 5 frame would fit a far smaller one. The
  // 100 × 80 must therefore be taken over from the file.
  fresh.GIF_ImageIndex = 1;
  EXPECT_EQ(algo::InsertToFileGif(path, &bmp, fresh, pr), 2);
  gt::Dump d = gt::GiflibDump(path);
  EXPECT_EQ(d.screenWidth, 100);
  EXPECT_EQ(d.screenHeight, 80);
  EXPECT_EQ(d.frames.size(), 2u);
}

TEST_F(GifEdit, LoopingExtensionIsReplacedWhole) {
  std::string path = Magick("loop.gif", "e0.ppm");
  EXPECT_FALSE(algo::CheckGifAnimate(path));
  const size_t plain = gt::ReadFileBytes(path).size();
  EXPECT_TRUE(algo::GifMakeAnimate(path, 0, 40, 30));
  EXPECT_TRUE(algo::CheckGifAnimate(path));
  // The block has 19 bytes: 3 for introducer, label and length, 11 for the application name, 4 for
  // the sub-block with the loop count and 1 terminator.
  EXPECT_EQ(gt::ReadFileBytes(path).size(), plain + 19);
  EXPECT_TRUE(algo::GifMakeAnimate(path, 3, 40, 30));
  EXPECT_EQ(gt::ReadFileBytes(path).size(), plain + 19);  // replaced, not added
  gt::Dump d = gt::GiflibDump(path);
  EXPECT_EQ(d.screenWidth, 40);
  EXPECT_EQ(d.frames.size(), 1u);

  // A longer looping block (an extra sub-block after the loop count) is
  // walked to its end, not cut after 19 bytes.
  auto bytes = gt::ReadFileBytes(path);
  // The first block follows 6 signature bytes, 7 bytes of screen descriptor and the global table,
  // if its flag is set. A size code of 2 gives 3 << 3 = 24 table bytes, so the block would start
  // at 37.
  size_t at = 13 + ((bytes[10] & 0x80) ? 3u << ((bytes[10] & 7) + 1) : 0u);
  ASSERT_EQ(bytes[at], 0x21);
  ASSERT_EQ(bytes[at + 1], 0xFF);
  const std::vector<uint8_t> extra = {5, 2, 0x10, 0x20, 0x30, 0x40};  // a buffering sub-block
  // The terminator is the last of the 19 bytes, at offset 18. Inserting there puts the new
  // sub-block behind the loop count and keeps the chain closed.
  bytes.insert(bytes.begin() + long(at + 18), extra.begin(), extra.end());
  gt::WriteFileBytes(path, bytes);
  ASSERT_EQ(gt::GiflibDump(path).frames.size(), 1u);
  EXPECT_TRUE(algo::GifMakeAnimate(path, 7, 40, 30));
  d = gt::GiflibDump(path);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.frames.size(), 1u);
  // All 25 bytes of the longer block went and 19 came. Had only 19 been removed, 6 stray bytes
  // would remain in front of the frame.
  EXPECT_EQ(gt::ReadFileBytes(path).size(), plain + 19);
  int iterations = 0;
  EXPECT_EQ(d.loop, 7);
  EXPECT_EQ(MagickFrames(path, &iterations), 1);
  EXPECT_EQ(iterations, 8);  // ImageMagick counts the first play as well

  // A looping extension behind another extension is not the file's first
  // block: a second one goes in front.
  std::string later = Magick("later.gif", "-delay 5 e0.ppm e1.ppm -loop 2");
  // Only the file's first block is looked at, and here a control extension comes before the
  // looping one.
  EXPECT_FALSE(algo::CheckGifAnimate(later));
  const size_t laterSize = gt::ReadFileBytes(later).size();
  EXPECT_TRUE(algo::GifMakeAnimate(later, 0, 16, 12));
  EXPECT_TRUE(algo::CheckGifAnimate(later));
  EXPECT_EQ(gt::ReadFileBytes(later).size(), laterSize + 19);
}

TEST_F(GifEdit, StreamEditsWorkInPlaceFromThePosition) {
  std::string path = Magick("s.gif", "-delay 5 e0.ppm e1.ppm");
  auto gif = gt::ReadFileBytes(path);
  TMemoryStream m;
  // Six bytes that are not part of the GIF. The edits take the stream position as the start of the
  // GIF, so these must survive, and the position is set to 6 before each call.
  m.WriteBuffer("PREFIX", 6);
  m.WriteBuffer(gif.data(), int64_t(gif.size()));
  m.SetPosition(6);
  EXPECT_EQ(algo::DeleteGifImStream(&m, 0, true, pr), 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.Memory()), 6), "PREFIX");
  m.SetPosition(6);
  EXPECT_EQ(algo::DeleteGifImStream(&m, -1, false, pr), 1);
  EXPECT_FALSE(aborting);
}

namespace {
// Stops an operation when it reports Stop per cent.
struct TStopper {
  // Points at the flag that the TProgressRec also holds; setting it inside the event is how the
  // running operation is told to stop.
  bool* flag = nullptr;
  int stop = 0;
  std::vector<int> seen;
  void OnProgress(TObject*, int per) {
    seen.push_back(per);
    if (per >= stop) *flag = true;
  }
};
}  // namespace

TEST_F(GifEdit, AbortFromTheProgressEventLeavesTheStream) {
  std::string path = Magick("abort.gif", "-delay 5 e0.ppm e1.ppm");
  const auto original = gt::ReadFileBytes(path);
  TBitmap bmp;
  gt::ToBitmap(gt::TestPicture(4, 4, 3, 5), bmp);
  // The two reports in the middle of an insert. The last value seen must be the stop itself, so no
  // report may follow the abort.
  for (int stop : {30, 70}) {
    TStopper s{&aborting, stop, {}};
    aborting = false;
    TProgressRec p2;
    p2.Aborting = &aborting;
    p2.ProgressEvent = TProgressEvent(&s, &TStopper::OnProgress);
    TIOParamsVals p;
    p.GIF_ImageIndex = 1;
    EXPECT_EQ(algo::InsertGifIm(path, &bmp, p, p2), 0) << stop;
    EXPECT_EQ(gt::ReadFileBytes(path), original) << stop;
    EXPECT_EQ(s.seen.back(), stop);
  }
  // Without an abort the reports run 0, 30, 70, 100.
  TStopper s{&aborting, 1000, {}};
  // A stop of 1000 lies above any percentage, so this stopper only records.
  aborting = false;
  TProgressRec p3;
  p3.Aborting = &aborting;
  p3.ProgressEvent = TProgressEvent(&s, &TStopper::OnProgress);
  TIOParamsVals p;
  // The aborted inserts left two frames, so position 2 is the end and the result is 3.
  p.GIF_ImageIndex = 2;
  EXPECT_EQ(algo::InsertGifIm(path, &bmp, p, p3), 3);
  EXPECT_EQ(s.seen, (std::vector<int>{0, 30, 70, 100}));
}

TEST_F(GifEdit, OneBitInsertOfManyColoursKeepsEightBits) {
  std::string path = Magick("many.gif", "e0.ppm");
  TBitmap bmp;
  gt::Picture pic = gt::TestPicture(9, 7, 40, 6);
  gt::ToBitmap(pic, bmp);
  TIOParamsVals p;
  // One bit would allow only two colours, far fewer than the picture may have. The insert must go
  // to 8 bits, hence the 256 table entries below, and must not reduce the picture.
  p.BitsPerSample = 1;
  p.GIF_ImageIndex = 1;
  EXPECT_EQ(algo::InsertGifIm(path, &bmp, p, pr), 2);
  gt::Dump d = gt::GiflibDump(path);
  ASSERT_EQ(d.frames.size(), 2u);
  EXPECT_EQ(d.frames[1].localMap.size(), 256u);
  EXPECT_EQ(gt::DumpPicture(d, d.frames[1]).rgb, pic.rgb);  // not dithered
}

TEST_F(GifEdit, CutLoopingBlockIsNotRewritten) {
  // Header, 2-entry table, then a looping block whose sub-blocks run off the end.
  std::vector<uint8_t> b = {'G', 'I', 'F', '8', '9', 'a', 2, 0, 2, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255,
                            0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0};
  std::string path = gt::TempPath("cutloop.gif");
  gt::WriteFileBytes(path, b);
  // The block is recognised by its head, so the file counts as animated. Replacing it needs the
  // end of its sub-blocks, and the only one promises 3 bytes where 2 are left, so the rewrite is
  // refused.
  EXPECT_TRUE(algo::CheckGifAnimate(path));
  EXPECT_FALSE(algo::GifMakeAnimate(path, 0, 2, 2));
  EXPECT_EQ(gt::ReadFileBytes(path), b);
}
