// Scanning through SANE as the source manager, on SANE's own test device
// (a private configuration that loads only the test backend), compared
// pixel for pixel with what scanimage gives for the same options.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "IoTestUtil.h"
#include <vexora/io/Twain.h>
#include <vexora/platform/backend/scan/SaneTwain.h>
#include <vexora/platform/backend/scan/ScanManager.h>
#include <vexora/platform/ui/Backend.h>

using namespace vx;
namespace fs = std::filesystem;

namespace {

// Rows follow each other with no padding between them, except that a '4' row is filled up to a
// whole byte. The data may run past the last row.
struct Pnm {
  char kind = 0;  // '4' bits (1 = black), '5' grey, '6' RGB
  int w = 0, h = 0;
  std::vector<uint8_t> data;
};

// Parses one picture held in memory. It returns false on a wrong magic, a missing or non-positive
// size, or too few data bytes, so empty output from a failed command is refused as well.
bool ReadPnm(const vxt::Bytes& b, Pnm& p) {
  std::string s(b.begin(), b.end());
  size_t at = 0;
  // Gives the next header word, first skipping white space and comments that run from '#' to the
  // end of the line. At the end of the input it gives an empty string, which atoi turns into 0.
  auto token = [&]() {
    while (at < s.size()) {
      if (s[at] == '#') {
        while (at < s.size() && s[at] != '\n') ++at;
      } else if (std::isspace(static_cast<unsigned char>(s[at]))) {
        ++at;
      } else {
        break;
      }
    }
    size_t st = at;
    while (at < s.size() && !std::isspace(static_cast<unsigned char>(s[at]))) ++at;
    return s.substr(st, at - st);
  };
  const std::string magic = token();
  if (magic.size() != 2 || magic[0] != 'P') return false;
  p.kind = magic[1];
  p.w = std::atoi(token().c_str());
  p.h = std::atoi(token().c_str());
  if (p.kind != '4') token();  // maxval
  // Skip exactly one byte, since the pixel data may itself begin with a value that looks like
  // white space. If the header ends the input, this puts the position one past the size and the
  // next check refuses it.
  ++at;                        // the one white-space byte before the data
  if (at > s.size()) return false;
  p.data.assign(b.begin() + static_cast<long>(at), b.end());
  // Bytes in a row: a width of 10 takes (10 + 7) / 8 = 2 bytes as bits, 10 as grey and 30 as RGB.
  const size_t row = p.kind == '4' ? size_t((p.w + 7) / 8) : size_t(p.w) * (p.kind == '6' ? 3 : 1);
  return p.w > 0 && p.h > 0 && p.data.size() >= row * size_t(p.h);
}

class SaneScan : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id keeps test processes running at the same time out of each other's directory.
    dir = fs::temp_directory_path() / ("vx_sane_" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "dll.conf") << "test\n";
    setenv("SANE_CONFIG_DIR", dir.c_str(), 1);
  }
  static void TearDownTestSuite() { fs::remove_all(dir); }
  void SetUp() override {
    if (!SaneAvailable()) GTEST_FAIL() << "libsane is not installed (scripts/packages.txt)";
    ASSERT_TRUE(SelectBackend("headless"));
    VXSetScanManager(smSane);
    // Must name the same picture as the scanimage command line below, or the pixel comparison
    // means nothing.
    VXSaneSetExtraOptions({{"test-picture", "Color pattern"}});
    params = std::make_unique<TVXTWainParams>();
    params->SetVisibleDialog(false);
    // The scan sees the fixture's own flag, so a page callback can raise it in the middle of an
    // acquisition.
    progress.Aborting = &aborting;
  }
  // Both settings live outside the fixture, so they are put back for whatever test runs next.
  void TearDown() override {
    VXSaneSetExtraOptions({});
    VXSetScanManager(smAuto);
  }
  std::string Scanimage(const std::string& args) {
    return "SANE_CONFIG_DIR='" + dir.string() + "' scanimage -d test:0 --test-picture 'Color pattern' " + args +
           " --format=pnm 2>/dev/null";
  }

  static fs::path dir;
  std::unique_ptr<TVXTWainParams> params;
  bool aborting = false;
  TProgressRec progress;
};
fs::path SaneScan::dir;

