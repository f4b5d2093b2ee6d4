// Shared types, colour helpers, bit/row/format helpers, strings in streams
// and the progress/abort protocol.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "AllocWatch.h"
#include <vexora/foundation/VxDefs.h>
#include <vexora/foundation/VxUtils.h>
#include <vexora/platform/core/Exceptions.h>

using namespace vx;
using namespace vx::algo;

// Colours run in two byte orders here: a TRGB lies in memory as blue, green, red with no padding,
// while a TColor number has red in its low byte. The conversions have to swap the ends.
TEST(Vxdefs, RGBLayoutAndColourConversions) {
  static_assert(sizeof(TRGB) == 3);
  TRGB row[2] = {CreateRGB(1, 2, 3), CreateRGB(4, 5, 6)};
  const auto* bytes = reinterpret_cast<const uint8_t*>(row);
  EXPECT_EQ(bytes[0], 3);  // blue first
  EXPECT_EQ(bytes[2], 1);
  EXPECT_EQ(bytes[3], 6);
  // Pure red is 0x0000FF as a TColor, and 0xFF0000 splits into b = 255 and r = 0.
  EXPECT_EQ(TRGB2TColor(CreateRGB(255, 0, 0)), 0x0000FF);
  EXPECT_EQ(TColor2TRGB(0xFF0000).b, 255);
  EXPECT_EQ(TColor2TRGB(0xFF0000).r, 0);
  EXPECT_EQ(RGB2TColor(1, 2, 3), 0x030201);
  // An over-range red spills into the green byte: 0x1FF reads back as red 0xFF and green 1, so
  // callers must keep channels within 0 to 255.
  EXPECT_EQ(RGB2TColor(0x1FF, 0, 0), 0x1FF) << "no clamping";
  // System colours are resolved before the split into bytes.
  TColor saved = GetSysColor(15);
  // Slot 15 is the entry clBtnFace refers to. The checks below use EXPECT, which carries on after
  // a failure, so the saved colour is put back either way; an ASSERT here could leave it changed
  // for later tests.
  SetSysColor(15, 0x123456);
  EXPECT_EQ(TColor2TRGB(clBtnFace), CreateRGB(0x56, 0x34, 0x12));
  EXPECT_EQ(ColorToRGB(clBtnFace), 0x123456);
  SetSysColor(15, saved);
  EXPECT_TRUE(EqualRGB(CreateRGB(1, 2, 3), CreateRGB(1, 2, 3)));
  EXPECT_FALSE(EqualRGB(CreateRGB(1, 2, 3), CreateRGB(1, 2, 4)));
}

TEST(Vxdefs, SmallNumericHelpers) {
  EXPECT_EQ(ilimit(300, 0, 255), 255);
  EXPECT_EQ(ilimit(-3, 0, 255), 0);
  EXPECT_EQ(blimit(-1), 0);
  EXPECT_EQ(blimit(256), 255);
  EXPECT_EQ(blimit(17), 17);
  // dmin returns its first argument on ties: visible with signed zeros.
  EXPECT_TRUE(std::signbit(dmin(-0.0, 0.0)));
  EXPECT_FALSE(std::signbit(dmin(0.0, -0.0)));
  int x1 = 5, y1 = 1, x2 = 2, y2 = 9;
  // Each axis is ordered separately: x1 = 5 and x2 = 2 change places, while y1 = 1 and y2 = 9 stay
  // put.
  OrdCor(x1, y1, x2, y2);
  EXPECT_EQ(x1, 2);
  EXPECT_EQ(x2, 5);
  EXPECT_EQ(y1, 1);
  EXPECT_EQ(y2, 9);
  // Ties go to the even neighbour, so 2.5 gives 2 but 3.5 gives 4.
  EXPECT_EQ(Round(2.5), 2);
  EXPECT_EQ(Round(3.5), 4);
  EXPECT_EQ(Round(-2.5), -2);
  EXPECT_EQ(Trunc(-2.7), -2);
  // Division truncates towards zero and the remainder takes the dividend's sign: -7 = -3 * 2 - 1.
  // A flooring version would give -4 and 1.
  EXPECT_EQ(Div(-7, 2), -3);
  EXPECT_EQ(Mod(-7, 2), -1);
}

