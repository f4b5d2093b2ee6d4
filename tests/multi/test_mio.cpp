// The multi-image I/O component with its view: records kept in step with
// the pictures, GIF, TIFF and AVI files read from and checked by peer tools
// (ImageMagick, libtiff's tools, giflib's giftext, ffmpeg).
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/Shell.h"
#include "views/ViewFixture.h"
#include <vexora/io/LzwCoders.h>
#include <vexora/codecs/avi/AviFile.h>
#include <vexora/io/VexoraIO.h>
#include <vexora/multi/VexoraMIO.h>
#include <vexora/multi/VexoraMView.h>

using namespace vx;
using namespace vxtest;
namespace fs = std::filesystem;

namespace {

class MIO : public HeadlessForm {
 protected:
  void SetUp() override {
    HeadlessForm::SetUp();
    VXInstallLzwCoders();
    dir = fs::temp_directory_path() / ("vx_mio_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    view = new TVexoraMView(form);
    view->SetParent(form);
    view->SetBounds(0, 0, 300, 200);
    mio = new TVexoraMIO(form);
    mio->SetAttachedMView(view);
  }
  void TearDown() override {
    fs::remove_all(dir);
    HeadlessForm::TearDown();
  }
  std::string P(const std::string& n) const { return (dir / n).string(); }
  static std::string Sh(const std::string& cmd, int* code = nullptr) {
    int st = 0;
    std::string out = ShellOutput(cmd, &st);
    if (code) *code = ExitCodeOf(st);
    return out;
  }
  static std::unique_ptr<TBitmap> Solid(int w, int h, TColor c) {
    auto b = std::make_unique<TBitmap>(w, h, pf24bit);
    b->Fill(c);
    return b;
  }
  void Add(TBitmap* b) { view->SetImage(view->AppendImage(), b); }
  void Add(const std::unique_ptr<TBitmap>& b) { Add(b.get()); }
  // Raw RGB frames as ffmpeg decodes the video.
  std::vector<uint8_t> FfmpegFrames(const std::string& file) {
    std::string raw = P("frames.rgb");
    int code = -1;
    Sh("ffmpeg -v error -y -i " + ShellQuote(file) + " -f rawvideo -pix_fmt rgb24 " + ShellQuote(raw), &code);
    EXPECT_EQ(code, 0);
    std::ifstream f(raw, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  }
  // Picture i of the view against frame i of raw RGB data.
  int Differences(int i, const std::vector<uint8_t>& rgb) {
    TBitmap* b = view->GetBitmap(i);
    if (!b) return -1;
    int w = b->Width(), h = b->Height(), bad = 0;
    size_t base = static_cast<size_t>(i - first) * w * h * 3;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        size_t o = base + (static_cast<size_t>(y) * w + x) * 3;
        if (o + 2 >= rgb.size()) return -1;
        if (b->GetPixel(x, y) != RGBc(rgb[o], rgb[o + 1], rgb[o + 2])) ++bad;
      }
    view->ReleaseBitmap(i);
    return bad;
  }
  fs::path dir;
  TVexoraMView* view = nullptr;
  TVexoraMIO* mio = nullptr;
  int first = 0;
};

}  // namespace

TEST_F(MIO, RecordsFollowInsertsAndDeletes) {
  for (int i = 0; i < 4; ++i) Add(Solid(4, 4, clRed));
  ASSERT_EQ(mio->ParamsCount(), 4);
  mio->Params(2)->JPEG_Quality = 33;
  view->InsertImage(2);  // a copy of the record that was at that place
  ASSERT_EQ(mio->ParamsCount(), 5);
  EXPECT_EQ(mio->Params(2)->JPEG_Quality, 33);
  EXPECT_EQ(mio->Params(3)->JPEG_Quality, 33);
  view->DeleteImage(0);
  EXPECT_EQ(mio->ParamsCount(), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(mio->Params(i)->GIF_ImageIndex, i);
    EXPECT_EQ(mio->Params(i)->TIFF_ImageIndex, i);
  }
  EXPECT_EQ(mio->Params(4), nullptr);
  // A second component attached later gets a record for each picture there is.
  TVexoraMIO other(form);
  other.SetAttachedMView(view);
  EXPECT_EQ(other.ParamsCount(), 4);
  view->Clear();
  EXPECT_EQ(mio->ParamsCount(), 0);
  // The view going away leaves the component detached.
  delete view;
  view = nullptr;
  EXPECT_EQ(mio->AttachedMView(), nullptr);
  mio->LoadFromFile(P("none.gif"));  // nothing to load into: no file is opened
}

TEST_F(MIO, OtherComponentsWorkOnTheSelectedPicture) {
  for (TColor c : {clRed, clLime, clBlue}) Add(Solid(6, 4, c));
  TVexoraIO io(form);
  io.SetAttachedVexora(view);
  view->SetSelectedItem(1);
  ASSERT_EQ(io.Bitmap(), view->GetFBitmap());
  ASSERT_NE(io.Bitmap(), nullptr);
  // A change to the picture in use is kept when it goes back to its packed form.
  io.Bitmap()->Fill(clYellow);
  view->SetSelectedItem(2);
  EXPECT_EQ(io.Bitmap(), view->GetFBitmap());
  EXPECT_EQ(io.Bitmap()->GetPixel(0, 0), clBlue);
  // Releasing more than was taken does not take the selection's bitmap away.
  view->ReleaseBitmap(2);
  EXPECT_EQ(view->GetImageUseCount(2), 1);
  EXPECT_EQ(view->GetFBitmap(), io.Bitmap());
  TBitmap* b = view->GetBitmap(1);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->GetPixel(5, 3), clYellow);
  view->ReleaseBitmap(1);
  // Deselecting tells the attached components at once.
  view->Deselect();
  EXPECT_EQ(io.Bitmap(), nullptr);
  view->SetSelectedItemNU(0);
  EXPECT_EQ(io.Bitmap(), view->GetFBitmap());
}

