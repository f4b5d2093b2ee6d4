// The acquisition layer against the scripted in-process source: source
// selection, capability containers of each kind, negotiation, memory and
// native transfers, multi-page runs, state errors and hostile sources.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>

#include <vexora/io/Twain.h>
#include <vexora/io/VexoraIO.h>
#include <vexora/platform/backend/scan/FakeTwain.h>
#include <vexora/platform/backend/scan/ScanManager.h>
#include <vexora/platform/backend/scan/TwainContainers.h>
#include <vexora/platform/core/DynLib.h>
#include <vexora/platform/core/GlobalMem.h>
#include <vexora/platform/ui/Backend.h>
#include <vexora/platform/ui/Forms.h>

using namespace vx;

namespace {

// Describes a page to the fake source. Depths 24 and 48 count as three samples and all others as
// one, so 16 means a single 16-bit gray sample.
TW_IMAGEINFO Info(int w, int h, int bits, double dpiX = 100, double dpiY = 100) {
  TW_IMAGEINFO i{};
  i.XResolution = TwDoubleToFix32(dpiX);
  i.YResolution = TwDoubleToFix32(dpiY);
  i.ImageWidth = w;
  i.ImageLength = h;
  i.BitsPerPixel = static_cast<TW_INT16>(bits);
  i.SamplesPerPixel = bits == 24 || bits == 48 ? 3 : 1;
  return i;
}

// Rows of RGB triples, value of each pixel (r, g, b) = (x, y, 7).
TFakeStrip RgbStrip(uint32_t w, uint32_t y0, uint32_t rows, TW_UINT16 rc = TWRC_SUCCESS) {
  TFakeStrip s;
  s.Columns = w;
  s.Rows = rows;
  s.YOffset = y0;
  s.BytesPerRow = w * 3;
  s.Rc = rc;
  // y runs over page rows, not strip rows, so a strip carries its true position in its green bytes
  // and a misplaced strip shows up. The values are single bytes, so coordinates repeat after 255.
  for (uint32_t y = y0; y < y0 + rows; ++y)
    for (uint32_t x = 0; x < w; ++x) s.Data.insert(s.Data.end(), {uint8_t(x), uint8_t(y), 7});
  return s;
}

// A page sent as strips of `per` rows.
TFakePage RgbPage(uint32_t w, uint32_t h, uint32_t per, double dpi = 100) {
  TFakePage p;
  p.Info = Info(static_cast<int>(w), static_cast<int>(h), 24, dpi, dpi);
  // The last strip is cut to the rows left and alone carries TWRC_XFERDONE. With h = 7 and per = 3
  // the strips have 3, 3 and 1 rows, and the third ends the transfer because 6 + 3 >= 7.
  for (uint32_t y = 0; y < h; y += per)
    p.Strips.push_back(RgbStrip(w, y, std::min(per, h - y), y + per >= h ? TWRC_XFERDONE : TWRC_SUCCESS));
  return p;
}

// raw is the 32-bit item as it stands in the container, so fractional values must go through
// TwRawFix32 first.
TFakeContainer One(TW_UINT16 type, TW_UINT32 raw) { return {TWON_ONEVALUE, TwOneValue(type, raw)}; }

// A well-behaved source that tests then alter. It reports no scaling, orientation, gamma or
// physical size, which lets tests see the defaults for capabilities a source does not report.
TFakeSource Scanner(const std::string& name) {
  TFakeSource s;
  s.ProductName = name;
  // The argument after the items is the index of the current one: index 1 makes 150 the current
  // resolution.
  s.Caps[ICAP_XRESOLUTION] = {TWON_ENUMERATION, TwEnumeration(TWTY_FIX32, {TwRawFix32(75.0), TwRawFix32(150.0)}, 1, 0)};
  s.Caps[ICAP_YRESOLUTION] = s.Caps[ICAP_XRESOLUTION];
  s.Caps[ICAP_PIXELTYPE] = {TWON_ENUMERATION, TwEnumeration(TWTY_UINT16, {0, 1, 2}, 2, 2)};
  s.Caps[ICAP_UNITS] = One(TWTY_UINT16, 0);
  s.Pages.push_back(RgbPage(4, 30, 10));
  return s;
}

// Runs the acquisition code against the fake source manager, which is shared by the whole program.
// A test adds its sources to FakeTwain(), sets up params and calls Acquire, then looks at bmp,
// rec, percents and the log of the fake. TearDown checks for every test that the session was
// closed.
class TwainFake : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SelectBackend("headless"));
    // The fake outlives a single test, so sources and settings left by an earlier one must go
    // first.
    FakeTwain().Reset();
    VXSetScanManager(smFake);
    params = std::make_unique<TVXTWainParams>();
    // With the dialog off, an acquisition runs through without a user.
    params->SetVisibleDialog(false);
    params->SetTransferTimeoutMs(2000);
    // The record holds a pointer to the flag, so a page callback can set it and stop a run that is
    // already under way.
    progress.Aborting = &aborting;
    progress.ProgressEvent = TProgressEvent(this, &TwainFake::OnProgress);
  }
  void TearDown() override {
    VXSetScanManager(smAuto);
    // Every level opened was closed again, and every block was given back.
    EXPECT_EQ(FakeTwain().State(), 1);
    // Reset has to follow the state check above, which needs the state as the test left it.
    FakeTwain().Reset();
  }
  void OnProgress(TObject*, int per) { percents.push_back(per); }
  // Acquires one picture into bmp and rec, without parent window or page callback. The abort flag
  // is cleared so that an earlier run cannot stop this one; percents keeps growing over several
  // calls.
  bool Acquire() {
    aborting = false;
    return VXTW_Acquire(0, &bmp, false, nullptr, params.get(), &rec, progress);
  }
  // The RGB pattern of RgbStrip as the bitmap must hold it.
  void ExpectRgbPattern(const TBitmap& b, int w, int h) {
    ASSERT_EQ(b.PixelFormat(), pf24bit);
    ASSERT_EQ(b.Width(), w);
    ASSERT_EQ(b.Height(), h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // 24-bit bitmaps store blue, green, red. The constant 7, sent as the third byte of a
        // triple, must therefore come first, followed by y and x.
        const uint8_t* p = b.Scanline(y) + 3 * x;
        ASSERT_EQ(p[0], 7) << x << "," << y;
        ASSERT_EQ(p[1], y);
        ASSERT_EQ(p[2], x);
      }
  }

  std::unique_ptr<TVXTWainParams> params;
  TBitmap bmp;
  TIOParamsVals rec;
  bool aborting = false;
  TProgressRec progress;
  std::vector<int> percents;
};

