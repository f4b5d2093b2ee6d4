// Damaged and hostile videos: a clear failure for the file or for the one
// frame, never a crash, a hang or a huge allocation.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "AviTestUtil.h"
#include <vexora/codecs/avi/AviFile.h>

using namespace vx;
using namespace vx::avi;

namespace {

// A 24-bit row is 8 * 3 = 24 bytes, already a multiple of 4, so rows need no padding and a frame
// is exactly 96 bytes.
const int W = 8, H = 4;

avt::Bytes Frame(uint8_t v) { return avt::Bytes(static_cast<size_t>(W * 3 * H), v); }

// The sound file that most recipes damage: three flat frames and an index, 592 bytes in all. The
// rate, scale and period arguments serve the rate test.
avt::Bytes Base(uint32_t rate = 10, uint32_t scale = 1, uint32_t usec = 0) {
  return avt::MakeAvi(avt::DibHeader(W, H, 24, 0), {Frame(10), Frame(20), Frame(30)}, rate, scale, W, H, usec);
}

// Returns the first match at or after from, wherever it lies, or npos. It knows nothing of chunk
// borders, so an id that also occurred in pixel data would match there too.
size_t Find(const avt::Bytes& b, const char* id, size_t from = 0) {
  for (size_t k = from; k + 4 <= b.size(); ++k)
    if (std::memcmp(b.data() + k, id, 4) == 0) return k;
  return std::string::npos;
}
// Overwrites four bytes, low byte first, without growing the file; at + 4 must not pass its end.
void Set32(avt::Bytes& b, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>(v >> (8 * k));
}

struct Recipe {
  const char* name;
  // Builds the damaged bytes when the test runs, so each case starts from a fresh file.
  std::function<avt::Bytes()> make;
  const char* openError;   // expected in LastError when Open fails, nullptr when it opens
  int badFrame;            // frame expected to fail (-1 none)
  const char* frameError;  // expected in its message
};

// Offsets count from a chunk's id: 4 is its size and 8 its data. In "strf" that puts the header
// length at 8, the width at 12 and the height at 16. Index entries are 16 bytes of id, flags,
// offset and size, so 8 + 16 + 8 is the offset of entry 1 and 8 + 12 the size of entry 0. A list's
// size lies 4 bytes before its type word.
const Recipe kRecipes[] = {
    {"empty", [] { return avt::Bytes(); }, "not an AVI", -1, nullptr},
    {"cut_in_headers", [] { auto b = Base(); b.resize(40); return b; }, "no video stream", -1, nullptr},
    {"riff_size_huge", [] { auto b = Base(); Set32(b, 4, 0xFFFFFFFF); return b; }, nullptr, -1, nullptr},
    {"width_huge", [] { auto b = Base(); Set32(b, Find(b, "strf") + 12, 0x7FFFFFFF); return b; }, "not usable", -1,
     nullptr},
    {"height_min", [] { auto b = Base(); Set32(b, Find(b, "strf") + 16, 0x80000000); return b; }, "not usable", -1,
     nullptr},
    {"bitmap_header_long", [] { auto b = Base(); Set32(b, Find(b, "strf") + 8, 1000); return b; },
     "not a bitmap header", -1, nullptr},
    {"strf_missing", [] { auto b = Base(); std::memcpy(b.data() + Find(b, "strf"), "junk", 4); return b; },
     "no format", -1, nullptr},
    {"list_size_huge", [] { auto b = Base(); Set32(b, Find(b, "hdrl") - 4, 0xFFFFFFF0); return b; }, nullptr, -1,
     nullptr},
    {"index_past_end", [] { auto b = Base(); Set32(b, Find(b, "idx1") + 8 + 16 + 8, 0x7FFFFFF0); return b; },
     nullptr, 1, "beyond the end"},
    {"index_size_past_chunk", [] { auto b = Base(); Set32(b, Find(b, "idx1") + 8 + 12, 200); return b; },
     nullptr, 0, "does not point at a frame"},
    {"index_off_target", [] { auto b = Base(); Set32(b, Find(b, "idx1") + 8 + 16 + 8, 2); return b; }, nullptr, 1,
     "does not point at a frame"},
    {"file_cut_in_frame", [] { auto b = Base(); b.resize(Find(b, "idx1") - 20); return b; }, nullptr, 2, nullptr},
    {"frame_short",
     [] {
       // The second frame holds 10 bytes where the picture needs 96.
       auto b = avt::MakeAvi(avt::DibHeader(W, H, 24, 0), {Frame(1), avt::Bytes(10, 5)}, 10, 1, W, H);
       return b;
     },
     nullptr, 1, "bytes"},
    {"chunk_size_huge_no_index",
     [] {
       auto b = avt::MakeAvi(avt::DibHeader(W, H, 24, 0), {Frame(1), Frame(2)}, 10, 1, W, H, 0, "\0\0\0\0", false);
       // The inner search finds the first frame chunk; starting 4 bytes later reaches the second,
       // whose size field follows its id. The file is built without an index, so no index entry
       // can match or supply a size.
       Set32(b, Find(b, "00dc", Find(b, "00dc") + 4) + 4, 0xFFFFFFF0);
       return b;
     },
     nullptr, 1, "beyond the end"},
    {"unknown_codec",
     [] { return avt::MakeAvi(avt::DibHeader(W, H, 12, 0x44495658), {Frame(1)}, 10, 1, W, H); }, nullptr, 0,
     "not supported"},
    {"mjpeg_garbage",
     [] { return avt::MakeAvi(avt::DibHeader(W, H, 24, 0x47504A4D), {avt::Bytes(100, 0xFF)}, 10, 1, W, H); },
     nullptr, 0, "cannot be decoded"},
    {"first_frame_empty",
     [] { return avt::MakeAvi(avt::DibHeader(W, H, 24, 0), {avt::Bytes(), Frame(2)}, 10, 1, W, H); }, nullptr, 0,
     "empty"},
    {"rle_garbage",
     [] {
       avt::Bytes f;
       // A fixed pattern rather than random bytes, so a failure repeats. As 37 is odd, the first
       // 256 bytes take every value once, the escape byte 0 among them.
       for (int k = 0; k < 300; ++k) f.push_back(static_cast<uint8_t>(k * 37 + 11));
       // The second frame is a jump of 255 by 255, far outside the 8 × 4 picture, then an end of
       // line and a literal run of 3 pixels whose data is absent.
       return avt::MakeAvi(avt::DibHeader(W, H, 8, 1), {f, avt::Bytes{0, 2, 255, 255, 0, 0, 0, 3}}, 10, 1, W, H);
     },
     nullptr, -1, nullptr},
    {"rle_picture_bigger_than_file",
     [] { return avt::MakeAvi(avt::DibHeader(20000, 13000, 8, 1), {avt::Bytes{0, 1}}, 10, 1, W, H); },
     "larger than the file", -1, nullptr},
    {"super_index_count_huge",
     [] {
       // An extended index whose entry count cannot fit its chunk is ignored.
       auto b = Base();
       // The fixed part takes 24 bytes: entry size in 32-bit words, two type bytes, count, chunk
       // id and 12 reserved bytes. One zeroed 16-byte entry follows, against the 0x7FFFFFFF
       // claimed.
       avt::Bytes indx;
       avt::Put16(indx, 4);
       indx.push_back(0);
       indx.push_back(0);
       avt::Put32(indx, 0x7FFFFFFF);
       avt::Fcc(indx, "00dc");
       indx.resize(24 + 16, 0);
       avt::Bytes strl;
       avt::Chunk(strl, "indx", indx);
       const size_t at = Find(b, "strf");
       // Two bytes of the size are enough, as the format is 40 bytes long; being even, it has no
       // pad byte to skip.
       const uint32_t sz = b[at + 4] | (b[at + 5] << 8);
       b.insert(b.begin() + static_cast<long>(at + 8 + sz), strl.begin(), strl.end());
       return b;
     },
     nullptr, -1, nullptr},
};

class Hostile : public ::testing::TestWithParam<Recipe> {};

// Runs one recipe through the reader. Either opening must fail with the expected text and the test
// ends there, or the file opens and each frame is tried in turn.
TEST_P(Hostile, FailsClearly) {
  const Recipe& r = GetParam();
  const avt::Bytes b = r.make();
  TReadOnlyMemoryStream ms(b.data(), b.size());
  TAviReader rd;
  const bool opened = rd.Open(&ms);
  if (r.openError) {
    ASSERT_FALSE(opened);
    EXPECT_NE(rd.LastError().find(r.openError), std::string::npos) << rd.LastError();
    return;
  }
  ASSERT_TRUE(opened) << rd.LastError();
  for (int k = 0; k < rd.FrameCount(); ++k) {
    TBitmap bmp;
    const bool ok = rd.GetFrameBitmap(k, &bmp);
    if (k == r.badFrame) {
      EXPECT_FALSE(ok) << r.name;
      // The message must name the frame by its number, counted from 0, besides the reason the
      // recipe may give.
      EXPECT_NE(rd.LastError().find("frame " + std::to_string(k)), std::string::npos) << rd.LastError();
      if (r.frameError) {
        EXPECT_NE(rd.LastError().find(r.frameError), std::string::npos) << rd.LastError();
      }
    } else if (r.badFrame >= 0 && k < r.badFrame) {
      // Frames before the bad one must still decode. Later frames, and all frames of a recipe with
      // badFrame -1, may succeed or fail; for them the test only asks that the call returns.
      EXPECT_TRUE(ok) << r.name << " frame " << k << ": " << rd.LastError();
    }
  }
}

// The recipe name becomes part of the test name, so it must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Recipes, Hostile, ::testing::ValuesIn(kRecipes),
                         [](const auto& i) { return std::string(i.param.name); });

