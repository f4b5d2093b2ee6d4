// The open and save picture dialogs on the headless backend, driven through
// the scripted modal runner; pictures come from an independent writer.
#include <gtest/gtest.h>

#include <filesystem>

#include "../support/Shell.h"
#include "../support/TestFiles.h"
#include <vexora/codecs/FormatRegistry.h>
#include <vexora/dialogs/VexoraDialogs.h>
#include <vexora/io/LzwCoders.h>
#include <vexora/platform/ui/App.h>
#include <vexora/platform/ui/Backend.h>
#include <vexora/platform/ui/widgets/ModalRunner.h>

using namespace vx;
using namespace vxtest;
namespace fs = std::filesystem;

namespace {

// Runs ImageMagick with its error output merged into the text, so a failure shows the reason. The
// ASSERT leaves this helper alone, not the calling test, which goes on after recording the
// failure.
void Peer(const std::string& args) {
  int status = 0;
  std::string out = ShellOutput("convert-im6.q16 " + args + " 2>&1", &status);
  ASSERT_EQ(ExitCodeOf(status), 0) << out;
}

TEST(PictureFilter, BuiltFromTheRegistryWithApplicationFormats) {
  const std::string f = BuildStrFilter();
  // rfind with position 0 can match at the start only, so this is a prefix test.
  EXPECT_EQ(f.rfind("All graphics|*.tif;", 0), 0u) << f;
  EXPECT_NE(f.find("|JPEG Bitmap (JPG;JPEG;JPE)|*.jpg;*.jpeg;*.jpe"), std::string::npos) << f;
  EXPECT_NE(f.find(";*.emf;*.avi|"), std::string::npos) << f;
  const std::string tail = "|Video for Windows (AVI)|*.avi";
  // Guards the subtraction below, which is unsigned and would wrap around for a filter shorter
  // than the tail.
  ASSERT_GE(f.size(), tail.size());
  EXPECT_EQ(f.substr(f.size() - tail.size()), tail);

  TVXFileFormatInfo mine;
  // The number is the key by which VXFileFormatRemove takes the format out again.
  mine.FileType = 100;
  mine.FullName = "My Format";
  mine.Extensions = "MYF;MF2";
  VXFileFormatAdd(mine);
  const std::string g = BuildStrFilter();
  VXFileFormatRemove(100);
  // Added formats go after the built-in ones but before AVI, both in the combined entry and in the
  // list. Their extensions are written in lower case as patterns, while the label keeps the case
  // given.
  EXPECT_NE(g.find("*.emf;*.myf;*.mf2;*.avi|"), std::string::npos) << g;
  EXPECT_NE(g.find("|My Format (MYF;MF2)|*.myf;*.mf2|Video for Windows (AVI)|*.avi"), std::string::npos) << g;
  EXPECT_EQ(BuildStrFilter(), f);
}

TEST(PictureInfo, TextsOfTheInformationPanels) {
  struct Case {
    // The memory figures agree with rows padded to four bytes, at one bit a pixel for the 1-bit
    // picture and three bytes for the others, times height and frames. For 100 x 10 at 8 bits that
    // is 300 * 10 = 3000 bytes, cut to 2 Kb; at 1 bit, 13 bytes pad to 16, giving 160. Sizes turn
    // from bytes to Kb at 1024.
    int w, h, spp, bps, frames;
    int64_t file;
    const char *size, *colors, *sizes;
  } cases[] = {
      {100, 10, 1, 8, 1, 1023, "100 x 10 pixel", "256 Colors (8 bit)", "File: 1023 bytes   Mem: 2 Kb"},
      {100, 10, 1, 1, 1, 1024, "100 x 10 pixel", "2 Colors (1 bit)", "File: 1 Kb   Mem: 160 bytes"},
      {640, 480, 3, 8, 1, 0, "640 x 480 pixel", "16777216 Colors (24 bit)", "File: 0 bytes   Mem: 900 Kb"},
      {4, 4, 4, 8, 1, 10, "4 x 4 pixel", "16777216 Colors (32 bit)", "File: 10 bytes   Mem: 48 bytes"},
      // Depths whose colour count leaves 32 and 64 bits.
      {4, 4, 3, 16, 1, 10, "4 x 4 pixel", "281474976710656 Colors (48 bit)", "File: 10 bytes   Mem: 48 bytes"},
      {4, 4, 4, 16, 1, 10, "4 x 4 pixel", "18446744073709551616 Colors (64 bit)", "File: 10 bytes   Mem: 48 bytes"},
      // Memory and file sizes beyond 32 bits.
      {60000, 60000, 3, 8, 3, int64_t(5) << 32, "60000 x 60000 pixel , 3 frames", "16777216 Colors (24 bit)",
       "File: 20971520 Kb   Mem: 31640625 Kb"},
  };
  for (const Case& c : cases) {
    TIOParamsVals p;
    p.Width = c.w;
    p.Height = c.h;
    p.SamplesPerPixel = c.spp;
    p.BitsPerSample = c.bps;
    // The two values differ so that a swap of the axes would show in the text.
    p.DpiX = 72;
    p.DpiY = 96;
    TVXPictureInfo i = VXPictureInfo(&p, c.file, c.frames, msEnglish);
    EXPECT_EQ(i.Size, c.size);
    EXPECT_EQ(i.Colors, c.colors);
    EXPECT_EQ(i.Sizes, c.sizes);
    EXPECT_EQ(i.Resolution, "72 x 96 dpi");
  }
  // Without parameters the texts are empty, even though a file size and a frame count are passed.
  TVXPictureInfo none = VXPictureInfo(nullptr, 5, 1, msEnglish);
  EXPECT_TRUE(none.Size.empty() && none.Colors.empty() && none.Sizes.empty() && none.Format.empty());
  // The colour word follows the language.
  TIOParamsVals p;
  p.Width = p.Height = 1;
  EXPECT_NE(VXPictureInfo(&p, 0, 1, msItalian).Colors, VXPictureInfo(&p, 0, 1, msEnglish).Colors);
}

TEST(PictureInfo, InitialDirAndExtensions) {
  struct {
    const char *in, *out;
  } dirs[] = {{"/", "/"}, {"/tmp/", "/tmp"}, {"/tmp", "/tmp"}, {"C:\\", "C:\\"}, {"C:/", "C:/"}, {"", ""}};
  // A trailing separator is cut unless it belongs to a root: "/tmp/" loses it, while "/" and "C:\"
  // would mean something else without it.
  for (auto& d : dirs) EXPECT_EQ(VXTrimInitialDir(d.in), d.out) << d.in;
  EXPECT_EQ(VXReplaceExtension("photo.jpg", "png"), "photo.png");
  EXPECT_EQ(VXReplaceExtension("photo", "png"), "photo.png");
  // The text after the last dot is replaced; the dots in the folder name and inside the file name
  // stay.
  EXPECT_EQ(VXReplaceExtension("/a.b/photo.x.jpg", "tif"), "/a.b/photo.x.tif");
  EXPECT_EQ(VXPreviewPageOfExt("JPEG"), ppJPEG);
  EXPECT_EQ(VXPreviewPageOfExt("tiff"), ppTIFF);
  EXPECT_EQ(VXPreviewPageOfExt("xyz"), -1);
}

class FileDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SelectBackend("headless"));
    // GIF pictures are LZW-compressed, so the coders are installed before a test opens one.
    VXInstallLzwCoders();
    form = new TForm();
    form->SetBounds(0, 0, 400, 300);
    form->Show();
  }
  // Runs even when the ASSERT in SetUp fails; form is then still null, and deleting null does
  // nothing.
  void TearDown() override { delete form; }
  // Selects the named entry of the chooser's list as a click does.
  static void Pick(TFormDriver& d, TFileDialog* host, const std::string& name) {
    auto& list = d.Get<TListBox>("FileList");
    for (size_t i = 0; i < host->Entries().size(); ++i)
      if (host->Entries()[i].Name == name) {
        // A row's position follows from its index in Entries(), with 3 pixels added to land inside
        // it. At a row height of 16, index 2 gives y = 35. This holds while the list is not
        // scrolled.
        d.ClickAt(list, 20, static_cast<int>(i) * list.ItemHeight() + 3);
        return;
      }
    ADD_FAILURE() << name << " not listed";
  }
  TForm* form = nullptr;
  TempDir dir;
};