TEST_F(SaneScan, DevicesAreSourcesWithTheirCapabilities) {
  ASSERT_EQ(params->GetSourceCount(), 2);
  EXPECT_EQ(params->GetSourceName(0), "Noname frontend-tester (test:0)");
  EXPECT_EQ(params->GetSourceName(1), "Noname frontend-tester (test:1)");
  // Another letter case and no closing bracket: the name still has to find the second device.
  ASSERT_TRUE(params->SelectSourceByName("noname frontend-tester (test:1"));
  EXPECT_EQ(params->SelectedSource(), 1);
  params->SetSelectedSource(0);
  TVXDoubleList& x = params->GetXResolution();
  // The resolution is offered as a range, so the list of single values stays empty.
  EXPECT_EQ(x.Count(), 0);
  EXPECT_DOUBLE_EQ(x.RangeMin(), 1);
  EXPECT_DOUBLE_EQ(x.RangeMax(), 1200);
  EXPECT_DOUBLE_EQ(x.RangeStep(), 1);
  TVXIntegerList& pt = params->GetPixelType();
  ASSERT_EQ(pt.Count(), 3);
  EXPECT_EQ(pt.CurrentValue(), TWPT_GRAY);
  // The device works in millimetres, the parameters in inches: 200 / 25.4 is about 7.874.
  EXPECT_NEAR(params->GetPhysicalWidth(), 200 / 25.4, 1e-3);
  EXPECT_NEAR(params->GetAcquireFrame(2), 80 / 25.4, 1e-3);
  EXPECT_NEAR(params->GetAcquireFrame(3), 100 / 25.4, 1e-3);
  EXPECT_FALSE(params->GetFeederEnabled());
}