// The delay is in whole milliseconds: 25/1 gives 40, and 30000/1001 gives 33.37, cut to 33. If
// rate or scale is 0, the main header's period is used, 40000 µs giving 40, and without one the
// delay is 1000.
TEST(HostileRate, ARateOfZeroTakesTheFramePeriodOrOneSecond) {
  struct {
    uint32_t rate, scale, usec;
    int delay;
  } cases[] = {{0, 1, 40000, 40}, {0, 0, 0, 1000}, {25, 0, 0, 1000}, {25, 1, 0, 40}, {30000, 1001, 0, 33}};
  for (const auto& c : cases) {
    const avt::Bytes b = Base(c.rate, c.scale, c.usec);
    TReadOnlyMemoryStream ms(b.data(), b.size());
    TAviReader r;
    ASSERT_TRUE(r.Open(&ms)) << r.LastError();
    EXPECT_EQ(r.FrameDelay(), c.delay) << c.rate << "/" << c.scale;
    EXPECT_EQ(r.RateMended(), c.rate == 0 || c.scale == 0);
    // Even after mending, the reported rate must not be 0, so callers can divide by it.
    EXPECT_GT(r.StreamInfo().Rate, 0u);
  }
}

TEST(HostileRate, EveryPrefixOfAFileOpensOrFailsCleanly) {
  const avt::Bytes full = Base();
  // A step of 7 shares no factor with 4, so the cuts fall at every position within the 32-bit
  // fields. The lengths run from 0 to 588 of the 592 bytes.
  for (size_t n = 0; n <= full.size(); n += 7) {
    const avt::Bytes b(full.begin(), full.begin() + static_cast<long>(n));
    TReadOnlyMemoryStream ms(b.data(), b.size());
    TAviReader r;
    if (!r.Open(&ms)) {
      // A refusal must come with a message; which one depends on where the cut fell, so the text
      // isn't compared.
      EXPECT_FALSE(r.LastError().empty());
      continue;
    }
    for (int k = 0; k < r.FrameCount(); ++k) {
      TBitmap bmp;
      if (!r.GetFrameBitmap(k, &bmp)) {
        EXPECT_FALSE(r.LastError().empty());
      }
    }
  }
}

}  // namespace