TEST_F(MIO, GifFramesInsertedAtTheSelection) {
  int code = -1;
  Sh("convert-im6.q16 -delay 0 -size 8x6 xc:red -delay 20 xc:lime -delay 0 xc:blue " + ShellQuote(P("a.gif")), &code);
  ASSERT_EQ(code, 0);
  for (int i = 0; i < 5; ++i) Add(Solid(3, 3, RGBc(i, i, i)));
  view->SetSelectedItem(2);
  mio->LoadFromFile(P("a.gif"));
  ASSERT_FALSE(mio->Aborting()) << mio->LastError();
  ASSERT_EQ(view->GetImageCount(), 8);
  ASSERT_EQ(mio->ParamsCount(), 8);
  const struct {
    int index, delay;
    TColor color;
  } frames[] = {{2, 10, clRed}, {3, 200, clLime}, {4, 200, clBlue}};
  for (const auto& f : frames) {
    EXPECT_EQ(view->GetImageDelayTime(f.index), f.delay) << f.index;
    EXPECT_EQ(mio->Params(f.index)->GIF_ImageIndex, f.index);
    EXPECT_EQ(mio->Params(f.index)->FileType, 2);
    TBitmap* b = view->GetBitmap(f.index);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Width(), 8);
    EXPECT_EQ(b->GetPixel(7, 5), f.color) << f.index;
    view->ReleaseBitmap(f.index);
  }
  // The old pictures 2 to 4 moved behind the frames.
  TBitmap* moved = view->GetBitmap(5);
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(moved->GetPixel(0, 0), RGBc(2, 2, 2));
  view->ReleaseBitmap(5);
}

TEST_F(MIO, TiffPagesFromImageMagick) {
  int code = -1;
  Sh("convert-im6.q16 -size 10x8 xc:red -size 7x5 xc:blue -size 3x9 xc:lime -compress lzw " + ShellQuote(P("p.tif")),
     &code);
  ASSERT_EQ(code, 0);
  mio->LoadFromFile(P("p.tif"));
  ASSERT_FALSE(mio->Aborting()) << mio->LastError();
  const struct {
    int w, h;
    TColor c;
  } pages[] = {{10, 8, clRed}, {7, 5, clBlue}, {3, 9, clLime}};
  ASSERT_EQ(view->GetImageCount(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(view->GetImageWidth(i), pages[i].w);
    EXPECT_EQ(view->GetImageHeight(i), pages[i].h);
    EXPECT_EQ(view->GetImageDelayTime(i), 100);
    EXPECT_EQ(mio->Params(i)->TIFF_ImageIndex, i);
    TBitmap* b = view->GetBitmap(i);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetPixel(pages[i].w - 1, pages[i].h - 1), pages[i].c) << i;
    view->ReleaseBitmap(i);
  }
}

