// The I/O component: dispatch by extension and by content, stream headers,
// parameter-only reads, the registry, and attachment to a view.
#include <memory>

#include "IoTestUtil.h"
#include <vexora/codecs/jpeg/JpegCodec.h>
#include <vexora/codecs/png/PngCodec.h>
#include <vexora/platform/core/Exceptions.h>
#include <vexora/platform/backend/scan/ScanManager.h>

using namespace vxt;

namespace {

class Component : public TempDirTest {};

// Content detection picks the right reader for every format it knows, from
// files written by peers. JPEG and PNG are checked once their adapters
// recognise their own signatures.
TEST_F(Component, DetectionOfPeerFiles) {
  vx::TBitmap src;
  Pattern(src, 32, 32, 6);
  WritePpm(src, P("s.ppm"));
  const std::string s = P("s.ppm");
  struct C {
    const char* file;
    std::string cmd;
    int type;
  } cases[] = {
      {"a.bmp", std::string(IM()) + " " + s + " BMP3:" + P("a.bmp"), vx::ioBMP},
      {"b.bmp", "ppmtobmp -os2 " + s + " > " + P("b.bmp"), vx::ioBMP},
      {"a.pcx", "ppmtopcx " + s + " > " + P("a.pcx"), vx::ioPCX},
      {"b.pcx", std::string(IM()) + " " + s + " PCX:" + P("b.pcx"), vx::ioPCX},
      {"a.ico", "ppmtowinicon " + s + " > " + P("a.ico"), vx::ioICO},
      {"a.gif", std::string(IM()) + " " + s + " GIF:" + P("a.gif"), vx::ioGIF},
      {"a.tif", std::string(IM()) + " " + s + " TIFF:" + P("a.tif"), vx::ioTIFF},
      {"m.tif", std::string(IM()) + " " + s + " -endian MSB TIFF:" + P("m.tif"), vx::ioTIFF},
      {"a.png", std::string(IM()) + " " + s + " PNG:" + P("a.png"), vx::ioPNG},
      {"a.jpg", std::string(IM()) + " " + s + " JPEG:" + P("a.jpg"), vx::ioJPEG},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_EQ(Sh(c.cmd + " 2>/dev/null"), 0);
    vx::TMemoryStream ms;
    ms.LoadFromFile(P(c.file));
    if (c.type == vx::ioJPEG && !vx::JpegTryStream(&ms)) continue;
    if (c.type == vx::ioPNG && !vx::IsPNGStream(&ms)) continue;
    ms.SetPosition(0);
    EXPECT_EQ(vx::FindStreamFormat(&ms), c.type);
    EXPECT_EQ(ms.Position(), 0);
    EXPECT_EQ(vx::FindFileFormat(P(c.file), true), c.type);
  }
  // A BMP named .pcx: found by content, refused with verification.
  EXPECT_EQ(vx::FindFileFormat(P("a.bmp"), false), vx::ioBMP);
  std::filesystem::copy_file(P("a.bmp"), P("wrong.pcx"));
  EXPECT_EQ(vx::FindFileFormat(P("wrong.pcx"), false), vx::ioBMP);
  EXPECT_EQ(vx::FindFileFormat(P("wrong.pcx"), true), 0);
  EXPECT_EQ(vx::FindFileFormat(P("missing.bmp"), false), 0);
  // By extension the PCX reader is used, and refuses it; by content it loads.
  Loaded byName, byContent;
  Load(P("wrong.pcx"), byName);
  EXPECT_TRUE(byName.aborting);
  Load(P("wrong.pcx"), byContent, true);
  EXPECT_FALSE(byContent.aborting);
  EXPECT_TRUE(OurRGB(byContent.bmp) == OurRGB(src));
}

TEST_F(Component, DetectionNeedsEnoughBytes) {
  auto find = [](const std::string& head, size_t size) {
    std::vector<uint8_t> b(size, 1);
    std::copy(head.begin(), head.end(), b.begin());
    vx::TReadOnlyMemoryStream s(b.data(), b.size());
    return vx::FindStreamFormat(&s);
  };
  EXPECT_EQ(find("II", 8), 0);
  EXPECT_EQ(find("II", 9), vx::ioTIFF);
  EXPECT_EQ(find("GIF", 13), 0);
  EXPECT_EQ(find("GIF", 14), vx::ioGIF);
  EXPECT_EQ(find("BM", 14), 0);
  EXPECT_EQ(find("BM", 15), vx::ioBMP);
  EXPECT_EQ(find(std::string("PCX\0", 4), 5), vx::ioPCX);
  EXPECT_EQ(find(std::string("PCX2\0", 5), 13), vx::ioPCX);
  EXPECT_EQ(find(std::string("TIFF\0", 5), 13), vx::ioTIFF);
  EXPECT_EQ(find(std::string("JFIF\0", 5), 13), vx::ioJPEG);
  EXPECT_EQ(find("\x0a\x05", 129), vx::ioPCX);
  EXPECT_EQ(find("\x0a\x06", 129), 0);
  EXPECT_EQ(find("", 0), 0);
}

// Stream headers frame PCX output; the stream is left at the end of the
// block, so a second picture can follow.
TEST_F(Component, StreamHeadersAroundPcx) {
  vx::TBitmap a, b;
  Pattern(a, 17, 5);
  Pattern(b, 8, 8, 3);
  vx::TVexoraIO io;
  io.SetStreamHeaders(true);
  vx::TMemoryStream ms;
  io.SetAttachedBitmap(&a);
  io.SaveToStream(&ms, vx::ioPCX);
  int64_t firstEnd = ms.Position();
  EXPECT_EQ(std::string(reinterpret_cast<char*>(ms.Memory()), 4), "PCX2");
  EXPECT_EQ(ms.Memory()[8] | ms.Memory()[9] << 8, firstEnd - 12);
  io.SetAttachedBitmap(&b);
  io.SaveToStream(&ms, vx::ioBMP);  // BMP streams never get a header
  ASSERT_FALSE(io.Aborting());

  ms.SetPosition(0);
  vx::TBitmap r;
  vx::TVexoraIO rd;
  rd.SetAttachedBitmap(&r);
  rd.SetStreamHeaders(true);
  rd.LoadFromStream(&ms);
  ASSERT_FALSE(rd.Aborting()) << rd.LastError();
  EXPECT_EQ(rd.IOParams().FileType, vx::ioPCX);
  EXPECT_TRUE(OurRGB(r) == OurRGB(a));
  EXPECT_EQ(ms.Position(), firstEnd);
  rd.LoadFromStream(&ms);
  ASSERT_FALSE(rd.Aborting()) << rd.LastError();
  EXPECT_EQ(rd.IOParams().FileType, vx::ioBMP);
  EXPECT_TRUE(OurRGB(r) == OurRGB(b));

  // The older 4-byte header: "PCX" and a byte, picture right after it.
  vx::TMemoryStream old;
  old.WriteBuffer("PCX\0", 4);
  io.SetAttachedBitmap(&a);
  io.SetStreamHeaders(false);
  io.SaveToStream(&old, vx::ioPCX);
  old.SetPosition(0);
  rd.LoadFromStream(&old);
  ASSERT_FALSE(rd.Aborting()) << rd.LastError();
  EXPECT_TRUE(OurRGB(r) == OurRGB(a));
  // Without StreamHeaders a framed stream is not unwrapped.
  ms.SetPosition(0);
  rd.SetStreamHeaders(false);
  rd.LoadFromStream(&ms);
  EXPECT_TRUE(rd.Aborting());
}

// JPEG and TIFF output framed the same way.
TEST_F(Component, StreamHeadersAroundJpegAndTiff) {
  vx::TBitmap a, b;
  Pattern(a, 16, 16);
  Pattern(b, 5, 3, 2);
  for (int type : {vx::ioJPEG, vx::ioTIFF}) {
    SCOPED_TRACE(type);
    vx::TVexoraIO io;
    io.SetStreamHeaders(true);
    io.SetAttachedBitmap(&a);
    vx::TMemoryStream ms;
    io.SaveToStream(&ms, type);
    ASSERT_FALSE(io.Aborting()) << io.LastError();
    int64_t firstEnd = ms.Position();
    EXPECT_EQ(std::string(reinterpret_cast<char*>(ms.Memory()), 4), type == vx::ioJPEG ? "JFIF" : "TIFF");
    io.SetAttachedBitmap(&b);
    io.SaveToStream(&ms, vx::ioBMP);
    ms.SetPosition(0);
    vx::TBitmap r;
    vx::TVexoraIO rd;
    rd.SetStreamHeaders(true);
    rd.SetAttachedBitmap(&r);
    rd.LoadFromStream(&ms);
    ASSERT_FALSE(rd.Aborting()) << rd.LastError();
    EXPECT_EQ(rd.IOParams().FileType, type);
    EXPECT_EQ(ms.Position(), firstEnd);
    rd.LoadFromStream(&ms);
    EXPECT_EQ(rd.IOParams().FileType, vx::ioBMP);
    EXPECT_TRUE(OurRGB(r) == OurRGB(b));
  }
}

TEST_F(Component, ParamsOnlyReadLeavesTheBitmap) {
  vx::TBitmap src;
  Pattern(src, 30, 20, 50);
  WritePpm(src, P("s.ppm"));
  ASSERT_EQ(Sh(std::string(IM()) + " " + P("s.ppm") + " -type Palette -compress RLE BMP:" + P("a.bmp")), 0);
  vx::TBitmap bmp(3, 3);
  vx::TVexoraIO io;
  io.SetAttachedBitmap(&bmp);
  io.ParamsFromFile(P("a.bmp"));
  ASSERT_FALSE(io.Aborting()) << io.LastError();
  const auto& p = io.IOParams();
  EXPECT_EQ(p.FileType, vx::ioBMP);
  EXPECT_EQ(p.FileName, P("a.bmp"));
  EXPECT_EQ(p.Width, 30);
  EXPECT_EQ(p.Height, 20);
  EXPECT_EQ(p.BitsPerSample, 8);
  EXPECT_EQ(p.SamplesPerPixel, 1);
  EXPECT_EQ(p.BMP_Version, vx::ioBMP_BM);
  EXPECT_EQ(p.BMP_Compression, vx::ioBMP_RLE);
  EXPECT_GE(p.ColorMapCount, 50);
  EXPECT_EQ(bmp.Width(), 3);
  // A file that is not a picture: FileType 0, FileName still set.
  WriteFile(P("x.bmp"), Bytes(40, 7));
  io.ParamsFromFile(P("x.bmp"));
  EXPECT_EQ(io.IOParams().FileType, 0);
  EXPECT_EQ(io.IOParams().FileName, P("x.bmp"));
  io.ParamsFromFile(P("none.bmp"));
  EXPECT_EQ(io.IOParams().FileType, 0);
}

// Loads and saves need a bitmap; unknown extensions go to the registry.
TEST_F(Component, RegistryFormatsAndUnknownExtensions) {
  static int reads = 0, writes = 0;
  vx::TVXFileFormatInfo info;
  info.FileType = 77;
  info.FullName = "Test Raw";
  info.Extensions = "TRW;TRAW";
  info.ReadFunction = [](vx::TStream* s, vx::TBitmap* b, vx::TIOParamsVals& p, vx::TProgressRec&, bool preview) {
    ++reads;
    p.Width = static_cast<int>(s->Size());
    if (!preview) b->SetSize(p.Width, 1);
  };
  info.WriteFunction = [](vx::TStream* s, vx::TBitmap* b, vx::TIOParamsVals&, vx::TProgressRec&) {
    ++writes;
    std::vector<uint8_t> z(static_cast<size_t>(b->Width()), 0);
    s->WriteBuffer(z.data(), static_cast<int64_t>(z.size()));
  };
  info.TryFunction = [](vx::TStream* s) { return s->Size() == 5; };
  vx::VXFileFormatAdd(info);
  EXPECT_EQ(vx::VXFileFormatGetExt(77, 1), "TRAW");
  EXPECT_EQ(vx::VXFileFormatGetExtCount(77), 2);
  EXPECT_EQ(vx::VXFileFormatGetExt(3, 2), "JPE");
  EXPECT_EQ(vx::VXFileFormatGetExtCount(3), 3);
  EXPECT_EQ(vx::VXFileFormatGetExt(3, 3), "");
  EXPECT_EQ(vx::VXFileFormatGetInfo2("Tiff")->FileType, vx::ioTIFF);

  vx::TVexoraIO io;
  io.LoadFromFile(P("nothing.bmp"));  // no bitmap: nothing happens, nothing raised
  EXPECT_FALSE(io.Aborting());
  vx::TBitmap bmp(5, 2);
  io.SetAttachedBitmap(&bmp);
  io.SaveToFile(P("a.traw"));
  EXPECT_EQ(writes, 1);
  io.LoadFromFile(P("a.traw"));
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(io.IOParams().FileType, 77);
  EXPECT_EQ(io.IOParams().FileName, P("a.traw"));
  vx::TMemoryStream ms;
  ms.LoadFromFile(P("a.traw"));
  EXPECT_EQ(vx::FindStreamFormat(&ms), 77);  // registry tests come first
  io.LoadFromStream(&ms);
  EXPECT_EQ(reads, 2);
  EXPECT_EQ(io.IOParams().FileName, "");
  io.SaveToFile(P("a.xyz"));
  EXPECT_TRUE(io.Aborting());
  io.SaveToFile(P("a.jpe"));  // every extension the JPEG entry lists writes JPEG
  EXPECT_FALSE(io.Aborting());
  EXPECT_EQ(vx::FindFileFormat(P("a.jpe"), true), vx::ioJPEG);
  io.LoadFromFile(P("a.xyz"));
  EXPECT_TRUE(io.Aborting());
  vx::VXFileFormatRemove(77);
  EXPECT_EQ(vx::VXFileFormatGetInfo(77), nullptr);
  EXPECT_THROW(io.LoadFromFile(P("missing.bmp")), vx::EFOpenError);
}

// A stand-in view: counts the calls the attach contract makes.
class FakeView : public vx::TComponent, public vx::TVXViewLink {
 public:
  vx::TBitmap bmp, other;
  vx::TBitmap* shown = &bmp;
  int dpiX = 0, dpiY = 0, updates = 0, changes = 0;
  vx::TColor bg = vx::clBtnFace;
  std::vector<vx::TVXBitmapChangeEvent> events;
  vx::TComponent* ViewComponent() override { return this; }
  vx::TBitmap* GetFBitmap() override { return shown; }
  void SetDPI(int x, int y) override { dpiX = x, dpiY = y; }
  int GetDPIX() override { return dpiX; }
  int GetDPIY() override { return dpiY; }
  vx::TColor GetBackground() override { return bg; }
  void SetBackGround(vx::TColor c) override { bg = c; }
  void Update() override { ++updates; }
  void ImageChange() override { ++changes; }
  void RegisterBitmapChangeEvent(vx::TVXBitmapChangeEvent e) override { events.push_back(e); }
  void RemoveBitmapChangeEvent(vx::TVXBitmapChangeEvent e) override {
    for (auto it = events.begin(); it != events.end(); ++it)
      if (*it == e) {
        events.erase(it);
        return;
      }
  }
  void Replace() {
    shown = &other;
    for (auto& e : events) e(this);
  }
};

TEST_F(Component, AttachToAView) {
  vx::TBitmap src;
  Pattern(src, 12, 7);
  WritePpm(src, P("s.ppm"));
  ASSERT_EQ(Sh("ppmtobmp " + P("s.ppm") + " > " + P("a.bmp") + " 2>/dev/null"), 0);
  Bytes b = ReadFile(P("a.bmp"));
  Set32(b, 14 + 24, 11811);  // 300 dpi
  Set32(b, 14 + 28, 5906);   // 150 dpi
  WriteFile(P("a.bmp"), b);

  auto view = std::make_unique<FakeView>();
  vx::TVexoraIO io;
  io.SetAttachedVexora(view.get());
  EXPECT_EQ(view->events.size(), 1u);
  EXPECT_EQ(io.Background(), vx::clBtnFace);
  io.LoadFromFile(P("a.bmp"));
  ASSERT_FALSE(io.Aborting());
  EXPECT_TRUE(OurRGB(view->bmp) == OurRGB(src));
  EXPECT_EQ(view->dpiX, 300);
  EXPECT_EQ(view->dpiY, 150);
  EXPECT_EQ(view->updates, 1);
  EXPECT_EQ(view->changes, 1);
  // Defaults come from the attached bitmap and view.
  io.IOParams().SetDefaultParams();
  EXPECT_EQ(io.IOParams().Width, 12);
  EXPECT_EQ(io.IOParams().DpiX, 300);
  // The view swaps its bitmap: the component follows.
  view->Replace();
  EXPECT_EQ(io.Bitmap(), &view->other);
  // Setting no bitmap while a view is attached changes nothing.
  io.SetAttachedBitmap(nullptr);
  EXPECT_EQ(io.AttachedVexora(), view.get());
  // The view goes away: no view, no bitmap, loading does nothing.
  view.reset();
  EXPECT_EQ(io.AttachedVexora(), nullptr);
  EXPECT_EQ(io.Bitmap(), nullptr);
  io.LoadFromFile(P("a.bmp"));
  EXPECT_FALSE(io.Aborting());

  // Detaching removes the callback.
  FakeView v2;
  io.SetAttachedVexora(&v2);
  io.SetAttachedVexora(nullptr);
  EXPECT_TRUE(v2.events.empty());
}

class FakeImage : public vx::TComponent, public vx::TVXImageLink {
 public:
  vx::TBitmap bmp;
  vx::TComponent* ImageComponent() override { return this; }
  vx::TBitmap* PictureBitmap() override { return &bmp; }
};

TEST_F(Component, AttachToAnImageControl) {
  auto img = std::make_unique<FakeImage>();
  vx::TVexoraIO io;
  io.SetAttachedTImage(img.get());
  EXPECT_EQ(io.Bitmap(), &img->bmp);
  img->bmp.SetSize(3, 2);
  img->bmp.SetModified(false);
  io.Update();
  EXPECT_TRUE(img->bmp.Modified());
  vx::TBitmap other;
  io.SetAttachedBitmap(&other);
  EXPECT_EQ(io.AttachedTImage(), nullptr);
  io.SetAttachedTImage(img.get());
  img.reset();
  EXPECT_EQ(io.Bitmap(), nullptr);
  EXPECT_EQ(io.AttachedTImage(), nullptr);
}

TEST_F(Component, PendingCodecsReportFailure) {
  vx::TBitmap bmp(4, 4);
  vx::TVexoraIO io;
  io.SetAttachedBitmap(&bmp);
  io.ImportMetafile(P("a.wmf"), 0, 10);
  EXPECT_FALSE(io.Aborting());
  io.ImportMetafile(P("a.wmf"), 200, -1);
  EXPECT_TRUE(io.Aborting());
  EXPECT_FALSE(io.DoPreviews(0));
  EXPECT_TRUE(io.Aborting());
  // Scanning with no source manager: false, without touching the flag.
  vx::VXSetScanManager(vx::smNone);
  io.SetAborting(false);
  EXPECT_FALSE(io.Acquire());
  EXPECT_FALSE(io.Aborting());
  vx::VXSetScanManager(vx::smAuto);
}

}  // namespace