TEST_F(TwainFake, NoManagerGivesFalseAndEmptyLists) {
  VXSetScanManager(smNone);
  // The fake does have a source here, so the empty answers below come from the choice of smNone
  // and not from an empty fake.
  FakeTwain().Sources.push_back(Scanner("A"));
  EXPECT_EQ(params->GetSourceCount(), 0);
  EXPECT_EQ(params->GetSourceName(0), "");
  EXPECT_FALSE(params->SelectSourceByName(""));
  EXPECT_EQ(params->GetXResolution().Count(), 0);
  EXPECT_EQ(params->GetPixelType().Count(), 0);
  EXPECT_DOUBLE_EQ(params->GetGamma(), 2.2);
  EXPECT_DOUBLE_EQ(params->GetPhysicalWidth(), 0);
  std::string name;
  EXPECT_FALSE(VXTW_SelectImageSource(0, name));
  EXPECT_FALSE(Acquire());
  // Three entries to start with, so the call has to empty the list and not merely add nothing to
  // it.
  std::vector<TW_IDENTITY> list(3);
  VXTW_GetSourceList(list);
  EXPECT_TRUE(list.empty());
  TVexoraIO io;
  TBitmap b(2, 2);
  io.SetAttachedBitmap(&b);
  EXPECT_FALSE(io.Acquire());
  EXPECT_FALSE(io.SelectAcquireSource());
  // A manager path that names nothing loads nothing either.
  VXSetScanManager(smTwain);
  VXSetTwainDsmPath("/nonexistent/libtwaindsm.so");
  std::vector<TW_IDENTITY> l2;
  VXTW_GetSourceList(l2);
  EXPECT_TRUE(l2.empty());
  // The path is a setting of the whole program, so it is cleared again for the tests that follow.
  VXSetTwainDsmPath("");
}