TEST_F(MIO, DamagedAndEmptyGifs) {
  int code = -1;
  Sh("convert-im6.q16 -size 40x30 plasma:fractal -seed 1 plasma:fractal plasma:fractal " + ShellQuote(P("p.gif")), &code);
  ASSERT_EQ(code, 0);
  std::ifstream in(P("p.gif"), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Cut inside the last frame's data: the frames before stay, nothing crashes.
  std::ofstream(P("cut.gif"), std::ios::binary) << bytes.substr(0, bytes.size() * 5 / 6);
  mio->LoadFromFile(P("cut.gif"));
  EXPECT_GE(view->GetImageCount(), 2);
  EXPECT_LE(view->GetImageCount(), 3);
  EXPECT_EQ(mio->ParamsCount(), view->GetImageCount());
  // A GIF with no picture adds none; a file that is no GIF sets the flag.
  view->Clear();
  std::string empty("GIF89a\x01\x00\x01\x00\x00\x00\x00\x3b", 14);
  std::ofstream(P("empty.gif"), std::ios::binary) << empty;
  mio->LoadFromFile(P("empty.gif"));
  EXPECT_FALSE(mio->Aborting());
  EXPECT_EQ(view->GetImageCount(), 0);
  std::ofstream(P("junk.gif"), std::ios::binary) << "not a picture at all";
  mio->LoadFromFile(P("junk.gif"));
  EXPECT_TRUE(mio->Aborting());
  EXPECT_EQ(view->GetImageCount(), 0);
  EXPECT_EQ(mio->ParamsCount(), 0);
}

TEST_F(MIO, AFileOfCountlessTinyFramesIsCutOff) {
  // 65537 frames of one pixel in a megabyte: the first 65536 are loaded (in
  // time linear in their number), the rest is refused.
  TMemoryStream m;
  const uint8_t head[] = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255};
  m.WriteBuffer(head, sizeof head);
  const uint8_t frame[] = {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x4C, 0x01, 0};
  for (int i = 0; i <= 65536; ++i) m.WriteBuffer(frame, sizeof frame);
  m.WriteByte(0x3B);
  m.SetPosition(0);
  mio->LoadFromStreamGif(&m);
  EXPECT_TRUE(mio->Aborting());
  EXPECT_NE(mio->LastError().find("65536"), std::string::npos);
  EXPECT_EQ(view->GetImageCount(), 65536);
  EXPECT_EQ(mio->ParamsCount(), 65536);
  EXPECT_EQ(mio->Params(40000)->GIF_ImageIndex, 40000);
  EXPECT_EQ(view->GetImageY(65535), view->GetImageY(0));  // one row
  EXPECT_EQ(view->GetImageX(65535), 4 + 65535 * 104);
}

TEST_F(MIO, ManyTiffPagesLoadWithOneWalkOfTheChain) {
  // 3000 one-pixel pages, each directory followed by its strip byte.
  TMemoryStream m;
  const uint8_t head[] = {'I', 'I', 42, 0, 8, 0, 0, 0};
  m.WriteBuffer(head, sizeof head);
  const int pages = 3000;
  for (int i = 0; i < pages; ++i) {
    const uint32_t at = static_cast<uint32_t>(m.Position());
    const uint32_t strip = at + 2 + 5 * 12 + 4, next = i + 1 < pages ? strip + 1 : 0;
    m.WriteU16LE(5);
    const uint32_t e[5][4] = {{256, 3, 1, 1}, {257, 3, 1, 1}, {262, 3, 1, 0}, {273, 4, 1, strip}, {279, 4, 1, 1}};
    for (const auto& x : e) {
      m.WriteU16LE(static_cast<uint16_t>(x[0]));
      m.WriteU16LE(static_cast<uint16_t>(x[1]));
      m.WriteU32LE(x[2]);
      m.WriteU32LE(x[3]);
    }
    m.WriteU32LE(next);
    m.WriteByte(i % 2 ? 0x80 : 0x00);
  }
  m.SetPosition(0);
  mio->LoadFromStreamTIFF(&m);
  ASSERT_FALSE(mio->Aborting()) << mio->LastError();
  ASSERT_EQ(view->GetImageCount(), pages);
  for (int i : {0, 1, 2998, 2999}) {
    TBitmap* b = view->GetBitmap(i);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetPixel(0, 0), i % 2 ? clBlack : clWhite) << i;  // photometric 0: a 0 bit is white
    view->ReleaseBitmap(i);
  }
}

