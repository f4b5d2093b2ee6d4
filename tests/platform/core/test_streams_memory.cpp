// File and memory stream behaviour against a plain byte-vector model,
// global memory blocks, dynamic libraries and the bitmap's fill rule.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <vexora/platform/graphics/Bitmap.h>
#include <vexora/platform/core/DynLib.h>
#include <vexora/platform/core/Exceptions.h>
#include <vexora/platform/core/GlobalMem.h>
#include <vexora/platform/core/Streams.h>

using namespace vx;

namespace {
// What any stream must do, modelled on a vector: reads stop at the end,
// writes past the end zero-fill the gap, seeks never go below 0.
struct Model {
  std::vector<uint8_t> data;
  int64_t pos = 0;
  int64_t Read(uint8_t* out, int64_t n) {
    // pos may lie beyond the end. With 10 bytes and pos 15 the difference is -5, clamped to 0, so
    // nothing is read and pos stays put.
    int64_t avail = std::max<int64_t>(0, static_cast<int64_t>(data.size()) - pos);
    n = std::min(n, avail);
    if (n > 0) std::memcpy(out, data.data() + pos, static_cast<size_t>(n));
    pos += n;
    return n;
  }
  void Write(const uint8_t* in, int64_t n) {
    if (n <= 0) return;  // an empty write does not extend the stream
    // With 10 bytes, pos 15 and n 2 the vector grows to 17, and bytes 10 to 14 become the
    // zero-filled gap.
    if (pos + n > static_cast<int64_t>(data.size())) data.resize(static_cast<size_t>(pos + n), 0);
    std::memcpy(data.data() + pos, in, static_cast<size_t>(n));
    pos += n;
  }
};

// Random interleaved reads, writes (small and buffer-sized), seeks from all
// three origins and truncations, checked step by step against the model.
void RunAgainstModel(TStream& s, unsigned seed, bool canTruncate) {
  // The stream must come in empty and at position 0, as the model starts that way. The fixed seed
  // makes a failing step repeat on the next run.
  Model m;
  std::mt19937 rng(seed);
  std::vector<uint8_t> buf(200000), got(200000), want(200000);
  for (int step = 0; step < 1500; ++step) {
    SCOPED_TRACE(step);
    // Writes, reads and seeks take three values each and resizing takes the last one, which does
    // nothing when canTruncate is false.
    int op = static_cast<int>(rng() % 10);
    // One time in four the length can reach 149999, to go past a stream's buffer; otherwise it is
    // 0 to 39, to stay within it. Both fit the 200000-byte arrays.
    int64_t n = rng() % 4 == 0 ? static_cast<int64_t>(rng() % 150000) : static_cast<int64_t>(rng() % 40);
    if (op < 3) {
      for (int64_t i = 0; i < n; ++i) buf[static_cast<size_t>(i)] = static_cast<uint8_t>(rng());
      ASSERT_EQ(s.Write(buf.data(), n), n);
      m.Write(buf.data(), n);
    } else if (op < 6) {
      int64_t a = s.Read(got.data(), n), b = m.Read(want.data(), n);
      ASSERT_EQ(a, b);
      ASSERT_EQ(std::memcmp(got.data(), want.data(), static_cast<size_t>(a)), 0);
    } else if (op < 9) {
      int64_t size = static_cast<int64_t>(m.data.size());
      int64_t off = static_cast<int64_t>(rng() % static_cast<unsigned>(size + 100)) - 50;
      TSeekOrigin o = static_cast<TSeekOrigin>(rng() % 3);
      // The expected target is worked out first, and off is then shifted to match it for the
      // chosen origin. With size 100, off -20 and soEnd, np is 100 - 20 - 50 = 30, and the call
      // becomes Seek(-70, soEnd), also 30. Targets below 0 are meant to occur and clamp to 0.
      int64_t np = o == soBeginning ? off : o == soCurrent ? m.pos + off - size / 2 : size + off - 50;
      if (o == soCurrent) off -= size / 2;
      if (o == soEnd) off -= 50;
      m.pos = std::max<int64_t>(0, np);
      ASSERT_EQ(s.Seek(off, o), m.pos);
    } else if (canTruncate) {
      // The new size can exceed the old one by up to 9, so this also tests growth with zeros.
      int64_t ns = static_cast<int64_t>(rng() % (m.data.size() + 10));
      s.SetSize(ns);
      m.data.resize(static_cast<size_t>(ns), 0);
      // A position past the new end is pulled back to it; a smaller one stays. Size 100, position
      // 80, cut to 50 gives position 50.
      m.pos = std::min<int64_t>(m.pos, ns);
    }
    ASSERT_EQ(s.Size(), static_cast<int64_t>(m.data.size()));
    ASSERT_EQ(s.Position(), m.pos);
  }
  s.SetPosition(0);
  std::vector<uint8_t> all(m.data.size());
  s.ReadBuffer(all.data(), static_cast<int64_t>(all.size()));
  EXPECT_EQ(all, m.data);
}
}  // namespace

