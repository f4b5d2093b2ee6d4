// Saves that fail must say so and leave the destination as it was: every
// writer on a stream that fills up, every file save and in-place edit on a
// full disk, and the tool, which never deletes a file it did not create.
#include "IoTestUtil.h"

#include <sys/stat.h>

#include <functional>
#include <map>

#include <vexora/codecs/gif/GifCodec.h>
#include <vexora/codecs/jpeg/JpegCodec.h>
#include <vexora/codecs/png/PngCodec.h>
#include <vexora/codecs/tiff/TiffCodec.h>
#include <vexora/platform/core/Exceptions.h>
#include "support/FileFaults.h"

using namespace vxt;
using namespace vx;

namespace {

using TWriter = std::function<void(TStream*, TBitmap*, TIOParamsVals&, TProgressRec&)>;

struct WriterCase {
  const char* ext;
  TWriter write;
};

const WriterCase kWriters[] = {
    {"bmp", BMPWriteStream},
    {"pcx", WritePcxStream},
    {"gif", WriteGifStream},
    {"jpg", WriteJPegStream},
    {"png", WritePNGStream},
    {"tif", [](TStream* s, TBitmap* b, TIOParamsVals& p, TProgressRec& r) { TIFFWriteStream(s, false, b, r, p); }},
};

// Noise does not compress: every format's output is several kilobytes.
void Noise(TBitmap& b, int w, int h) {
  b.SetPixelFormat(pf24bit);
  b.SetSize(w, h);
  uint32_t s = 12345;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w * 3; ++x) {
      s = s * 1103515245u + 12345u;
      b.Scanline(y)[x] = static_cast<uint8_t>(s >> 16);
    }
}

class SafeSave : public TempDirTest {
 protected:
  // Saves through the component; true when it reported success.
  bool SaveOk(TBitmap& b, const std::string& file, std::string* why = nullptr) {
    TVexoraIO io;
    io.SetAttachedBitmap(&b);
    try {
      io.SaveToFile(file);
    } catch (const std::exception& e) {
      if (why) *why = e.what();
      return false;
    }
    if (why) *why = io.LastError();
    return !io.Aborting();
  }
  std::string Text(const std::string& f) {
    Bytes b = ReadFile(f);
    return std::string(b.begin(), b.end());
  }
  int Tool(const std::string& args, std::string* err, const std::string& prefix = "") {
    const int st = Sh(prefix + std::string(VX_TOOL_PATH) + " " + args + " >/dev/null 2>" + P("err.txt"));
    *err = Text(P("err.txt"));
    std::remove(P("err.txt").c_str());
    return st;
  }
};

}  // namespace

// A writer whose stream stops taking bytes at any point reports the failure
// (by exception or the aborting flag), never success.
TEST_F(SafeSave, EveryWriterReportsAStreamThatFillsUp) {
  TBitmap b;
  Noise(b, 48, 40);
  for (const auto& w : kWriters) {
    TMemoryStream whole;
    {
      TIOParamsVals p;
      bool aborting = false;
      TProgressRec r;
      r.Aborting = &aborting;
      w.write(&whole, &b, p, r);
      ASSERT_FALSE(aborting) << w.ext;
    }
    const int64_t n = whole.Size();
    ASSERT_GT(n, 100) << w.ext;
    for (int64_t limit : {int64_t(0), int64_t(1), int64_t(20), n / 2, n - 1}) {
      SCOPED_TRACE(std::string(w.ext) + " limit " + std::to_string(limit));
      vxtest::TFailingStream s(limit);
      TIOParamsVals p;
      bool aborting = false;
      TProgressRec r;
      r.Aborting = &aborting;
      bool threw = false;
      try {
        w.write(&s, &b, p, r);
      } catch (const std::exception&) {
        threw = true;
      }
      EXPECT_TRUE(threw || aborting) << "reported success with " << s.Size() << " bytes written";
    }
  }
}

