/*
 * Drives the modal format and compression forms of a video view and checks what the view holds
 * after they are accepted or cancelled. Each test first queues its steps in a TModalScript, then
 * calls a DoConfigure method, which runs the form while the script acts on it and returns whether
 * it was accepted. The outcome is read back from the view, through VideoFormat and
 * RecordCompressor. The dialogs must be installed before a form is asked for, which the fixture
 * does in SetUp.
 */
#include <gtest/gtest.h>

#include <vexora/dialogs/VideoCapDialogs.h>
#include <vexora/platform/ui/widgets/ComboBox.h>
#include <vexora/platform/ui/widgets/ModalRunner.h>

#include "views/ViewFixture.h"

using namespace vx;

namespace {

class VideoCapDialogs : public vxtest::HeadlessForm {
 protected:
  // The base SetUp comes first because the view is built on its form.
  void SetUp() override {
    HeadlessForm::SetUp();
    capture::SetSyntheticPacing(false);
    InstallVideoCapDialogs();
    view = new TVexoraVideoView(form);
    view->SetParent(form);
    view->SetBounds(0, 0, 320, 240);
    // rfind with position 0 matches only at the start of the name. If several sources match, the
    // last one stays selected.
    for (size_t k = 0; k < view->VideoSourceList().size(); ++k)
      if (view->VideoSourceList()[k].rfind("testsrc ", 0) == 0) view->SetVideoSource(static_cast<int>(k));
    Pump();
  }
  // The view goes before the base tears down the form that owns it, and the global dialog hook is
  // cleared so that it does not carry over into other tests.
  void TearDown() override {
    delete view;
    SetVideoDialogHook(nullptr);
    HeadlessForm::TearDown();
  }
  TVexoraVideoView* view = nullptr;
};

// Returns -1 when no item equals the text exactly.
int IndexOf(TComboBox& C, const std::string& Item) {
  for (int i = 0; i < C.Items().Count(); ++i)
    if (C.Items()[i] == Item) return i;
  return -1;
}

}  // namespace

// The form lists what the driver offers, starts at the current format, and
// OK asks the driver for the chosen one.
TEST_F(VideoCapDialogs, FormatFormChangesTheDriversFormat) {
  // Filled inside the script and checked after the call, when the form's controls are no longer at
  // hand.
  std::vector<std::string> sizes, depths, rates, preset;
  TModalScript s;
  s.Then([&](TFormDriver& d) {
    auto& size = d.Get<TComboBox>("Size");
    auto& depth = d.Get<TComboBox>("Depth");
    auto& rate = d.Get<TComboBox>("Rate");
    for (int i = 0; i < size.Items().Count(); ++i) sizes.push_back(size.Items()[i]);
    for (int i = 0; i < depth.Items().Count(); ++i) depths.push_back(depth.Items()[i]);
    for (int i = 0; i < rate.Items().Count(); ++i) rates.push_back(rate.Items()[i]);
    preset = {size.Text(), depth.Text(), rate.Text()};
    size.SetItemIndex(IndexOf(size, "160 x 120"));
    depth.SetItemIndex(IndexOf(depth, "1-bit black and white"));
    rate.SetItemIndex(IndexOf(rate, "15 frames per second"));
    d.Click("OK");
  });
  EXPECT_TRUE(view->DoConfigureFormat());
  // gtest evaluates the streamed message only on failure, so front() is not called on an empty
  // list.
  EXPECT_TRUE(s.Errors().empty()) << s.Errors().front();
  EXPECT_NE(std::find(sizes.begin(), sizes.end(), "1280 x 720"), sizes.end());
  EXPECT_EQ(depths, (std::vector<std::string>{"24-bit colour", "1-bit black and white"}));
  EXPECT_NE(std::find(rates.begin(), rates.end(), "25 frames per second"), rates.end());
  EXPECT_EQ(preset, (std::vector<std::string>{"640 x 480", "24-bit colour", "30 frames per second"}));
  EXPECT_FALSE(view->Connected());  // connected for the form only
  capture::TCaptureFormat f = view->VideoFormat();
  EXPECT_EQ(f.Width, 160);
  EXPECT_EQ(f.Height, 120);
  EXPECT_EQ(f.BitCount, 1);
  // Integer division: 15/1 and 15000/1000 both pass, while 15000/1001 would give 14.
  EXPECT_EQ(f.RateNum / f.RateDen, 15);
  // A frozen frame now comes in that format.
  view->SetFitFreeze(false);
  view->SetShowVideo(true);
  view->Freeze();
  EXPECT_EQ(view->Bitmap()->Width(), 160);
  EXPECT_EQ(view->Bitmap()->PixelFormat(), pf1bit);
}

TEST_F(VideoCapDialogs, CancelKeepsEverything) {
  // Each step answers one form in turn: the first the format form, the second the compression
  // form, where Escape counts as Cancel.
  TModalScript s;
  s.Then([](TFormDriver& d) {
    d.Get<TComboBox>("Size").SetItemIndex(0);
    d.Click("Cancel");
  });
  s.Then([](TFormDriver& d) {
    d.Get<TComboBox>("Compressor").SetItemIndex(2);
    d.Key(VK_ESCAPE);
  });
  EXPECT_FALSE(view->DoConfigureFormat());
  EXPECT_EQ(view->VideoFormat().Width, 640);
  EXPECT_FALSE(view->DoConfigureCompression());
  EXPECT_EQ(view->RecordCompressor().Compressor, avi::acUncompressed);
  // The drivers here have no source or display settings.
  EXPECT_FALSE(view->DoConfigureSource());
  EXPECT_FALSE(view->DoConfigureDisplay());
}

TEST_F(VideoCapDialogs, CompressionFormSetsTheRecordingCompressor) {
  // Quality is held to 1..100, so 0 becomes 1 and 250 becomes 100; text that is no number is
  // expected to end as 100. The cases share one view, so each sets both controls rather than rely
  // on what the previous one left.
  struct Case {
    int Item;
    const char* Quality;
    avi::TAviCompressor Want;
    int WantQuality;
  } cases[] = {{2, "50", avi::acMJPG, 50}, {1, "0", avi::acRLE8, 1}, {2, "250", avi::acMJPG, 100},
               {0, "x9", avi::acUncompressed, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Quality);
    TModalScript s;
    s.Then([&](TFormDriver& d) {
      d.Get<TComboBox>("Compressor").SetItemIndex(c.Item);
      d.Type("Quality", c.Quality);
      d.Key(VK_RETURN);
    });
    EXPECT_TRUE(view->DoConfigureCompression());
    EXPECT_EQ(view->RecordCompressor().Compressor, c.Want);
    EXPECT_EQ(view->RecordCompressor().Quality, c.WantQuality);
  }
}
