// Replays every file under tests/crashers/<codec>/: each once crashed, hung or
// ran away with memory somewhere in the library. Every one must now end in a
// clean result: a failure reported through the aborting flag (or the
// reader's error), or a picture that is what the decoder wrote.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <vexora/io/LzwCoders.h>
#include <vexora/codecs/avi/AviFile.h>
#include <vexora/codecs/gif/GifCodec.h>
#include <vexora/imaging/DibDecode.h>
#include <vexora/io/VexoraIO.h>
#include <vexora/platform/core/Streams.h>
#include <vexora/platform/graphics/Bitmap.h>

namespace fs = std::filesystem;
using namespace vx;

namespace {

fs::path CrasherRoot() { return fs::path(VX_SOURCE_DIR) / "tests" / "crashers"; }

std::vector<uint8_t> Bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A decoded picture is only ever one of the two library formats.
void ExpectSane(const TBitmap& b, const std::string& what) {
  if (b.Empty()) return;
  EXPECT_TRUE(b.PixelFormat() == pf24bit || b.PixelFormat() == pf1bit) << what;
}

void ReplayDib(const fs::path& p) {
  const auto d = Bytes(p);
  TBitmap b;
  algo::CopyDIB2Bitmap(d.data(), d.size(), &b);
  ExpectSane(b, p.string());
  // The clipboard's way: a global memory block.
  HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, d.size());
  ASSERT_NE(g, 0u);
  std::copy(d.begin(), d.end(), static_cast<uint8_t*>(GlobalLock(g)));
  GlobalUnlock(g);
  TBitmap c;
  algo::CopyDIB2Bitmap(g, &c);
  GlobalFree(g);
  ExpectSane(c, p.string());
}

void ReplayAvi(const fs::path& p) {
  avi::TAviReader r;
  if (!r.OpenFile(p.string())) {
    EXPECT_FALSE(r.LastError().empty()) << p;
    return;
  }
  for (int k = 0; k < r.FrameCount() && k < 16; ++k) {
    TBitmap b;
    if (r.GetFrameBitmap(k, &b))
      ExpectSane(b, p.string());
    else
      EXPECT_FALSE(r.LastError().empty()) << p;
  }
}

// Image files: by name and by content through the I/O component; they must fail.
void ReplayImage(const fs::path& p) {
  TBitmap b;
  TVexoraIO io;
  io.SetAttachedBitmap(&b);
  try {
    io.LoadFromFile(p.string());
    EXPECT_TRUE(io.Aborting() || b.Empty()) << p << " decoded";
  } catch (const std::exception&) {
  }
  ExpectSane(b, p.string());
  try {
    TFileStream f(p.string(), fmOpenRead);
    io.LoadFromStream(&f);
    EXPECT_TRUE(io.Aborting() || b.Empty()) << p << " decoded by content";
  } catch (const std::exception&) {
  }
  ExpectSane(b, p.string());
}

// GIF files once more, composed frame after frame.
void ReplayComposed(const fs::path& p) {
  TFileStream f(p.string(), fmOpenRead);
  TIOParamsVals params;
  TGifComposer c(&f, params);
  bool aborting = false;
  TProgressRec pr;
  pr.Aborting = &aborting;
  int count = 0;
  for (int k = 0; k < 8; ++k) {
    TBitmap b;
    TIOParamsVals q;
    if (!c.Next(&b, q, pr, count)) {
      EXPECT_TRUE(aborting) << p;
      break;
    }
    ExpectSane(b, p.string());
  }
}

}  // namespace

TEST(Crashers, EveryFileFailsCleanly) {
  VXInstallLzwCoders();
  ASSERT_TRUE(fs::is_directory(CrasherRoot()));
  int replayed = 0;
  for (const auto& codec : fs::directory_iterator(CrasherRoot())) {
    if (!codec.is_directory()) continue;
    const std::string kind = codec.path().filename().string();
    for (const auto& f : fs::directory_iterator(codec.path())) {
      if (!f.is_regular_file()) continue;
      SCOPED_TRACE(f.path().string());
      if (kind == "gif") ReplayComposed(f.path());
      if (kind == "dib")
        ReplayDib(f.path());
      else if (kind == "avi")
        ReplayAvi(f.path());
      else
        ReplayImage(f.path());
      ++replayed;
    }
  }
  EXPECT_GT(replayed, 0);
}
