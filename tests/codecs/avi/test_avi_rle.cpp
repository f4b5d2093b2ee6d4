// Run-length videos: frames from ImageMagick's RLE8 BMP writer and hand-made
// delta frames (skips keep the previous picture), in a container built here,
// read to exactly the pixels ffmpeg decodes.
#include <gtest/gtest.h>

#include "AviTestUtil.h"
#include <vexora/codecs/avi/AviFile.h>

using namespace vx;
using namespace vx::avi;

namespace {

struct Bmp {
  avt::Bytes header, table, data;
};

Bmp ImageMagickRle8(const std::string& name, const std::string& draw) {
  const std::string f = avt::TempPath(name + ".bmp");
  int st = 0;
  avt::Run("convert-im6.q16 -size 48x32 " + draw + " -type Palette -colors 12 -compress RLE bmp3:" + avt::Quote(f) +
               " 2>&1",
           &st);
  Bmp b;
  const avt::Bytes file = avt::ReadFile(f);
  if (st != 0 || file.size() < 54) return b;
  const uint32_t off = file[10] | (file[11] << 8) | (file[12] << 16) | (file[13] << 24);
  b.header.assign(file.begin() + 14, file.begin() + 54);
  b.table.assign(file.begin() + 54, file.begin() + off);
  b.data.assign(file.begin() + off, file.end());
  return b;
}

void ExpectLikeFfmpeg(const avt::Bytes& avi, const std::string& name, int w, int h, int frames) {
  const std::string file = avt::TempPath(name);
  avt::WriteFile(file, avi);
  const auto ff = avt::FfmpegFrames(file, w, h);
  ASSERT_EQ(static_cast<int>(ff.size()), frames);
  TAviReader r;
  ASSERT_TRUE(r.OpenFile(file)) << r.LastError();
  ASSERT_EQ(r.FrameCount(), frames);
  // In order, then backwards (each restarts from the key frame).
  std::vector<int> order;
  for (int k = 0; k < frames; ++k) order.push_back(k);
  for (int k = frames - 1; k >= 0; --k) order.push_back(k);
  for (int k : order) {
    TBitmap b;
    ASSERT_TRUE(r.GetFrameBitmap(k, &b)) << r.LastError();
    EXPECT_EQ(avt::MaxDiff(b, ff[static_cast<size_t>(k)]), 0) << name << " frame " << k;
  }
}

TEST(Rle, ImageMagickFramesAndDeltaFramesMatchFfmpeg) {
  const Bmp a = ImageMagickRle8("rle_a", "gradient:red-blue -fill yellow -draw 'circle 20,16 28,20'");
  const Bmp b = ImageMagickRle8("rle_b", "xc:white -fill green -draw 'rectangle 5,5 40,20' -fill black -draw 'line 0,31 47,0'");
  ASSERT_FALSE(a.data.empty());
  ASSERT_EQ(a.header[16], 1) << "ImageMagick wrote no RLE8";
  // The first picture's table serves both: the second frame uses indices
  // of its own, which is fine for the comparison (same table for both readers).
  avt::Bytes strf = a.header;
  strf.insert(strf.end(), a.table.begin(), a.table.end());
  // Delta frames: skip to (10, 4), paint 6 pixels of index 1, skip two rows,
  // a literal of five, end of picture; and one with only an end of line and skips.
  const avt::Bytes delta1 = {0, 2, 10, 4, 6, 1, 0, 2, 0, 2, 0, 5, 2, 3, 4, 2, 3, 0, 0, 1};
  const avt::Bytes delta2 = {0, 0, 0, 0, 4, 2, 0, 2, 20, 10, 3, 3, 0, 1};
  ExpectLikeFfmpeg(avt::MakeAvi(strf, {a.data, delta1, delta2, b.data, delta1}, 10, 1, 48, 32, 0, "mrle", true,
                                 {true, false, false, true, false}), "rle8.avi", 48, 32, 5);
}

// ffmpeg's 4-bit run-length decoder reads these rows differently from the
// BMP rules, so the key frame is held against ImageMagick's BMP reader (the
// same table and data in a BMP file) and the delta frame against it with
// the skipped pixels kept.
TEST(Rle, FourBitFramesMatchImageMagick) {
  const int w = 20, h = 6;
  avt::Bytes strf = avt::DibHeader(w, h, 4, 2, 16);
  avt::Bytes table;
  for (int k = 0; k < 16; ++k) {
    table.push_back(static_cast<uint8_t>(k * 16));
    table.push_back(static_cast<uint8_t>(255 - k * 16));
    table.push_back(static_cast<uint8_t>((k * 80) & 255));
    table.push_back(0);
  }
  strf.insert(strf.end(), table.begin(), table.end());
  avt::Bytes key;
  for (int y = 0; y < h; ++y) {
    // A run of alternating nibbles, then a literal of seven, then a run.
    key.insert(key.end(), {9, static_cast<uint8_t>(0x12 + y), 0, 7, 0x34, 0x56, 0x78, 0x90, 4, 0xAB});
    if (y + 1 < h) key.insert(key.end(), {0, 0});
  }
  key.insert(key.end(), {0, 1});
  const avt::Bytes delta = {0, 2, 3, 2, 5, 0xFF, 0, 1};
  avt::Bytes bmp = {'B', 'M'};
  avt::Put32(bmp, static_cast<uint32_t>(14 + strf.size() + key.size()));
  avt::Put32(bmp, 0);
  avt::Put32(bmp, static_cast<uint32_t>(14 + strf.size()));
  bmp.insert(bmp.end(), strf.begin(), strf.end());
  bmp.insert(bmp.end(), key.begin(), key.end());
  const std::string bmpFile = avt::TempPath("rle4.bmp"), rgbFile = avt::TempPath("rle4.rgb");
  avt::WriteFile(bmpFile, bmp);
  int st = 0;
  avt::Run("convert-im6.q16 " + avt::Quote(bmpFile) + " -depth 8 rgb:" + avt::Quote(rgbFile) + " 2>&1", &st);
  ASSERT_EQ(st, 0);
  const avt::Bytes want = avt::ReadFile(rgbFile);
  ASSERT_EQ(want.size(), static_cast<size_t>(w * h * 3));

  const std::string file = avt::TempPath("rle4.avi");
  avt::WriteFile(file, avt::MakeAvi(strf, {key, delta}, 5, 1, w, h, 0, "mrle", true, {true, false}));
  TAviReader r;
  ASSERT_TRUE(r.OpenFile(file)) << r.LastError();
  TBitmap b;
  ASSERT_TRUE(r.GetFrameBitmap(0, &b)) << r.LastError();
  EXPECT_EQ(avt::MaxDiff(b, want), 0);
  // Frame 1 skips to (3, 2) from the bottom and paints five pixels of index 15.
  avt::Bytes want1 = want;
  for (int x = 3; x < 8; ++x) {
    uint8_t* p = want1.data() + ((h - 1 - 2) * w + x) * 3;
    p[0] = static_cast<uint8_t>((15 * 80) & 255);
    p[1] = static_cast<uint8_t>(255 - 15 * 16);
    p[2] = static_cast<uint8_t>(15 * 16);
  }
  ASSERT_TRUE(r.GetFrameBitmap(1, &b)) << r.LastError();
  EXPECT_EQ(avt::MaxDiff(b, want1), 0);
}

// A colour-table change between frames recolours the frames after it.
TEST(Rle, ColourTableChangesApplyFromTheirPlace) {
  const int w = 8, h = 2;
  avt::Bytes strf = avt::DibHeader(w, h, 8, 0, 4);
  strf.insert(strf.end(), {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 9, 9, 9, 0});
  avt::Bytes frame;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) frame.push_back(static_cast<uint8_t>((x + y) % 4));
  // Entries 1 and 2 become (red 10, green 20, blue 30) and (200, 100, 50).
  const avt::Bytes change = {1, 2, 0, 0, 10, 20, 30, 0, 200, 100, 50, 0};
  ExpectLikeFfmpeg(avt::MakeAvi(strf, {frame, change, frame, frame}, 5, 1, w, h, 0, "\0\0\0\0", true, {},
                                {"00db", "00pc", "00db", "00db"}),
                   "palchange.avi", w, h, 3);
}

// Two-colour frames whose table puts white first show as ffmpeg shows them.
TEST(Rle, TwoColourFramesFollowTheirTable) {
  const int w = 16, h = 3;
  for (bool whiteFirst : {false, true}) {
    avt::Bytes strf = avt::DibHeader(w, h, 1, 0, 2);
    if (whiteFirst)
      strf.insert(strf.end(), {255, 255, 255, 0, 0, 0, 0, 0});
    else
      strf.insert(strf.end(), {0, 0, 0, 0, 255, 255, 255, 0});
    const avt::Bytes frame = {0xF0, 0x0F, 0, 0, 0xAA, 0x55, 0, 0, 0x01, 0x80, 0, 0};
    ExpectLikeFfmpeg(avt::MakeAvi(strf, {frame}, 5, 1, w, h, 0, "\0\0\0\0", true, {}, {"00db"}),
                     whiteFirst ? "mono_wb.avi" : "mono_bw.avi", w, h, 1);
  }
}

}  // namespace