TEST(Vxutils, RowAndBitHelpers) {
  EXPECT_EQ(BitmapRowLen(1, 1), 4);
  // Rows are padded to whole 4-byte units: 3 pixels of 24 bits need 9 bytes and take 12, and 33
  // one-bit pixels need 5 bytes and take 8.
  EXPECT_EQ(BitmapRowLen(3, 24), 12);
  EXPECT_EQ(BitmapRowLen(33, 1), 8);
  EXPECT_EQ(BitmapRowLen(9, 1), 4);
  EXPECT_EQ(BitmapRowLen64(1 << 30, 32), int64_t(1) << 32) << "no 32-bit wrap";

  struct {
    int64_t n;
    int bits;
  } ncol[] = {{0, -1}, {1, 0},   {2, 1},   {3, 2},          {16, 4},
              {17, 5}, {256, 8}, {257, 9}, {INT64_MAX, 63}, {(int64_t(1) << 62) + 1, 63}};
  // The result is the smallest b for which 2^b covers n, so 16 needs 4 bits and 17 needs 5. Zero
  // colours give -1. The two largest inputs need 63, and 2^63 itself does not fit a signed 64-bit
  // value.
  for (auto c : ncol) EXPECT_EQ(NColToBitsPixel(c.n), c.bits) << c.n;

  for (uint32_t m : {0x7C00u, 0x03E0u, 0xF800u}) EXPECT_EQ(GetBitCount(m), 5) << std::hex << m;
  EXPECT_EQ(GetBitCount(0x07E0), 6);
  EXPECT_EQ(GetBitCount(0), 0);
  EXPECT_EQ(GetBitCount(0xFF000000u), 8);
  // This is the length of a run, not a population count: 0x0F0F has eight set bits but gives 4.
  EXPECT_EQ(GetBitCount(0x0F0F), 4) << "only the lowest run counts";

  EXPECT_EQ(GetNumCol(1, 1), 2);
  EXPECT_EQ(GetNumCol(8, 1), 256);
  // The count is 2 to the power of bits times samples: 8 * 3 = 24 gives 16777216.
  EXPECT_EQ(GetNumCol(8, 3), 16777216);
  EXPECT_EQ(GetNumCol(16, 3), int64_t(1) << 48) << "16-bit samples overflow 32 bits";
  EXPECT_EQ(GetNumCol(0, 3), 1);
  EXPECT_EQ(GetNumCol(32, 2), INT64_MAX) << "saturates";

  struct {
    TPixelFormat pf;
    int bits;
  } pfs[] = {{pfDevice, 0}, {pf1bit, 1},   {pf4bit, 4},   {pf8bit, 8},  {pf15bit, 15},
             {pf16bit, 16}, {pf24bit, 24}, {pf32bit, 32}, {pfCustom, 0}};
  for (auto c : pfs) {
    EXPECT_EQ(Pixelformat2BitCount(c.pf), c.bits);
    // pfDevice and pfCustom both map to 0 bits, so the way back is checked only for real depths; 0
    // itself returns as pfCustom.
    if (c.bits) {
      EXPECT_EQ(Bitcount2Pixelformat(c.bits), c.pf);
    }
  }
  EXPECT_EQ(Bitcount2Pixelformat(2), pfCustom);
  EXPECT_EQ(Bitcount2Pixelformat(0), pfCustom);

  uint32_t v = 0x00000001;
  ReverseBits(v);
  EXPECT_EQ(v, 0x80000000u);
  v = 0x12345678;
  ReverseBits(v);
  // All 32 bits are mirrored, so the bytes change places too: the last byte 0x78 becomes the
  // leading 0x1E.
  EXPECT_EQ(v, 0x1E6A2C48u);
  uint8_t b = 0x01;
  ReverseBitsB(b);
  EXPECT_EQ(b, 0x80);
  b = 0xA0;
  ReverseBitsB(b);
  EXPECT_EQ(b, 0x05);
}

TEST(Vxutils, StringsInStreams) {
  TMemoryStream m;
  SaveStringToStream(&m, "abc");
  SaveStringToStream(&m, "");
  // Each string is a 4-byte little-endian length and then its bytes, with no terminator: 7 bytes
  // for "abc" and 4 for the empty string.
  ASSERT_EQ(m.Size(), 4 + 3 + 4);
  EXPECT_EQ(m.Memory()[0], 3);
  EXPECT_EQ(m.Memory()[4], 'a');
  m.SetPosition(0);
  std::string s = "x";
  EXPECT_TRUE(LoadStringFromStream(&m, s));
  EXPECT_EQ(s, "abc");
  // s still holds "abc", so a stored empty string must clear the target and still count as
  // success.
  EXPECT_TRUE(LoadStringFromStream(&m, s));
  EXPECT_EQ(s, "");
  EXPECT_THROW(LoadStringFromStream(&m, s), EReadError) << "no length left";

  // Claimed lengths beyond the stream or below zero.
  for (int32_t len : {INT32_MAX, 10, -1, INT32_MIN}) {
    TMemoryStream h;
    h.WriteI32LE(len);
    h.WriteBuffer("hello", 5);
    h.SetPosition(0);
    AllocWatch w;
    EXPECT_FALSE(LoadStringFromStream(&h, s));
    // The claims run up to INT32_MAX, so this bound fails if the buffer is sized from the prefix
    // instead of the 5 bytes present.
    EXPECT_LT(w.Largest(), 64u);
    // A length that is too large still delivers the bytes that exist, although the call returns
    // false; a negative one leaves the string empty.
    EXPECT_EQ(s, len > 0 ? "hello" : "");
  }
}