TEST_F(FileDialogs, OpenPreviewsSinglePicturesAndAnimations) {
  Peer("-size 30x20 xc:red " + ShellQuote(dir / "one.gif"));
  Peer("-size 12x8 xc:red xc:lime xc:blue -loop 0 " + ShellQuote(dir / "three.gif"));
  Peer("-size 50x50 gradient:white-black " + ShellQuote(dir / "small.png"));
  TOpenVexoraDialog dlg(form);
  dlg.SetInitialDir(dir.Path() + "/");
  int pw = 0, ph = 0;
  // The steps are queued here and run once Execute() has opened the dialog. The second step opens
  // the preview window modally, so the third runs inside that call and must close the window
  // before the fourth can drive the dialog again.
  TModalScript s;
  s.Then([&](TFormDriver& d) {
     EXPECT_EQ(dlg.ZoomCombo()->Items().Count(), 11);
     EXPECT_EQ(dlg.ZoomCombo()->Text(), "Fit");
     Pick(d, dlg.Host(), "one.gif");
     // A single frame uses the still view and disables Play; three.gif below must switch to the
     // other view and enable it.
     EXPECT_FALSE(dlg.PlayButton()->Enabled());
     EXPECT_TRUE(dlg.PreviewView()->Visible());
     EXPECT_FALSE(dlg.PreviewMView()->Visible());
     EXPECT_EQ(dlg.PicLabel1()->Caption(), "30 x 20 pixel");
     EXPECT_EQ(dlg.PreviewView()->Bitmap()->Width(), 30);
     Pick(d, dlg.Host(), "three.gif");
     EXPECT_TRUE(dlg.PlayButton()->Enabled());
     EXPECT_TRUE(dlg.PreviewMView()->Visible());
     EXPECT_EQ(dlg.Frames(), 3);
     EXPECT_EQ(dlg.PicLabel1()->Caption(), "12 x 8 pixel , 3 frames");
     Pick(d, dlg.Host(), "small.png");
     EXPECT_FALSE(dlg.InfoLabel1()->Caption().empty());
     // 50 pixels at three bytes make 150, padded to 152; times 50 rows that is 7600 bytes, shown
     // as 7 Kb.
     EXPECT_NE(dlg.InfoLabel2()->Caption().find("Mem: 7 Kb"), std::string::npos) << dlg.InfoLabel2()->Caption();
   })
      .Then([&](TFormDriver&) { dlg.ShowPreviewWindow(&pw, &ph); })
      .Then([&](TFormDriver& d) {
        EXPECT_EQ(d.Form().Name(), "PreviewForm");
        d.Key(VK_ESCAPE);
      })
      .Then([&](TFormDriver& d) {
        // Clearing the check box clears the information.
        d.Click("PreviewCheck");
        EXPECT_EQ(dlg.PicLabel1()->Caption(), "");
        d.Key(VK_RETURN);
      });
  EXPECT_TRUE(dlg.Execute());
  // The streamed text is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(s.Errors().empty()) << s.Errors().front();
  EXPECT_EQ(pw, 100);
  EXPECT_EQ(ph, 100);
  EXPECT_EQ(fs::path(dlg.FileName()).filename(), "small.png");
}