// On a full disk every save fails, whatever its size: the small ones once
// fitted the stream's buffer and the error was lost when it was destroyed.
TEST_F(SafeSave, EveryFileSaveFailsOnAFullDiskAndKeepsThePreviousFile) {
  TBitmap small, big;
  Noise(small, 24, 20);
  Noise(big, 300, 260);
  for (const auto& w : kWriters) {
    const std::string file = P(std::string("pic.") + w.ext);
    WriteFile(file, Bytes{'o', 'l', 'd'});
    for (TBitmap* b : {&small, &big}) {
      SCOPED_TRACE(std::string(w.ext) + (b == &small ? " small" : " big"));
      std::string why;
      {
        vxtest::TFileSizeLimit limit(100);
        EXPECT_FALSE(SaveOk(*b, file, &why));
      }
      EXPECT_EQ(Text(file), "old");
    }
  }
  EXPECT_EQ(vxtest::ListDir(dir_), "pic.bmp\npic.gif\npic.jpg\npic.pcx\npic.png\npic.tif\n");
}

// In-place page edits copy the file, edit the copy and rename it over the
// original: a failure anywhere leaves the original byte for byte.
TEST_F(SafeSave, InPlaceEditsLeaveTheOriginalOnFailure) {
  TBitmap page;
  Noise(page, 64, 48);
  TVexoraIO io;
  io.SetAttachedBitmap(&page);
  io.SaveToFile(P("doc.tif"));
  ASSERT_EQ(io.InsertToFileTIFF(P("doc.tif")), 2);
  ASSERT_EQ(io.InsertToFileTIFF(P("doc.tif")), 3);
  io.SaveToFile(P("anim.gif"));
  ASSERT_EQ(io.InsertToFileGif(P("anim.gif")), 2);
  const Bytes tif = ReadFile(P("doc.tif")), gif = ReadFile(P("anim.gif"));

  struct Edit {
    const char* name;
    std::function<void()> run;
  } edits[] = {
      {"insert tiff", [&] { io.InsertToFileTIFF(P("doc.tif")); }},
      {"delete tiff", [&] { io.DeleteTIFFIm(P("doc.tif"), 0); }},
      {"insert gif", [&] { io.InsertToFileGif(P("anim.gif")); }},
      {"delete gif", [&] { io.DeleteGifIm(P("anim.gif"), 0); }},
      {"loop gif", [&] { algo::GifMakeAnimate(P("anim.gif"), 3, 64, 48); }},
  };
  for (const auto& e : edits) {
    SCOPED_TRACE(e.name);
    bool failed = false;
    {
      vxtest::TFileSizeLimit limit(static_cast<uint64_t>(tif.size() < gif.size() ? tif.size() : gif.size()) / 2);
      try {
        io.SetAborting(false);
        e.run();
        failed = io.Aborting();
      } catch (const std::exception&) {
        failed = true;
      }
    }
    EXPECT_TRUE(failed);
    EXPECT_EQ(ReadFile(P("doc.tif")), tif);
    EXPECT_EQ(ReadFile(P("anim.gif")), gif);
  }
  EXPECT_EQ(vxtest::ListDir(dir_), "anim.gif\ndoc.tif\n");
  // Without the fault the same edits go through.
  io.SetAborting(false);
  EXPECT_EQ(io.DeleteTIFFIm(P("doc.tif"), 0), 3);
  EXPECT_EQ(io.EnumTIFFIm(P("doc.tif")), 2);
  EXPECT_EQ(io.DeleteGifIm(P("anim.gif"), 0), 1);
}