// ---------------------------------------------------------------- progress

namespace {
struct ProgressLog : TObject {
  std::vector<int> per;
  std::vector<TObject*> senders;
  bool abortAt50 = false;
  bool* flag = nullptr;
  void OnProgress(TObject* Sender, int p) {
    per.push_back(p);
    senders.push_back(Sender);
    // The test is >= because percentages can jump over 50: three rows have no step at exactly 50.
    if (abortAt50 && p >= 50 && flag) *flag = true;
  }
};

// The loop every codec runs over its rows.
int RunRows(TProgressRec& pr, int rows) {
  pr.Begin(rows);
  int done = 0;
  for (int y = 0; y < rows; ++y) {
    ++done;
    // Step receives the number of finished rows, so the last call passes the full count and can
    // report 100. The row is counted before the check, so an abort at the first Step returns 1.
    if (pr.Step(y + 1)) break;
  }
  return done;
}
}  // namespace

TEST(Progress, ReachesExactlyOneHundred) {
  // 97 and 161 are counts where the rounded factor falls short of 100, as shown at the end; counts
  // above 100 make percentages repeat.
  for (int rows : {1, 3, 7, 97, 161, 1000, 4097}) {
    SCOPED_TRACE(rows);
    ProgressLog log;
    bool aborting = false;
    TProgressRec pr;
    pr.ProgressEvent = TProgressEvent(&log, &ProgressLog::OnProgress);
    pr.Sender = &log;
    pr.Aborting = &aborting;
    EXPECT_EQ(RunRows(pr, rows), rows);
    // One event comes for each row even when the percentage has not changed, hence the <=
    // comparison below.
    ASSERT_EQ(log.per.size(), static_cast<size_t>(rows));
    EXPECT_EQ(log.per.back(), 100);
    for (size_t i = 1; i < log.per.size(); ++i) EXPECT_LE(log.per[i - 1], log.per[i]);
    EXPECT_LE(log.per.front(), 100);
    EXPECT_EQ(log.senders.front(), &log);
    EXPECT_DOUBLE_EQ(pr.PercentFactor, 100.0 / rows);
  }
  // The floating form this replaces stops short for these heights.
  EXPECT_EQ(Trunc(97 * (100.0 / 97)), 99);
  EXPECT_EQ(Trunc(161 * (100.0 / 161)), 99);
}

TEST(Progress, AbortStopsTheLoopWithOrWithoutAnEvent) {
  bool aborting = true;
  TProgressRec bare;
  bare.Aborting = &aborting;
  EXPECT_EQ(RunRows(bare, 50), 1) << "no event assigned: the flag alone stops the worker";

  ProgressLog log;
  aborting = false;
  log.abortAt50 = true;
  log.flag = &aborting;
  TProgressRec pr;
  pr.ProgressEvent = TProgressEvent(&log, &ProgressLog::OnProgress);
  pr.Aborting = &aborting;
  // Each of the 10 rows adds 10 percent, so the fifth Step reports 50 and the handler sets the
  // flag. The loop ends at 5 only if Step reads the flag after calling the event.
  EXPECT_EQ(RunRows(pr, 10), 5) << "the event may set the flag itself";
  EXPECT_EQ(log.per.back(), 50);

  TProgressRec none;  // no flag at all: never stops, Fail is harmless
  EXPECT_EQ(RunRows(none, 4), 4);
  none.Fail();
  EXPECT_FALSE(none.IsAborting());
  bool f = false;
  none.Aborting = &f;
  none.Fail();
  EXPECT_TRUE(f);
}

TEST(Vxutils, FileSizeIs64Bit) {
  std::string name = ::testing::TempDir() + "vx_size_" + std::to_string(::getpid()) + ".bin";
  {
    TFileStream f(name, fmCreate);
    f.WriteBuffer("12345", 5);
  }
  EXPECT_EQ(getfilesize(name), 5);
  {
    // A sparse file past 4 GiB costs no disk space.
    TFileStream f(name, fmOpenReadWrite);
    f.SetSize((int64_t(1) << 32) + 7);
  }
  // A size cut to 32 bits would come back as 7.
  EXPECT_EQ(getfilesize(name), (int64_t(1) << 32) + 7);
  std::remove(name.c_str());
  EXPECT_EQ(getfilesize(name), -1);
  EXPECT_EQ(getfilesize(::testing::TempDir()), -1) << "a folder is not a file";
}