TEST_F(SaneScan, PagesMatchScanimagePixelForPixel) {
  struct Case {
    int pixelType;
    int dpi;
    bool memory;
    const char* options;
  } cases[] = {{TWPT_RGB, 75, true, "--mode Color --depth 8"},   {TWPT_RGB, 150, true, "--mode Color --depth 8"},
               {TWPT_GRAY, 75, true, "--mode Gray --depth 8"},   {TWPT_GRAY, 150, false, "--mode Gray --depth 8"},
               {TWPT_BW, 75, true, "--mode Gray --depth 1"},     {TWPT_BW, 150, true, "--mode Gray --depth 1"},
               {TWPT_RGB, 75, false, "--mode Color --depth 8"},  {TWPT_BW, 75, false, "--mode Gray --depth 1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.options) + " " + std::to_string(c.dpi) + (c.memory ? " memory" : " native"));
    // All cases share one parameter object, so each starts from the defaults and not from the case
    // before.
    params->SetDefaultParams();
    params->SetVisibleDialog(false);
    params->SetBufferedTransfer(c.memory);
    params->GetPixelType().SetCurrentValue(c.pixelType);
    params->GetXResolution().SetCurrentValue(c.dpi);
    params->GetYResolution().SetCurrentValue(c.dpi);
    TBitmap bmp;
    TIOParamsVals rec;
    ASSERT_TRUE(VXTW_Acquire(0, &bmp, false, nullptr, params.get(), &rec, progress));
    Pnm ref;
    ASSERT_TRUE(ReadPnm(vxt::ShOut(Scanimage(std::string(c.options) + " --resolution " + std::to_string(c.dpi))),
                        ref));
    ASSERT_EQ(bmp.Width(), ref.w);
    ASSERT_EQ(bmp.Height(), ref.h);
    EXPECT_EQ(rec.DpiX, c.dpi);
    EXPECT_EQ(rec.Width, ref.w);
    int diff = 0;
    if (ref.kind == '4') {
      ASSERT_EQ(bmp.PixelFormat(), pf1bit);
      const size_t row = size_t((ref.w + 7) / 8);
      for (int y = 0; y < ref.h; ++y)
        for (int x = 0; x < ref.w; ++x) {
          const bool black = ref.data[y * row + x / 8] & (0x80 >> (x % 8));
          const bool white = bmp.Scanline(y)[x / 8] & (0x80 >> (x % 8));
          // The two formats have opposite polarity: a set bit is black in the reference and white
          // in the bitmap. Equal bits therefore mean a wrong pixel. For x = 10 both sides test
          // byte 1 with mask 0x20.
          diff += black == white;
        }
    } else {
      ASSERT_EQ(bmp.PixelFormat(), pf24bit);
      const int n = ref.kind == '6' ? 3 : 1;
      for (int y = 0; y < ref.h; ++y)
        for (int x = 0; x < ref.w; ++x) {
          const uint8_t* s = ref.data.data() + (size_t(y) * ref.w + x) * n;
          const uint8_t* d = bmp.Scanline(y) + 3 * x;
          // The bitmap stores blue first and the reference red first, so the outer channels are
          // compared crosswise. A grey scan also arrives as 24 bits, with its one value in all
          // three channels.
          diff += n == 3 ? (d[0] != s[2] || d[1] != s[1] || d[2] != s[0]) : (d[0] != s[0] || d[1] != s[0] || d[2] != s[0]);
        }
    }
    EXPECT_EQ(diff, 0);
  }
}

TEST_F(SaneScan, WhitePaperIsOneInOneBit) {
  VXSaneSetExtraOptions({{"test-picture", "Solid white"}});
  params->FillSourceListData();
  params->GetPixelType().SetCurrentValue(TWPT_BW);
  params->GetXResolution().SetCurrentValue(40);
  TBitmap bmp;
  TIOParamsVals rec;
  ASSERT_TRUE(VXTW_Acquire(0, &bmp, false, nullptr, params.get(), &rec, progress));
  ASSERT_EQ(bmp.PixelFormat(), pf1bit);
  // 80 mm at 40 dpi is about 126 columns, so the bound only rules out a tiny or empty picture.
  ASSERT_GT(bmp.Width(), 100);  // 80 mm at 40 dpi
  int black = 0;
  for (int y = 0; y < bmp.Height(); ++y)
    for (int x = 0; x < bmp.Width(); ++x) black += !(bmp.Scanline(y)[x / 8] & (0x80 >> (x % 8)));
  EXPECT_EQ(black, 0);
}

struct Pages {
  int count = 0;
  int stopAt = 0;
  bool* flag = nullptr;
  std::vector<std::unique_ptr<TIOParamsVals>> recs;
  // Called for each page. It hands back a record through the reference; the unique_ptr keeps that
  // record's address valid while the vector grows.
  void Page(TBitmap* b, TIOParamsVals*& r) {
    EXPECT_GT(b->Width(), 0);
    recs.push_back(std::make_unique<TIOParamsVals>());
    r = recs.back().get();
    // The count is raised before the comparison, so a stopAt of 0 never matches and the flag may
    // then stay null.
    if (++count == stopAt) *flag = true;
  }
};

TEST_F(SaneScan, FeederGivesItsPagesAndACancelKeepsThoseDelivered) {
  params->FillSourceListData();
  params->SetFeederEnabled(true);
  params->GetXResolution().SetCurrentValue(30);
  Pages all;
  ASSERT_TRUE(VXTW_Acquire(0, nullptr, true, TVXTWMultiCallBack(&all, &Pages::Page), params.get(), nullptr, progress));
  EXPECT_EQ(all.count, 10);  // the test device's feeder holds ten sheets
  EXPECT_EQ(all.recs.back()->DpiX, 30);
  Pages two;
  two.stopAt = 2;
  two.flag = &aborting;
  aborting = false;
  // The flag goes up during the second page, yet the call still reports success and no third page
  // comes.
  ASSERT_TRUE(VXTW_Acquire(0, nullptr, true, TVXTWMultiCallBack(&two, &Pages::Page), params.get(), nullptr, progress));
  EXPECT_EQ(two.count, 2);
}

}  // namespace