TEST_F(FileDialogs, SaveCompletesExtensionsAndCancelUndoesAdvanced) {
  TVexoraIO io(form);
  TBitmap b;
  b.SetPixelFormat(pf24bit);
  b.SetSize(8, 8);
  io.SetAttachedBitmap(&b);
  io.IOParams().JPEG_Quality = 80;
  // The hook lambda captures nothing, so what it saw is passed out through statics.
  static TVexoraIO* seen = nullptr;
  static TPreviewParams seenPages = 0;
  // The hook is global; the previous one is kept and put back at the end of the test.
  auto old = vxgIOPreviewsHook;
  vxgIOPreviewsHook = [](TVexoraIO* s, TPreviewParams pages) {
    seen = s;
    seenPages = pages;
    // Stands in for a user editing the quality, giving the cancel below a change to undo.
    s->IOParams().JPEG_Quality = 11;
    return true;
  };
  TSaveVexoraDialog dlg(form);
  dlg.SetInitialDir(dir.Path());
  dlg.SetAttachedVexoraIO(&io);
  dlg.SetAttachedVexoraIO(form);  // refused
  EXPECT_EQ(dlg.AttachedVexoraIO(), &io);

  const auto& items = files::ParseFilter(BuildStrFilter());
  int png = -1;
  // The combined entry holds many patterns, so an exact match finds the PNG entry alone.
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].Patterns == "*.png") png = static_cast<int>(i);
  ASSERT_GE(png, 0);

  TModalScript s;
  s.Then([&](TFormDriver& d) {
     EXPECT_TRUE(dlg.AdvancedButton()->Visible());
     d.Type("FileNameEdit", "photo.jpg");
     d.Click("AdvancedButton");
     EXPECT_EQ(seen, &io);
     // The typed .jpg extension selects the pages offered: a bit mask with just the JPEG bit set.
     EXPECT_EQ(seenPages, TPreviewParams(1u << ppJPEG));
     EXPECT_EQ(io.IOParams().JPEG_Quality, 11);
     d.Key(VK_ESCAPE);
   });
  EXPECT_FALSE(dlg.Execute());
  // The hook had already written 11 into io, so getting 80 back shows that cancelling restores the
  // parameters as they were.
  EXPECT_EQ(io.IOParams().JPEG_Quality, 80);

  TModalScript s2;
  s2.Then([&](TFormDriver& d) {
    d.Type("FileNameEdit", "photo.jpg");
    d.Get<TComboBox>("TypeCombo").SetFocus();
    // Starts one entry above PNG so that the Down key makes the final choice. The index cannot go
    // below 0 here, as entry 0 is the combined one and never matches "*.png" alone.
    d.Get<TComboBox>("TypeCombo").SetItemIndex(png - 1);
    d.Key(VK_DOWN);
    EXPECT_EQ(d.Text("FileNameEdit"), "photo.png");
    // A name without an extension gets that of the chosen type when the dialog is accepted, and
    // FileName() returns it with the initial folder in front.
    d.Type("FileNameEdit", "bare");
    d.Click("OKButton");
  });
  EXPECT_TRUE(dlg.Execute());
  EXPECT_TRUE(s2.Errors().empty());
  EXPECT_EQ(dlg.FileName(), (fs::path(dir.Path()) / "bare.png").string());
  vxgIOPreviewsHook = old;
}

}  // namespace