TEST_F(TwainFake, SelectSourceByNamePrefixIgnoringCase) {
  for (const char* n : {"ALPHA SCANNER", "BETA CAM", "BETA TWO"}) FakeTwain().Sources.push_back(Scanner(n));
  ASSERT_EQ(params->GetSourceCount(), 3);
  // The given name has to be a prefix of the source name, and the first match wins: "beta" fits
  // two sources and selects index 1, while "beta t" reaches index 2. An empty name fits the first
  // source. "beta two and more" is longer than any name and fits none.
  struct Case {
    const char* name;
    bool found;
    int selected;
  } cases[] = {{"beta", true, 1}, {"beta t", true, 2}, {"alpha scanner", true, 0}, {"gamma", false, 0},
               {"", true, 0}, {"beta two and more", false, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(params->SelectSourceByName(c.name), c.found) << c.name;
    EXPECT_EQ(params->SelectedSource(), c.selected) << c.name;
    // Back to index 0, so that an unsuccessful case must show 0 and cannot inherit the selection
    // of the case before.
    params->SetSelectedSource(0);
  }
  // A name that is no prefix keeps whatever was selected.
  ASSERT_TRUE(params->SelectSourceByName("BETA t"));
  EXPECT_FALSE(params->SelectSourceByName("zeta"));
  EXPECT_EQ(params->SelectedSource(), 2);
  EXPECT_EQ(params->GetSourceName(2), "BETA TWO");
  EXPECT_EQ(params->GetSourceName(3), "");
  EXPECT_EQ(params->GetSourceName(-1), "");
}

TEST_F(TwainFake, ContainersOfEachKindFillTheLists) {
  TFakeSource s = Scanner("S");
  // Range arguments are minimum, maximum, step, default and current. Default 300 and current
  // 150.25 differ, so the check of the current value would notice if the two were mixed up.
  s.Caps[ICAP_XRESOLUTION] = {TWON_RANGE, TwRange(TWTY_FIX32, TwRawFix32(50.0), TwRawFix32(1200.0), TwRawFix32(0.5),
                                                  TwRawFix32(300.0), TwRawFix32(150.25))};
  s.Caps[ICAP_YRESOLUTION] = {TWON_ARRAY, TwArray(TWTY_FIX32, {TwRawFix32(100.0), TwRawFix32(200.0)})};
  s.Caps[ICAP_XSCALING] = One(TWTY_FIX32, TwRawFix32(2.5));
  s.Caps[ICAP_PIXELTYPE] = {TWON_ENUMERATION, TwEnumeration(TWTY_UINT16, {0, 1, 2}, 1, 0)};
  s.Caps[ICAP_PHYSICALWIDTH] = One(TWTY_FIX32, TwRawFix32(8.5));
  s.Caps[ICAP_GAMMA] = One(TWTY_FIX32, TwRawFix32(1.8));
  // Any nonzero raw value counts as true, not just 1.
  s.Caps[CAP_FEEDERENABLED] = One(TWTY_BOOL, 0xffff);
  s.Caps[CAP_INDICATORS] = One(TWTY_BOOL, 0);
  s.Layout.Frame = {TwDoubleToFix32(0.5), TwDoubleToFix32(1), TwDoubleToFix32(4), TwDoubleToFix32(6.25)};
  FakeTwain().Sources.push_back(s);

  TVXDoubleList& x = params->GetXResolution();
  // A range lists no items. Its limits and step are kept apart from the list, so a count of 0 does
  // not mean that the capability is missing.
  EXPECT_EQ(x.Count(), 0);
  EXPECT_DOUBLE_EQ(x.RangeMin(), 50);
  EXPECT_DOUBLE_EQ(x.RangeMax(), 1200);
  EXPECT_DOUBLE_EQ(x.RangeStep(), 0.5);
  EXPECT_DOUBLE_EQ(x.CurrentValue(), 150.25);
  TVXDoubleList& y = params->GetYResolution();
  ASSERT_EQ(y.Count(), 2);
  EXPECT_DOUBLE_EQ(y.GetItem(1), 200);
  ASSERT_EQ(params->GetXScaling().Count(), 1);
  EXPECT_DOUBLE_EQ(params->GetXScaling().CurrentValue(), 2.5);
  // Not reported: the defaults.
  ASSERT_EQ(params->GetYScaling().Count(), 1);
  EXPECT_DOUBLE_EQ(params->GetYScaling().GetItem(0), 1.0);
  ASSERT_EQ(params->GetOrientation().Count(), 1);
  EXPECT_EQ(params->GetOrientation().GetItem(0), 0);
  EXPECT_DOUBLE_EQ(params->GetPhysicalHeight(), 0);

  EXPECT_EQ(params->GetPixelType().Count(), 3);
  EXPECT_EQ(params->GetPixelType().CurrentValue(), 1);
  EXPECT_DOUBLE_EQ(params->GetPhysicalWidth(), 8.5);
  // 1.8 has no exact form in 16 fraction bits, so it comes back slightly off. The other values,
  // such as 8.5 and 150.25, are exact and can be compared directly.
  EXPECT_NEAR(params->GetGamma(), 1.8, 1e-4);
  EXPECT_TRUE(params->GetFeederEnabled());
  EXPECT_FALSE(params->GetIndicators());
  EXPECT_DOUBLE_EQ(params->GetAcquireFrame(0), 0.5);
  EXPECT_DOUBLE_EQ(params->GetAcquireFrame(3), 6.25);
  // Frame indices run from 0 to 3 for left, top, right and bottom; others read as 0.
  EXPECT_EQ(params->GetAcquireFrame(4), 0);
  // Nothing the application changed yet.
  EXPECT_TRUE(params->GetXResolution().Changed().Empty());
  EXPECT_TRUE(params->GetPixelType().Changed().Empty());

  // A copy carries the sources, the lists and the values.
  TVXTWainParams copy;
  copy.Assign(params.get());
  VXSetScanManager(smNone);  // the copy must not need to ask again
  EXPECT_EQ(copy.GetSourceCount(), 1);
  EXPECT_EQ(copy.GetSourceName(0), "S");
  EXPECT_DOUBLE_EQ(copy.GetXResolution().RangeMax(), 1200);
  EXPECT_EQ(copy.GetYResolution().Count(), 2);
  EXPECT_DOUBLE_EQ(copy.GetAcquireFrame(3), 6.25);
  EXPECT_TRUE(copy.GetFeederEnabled());
  VXSetScanManager(smFake);

  // The defaults include a visible dialog, so a test that calls this and then acquires has to
  // switch the dialog off again.
  params->SetDefaultParams();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(params->GetAcquireFrame(i), 0) << i;
  EXPECT_TRUE(params->GetBufferedTransfer());
  EXPECT_TRUE(params->VisibleDialog());
}

TEST_F(TwainFake, UpdateSendsOnlyTheChangedCurrentValue) {
  FakeTwain().Sources.push_back(Scanner("S"));
  params->FillSourceListData();
  params->GetXResolution().SetCurrentValue(300);
  // Dropping the calls made while the lists were filled leaves only what Update sends in the log.
  FakeTwain().Log.clear();
  params->Update();
  const auto x = FakeTwain().Sets(ICAP_XRESOLUTION);
  // The new value 300 is not among the offered 75 and 150. It is sent all the same, once, as a
  // single value instead of a whole enumeration.
  ASSERT_EQ(x.size(), 1u);
  EXPECT_EQ(x[0].ConType, TWON_ONEVALUE);
  TTwContainer k;
  ASSERT_TRUE(TwReadContainer(x[0].Container.data(), x[0].Container.size(), TWON_ONEVALUE, k));
  EXPECT_EQ(k.ItemType, TWTY_FIX32);
  TW_FIX32 f;
  // The item is a raw 32-bit pattern. Copied into a TW_FIX32 it splits into a whole part and a
  // fraction in 65536ths, here 300 and 0.
  std::memcpy(&f, &k.Items[0], 4);
  EXPECT_EQ(f.Whole, 300);
  EXPECT_EQ(f.Frac, 0);
  for (TW_UINT16 cap : {ICAP_YRESOLUTION, ICAP_XSCALING, ICAP_YSCALING, ICAP_PIXELTYPE, ICAP_ORIENTATION})
    EXPECT_TRUE(FakeTwain().Sets(cap).empty()) << cap;
  // The value the source stored is read back.
  EXPECT_DOUBLE_EQ(params->GetXResolution().CurrentValue(), 300);
}

TEST_F(TwainFake, NegotiationAsksForMemoryTransfersWhenThePixelTypeIsTaken) {
  FakeTwain().Sources.push_back(Scanner("S"));
  params->FillSourceListData();
  params->GetPixelType().SetCurrentValue(5);  // above RGB: RGB
  params->GetOrientation().SetCurrentValue(1);
  // Frame indices 2 and 3 are right and bottom. They reach the source through its image layout,
  // checked after the capabilities below.
  params->SetAcquireFrame(2, 3.0);
  params->SetAcquireFrame(3, 2.0);
  FakeTwain().Log.clear();
  ASSERT_TRUE(Acquire());
  // Decodes the value of a logged call. EXPECT is used because ASSERT cannot leave a function that
  // returns a value, and -1 for an empty container matches none of the wanted values.
  auto valueOf = [](const TFakeCall& c) {
    TTwContainer k;
    EXPECT_TRUE(TwReadContainer(c.Container.data(), c.Container.size(), c.ConType, k));
    return k.Items.empty() ? -1 : TwRawToInt(k.ItemType, k.Items[0]);
  };
  // Each of these must be set exactly once. The requested pixel type 5 is cut to 2, RGB, and the
  // depth of 24 follows from that type.
  struct Want {
    TW_UINT16 cap;
    int value;
  } wants[] = {{ICAP_UNITS, 0}, {ICAP_PIXELFLAVOR, 0}, {ICAP_PIXELTYPE, 2}, {ICAP_BITDEPTH, 24},
               {ICAP_PLANARCHUNKY, 0}, {ICAP_XFERMECH, TWSX_MEMORY}, {CAP_FEEDERENABLED, 0},
               {ICAP_ORIENTATION, 1}, {CAP_INDICATORS, 1}};
  for (const Want& w : wants) {
    const auto s = FakeTwain().Sets(w.cap);
    ASSERT_EQ(s.size(), 1u) << w.cap;
    EXPECT_EQ(valueOf(s[0]), w.value) << w.cap;
  }
  EXPECT_EQ(FakeTwain().Sources[0].Layout.Frame.Right.Whole, 3);
  EXPECT_EQ(FakeTwain().Sources[0].Layout.Frame.Bottom.Whole, 2);
  // A source refusing the pixel type gets native transfers.
  FakeTwain().Sources[0].RejectSet = {ICAP_PIXELTYPE};
  TFakePage native;
  // The block is a 40-byte bitmap header for one 24-bit pixel, then the bytes 1, 2, 3 and one byte
  // of padding, because rows are filled up to a multiple of four.
  native.Info = Info(1, 1, 24);
  native.Dib = {40, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 0};
  FakeTwain().Sources[0].Pages = {native};
  FakeTwain().Log.clear();
  ASSERT_TRUE(Acquire());
  // Once the pixel type is refused, memory transfer is not even asked for.
  EXPECT_TRUE(FakeTwain().Sets(ICAP_XFERMECH).empty());
  // Native data is already in blue, green, red order, so it must arrive without the swap that
  // memory strips get.
  EXPECT_EQ(bmp.Scanline(0)[0], 1);
  EXPECT_EQ(bmp.Scanline(0)[2], 3);
}

TEST_F(TwainFake, ThreeRgbStripsGiveTheBgrBitmapWithProgress) {
  FakeTwain().Sources.push_back(Scanner("S"));
  FakeTwain().Sources[0].Pages = {RgbPage(4, 30, 10, 150)};
  ASSERT_TRUE(Acquire());
  ExpectRgbPattern(bmp, 4, 30);
  // Progress is the share of rows received, rounded down: 10 of 30 gives 33, 20 of 30 gives 66.
  EXPECT_EQ(percents, (std::vector<int>{33, 66, 100}));
  EXPECT_EQ(rec.Width, 4);
  EXPECT_EQ(rec.Height, 30);
  EXPECT_EQ(rec.DpiX, 150);
  EXPECT_EQ(rec.BitsPerSample, 8);
  EXPECT_EQ(rec.SamplesPerPixel, 3);
  // Strips in any order, through the callback signalling of this platform's managers.
  FakeTwain().UseCallback = true;
  auto& strips = FakeTwain().Sources[0].Pages[0].Strips;
  // Rows 10 to 19 now arrive before rows 0 to 9, so placement must follow YOffset and not the
  // order of arrival. The third strip still goes last and ends the transfer.
  std::swap(strips[0], strips[1]);
  std::swap(strips[1].Rc, strips[0].Rc);
  // Shrinking the bitmap destroys the first picture; otherwise the pattern check could pass on old
  // pixels.
  bmp.SetSize(1, 1);
  ASSERT_TRUE(Acquire());
  ExpectRgbPattern(bmp, 4, 30);
}

TEST_F(TwainFake, OneBitStripsLandAtTheirBitOffsetAndWhiteIsOne) {
  TFakeSource s = Scanner("S");
  TFakePage p;
  p.Info = Info(16, 2, 1);
  TFakeStrip a;  // row 0: five columns 10110 from x = 3
  a.Columns = 5;
  a.Rows = 1;
  // An offset that is no multiple of 8 forces the copy to shift bits instead of moving whole
  // bytes.
  a.XOffset = 3;
  a.BytesPerRow = 1;
  a.Data = {0xb0};
  TFakeStrip b;  // row 1: white paper, the whole row
  b.Columns = 16;
  b.Rows = 1;
  b.YOffset = 1;
  b.BytesPerRow = 2;
  b.Data = {0xff, 0xff};
  b.Rc = TWRC_XFERDONE;
  p.Strips = {a, b};
  s.Pages = {p};
  FakeTwain().Sources.push_back(s);
  ASSERT_TRUE(Acquire());
  ASSERT_EQ(bmp.PixelFormat(), pf1bit);
  EXPECT_EQ(rec.BitsPerSample, 1);
  EXPECT_EQ(rec.SamplesPerPixel, 1);
  // No strip covers columns 0 to 2, so the mask leaves their bits out of the comparison.
  EXPECT_EQ(bmp.Scanline(0)[0] & 0x1f, 0x16);  // bits 3..7 = 1 0 1 1 0
  EXPECT_EQ(bmp.Scanline(1)[0], 0xff);
  EXPECT_EQ(bmp.Scanline(1)[1], 0xff);
}

TEST_F(TwainFake, DeeperSamplesGiveTheirHighBytes) {
  TFakeSource s = Scanner("S");
  TFakePage p;
  // One sample of 16 bits, so each pixel is a single gray value of two bytes.
  p.Info = Info(2, 1, 16);
  TFakeStrip st;
  st.Columns = 2;
  st.Rows = 1;
  st.BytesPerRow = 4;
  st.Data = {0x11, 0xab, 0x22, 0xcd};  // this platform's order: high byte second
  st.Rc = TWRC_XFERDONE;
  p.Strips = {st};
  // The copy keeps the row count and the closing return code; only depth, width and data change
  // for the 48-bit page.
  TFakePage c = p;
  c.Info = Info(1, 1, 48);
  c.Strips[0].Columns = 1;
  c.Strips[0].BytesPerRow = 6;
  c.Strips[0].Data = {0, 0x10, 0, 0x20, 0, 0x30};
  s.Pages = {p};
  FakeTwain().Sources.push_back(s);
  ASSERT_TRUE(Acquire());
  EXPECT_EQ(bmp.Scanline(0)[0], 0xab);
  // Byte 3 belongs to the second pixel, because the gray page is held with three bytes per pixel.
  EXPECT_EQ(bmp.Scanline(0)[3], 0xcd);
  EXPECT_EQ(rec.BitsPerSample, 8);
  FakeTwain().Sources[0].Pages = {c};
  ASSERT_TRUE(Acquire());
  // The high bytes sent are red 0x10, green 0x20 and blue 0x30, and the bitmap holds blue first.
  EXPECT_EQ(bmp.Scanline(0)[0], 0x30);
  EXPECT_EQ(bmp.Scanline(0)[2], 0x10);
}

// Collects what a multi-page run hands to its callback. It owns the records it gives out, and they
// have to live until the acquisition has filled them.
struct PageRecords {
  std::vector<std::unique_ptr<TIOParamsVals>> records;
  std::vector<std::pair<int, int>> sizes;  // bitmap sizes seen by the callback
  bool leaveNone = false;
  void Page(TBitmap* b, TIOParamsVals*& r) {
    sizes.emplace_back(b->Width(), b->Height());
    if (leaveNone) return;
    records.push_back(std::make_unique<TIOParamsVals>());
    // r is a reference to the caller's pointer. Setting it names the record for this page, whose
    // fields are filled after the callback has returned. The record sits on the heap, so its
    // address holds when the vector grows.
    r = records.back().get();
  }
};

TEST_F(TwainFake, ThreePagesGiveThreeCallbacksWithTheirOwnRecords) {
  TFakeSource s = Scanner("S");
  // The pages differ in size and resolution, so a record filled from the wrong page cannot pass.
  s.Pages = {RgbPage(4, 30, 10, 100), RgbPage(5, 7, 3, 200), RgbPage(6, 2, 2, 300)};
  FakeTwain().Sources.push_back(s);
  PageRecords pr;
  aborting = false;
  // Multi-page without a record of the caller's.
  ASSERT_TRUE(VXTW_Acquire(0, nullptr, true, TVXTWMultiCallBack(&pr, &PageRecords::Page), params.get(), nullptr,
                           progress));
  ASSERT_EQ(pr.records.size(), 3u);
  const int w[] = {4, 5, 6}, h[] = {30, 7, 2}, dpi[] = {100, 200, 300};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(pr.sizes[i], std::make_pair(w[i], h[i]));
    EXPECT_EQ(pr.records[i]->Width, w[i]);
    EXPECT_EQ(pr.records[i]->Height, h[i]);
    EXPECT_EQ(pr.records[i]->DpiX, dpi[i]);
    EXPECT_EQ(pr.records[i]->DpiY, dpi[i]);
    EXPECT_EQ(pr.records[i]->SamplesPerPixel, 3);
  }
  // A callback that names no record: nothing to fill, no failure.
  PageRecords none;
  none.leaveNone = true;
  EXPECT_TRUE(VXTW_Acquire(0, nullptr, true, TVXTWMultiCallBack(&none, &PageRecords::Page), params.get(), nullptr,
                           progress));
  EXPECT_EQ(none.sizes.size(), 3u);
}

