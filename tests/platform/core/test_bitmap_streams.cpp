/*
 * These tests check bitmap storage, meaning row padding, resizing and pixel format changes, and
 * then the positions and sizes kept by file and memory streams. The file test writes one temporary
 * file and reopens it in other modes, so each of its blocks depends on what the block before left
 * on disk.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include <vexora/platform/graphics/Bitmap.h>
#include <vexora/platform/core/Exceptions.h>
#include <vexora/platform/core/Streams.h>

using namespace vx;

TEST(Bitmap, RowsArePaddedAndZeroFilled) {
  // Nine 1-bit pixels need 2 bytes, which pad to a 4-byte row.
  TBitmap b(9, 3, pf1bit);
  EXPECT_EQ(b.RowLen(), 4u);
  EXPECT_EQ(b.ScanlineStep(), 4);
  for (int y = 0; y < 3; ++y)
    for (int i = 0; i < 4; ++i) EXPECT_EQ(b.Scanline(y)[i], 0);
  b.SetPixel(8, 1, clWhite);
  EXPECT_EQ(b.Scanline(1)[1], 0x80);  // pixel 8 is the MSB of the second byte
  TBitmap c(3, 1, pf24bit);
  EXPECT_EQ(c.RowLen(), 12u);
}

TEST(Bitmap, ResizeKeepsOverlapAndFormatsConvert) {
  TBitmap b(4, 4, pf24bit);
  b.SetPixel(1, 1, 0x123456);
  // Wider and shorter at once: pixel (1, 1) lies in the overlap and survives, while column 7 is
  // new and must be black.
  b.SetSize(8, 2);
  EXPECT_EQ(b.GetPixel(1, 1), 0x123456);
  EXPECT_EQ(b.GetPixel(7, 0), clBlack);
  b.SetPixelFormat(pf32bit);
  EXPECT_EQ(b.GetPixel(1, 1), 0x123456);
  b.SetPixelFormat(pf24bit);
  EXPECT_EQ(b.GetPixel(1, 1), 0x123456);
  TBitmap one(10, 1, pf1bit);
  one.SetPixel(3, 0, clWhite);
  one.SetPixelFormat(pf24bit);
  EXPECT_EQ(one.GetPixel(3, 0), clWhite);
  EXPECT_EQ(one.GetPixel(2, 0), clBlack);
}

TEST(Bitmap, HugeSizeIsRefused) { TBitmap b; EXPECT_THROW(b.SetSize(100000, 100000), EOutOfResources); }

TEST(Streams, FileStreamBuffersSmallReadsAndWrites) {
  std::string name = ::testing::TempDir() + "vx_stream_" + std::to_string(::getpid()) + ".bin";
  {
    TFileStream f(name, fmCreate);
    for (int i = 0; i < 100000; ++i) f.WriteByte(static_cast<uint8_t>(i));
    // Going back to overwrite bytes 10 to 13 must reach the right place even with writes still
    // buffered, and must not change the size.
    f.Seek(10, soBeginning);
    f.WriteU32LE(0xAABBCCDD);
    EXPECT_EQ(f.Size(), 100000);
  }
  {
    TFileStream f(name, fmOpenRead);
    EXPECT_EQ(f.Size(), 100000);
    uint8_t b[10];
    f.ReadBuffer(b, 10);
    EXPECT_EQ(b[9], 9);
    EXPECT_EQ(f.ReadU32LE(), 0xAABBCCDDu);
    f.Seek(-1, soEnd);
    // The last byte is 99999 modulo 256, which is 159.
    EXPECT_EQ(f.ReadByte(), static_cast<uint8_t>(99999));
    EXPECT_THROW(f.ReadByte(), EReadError);
  }
  {
    TFileStream f(name, fmOpenReadWrite);
    f.SetSize(5);
    EXPECT_EQ(f.Size(), 5);
  }
  std::remove(name.c_str());
  EXPECT_THROW(TFileStream("/nonexistent/dir/x", fmOpenRead), EFOpenError);
  EXPECT_THROW(TFileStream("/nonexistent/dir/x", fmCreate), EFCreateError);
}

TEST(Streams, MemoryStreamSeekAndCopy) {
  TMemoryStream m;
  m.WriteU16LE(0x0102);
  m.Seek(10, soBeginning);
  m.WriteByte(7);
  EXPECT_EQ(m.Size(), 11);
  TMemoryStream n;
  // A count of 0 copies the whole source from its start, although m stands at its end here.
  n.CopyFrom(&m, 0);
  EXPECT_EQ(n.Size(), 11);
  EXPECT_EQ(n.Memory()[10], 7);
  EXPECT_EQ(m.Seek(-3, soEnd), 8);
}
