// Separate components on separate threads: eight threads each save and load
// every format through their own I/O component, draw on their own bitmaps,
// and read the frames of one video file with their own readers. Built once
// more with ThreadSanitizer (scripts/tsan.sh) to show the shared tables they
// meet (memory blocks, the LZW hooks, the canvas factory, the pixel limit)
// are safe.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <vexora/io/LzwCoders.h>
#include <vexora/codecs/avi/AviFile.h>
#include <vexora/imaging/DibDecode.h>
#include <vexora/imaging/Primitives.h>
#include <vexora/io/VexoraIO.h>
#include <vexora/platform/core/GlobalMem.h>
#include <vexora/platform/core/Streams.h>
#include <vexora/platform/graphics/Canvas.h>
#include <vexora/platform/graphics/PixelLimit.h>

namespace fs = std::filesystem;
using namespace vx;

namespace {

void Pattern(TBitmap& b, int w, int h, int seed) {
  b.SetPixelFormat(pf24bit);
  b.SetSize(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      reinterpret_cast<TRGB*>(b.Scanline(y))[x] =
          CreateRGB(static_cast<uint8_t>(x * 8 + seed), static_cast<uint8_t>(y * 8), static_cast<uint8_t>((x ^ y) * 4));
}

bool SamePixels(TBitmap& a, TBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height() || a.PixelFormat() != b.PixelFormat()) return false;
  for (int y = 0; y < a.Height(); ++y)
    if (std::memcmp(a.Scanline(y), b.Scanline(y), static_cast<size_t>(a.Width()) * 3) != 0) return false;
  return true;
}

}  // namespace

TEST(Threads, EightThreadsLoadSaveEveryFormatAndReadVideoFrames) {
  const fs::path dir = fs::temp_directory_path() / ("vx_threads_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string video = (dir / "clip.avi").string();
  {
    std::vector<std::unique_ptr<TBitmap>> frames;
    std::vector<TBitmap*> ptrs;
    for (int k = 0; k < 6; ++k) {
      frames.push_back(std::make_unique<TBitmap>());
      Pattern(*frames.back(), 24, 16, k * 20);
      ptrs.push_back(frames.back().get());
    }
    avi::TAviFixedOptions raw({avi::acUncompressed, 75});
    ASSERT_TRUE(avi::SaveBitmapsToAvi(video, ptrs, 40, raw));
  }
  const size_t blocksBefore = GlobalBlocksAlive();
  std::atomic<int> failures{0};
  auto work = [&](int t) {
    // Each thread installs what it needs, as separate programs would.
    VXInstallLzwCoders();
    VXSetMaxPixels(kDefaultMaxPixels);
    TBitmap src;
    Pattern(src, 32 + t, 20, t * 7);
    src.Canvas()->Brush()->SetColor(clRed);
    src.Canvas()->FillRect(Rect(1, 1, 4, 4));
    const char* exts[] = {"bmp", "pcx", "png", "tif", "gif", "jpg"};
    for (int round = 0; round < 2; ++round)
      for (const char* e : exts) {
        const std::string file = (dir / ("t" + std::to_string(t) + "." + e)).string();
        TVexoraIO io;
        io.SetAttachedBitmap(&src);
        if (std::string(e) == "tif") io.IOParams().TIFF_Compression = ioTIFF_LZW;
        io.SaveToFile(file);
        TBitmap back;
        TVexoraIO in;
        in.SetAttachedBitmap(&back);
        in.LoadFromFile(file);
        const bool lossless = std::string(e) != "gif" && std::string(e) != "jpg";
        if (io.Aborting() || in.Aborting() || back.Width() != src.Width() || (lossless && !SamePixels(src, back)))
          ++failures;
        // And through a memory stream, by content.
        TMemoryStream ms;
        io.SaveToStream(&ms, in.IOParams().FileType);
        ms.SetPosition(0);
        in.LoadFromStream(&ms);
        if (in.Aborting() || back.Height() != src.Height()) ++failures;
      }
    avi::TAviReader r;
    if (!r.OpenFile(video)) {
      ++failures;
      return;
    }
    for (int k = 0; k < r.FrameCount(); ++k) {
      TBitmap f;
      HGLOBAL h = r.GetFrameDIB(k);
      if (!h || !r.GetFrameBitmap(k, &f) || f.Width() != 24) ++failures;
      TBitmap viaDib;
      if (algo::CopyDIB2Bitmap(h, &viaDib) != 24 || !SamePixels(f, viaDib)) ++failures;
      GlobalFree(h);
      HGLOBAL copy = algo::CopyBitmaptoDIB(&f, Rect(0, 0, f.Width(), f.Height()));
      GlobalFree(copy);
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) threads.emplace_back(work, t);
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(GlobalBlocksAlive(), blocksBefore);
  fs::remove_all(dir);
}