TEST(Streams, FileStreamMatchesTheModel) {
  // Unique per process: test runs of other checkouts may share the folder.
  std::string name = ::testing::TempDir() + "vx_model_" + std::to_string(::getpid()) + ".bin";
  {
    TFileStream f(name, fmCreate);
    RunAgainstModel(f, 1, true);
  }
  {
    // Reopened read-write over existing contents.
    TFileStream f(name, fmOpenReadWrite);
    // The first run's bytes are still in the file, and the model expects an empty stream.
    f.SetSize(0);
    RunAgainstModel(f, 2, true);
  }
  std::remove(name.c_str());
}

TEST(Streams, MemoryStreamMatchesTheModel) {
  TMemoryStream m;
  RunAgainstModel(m, 3, true);
}

TEST(Streams, FileModesAndErrors) {
  std::string name = ::testing::TempDir() + "vx_modes_" + std::to_string(::getpid()) + ".bin";
  {
    TFileStream f(name, fmCreate);
    f.WriteBuffer("abcdef", 6);
  }
  {
    TFileStream f(name, fmOpenRead);
    EXPECT_THROW(f.WriteByte(1), EWriteError) << "opened for reading only";
    uint8_t b[8];
    // Read returns what there is, 6 of 8 and then 0, whereas ReadBuffer below raises when it
    // cannot fill the request: from position 2 only 4 bytes remain and 5 are asked for.
    EXPECT_EQ(f.Read(b, 8), 6);
    EXPECT_EQ(f.Read(b, 8), 0);
    f.SetPosition(2);
    EXPECT_THROW(f.ReadBuffer(b, 5), EReadError);
  }
  {
    // Opening for writing keeps the contents, so seeking to the end appends.
    TFileStream f(name, fmOpenWrite);
    f.Seek(0, soEnd);
    f.WriteBuffer("gh", 2);
  }
  TMemoryStream m;
  m.LoadFromFile(name);
  EXPECT_EQ(std::string(m.Memory(), m.Memory() + m.Size()), "abcdefgh");
  m.SaveToFile(name);
  EXPECT_EQ(FileSize64(name), 8);
  EXPECT_TRUE(FileExists(name));
  std::remove(name.c_str());
  EXPECT_FALSE(FileExists(name));
  // A missing file reports -1, which keeps it apart from an empty one.
  EXPECT_EQ(FileSize64(name), -1);
  EXPECT_THROW(TFileStream(::testing::TempDir(), fmOpenRead), EFOpenError) << "a folder";
  EXPECT_THROW(m.LoadFromFile(name), EFOpenError);
}