// Sets the abort flag from inside the callback for page number stopAt. flag must point to the same
// bool as the Aborting member of the progress record.
struct StopAfter {
  bool* flag;
  int pages = 0;
  int stopAt;
  void Page(TBitmap*, TIOParamsVals*&) {
    if (++pages == stopAt) *flag = true;
  }
};

TEST_F(TwainFake, AbortingBetweenPagesKeepsThePagesDelivered) {
  TFakeSource s = Scanner("S");
  s.Pages = {RgbPage(2, 2, 2), RgbPage(2, 2, 2), RgbPage(2, 2, 2), RgbPage(2, 2, 2)};
  FakeTwain().Sources.push_back(s);
  aborting = false;
  // Four pages are waiting and the flag goes up during the second.
  StopAfter stop{&aborting, 0, 2};
  EXPECT_TRUE(VXTW_Acquire(0, nullptr, true, TVXTWMultiCallBack(&stop, &StopAfter::Page), params.get(), nullptr,
                           progress));
  EXPECT_EQ(stop.pages, 2);
  // The count at the source shows that the third page was not transferred at all, rather than
  // fetched and thrown away.
  EXPECT_EQ(FakeTwain().PagesTransferred(), 2);
}

TEST_F(TwainFake, NativeTransferFreesTheHandedOverBlock) {
  TFakeSource s = Scanner("S");
  // Without a pixel type to negotiate, and with buffered transfer switched off below, the picture
  // has to come as one native block.
  s.Caps.erase(ICAP_PIXELTYPE);
  TFakePage p;
  p.Info = Info(2, 2, 24);
  // Bottom-up 2 × 2, rows of 8 bytes: bottom row blue-green-red (1,2,3) (4,5,6).
  p.Dib = {40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0};
  // Fills the rest of the 40-byte header with zeros; the pixel rows start right behind it.
  p.Dib.resize(40, 0);
  const uint8_t rows[] = {1, 2, 3, 4, 5, 6, 0, 0, 9, 9, 9, 8, 8, 8, 0, 0};
  p.Dib.insert(p.Dib.end(), std::begin(rows), std::end(rows));
  s.Pages = {p};
  FakeTwain().Sources.push_back(s);
  params->SetBufferedTransfer(false);
  // In a native transfer the application becomes the owner of the block, so the number of live
  // blocks must return to this value.
  const size_t before = GlobalBlocksAlive();
  ASSERT_TRUE(Acquire());
  EXPECT_EQ(GlobalBlocksAlive(), before);
  // The rows are stored bottom-up, so the first one in the block ends up in the last scanline.
  EXPECT_EQ(bmp.Scanline(1)[0], 1);
  EXPECT_EQ(bmp.Scanline(1)[5], 6);
  EXPECT_EQ(bmp.Scanline(0)[0], 9);
}