TEST_F(MIO, SavedGifAndTiffAsPeersSeeThem) {
  const TColor colors[] = {clRed, clLime, clBlue};
  const int sizes[][2] = {{20, 10}, {12, 12}, {20, 10}};
  for (int i = 0; i < 3; ++i) Add(Solid(sizes[i][0], sizes[i][1], colors[i]));
  view->Deselect();
  mio->SaveToFile(P("s.gif"));
  ASSERT_FALSE(mio->Aborting()) << mio->LastError();
  mio->SaveToFile(P("s.tif"));
  ASSERT_FALSE(mio->Aborting()) << mio->LastError();
  EXPECT_EQ(Sh("identify -format '%w %h %[pixel:p{1,1}]\\n' " + ShellQuote(P("s.gif"))),
            "20 10 srgb(255,0,0)\n12 12 srgb(0,255,0)\n20 10 srgb(0,0,255)\n");
  // One global table (from picture 0), the others with tables of their own.
  std::string gt = Sh("giftext " + ShellQuote(P("s.gif")));
  size_t own = 0;
  for (size_t at = gt.find("Image Has Color Map"); at != std::string::npos; at = gt.find("Image Has Color Map", at + 1))
    ++own;
  EXPECT_EQ(own, 2u);
  EXPECT_NE(gt.find("Has Global Color Map"), std::string::npos);
  std::string ti = Sh("tiffinfo " + ShellQuote(P("s.tif")) + " 2>/dev/null");
  size_t dirs = 0;
  for (size_t at = ti.find("TIFF Directory"); at != std::string::npos; at = ti.find("TIFF Directory", at + 1)) ++dirs;
  EXPECT_EQ(dirs, 3u);
  EXPECT_EQ(Sh("identify -format '%w %h %[pixel:p{1,1}]\\n' " + ShellQuote(P("s.tif"))),
            "20 10 srgb(255,0,0)\n12 12 srgb(0,255,0)\n20 10 srgb(0,0,255)\n");

  // And back: the TIFF pages load as pictures of 100 ms.
  view->Clear();
  mio->LoadFromFile(P("s.tif"));
  ASSERT_EQ(view->GetImageCount(), 3);
  EXPECT_EQ(view->GetImageDelayTime(1), 100);
  EXPECT_EQ(view->GetImageWidth(1), 12);
  EXPECT_EQ(mio->Params(2)->TIFF_ImageIndex, 2);
  EXPECT_EQ(mio->Params(2)->FileType, 1);
}

TEST_F(MIO, GifSaveWithoutAnEncoderFails) {
  VXRemoveLzwCoders();
  {
    // Records made now carry no coder, like every record of an application
    // that never installed one.
    auto* v = new TVexoraMView(form);
    v->SetParent(form);
    TVexoraMIO m(form);
    m.SetAttachedMView(v);
    auto b = Solid(5, 5, clRed);
    v->SetImage(v->AppendImage(), b.get());
    std::ofstream(P("none.gif")) << "kept";
    m.SaveToFile(P("none.gif"));
    EXPECT_TRUE(m.Aborting());
    EXPECT_FALSE(m.LastError().empty());
    // A failed save leaves the file that was there.
    EXPECT_EQ(fs::file_size(P("none.gif")), 4u);
    delete v;
  }
  VXInstallLzwCoders();
}

TEST_F(MIO, AviFromFfmpegAtNtscRate) {
  int code = -1;
  Sh("ffmpeg -v error -y -f lavfi -i testsrc2=size=64x48:rate=30000/1001 -frames:v 4 -c:v rawvideo -pix_fmt bgr24 " +
         ShellQuote(P("n.avi")),
     &code);
  ASSERT_EQ(code, 0);
  Add(Solid(2, 2, clWhite));
  view->Deselect();
  mio->LoadFromFile(P("n.avi"));
  ASSERT_FALSE(mio->Aborting()) << mio->LastError();
  ASSERT_EQ(view->GetImageCount(), 5);
  std::vector<uint8_t> rgb = FfmpegFrames(P("n.avi"));
  ASSERT_EQ(rgb.size(), 4u * 64 * 48 * 3);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(view->GetImageDelayTime(i), 33) << i;
    EXPECT_EQ(mio->Params(i)->GIF_DelayTime, 3);
    EXPECT_EQ(mio->Params(i)->FileName, P("n.avi"));
    EXPECT_EQ(mio->Params(i)->Width, 64);
    EXPECT_EQ(Differences(i, rgb), 0) << i;
  }
  // A file that is no video sets the flag and adds nothing.
  std::ofstream(P("bad.avi")) << "RIFF";
  mio->LoadFromFile(P("bad.avi"));
  EXPECT_TRUE(mio->Aborting());
  EXPECT_EQ(view->GetImageCount(), 5);
}