TEST(Streams, HelpersCopyAndReadOnlyViews) {
  TMemoryStream m;
  // The values are chosen so that little-endian storage gives the bytes 1, 2, 3, 4, 5, 6 in order.
  m.WriteU16LE(0x0201);
  m.WriteU32LE(0x06050403);
  m.WriteI32LE(-2);
  EXPECT_EQ(m.Memory()[0], 1);
  EXPECT_EQ(m.Memory()[5], 6);
  m.SetPosition(0);
  EXPECT_EQ(m.ReadU16LE(), 0x0201);
  EXPECT_EQ(m.ReadU32LE(), 0x06050403u);
  EXPECT_EQ(m.ReadI32LE(), -2);
  EXPECT_EQ(m.Remaining(), 0);
  m.Seek(100, soBeginning);
  EXPECT_EQ(m.Remaining(), 0) << "past the end";

  TMemoryStream part;
  m.SetPosition(2);
  EXPECT_EQ(part.CopyFrom(&m, 4), 4);
  EXPECT_EQ(part.Size(), 4);
  EXPECT_EQ(part.Memory()[0], 3);
  // m stands at 6 of its 10 bytes, so only 4 are left for the 100 requested.
  EXPECT_THROW(part.CopyFrom(&m, 100), EReadError) << "a short source raises";

  const uint8_t bytes[] = {9, 8, 7};
  TReadOnlyMemoryStream ro(bytes, 3);
  EXPECT_EQ(ro.ReadByte(), 9);
  EXPECT_EQ(ro.Seek(-1, soEnd), 2);
  EXPECT_EQ(ro.ReadByte(), 7);
  EXPECT_THROW(ro.WriteByte(1), EWriteError);
  EXPECT_THROW(ro.SetSize(1), EWriteError);
  TReadOnlyMemoryStream empty(nullptr, 0);
  uint8_t b;
  EXPECT_EQ(empty.Read(&b, 1), 0);

  // Far seeks do not wrap; a write that cannot be backed raises, not aborts.
  EXPECT_EQ(m.Seek(INT64_MAX, soBeginning), INT64_MAX);
  // The sum would overflow, so the position stays at the maximum. The seeks alone do not grow the
  // stream, and the failed write leaves its size at 10.
  EXPECT_EQ(m.Seek(10, soCurrent), INT64_MAX);
  EXPECT_THROW(m.WriteByte(1), EWriteError);
  EXPECT_EQ(m.Size(), 10);
  // The same at the other end: 3 plus INT64_MIN is far below zero and clamps to 0.
  EXPECT_EQ(ro.Seek(INT64_MIN, soEnd), 0);
}

// ---------------------------------------------------------------- global memory

TEST(GlobalMem, LockUnlockResizeFree) {
  // Counted against a starting value, since blocks from elsewhere in the process may be alive.
  size_t alive = GlobalBlocksAlive();
  HGLOBAL h = GlobalAlloc(GHND, 16);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(GlobalBlocksAlive(), alive + 1);
  EXPECT_EQ(GlobalSize(h), 16u);
  auto* p = static_cast<uint8_t*>(GlobalLock(h));
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(std::all_of(p, p + 16, [](uint8_t v) { return v == 0; })) << "zero-initialised";
  std::memset(p, 0x5A, 16);
  // Locks nest and return the same address. This is the second one, so the first unlock returns
  // true and the next, reaching zero, returns false.
  EXPECT_EQ(GlobalLock(h), p);
  EXPECT_TRUE(GlobalUnlock(h)) << "still locked once";
  EXPECT_FALSE(GlobalUnlock(h));
  EXPECT_FALSE(GlobalUnlock(h)) << "unlocking an unlocked block";

  ASSERT_EQ(GlobalReAlloc(h, 64, GMEM_MOVEABLE | GMEM_ZEROINIT), h);
  EXPECT_EQ(GlobalSize(h), 64u);
  // The block was resized while unlocked and may have moved, so the old pointer must not be used
  // and a new lock is taken.
  p = static_cast<uint8_t*>(GlobalLock(h));
  // Byte 15 is the last of the old contents; 16 to 63 are new and must be zero.
  EXPECT_EQ(p[15], 0x5A);
  EXPECT_EQ(p[16], 0);
  EXPECT_EQ(p[63], 0);
  GlobalUnlock(h);

  // Hand-over: another party frees the block; the handle is then dead.
  HGLOBAL given = h;
  // GlobalFree returns 0 on success and the handle itself on failure, the reverse of what a truth
  // test would suggest.
  EXPECT_EQ(GlobalFree(given), 0u);
  EXPECT_EQ(GlobalBlocksAlive(), alive);
  EXPECT_EQ(GlobalLock(h), nullptr);
  EXPECT_EQ(GlobalSize(h), 0u);
  EXPECT_EQ(GlobalFree(h), h) << "a second free fails";
  EXPECT_EQ(GlobalReAlloc(h, 8, 0), 0u);
  EXPECT_EQ(GlobalLock(0), nullptr);
  EXPECT_EQ(GlobalLock(12345), nullptr) << "an unknown handle";

  // A block of no bytes is still a real block: it has a handle, locks to a non-null address and
  // has to be freed.
  HGLOBAL z = GlobalAlloc(GMEM_FIXED, 0);
  EXPECT_NE(z, 0u);
  EXPECT_EQ(GlobalSize(z), 0u);
  EXPECT_NE(GlobalLock(z), nullptr);
  GlobalUnlock(z);
  EXPECT_EQ(GlobalFree(z), 0u);
}