TEST_F(TwainFake, StateErrorsAndCancelsCloseWhatWasOpened) {
  // The cases stop the run at different depths: opening the source, enabling it, waiting for the
  // dialog, reading the image information, and in the middle of the strips. Each depth leaves a
  // different set of things to close.
  struct Case {
    const char* what;
    void (*setup)(TFakeTwain&);
  } cases[] = {
      {"open source fails", [](TFakeTwain& f) { f.FailOpenSource = true; }},
      {"enable fails", [](TFakeTwain& f) { f.FailEnable = true; }},
      {"dialog cancelled", [](TFakeTwain& f) { f.CancelInDialog = true; }},
      {"dialog cancelled, callback", [](TFakeTwain& f) { f.CancelInDialog = f.UseCallback = true; }},
      {"transfer fails", [](TFakeTwain& f) { f.Sources[0].Pages[0].Strips[1].Rc = TWRC_FAILURE; }},
      {"transfer cancelled", [](TFakeTwain& f) { f.Sources[0].Pages[0].Strips[1].Rc = TWRC_CANCEL; }},
      {"no image information", [](TFakeTwain& f) { f.Sources[0].Pages.clear(); }},
  };
  for (const Case& c : cases) {
    // A fresh fake for each case, because the setups switch on failures that would otherwise pile
    // up.
    FakeTwain().Reset();
    FakeTwain().Sources.push_back(Scanner("S"));
    c.setup(FakeTwain());
    params->SetDefaultParams();
    params->SetVisibleDialog(false);
    EXPECT_FALSE(Acquire()) << c.what;
    EXPECT_EQ(FakeTwain().State(), 1) << c.what;
    // The error keeps the state in which the run failed, although the session itself is back in
    // state 1.
    EXPECT_GE(VXTW_LastError().State, 2) << c.what;
  }
  // The source's own dialog shown: a failed transfer waits for the user, who closes it.
  FakeTwain().Reset();
  FakeTwain().Sources.push_back(Scanner("S"));
  FakeTwain().Sources[0].Pages[0].Strips[1].Rc = TWRC_FAILURE;
  params->SetVisibleDialog(true);
  EXPECT_FALSE(Acquire());
}

