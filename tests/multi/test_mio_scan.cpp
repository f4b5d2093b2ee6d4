// Multi-page scanning into the multi-image view through the installed
// hooks, on the scripted source.
#include <gtest/gtest.h>

#include <vexora/multi/MIOScanning.h>
#include <vexora/multi/VexoraMView.h>
#include <vexora/platform/backend/scan/FakeTwain.h>
#include <vexora/platform/backend/scan/ScanManager.h>
#include <vexora/platform/backend/scan/TwainContainers.h>
#include "views/ViewFixture.h"

using namespace vx;
using namespace vxtest;

namespace {

// Builds a 24-bit page delivered as a single strip, with rows packed without padding: a width of 5
// gives 15 bytes a row. The strip already carries TWRC_XFERDONE, so the first transfer also ends
// the page.
TFakePage Page(uint32_t w, uint32_t h, double dpi) {
  TFakePage p;
  p.Info.XResolution = p.Info.YResolution = TwDoubleToFix32(dpi);
  p.Info.ImageWidth = static_cast<TW_INT32>(w);
  p.Info.ImageLength = static_cast<TW_INT32>(h);
  p.Info.BitsPerPixel = 24;
  p.Info.SamplesPerPixel = 3;
  TFakeStrip s;
  s.Columns = w;
  s.Rows = h;
  s.BytesPerRow = w * 3;
  s.Data.assign(size_t(w) * h * 3, 200);
  s.Rc = TWRC_XFERDONE;
  p.Strips = {s};
  return p;
}

class MIOScan : public HeadlessForm {
 protected:
  // The base fixture comes first because the views need its form. The fake source is reset before
  // "Sheets" is added, so index 0 is this source whatever ran before.
  void SetUp() override {
    HeadlessForm::SetUp();
    FakeTwain().Reset();
    VXSetScanManager(smFake);
    TFakeSource s;
    s.ProductName = "Sheets";
    s.Caps[ICAP_PIXELTYPE] = {TWON_ENUMERATION, TwEnumeration(TWTY_UINT16, {0, 1, 2}, 2, 2)};
    s.Pages = {Page(5, 4, 150), Page(7, 3, 300)};
    FakeTwain().Sources.push_back(s);
    VXMIOTWainParams().SetDefaultParams();
    // With the dialog hidden, acquiring needs no user to press a button.
    VXMIOTWainParams().SetVisibleDialog(false);
    view = new TVexoraMView(form);
    view->SetParent(form);
    view->SetBounds(0, 0, 300, 200);
    mio = new TVexoraMIO(form);
    mio->SetAttachedMView(view);
  }
  // The hooks are globals that outlive the fixture, so they are cleared here to keep later tests
  // from inheriting them.
  void TearDown() override {
    vxgMIOAcquireHook = nullptr;
    vxgMIOSelectSourceHook = nullptr;
    VXSetScanManager(smAuto);
    FakeTwain().Reset();
    HeadlessForm::TearDown();
  }
  TVexoraMView* view = nullptr;
  TVexoraMIO* mio = nullptr;
};

TEST_F(MIOScan, EveryPageBecomesAPictureWithItsRecord) {
  VXInstallMIOScanning();
  // Index 0 is the only entry in Sources; it must be set before the selection runs.
  FakeTwain().UserSelect = 0;
  ASSERT_TRUE(mio->SelectAcquireSource());
  ASSERT_TRUE(mio->Acquire());
  ASSERT_EQ(view->GetImageCount(), 2);
  ASSERT_EQ(mio->ParamsCount(), 2);
  EXPECT_EQ(view->GetImageWidth(0), 5);
  EXPECT_EQ(view->GetImageWidth(1), 7);
  EXPECT_EQ(mio->Params(0)->DpiX, 150);
  EXPECT_EQ(mio->Params(1)->DpiX, 300);
  EXPECT_EQ(mio->Params(1)->Height, 3);
  EXPECT_EQ(view->GetImageDelayTime(1), 100);
  // State 1 is TWAIN's pre-session state, so acquiring has also closed the source and its manager.
  EXPECT_EQ(FakeTwain().State(), 1);
}

}  // namespace