TEST(DynLib, LoadsAndResolves) {
  TDynLib z("libz.so.1");
  ASSERT_TRUE(z.Loaded()) << z.LastError();
  using VersionFn = const char* (*)();
  auto v = reinterpret_cast<VersionFn>(z.Symbol("zlibVersion"));
  ASSERT_NE(v, nullptr);
  EXPECT_NE(std::string(v()), "");
  EXPECT_EQ(z.Symbol("no_such_entry_point_here"), nullptr);
  // v points into the library, so it is called before this and not after.
  z.Unload();
  EXPECT_FALSE(z.Loaded());
  EXPECT_EQ(z.Symbol("zlibVersion"), nullptr);
  TDynLib missing("libvx-does-not-exist.so");
  EXPECT_FALSE(missing.Loaded());
  EXPECT_FALSE(missing.LastError().empty());
}

// ---------------------------------------------------------------- bitmap

TEST(Bitmap, EnlargedAreaIsZeroEvenAfterDirtyPadding) {
  // Codecs write whole padded rows, padding included; growing the bitmap
  // must not carry those bytes into the new pixels.
  TBitmap b(3, 2, pf24bit);  // 9 bytes of pixels, 3 of padding a row
  // Bytes 9 to 11 of each row are padding now but become pixel 3 once the width is 6, so uncleared
  // 0xFF bytes would show up as a white pixel.
  for (int y = 0; y < 2; ++y) std::memset(b.Scanline(y), 0xFF, b.RowLen());
  b.SetSize(6, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(b.GetPixel(x, y), (x < 3 && y < 2) ? clWhite : clBlack) << x << "," << y;

  TBitmap m(5, 1, pf1bit);
  std::memset(m.Scanline(0), 0xFF, m.RowLen());
  // Widths 5 and 12 both fit a 4-byte row, so the stale bits sit in the very row that stays in
  // use.
  m.SetWidth(12);
  for (int x = 0; x < 12; ++x) EXPECT_EQ(m.GetPixel(x, 0), x < 5 ? clWhite : clBlack) << x;
  // Narrowing to 3 discards pixels 3 and 4, and widening must not bring them back: three set bits
  // and five clear ones make 0xE0.
  m.SetWidth(3);
  m.SetWidth(8);
  EXPECT_EQ(m.Scanline(0)[0], 0xE0);
}

TEST(Bitmap, AssignIsDeepAndRaisesChange) {
  TBitmap a(4, 3, pf1bit), b;
  a.SetPixel(2, 1, clWhite);
  struct Counter : TObject {
    int n = 0;
    void On(TObject*) { ++n; }
  } c;
  b.OnChange = TNotifyEvent(&c, &Counter::On);
  b.Assign(&a);
  EXPECT_EQ(c.n, 1);
  EXPECT_TRUE(b.Modified());
  EXPECT_EQ(b.Width(), 4);
  EXPECT_EQ(b.PixelFormat(), pf1bit);
  EXPECT_EQ(b.GetPixel(2, 1), clWhite);
  // Changing the source afterwards shows that b holds its own pixels.
  a.SetPixel(2, 1, clBlack);
  EXPECT_EQ(b.GetPixel(2, 1), clWhite);
  TPersistent stranger;
  EXPECT_THROW(b.Assign(&stranger), EConvertError);
}