// What a hostile or broken source may send; none of it may write outside
// the bitmap, read outside the buffer or hang.
TEST_F(TwainFake, HostileSourcesFailCleanly) {
  // Each case spoils a sound page of 4 by 30 pixels sent in strips of 10 rows. A strip at XOffset
  // 2 would end at column 6 of 4, and one at YOffset 25 at row 35 of 30. Four RGB pixels need 12
  // bytes, so 3 bytes per row cannot hold them.
  struct Case {
    const char* what;
    void (*setup)(TFakeSource&);
  } cases[] = {
      {"strip right of the bitmap", [](TFakeSource& s) { s.Pages[0].Strips[1].XOffset = 2; }},
      {"strip below the bitmap", [](TFakeSource& s) { s.Pages[0].Strips[2].YOffset = 25; }},
      {"offset wraps around", [](TFakeSource& s) { s.Pages[0].Strips[1].YOffset = 0xfffffff0u; }},
      {"columns wrap around", [](TFakeSource& s) { s.Pages[0].Strips[1].Columns = 0xfffffffeu; }},
      {"rows past the buffer", [](TFakeSource& s) { s.Pages[0].Strips[1].Rows = 20000; s.Pages[0].Info.ImageLength = 30000; }},
      {"row longer than its bytes", [](TFakeSource& s) { s.Pages[0].Strips[1].BytesPerRow = 3; }},
      {"fewer bytes written than rows", [](TFakeSource& s) { s.Pages[0].Strips[1].BytesWritten = 5; }},
      {"never ends the transfer",
       [](TFakeSource& s) {
         // The last strip no longer reports the end and the page goes on without limit, so the
         // acquisition has to break off by itself.
         s.Pages[0].Strips.back().Rc = TWRC_SUCCESS;
         s.Pages[0].Endless = true;
       }},
      {"width 0", [](TFakeSource& s) { s.Pages[0].Info.ImageWidth = 0; }},
      {"negative length", [](TFakeSource& s) { s.Pages[0].Info.ImageLength = -1; }},
      {"huge page", [](TFakeSource& s) { s.Pages[0].Info.ImageWidth = s.Pages[0].Info.ImageLength = 60000; }},
      {"depth 4", [](TFakeSource& s) { s.Pages[0].Info.BitsPerPixel = 4; }},
      {"depth 32", [](TFakeSource& s) { s.Pages[0].Info.BitsPerPixel = 32; }},
      {"huge buffer demanded", [](TFakeSource& s) { s.PreferredBuffer = 0xfffffff0u; }},
      {"native garbage",
       [](TFakeSource& s) {
         // Refusing the transfer mechanism moves the run to a native transfer, the path that reads
         // Dib. Three bytes are too short even for the bitmap header.
         s.RejectSet = {ICAP_XFERMECH};
         s.Pages[0].Dib = {1, 2, 3};
       }},
      {"native with no picture",
       [](TFakeSource& s) {
         s.RejectSet = {ICAP_XFERMECH};
         // Long enough for a header, but with every field zero it describes no picture.
         s.Pages[0].Dib.assign(40, 0);
       }},
  };
  for (const Case& c : cases) {
    FakeTwain().Reset();
    TFakeSource s = Scanner("S");
    c.setup(s);
    FakeTwain().Sources.push_back(s);
    params->SetDefaultParams();
    params->SetVisibleDialog(false);
    params->SetTransferTimeoutMs(500);
    // Counted before the run, so the comparison below catches a block lost on the way out of a
    // failure.
    const size_t blocks = GlobalBlocksAlive();
    const bool ok = Acquire();
    if (std::string(c.what) == "huge buffer demanded") {
      // A preference is only a preference: the buffer is kept at our limit.
      EXPECT_TRUE(ok) << c.what;
    } else {
      EXPECT_FALSE(ok) << c.what;
    }
    // State and blocks are checked inside the loop, because the next case resets the fake and
    // TearDown would see only the last one.
    EXPECT_EQ(FakeTwain().State(), 1) << c.what;
    EXPECT_EQ(GlobalBlocksAlive(), blocks) << c.what;
  }
}

TEST_F(TwainFake, HostileContainersAreNotBelieved) {
  // Builds a sound enumeration of two items and then overwrites its item count, which lies at byte
  // 2 behind the 16-bit item type. The data still holds two items, whatever the count says.
  auto enumClaiming = [](uint32_t count, uint32_t current) {
    std::vector<uint8_t> b = TwEnumeration(TWTY_FIX32, {TwRawFix32(75.0), TwRawFix32(150.0)}, current, 0);
    std::memcpy(b.data() + 2, &count, 4);
    return b;
  };
  // A claimed count of 1000 would need 4000 bytes of items where 8 exist. With 0xffffffff, four
  // bytes per item no longer fit into 32 bits. A count of 2 is true, but then the valid indices
  // are 0 and 1, so current index 2 is refused.
  struct Case {
    const char* what;
    TFakeContainer c;
  } cases[] = {
      {"count past the container", {TWON_ENUMERATION, enumClaiming(1000, 0)}},
      {"count wraps", {TWON_ENUMERATION, enumClaiming(0xffffffffu, 0)}},
      {"current index past the items", {TWON_ENUMERATION, enumClaiming(2, 2)}},
      {"array count past the container", {TWON_ARRAY, [] {
         auto b = TwArray(TWTY_FIX32, {TwRawFix32(1.0)});
         // Changes the low byte of the count, so one item is announced as 200.
         b[2] = 200;
         return b;
       }()}},
      {"unknown item type", {TWON_ONEVALUE, TwOneValue(0x77, 1)}},
      {"truncated head", {TWON_RANGE, {7, 0, 1}}},
      {"unknown container kind", {99, TwOneValue(TWTY_FIX32, 1)}},
  };
  for (const Case& c : cases) {
    FakeTwain().Reset();
    TFakeSource s = Scanner("S");
    s.Caps[ICAP_XRESOLUTION] = c.c;
    FakeTwain().Sources.push_back(s);
    params->SetDefaultParams();
    const size_t blocks = GlobalBlocksAlive();
    // A container that fails the checks gives an empty list, not a partly filled one.
    EXPECT_EQ(params->GetXResolution().Count(), 0) << c.what;
    // The Y resolution is left intact in each case, which shows that one bad capability does not
    // spoil the others.
    EXPECT_EQ(params->GetYResolution().Count(), 2) << c.what;
    // A refused container has to be freed just like an accepted one.
    EXPECT_EQ(GlobalBlocksAlive(), blocks) << c.what;
  }
}