// The tool fails with exit 1 and a message, and leaves what was there: a
// read-only file, a file whose extension has no writer, a folder, and the
// previous version of a file on a full disk.
TEST_F(SafeSave, ToolNeverDeletesWhatItDidNotCreate) {
  TBitmap b;
  Noise(b, 80, 60);
  ASSERT_TRUE(SaveOk(b, P("in.bmp")));
  WriteFile(P("ro.png"), Bytes{'r', 'o'});
  ::chmod(P("ro.png").c_str(), 0444);
  WriteFile(P("notes.txt"), Bytes{'n', 'o', 't', 'e', 's'});
  std::filesystem::create_directory(P("empty.png"));
  WriteFile(P("prev.png"), Bytes{'p', 'r', 'e', 'v'});
  std::string err;
  EXPECT_EQ(Tool("convert " + P("in.bmp") + " " + P("ro.png"), &err), 1);
  EXPECT_NE(err.find(P("ro.png")), std::string::npos) << err;
  EXPECT_EQ(Text(P("ro.png")), "ro");
  EXPECT_EQ(Tool("convert " + P("in.bmp") + " " + P("notes.txt"), &err), 1);
  EXPECT_NE(err.find("no writer"), std::string::npos) << err;
  EXPECT_EQ(Text(P("notes.txt")), "notes");
  EXPECT_EQ(Tool("convert " + P("in.bmp") + " " + P("empty.png"), &err), 1);
  EXPECT_NE(err.find("directory"), std::string::npos) << err;
  EXPECT_TRUE(std::filesystem::is_directory(P("empty.png")));
  // ulimit -f counts blocks of 1024 bytes in dash: the PNG of 80 × 60 noise needs more.
  for (const char* ext : {"png", "bmp", "tif", "gif", "pcx", "jpg"}) {
    const std::string out = P(std::string("prev.") + ext);
    WriteFile(out, Bytes{'p', 'r', 'e', 'v'});
    EXPECT_EQ(Tool("convert " + P("in.bmp") + " " + out, &err, "ulimit -f 1; "), 1) << ext;
    EXPECT_FALSE(err.empty()) << ext;
    EXPECT_EQ(Text(out), "prev") << ext;
  }
  EXPECT_EQ(vxtest::ListDir(dir_),
            "empty.png\nin.bmp\nnotes.txt\nprev.bmp\nprev.gif\nprev.jpg\nprev.pcx\nprev.png\nprev.tif\nro.png\n");
}

// The same on a real small file system, where the machine allows mounting
// one: every format through the tool, and every in-place edit.
TEST_F(SafeSave, ToolOnASmallFullFileSystem) {
  vxtest::TSmallDisk disk(1024);
  if (!disk.Ok()) GTEST_SKIP() << disk.Why() << "; the injected-failure tests above cover the same paths";
  TBitmap b;
  Noise(b, 120, 100);
  ASSERT_TRUE(SaveOk(b, P("in.bmp")));
  const std::string d = disk.Dir() + "/";
  const char* exts[] = {"png", "bmp", "tif", "gif", "pcx", "jpg"};
  std::map<std::string, Bytes> before;
  for (const char* e : exts) {
    ASSERT_TRUE(SaveOk(b, d + "out." + e)) << e;
    before[e] = ReadFile(d + "out." + e);
  }
  {
    TVexoraIO io;
    io.SetAttachedBitmap(&b);
    ASSERT_EQ(io.InsertToFileTIFF(d + "out.tif"), 2);
    ASSERT_EQ(io.InsertToFileGif(d + "out.gif"), 2);
    before["tif"] = ReadFile(d + "out.tif");
    before["gif"] = ReadFile(d + "out.gif");
  }
  disk.FillLeaving(2048);
  std::string err;
  for (const char* e : exts) {
    const std::string o = d + "out." + e;
    EXPECT_EQ(Tool("convert " + P("in.bmp") + " " + o, &err), 1) << e;
    EXPECT_NE(err.find(o), std::string::npos) << err;
    EXPECT_EQ(ReadFile(o), before[e]) << e;
  }
  TVexoraIO io;
  io.SetAttachedBitmap(&b);
  struct Edit {
    const char* name;
    std::function<void()> run;
  } edits[] = {
      {"insert tiff", [&] { io.InsertToFileTIFF(d + "out.tif"); }},
      {"delete tiff", [&] { io.DeleteTIFFIm(d + "out.tif", 0); }},
      {"insert gif", [&] { io.InsertToFileGif(d + "out.gif"); }},
      {"delete gif", [&] { io.DeleteGifIm(d + "out.gif", 0); }},
      {"loop gif", [&] { algo::GifMakeAnimate(d + "out.gif", 2, 120, 100); }},
  };
  for (const auto& e : edits) {
    bool failed = false;
    try {
      io.SetAborting(false);
      e.run();
      failed = io.Aborting();
    } catch (const EStreamError&) {
      failed = true;
    }
    EXPECT_TRUE(failed) << e.name;
  }
  EXPECT_EQ(ReadFile(d + "out.tif"), before["tif"]);
  EXPECT_EQ(ReadFile(d + "out.gif"), before["gif"]);
  EXPECT_EQ(vxtest::ListDir(disk.Dir()), "filler\nout.bmp\nout.gif\nout.jpg\nout.pcx\nout.png\nout.tif\n");
}