TEST_F(MIO, WrittenAviPlaysInFfmpegAtItsRate) {
  auto a = Solid(32, 24, clRed), small = Solid(16, 16, clLime);
  TBitmap c(32, 24, pf24bit);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 32; ++x) c.SetPixel(x, y, RGBc(x * 8, y * 10, 128));
  Add(a);
  Add(small);  // another size: the last picture of the first size is repeated
  Add(&c);
  for (int i = 0; i < 3; ++i) view->SetImageDelayTime(i, 40);
  mio->SaveToFile(P("w.avi"));
  ASSERT_FALSE(mio->Aborting()) << mio->LastError();
  EXPECT_EQ(Sh("ffprobe -v error -select_streams v:0 -count_frames -show_entries stream=r_frame_rate,nb_read_frames "
               "-of csv=p=0 " +
               ShellQuote(P("w.avi"))),
            "25/1,3\n");
  std::vector<uint8_t> rgb = FfmpegFrames(P("w.avi"));
  ASSERT_EQ(rgb.size(), 3u * 32 * 24 * 3);
  EXPECT_EQ(Differences(0, rgb), 0);
  EXPECT_EQ(Differences(2, rgb), 0);
  // Frame 1 is frame 0 again.
  EXPECT_TRUE(std::equal(rgb.begin(), rgb.begin() + 32 * 24 * 3, rgb.begin() + 32 * 24 * 3));

  // A chooser that cancels leaves an empty file and no failure.
  avi::TAviFixedOptions cancel(avi::TAviCompressOptions{}, true);
  mio->SetAviOptionsChooser(&cancel);
  mio->SaveToFile(P("c.avi"));
  EXPECT_FALSE(mio->Aborting());
  EXPECT_TRUE(fs::exists(P("c.avi")));
  EXPECT_EQ(fs::file_size(P("c.avi")), 0u);
  mio->SetAviOptionsChooser(nullptr);
  EXPECT_THROW(mio->SaveToFile(P("no/such/dir/x.avi")), avi::EInvalidGraphic);
}

TEST_F(MIO, OneBitPicturesMakeAVideoFfmpegReads) {
  TBitmap a(16, 8, pf1bit), b(16, 8, pf1bit);
  a.Fill(clBlack);
  b.Fill(clWhite);
  for (int x = 0; x < 16; x += 2) a.SetPixel(x, 3, clWhite);
  Add(&a);
  Add(&b);
  view->Deselect();
  mio->SaveToFile(P("mono.avi"));
  ASSERT_FALSE(mio->Aborting()) << mio->LastError();
  std::vector<uint8_t> rgb = FfmpegFrames(P("mono.avi"));
  ASSERT_EQ(rgb.size(), 2u * 16 * 8 * 3);
  EXPECT_EQ(Differences(0, rgb), 0);
  EXPECT_EQ(Differences(1, rgb), 0);
}

TEST_F(MIO, HooksReportUnsupportedUntilInstalled) {
  Add(Solid(4, 4, clRed));
  EXPECT_FALSE(mio->DoPreviews(0, 0));
  EXPECT_TRUE(mio->Aborting());
  EXPECT_FALSE(mio->Acquire());
  EXPECT_TRUE(mio->Aborting());
  EXPECT_FALSE(mio->SelectAcquireSource());
  // An acquisition that delivers two pages inserts them at the selection.
  vxgMIOAcquireHook = [](TVexoraMIO*, TVXMultiPageSink& sink, TProgressRec&) {
    for (TColor c : {clLime, clBlue}) {
      TIOParamsVals* rec = sink.BeginPage();
      if (!rec) return false;
      rec->DpiX = 300;
      TBitmap page(6, 6, pf24bit);
      page.Fill(c);
      sink.EndPage(&page);
    }
    return true;
  };
  EXPECT_TRUE(mio->Acquire());
  vxgMIOAcquireHook = nullptr;
  ASSERT_EQ(view->GetImageCount(), 3);
  EXPECT_EQ(mio->Params(0)->DpiX, 300);
  EXPECT_EQ(view->GetImageDelayTime(1), 100);
  EXPECT_EQ(view->GetImageWidth(2), 4);  // the picture that was selected
  vxgMIOPreviewsHook = [](TVXMIOPreviewRequest& q) { return q.Params && q.Bitmap && !q.Bitmap->Empty(); };
  view->SetSelectedItem(1);
  EXPECT_TRUE(mio->DoPreviews(1, 0));
  vxgMIOPreviewsHook = nullptr;
}