TEST_F(TwainFake, SelectionDialogAndTheComponent) {
  for (const char* n : {"First", "Second"}) FakeTwain().Sources.push_back(Scanner(n));
  // Index of the source that the simulated user picks in the selection dialog; -1 further down
  // stands for cancelling.
  FakeTwain().UserSelect = 1;
  std::string name;
  ASSERT_TRUE(VXTW_SelectImageSource(0, name));
  EXPECT_EQ(name, "Second");
  // The selection refuses a bad parent handle, while an acquisition accepts one and makes its own
  // window.
  EXPECT_FALSE(VXTW_SelectImageSource(12345, name));  // not a window
  FakeTwain().UserSelect = -1;
  EXPECT_FALSE(VXTW_SelectImageSource(0, name));

  FakeTwain().UserSelect = 1;
  TVexoraIO io;
  TBitmap b;
  io.SetAttachedBitmap(&b);
  io.TWainParams().SetVisibleDialog(false);
  // The component keeps the user's choice as an index in its parameters, and Acquire below takes
  // the source from there.
  ASSERT_TRUE(io.SelectAcquireSource());
  EXPECT_EQ(io.TWainParams().SelectedSource(), 1);
  FakeTwain().Sources[1].Pages = {RgbPage(3, 4, 2, 120)};
  ASSERT_TRUE(io.Acquire());
  // The second source sends a page 3 wide and the first one 4 wide, so the width tells which of
  // them was used.
  EXPECT_EQ(b.Width(), 3);
  EXPECT_EQ(io.IOParams().DpiX, 120);
  EXPECT_FALSE(io.Aborting());
}

// Notes at each page whether the parent form can be used, which is visible only while the
// acquisition is running.
struct ParentWatch {
  TForm* form;
  std::vector<bool> enabled;
  void Page(TBitmap*, TIOParamsVals*&) { enabled.push_back(form->Enabled()); }
};

TEST_F(TwainFake, TheParentWindowIsDisabledWhileTheSourceIsEnabled) {
  TFakeSource s = Scanner("S");
  s.Pages = {RgbPage(2, 2, 2), RgbPage(2, 2, 2)};
  FakeTwain().Sources.push_back(s);
  TForm form;
  form.SetVisible(true);
  ParentWatch w{&form, {}};
  ASSERT_TRUE(VXTW_Acquire(form.Handle(), nullptr, true, TVXTWMultiCallBack(&w, &ParentWatch::Page), params.get(),
                           nullptr, progress));
  // One entry per page: the form stays disabled across both pages and is not enabled between them.
  EXPECT_EQ(w.enabled, (std::vector<bool>{false, false}));
  EXPECT_TRUE(form.Enabled());
  // A handle that is no window: the acquisition makes its own hidden one.
  EXPECT_TRUE(VXTW_Acquire(987654, nullptr, true, TVXTWMultiCallBack(&w, &ParentWatch::Page), params.get(), nullptr,
                           progress));
}

TEST(TwainStrip, ColourRowsOfEveryWidthAndOffsetMatchThePlainSwap) {
  // A fixed seed gives the same bytes on each run, so a failure can be repeated.
  uint32_t seed = 99;
  std::vector<uint8_t> src(64 * 3);
  // The high byte is taken because the low bits of such a generator repeat after short periods.
  for (uint8_t& v : src) v = uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
  // Widths 1 to 40 at offsets in steps of 5, as long as the strip fits into 48 columns. This
  // covers many row lengths and start positions for a copy that may work in blocks of pixels.
  for (uint32_t w = 1; w <= 40; ++w)
    for (uint32_t x = 0; x + w <= 48; x += 5) {
      TBitmap b(48, 1, pf24bit);
      // White is the background, so a byte written outside the strip shows up as something other
      // than 255.
      b.Fill(clWhite);
      ASSERT_TRUE(algo::TwainCopyStrip(&b, 24, 3, src.data(), src.size(), w * 3, w, 1, x, 0));
      const uint8_t* row = b.Scanline(0);
      for (uint32_t i = 0; i < 48; ++i) {
        const bool in = i >= x && i < x + w;
        // 2 - c turns red, green, blue into blue, green, red. With x = 5, pixel 6 is the second of
        // the strip and must hold source bytes 5, 4 and 3.
        for (int c = 0; c < 3; ++c)
          ASSERT_EQ(row[3 * i + c], in ? src[3 * (i - x) + 2 - c] : 255) << w << " " << x << " " << i;
      }
    }
}

TEST(TwainStrip, CopiesOnlyWhatFits) {
  TBitmap b(4, 2, pf24bit);
  const uint8_t rgb[] = {1, 2, 3, 4, 5, 6};
  // On a bitmap of 4 by 2, two columns at x = 2 just fit and at x = 3 do not. One row needs 6
  // bytes, so a buffer of 5 or a row length of 5 is refused, as are two rows from 6 bytes. The
  // huge row length passes with a single row, since no second row has to be located.
  struct Case {
    uint32_t bpr, cols, rows, x, y;
    size_t size;
    bool ok;
  } cases[] = {{6, 2, 1, 2, 1, 6, true},  {6, 2, 1, 3, 1, 6, false}, {6, 2, 1, 0, 2, 6, false},
               {6, 2, 1, 0, 0, 5, false}, {5, 2, 1, 0, 0, 6, false}, {6, 0, 1, 0, 0, 6, false},
               {6, 2, 2, 0, 0, 6, false}, {0xffffffffu, 2, 1, 0, 0, 6, true}};
  for (const Case& c : cases)
    EXPECT_EQ(algo::TwainCopyStrip(&b, 24, 3, rgb, c.size, c.bpr, c.cols, c.rows, c.x, c.y), c.ok)
        << c.cols << "x" << c.rows << "@" << c.x << "," << c.y;
  EXPECT_EQ(b.Scanline(1)[6], 3);  // the first case: red-green-blue stored blue-green-red
  EXPECT_EQ(b.Scanline(1)[8], 1);
  EXPECT_FALSE(algo::TwainCopyStrip(&b, 1, 1, rgb, 6, 1, 4, 1, 0, 0));  // 1-bit data needs a 1-bit bitmap
  EXPECT_FALSE(algo::TwainCopyStrip(&b, 4, 1, rgb, 6, 2, 4, 1, 0, 0));
}

}  // namespace

namespace {

// A source manager library loaded at run time, with its own memory
// functions and callback signalling (tests/data/scan/TestDsm.cpp).
TEST(TwainLoadedManager, ListsNegotiatesAndTransfersThroughTheLibrary) {
  ASSERT_TRUE(SelectBackend("headless"));
  const std::string path = std::string(VX_BINARY_DIR) + "/libvx_test_twaindsm.so";
  // Held open here so that its block count survives the library's own unloads.
  TDynLib keep;
  ASSERT_TRUE(keep.Load(path)) << keep.LastError();
  // The pointer stays valid only as long as keep holds the library loaded.
  auto live = reinterpret_cast<int (*)()>(keep.Symbol("TestDsm_LiveBlocks"));
  ASSERT_NE(live, nullptr);
  // The manager is left to automatic choice; the path set next leads it to the test library.
  VXSetScanManager(smAuto);
  VXSetTwainDsmPath(path);
  TVXTWainParams p;
  p.SetVisibleDialog(false);
  ASSERT_EQ(p.GetSourceCount(), 1);
  EXPECT_EQ(p.GetSourceName(0), "Loaded Test Source");
  ASSERT_EQ(p.GetXResolution().Count(), 1);
  EXPECT_DOUBLE_EQ(p.GetXResolution().CurrentValue(), 200);
  PageRecords pr;
  bool aborting = false;
  TProgressRec progress;
  progress.Aborting = &aborting;
  ASSERT_TRUE(VXTW_Acquire(0, nullptr, true, TVXTWMultiCallBack(&pr, &PageRecords::Page), &p, nullptr, progress));
  ASSERT_EQ(pr.records.size(), 2u);
  EXPECT_EQ(pr.records[0]->DpiX, 200);
  // The two pages differ in resolution, 200 and 201, so each record shows which page filled it.
  EXPECT_EQ(pr.records[1]->DpiX, 201);
  EXPECT_EQ(pr.records[1]->Width, 3);
  EXPECT_EQ(live(), 0);  // every container and buffer went back through the manager's functions
  TBitmap b;
  TIOParamsVals rec;
  ASSERT_TRUE(VXTW_Acquire(0, &b, false, nullptr, &p, &rec, progress));
  EXPECT_EQ(b.Scanline(1)[3], 1);  // pixel (1, 1): blue = y, green = x, red = page
  EXPECT_EQ(b.Scanline(1)[4], 1);
  // Red carries the page number. It is 0, so the second acquisition began again with the first
  // page instead of going on after the last.
  EXPECT_EQ(b.Scanline(1)[5], 0);
  EXPECT_EQ(live(), 0);
  VXSetTwainDsmPath("");
}

}  // namespace

namespace {

// Works without the fixture, so the fake manager is set up here and put back at the end by hand.
TEST(TwainDirect, CapabilitiesOfAFreshParameterObject) {
  ASSERT_TRUE(SelectBackend("headless"));
  FakeTwain().Reset();
  VXSetScanManager(smFake);
  FakeTwain().Sources.push_back(Scanner("First"));
  FakeTwain().Sources.push_back(Scanner("Second"));
  // Only the second source reports a width, so reading 11 below proves that the capabilities come
  // from the selected source and not from the first.
  FakeTwain().Sources[1].Caps[ICAP_PHYSICALWIDTH] = One(TWTY_FIX32, TwRawFix32(11.0));
  TVXTWainParams p;
  // The free function, before anything filled the source list.
  TVXTWainParams fresh;
  VXTW_GetCapabilities(fresh, fresh.Caps(), false);
  // The one call fills the source list as well as the capabilities, with no earlier query on the
  // object.
  EXPECT_EQ(fresh.SourceList().size(), 2u);
  EXPECT_EQ(fresh.Caps().XResolution.Count(), 2);
  ASSERT_TRUE(p.SelectSourceByName("sec"));
  EXPECT_DOUBLE_EQ(p.GetPhysicalWidth(), 11.0);
  EXPECT_EQ(FakeTwain().State(), 1);
  VXSetScanManager(smAuto);
  FakeTwain().Reset();
}

}  // namespace

namespace {

// Stands for application code that fails in the middle of a run, while the source is open and the
// parent window disabled.
struct Thrower {
  void Page(TBitmap*, TIOParamsVals*&) { throw std::runtime_error("application failure"); }
};

TEST(TwainDirect, AnExceptionFromTheCallbackClosesEverything) {
  ASSERT_TRUE(SelectBackend("headless"));
  FakeTwain().Reset();
  VXSetScanManager(smFake);
  FakeTwain().Sources.push_back(Scanner("S"));
  TVXTWainParams p;
  p.SetVisibleDialog(false);
  TForm form;
  form.SetVisible(true);
  Thrower t;
  bool aborting = false;
  TProgressRec pr;
  pr.Aborting = &aborting;
  // The exception has to reach the caller with its type unchanged, after the session is closed and
  // the form enabled again.
  EXPECT_THROW(VXTW_Acquire(form.Handle(), nullptr, true, TVXTWMultiCallBack(&t, &Thrower::Page), &p, nullptr, pr),
               std::runtime_error);
  EXPECT_EQ(FakeTwain().State(), 1);
  EXPECT_TRUE(form.Enabled());
  // And the next acquisition runs.
  TBitmap b;
  TIOParamsVals rec;
  // The same parameter object is used once more, so anything left over from the broken run would
  // show here.
  EXPECT_TRUE(VXTW_Acquire(0, &b, false, nullptr, &p, &rec, pr));
  VXSetScanManager(smAuto);
  FakeTwain().Reset();
}

}  // namespace
