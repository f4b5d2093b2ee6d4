// GIFs written at test time by independent tools decode, frame by frame at
// each frame's own size, to the pixels and fields giflib reads from them
// (and to ImageMagick's pixels).
#include <gtest/gtest.h>

#include <fstream>

#include "GifTestUtil.h"
#include <vexora/codecs/gif/GifCodec.h>
#include <vexora/codecs/gif/GifLzw.h>
#include <vexora/io/LzwCoders.h>

using namespace vx;

namespace {

// Fixture whose source pictures are written once to the scratch folder and shared by its tests. A
// test makes a GIF from them with Make and usually hands the path to CheckAgainstPeers.
class GifRead : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    VXInstallLzwCoders();
    const std::string d = gt::TempDir();
    gt::WritePPM(d + "/p2.ppm", gt::TestPicture(33, 21, 2, 1));
    gt::WritePPM(d + "/p16.ppm", gt::TestPicture(40, 30, 16, 2));
    gt::WritePPM(d + "/p200.ppm", gt::TestPicture(64, 45, 200, 3));
    for (int i = 0; i < 4; ++i) gt::WritePPM(d + "/f" + std::to_string(i) + ".ppm", gt::TestPicture(24, 18, 12, 10 + unsigned(i)));
    // Frames that differ only in small areas, for optimised animations.
    gt::Picture base = gt::TestPicture(30, 20, 8, 20);
    for (int i = 0; i < 3; ++i) {
      gt::Picture p = base;
      // Paints a 7 × 6 patch that moves 4 right and 1 down per frame: columns 5 to 11 and rows 3
      // to 8 in frame 0, columns 13 to 19 and rows 5 to 10 in frame 2. Red and green are replaced
      // and blue is kept.
      for (int y = 3 + i; y < 9 + i; ++y)
        for (int x = 5 + 4 * i; x < 12 + 4 * i; ++x) {
          p.rgb[(size_t(y) * 30 + size_t(x)) * 3] = 250;
          p.rgb[(size_t(y) * 30 + size_t(x)) * 3 + 1] = uint8_t(40 * i);
        }
      gt::WritePPM(d + "/o" + std::to_string(i) + ".ppm", p);
    }
  }

  // Makes a GIF with a shell command run in the scratch folder.
  static std::string Make(const std::string& name, const std::string& cmd) {
    int st = 0;
    // The parentheses make the redirection cover the whole command, while a redirection inside cmd
    // still writes its own file. Relative names resolve in the scratch folder, where the source
    // pictures are.
    gt::Run("cd " + gt::Quote(gt::TempDir()) + " && ( " + cmd + " ) >/dev/null 2>&1", &st);
    // A fatal assertion is not allowed in a function that returns a value, so a failed command is
    // only recorded and the path is returned regardless.
    EXPECT_EQ(st, 0) << cmd;
    return gt::TempPath(name);
  }

  // Every frame of the file against giflib (and, for the pixels, ImageMagick).
  static void CheckAgainstPeers(const std::string& path, bool withMagick = true) {
    // The fatal checks here leave only this helper, so the calling test goes on with its next
    // file.
    SCOPED_TRACE(path);
    gt::Dump d = gt::GiflibDump(path);
    ASSERT_TRUE(d.ok);
    ASSERT_FALSE(d.frames.empty());
    const auto text = gt::GiftextFields(path);
    const auto magick = gt::MagickFields(path);
    // Frame counts must agree before the loop, which uses one index for each tool's list.
    ASSERT_EQ(text.size(), d.frames.size());
    if (withMagick) {
      ASSERT_EQ(magick.size(), d.frames.size());
    }
    for (size_t k = 0; k < d.frames.size(); ++k) {
      SCOPED_TRACE(testing::Message() << "frame " << k);
      const gt::DumpFrame& f = d.frames[k];
      TBitmap bmp;
      TIOParamsVals p;
      int count = -1;
      // Bitmap and parameters are new for each frame, so a field the reader fails to set cannot
      // pass with the value of the frame before.
      ASSERT_TRUE(gt::ReadFrame(path, int(k), bmp, p, count));
      EXPECT_EQ(count, int(d.frames.size()));
      // the fields as giftext prints them
      const gt::FrameFields& t = text[k];
      EXPECT_EQ(p.GIF_WinWidth, t.screenWidth);
      EXPECT_EQ(p.GIF_WinHeight, t.screenHeight);
      EXPECT_EQ(p.GIF_XPos, t.left);
      EXPECT_EQ(p.GIF_YPos, t.top);
      EXPECT_EQ(p.Width, t.width);
      EXPECT_EQ(p.Height, t.height);
      EXPECT_EQ(p.GIF_DelayTime, t.delay);
      EXPECT_EQ(p.GIF_FlagTranspColor, t.transparent);
      EXPECT_EQ(p.GIF_Interlaced, t.interlaced);
      // and as ImageMagick identifies them
      if (withMagick) {
        const gt::FrameFields& m = magick[k];
        EXPECT_EQ(p.GIF_XPos, m.left);
        EXPECT_EQ(p.GIF_YPos, m.top);
        EXPECT_EQ(p.Width, m.width);
        EXPECT_EQ(p.Height, m.height);
        EXPECT_EQ(p.GIF_DelayTime, m.delay);
      }
      EXPECT_EQ(p.GIF_WinWidth, d.screenWidth);
      EXPECT_EQ(p.GIF_WinHeight, d.screenHeight);
      EXPECT_EQ(p.GIF_XPos, f.left);
      EXPECT_EQ(p.GIF_YPos, f.top);
      EXPECT_EQ(p.Width, f.width);
      EXPECT_EQ(p.Height, f.height);
      EXPECT_EQ(p.GIF_Interlaced, f.interlaced);
      EXPECT_EQ(p.GIF_DelayTime, f.delay);
      EXPECT_EQ(p.GIF_FlagTranspColor, f.transparent >= 0);
      // A frame's own colour table takes the place of the global one, and the reported colour
      // count must follow the table in use.
      const auto& map = f.localMap.empty() ? d.globalMap : f.localMap;
      EXPECT_EQ(p.ColorMapCount, int(map.size()));
      // A transparent index can lie beyond the table; there is then no colour to compare, only the
      // flag checked above.
      if (f.transparent >= 0 && size_t(f.transparent) < map.size()) {
        EXPECT_EQ(p.GIF_TranspColor, map[size_t(f.transparent)]);
      }
      // Without a graphic control block the transparent colour falls back to entry 0 of the table,
      // while the flag stays off.
      if (!f.hasControl && !map.empty()) {
        EXPECT_EQ(p.GIF_TranspColor, map[0]);
      }
      // The bitmap has the size of the frame and not of the screen, so frames are not composed
      // onto the ones before.
      ASSERT_EQ(bmp.Width(), f.width);
      ASSERT_EQ(bmp.Height(), f.height);
      const gt::Picture ours = gt::BitmapPicture(bmp);
      EXPECT_EQ(ours.rgb, gt::DumpPicture(d, f).rgb);
      // Frames with a transparent index are compared with giflib's pixels only.
      if (withMagick && f.transparent < 0) {
        gt::Picture im = gt::MagickFrame(path, int(k));
        EXPECT_EQ(im.width, f.width);
        EXPECT_EQ(ours.rgb, im.rgb);
      }
    }
  }
};

}  // namespace

TEST_F(GifRead, ImageMagickStills) {
  // The GIF87: prefix makes ImageMagick write the older version, which is checked by name below.
  CheckAgainstPeers(Make("im87.gif", "convert-im6.q16 p16.ppm GIF87:im87.gif"));
  CheckAgainstPeers(Make("im89.gif", "convert-im6.q16 p16.ppm im89.gif"));
  CheckAgainstPeers(Make("im256i.gif", "convert-im6.q16 p200.ppm -interlace GIF im256i.gif"));
  CheckAgainstPeers(Make("im2.gif", "convert-im6.q16 p2.ppm im2.gif"));
  CheckAgainstPeers(Make("imt.gif", "convert-im6.q16 p16.ppm -transparent 'rgb(11,50,0)' imt.gif"));
  TBitmap bmp;
  TIOParamsVals p;
  int count = 0;
  ASSERT_TRUE(gt::ReadFrame(gt::TempPath("im87.gif"), 0, bmp, p, count));
  EXPECT_EQ(p.GIF_Version, "GIF87a");
  EXPECT_EQ(p.SamplesPerPixel, 1);
  ASSERT_TRUE(gt::ReadFrame(gt::TempPath("imt.gif"), 0, bmp, p, count));
  // Shows that the file really has a transparent colour. The comparison with the peers would also
  // pass if no tool saw one.
  EXPECT_TRUE(p.GIF_FlagTranspColor);
}

TEST_F(GifRead, ImageMagickAnimations) {
  CheckAgainstPeers(Make("imbg.gif", "convert-im6.q16 -delay 12 -dispose Background f0.ppm f1.ppm f2.ppm -loop 0 imbg.gif"));
  // Settings apply to the pictures that follow them, so the first frame has delay 5 and the other
  // three have 40.
  CheckAgainstPeers(Make("imprev.gif", "convert-im6.q16 -delay 5 -dispose Previous f0.ppm -delay 40 f1.ppm f2.ppm f3.ppm imprev.gif"));
  CheckAgainstPeers(Make("imopt.gif", "convert-im6.q16 -delay 8 o0.ppm o1.ppm o2.ppm -layers Optimize imopt.gif"));
  // The optimised frames really are sub-rectangles at an offset.
  gt::Dump d = gt::GiflibDump(gt::TempPath("imopt.gif"));
  // If the optimiser had kept full frames, the offset checks would have tested nothing, so the
  // second frame must be narrower than the 30-pixel screen and placed away from the corner.
  ASSERT_EQ(d.frames.size(), 3u);
  EXPECT_LT(d.frames[1].width, 30);
  EXPECT_GT(d.frames[1].left + d.frames[1].top, 0);
}

TEST_F(GifRead, GiflibBuiltFrames) {
  // giflib's own encoder: local tables, positions, interlacing, transparency.
  std::ofstream t(gt::TempPath("desc.txt"));
  // Text description for gifbuild. The graphics control block stands before image 1 and applies to
  // that image only; the background index 3 names the colour (10, 200, 10) checked below.
  t << "screen width 20\nscreen height 12\nscreen colors 4\nscreen background 3\npixel aspect byte 0\n\n"
       "screen map\n\trgb 000 000 000 is 0\n\trgb 255 255 255 is 1\n\trgb 200 010 010 is 2\n\trgb 010 200 010 is 3\nend\n\n"
       "graphics control\n\tdisposal mode 1\n\tuser input flag off\n\tdelay 33\n\ttransparent index 2\nend\n\n"
       "image # 1\nimage left 0\nimage top 0\nimage bits 20 by 12\n";
  for (int y = 0; y < 12; ++y) {
    // One digit per pixel, kept within the 4 colours. For x = 7, y = 2 it is (14 + 2) % 4 = 0.
    for (int x = 0; x < 20; ++x) t << char('0' + (x * y + x / 3) % 4);
    t << "\n";
  }
  // The second image covers columns 5 to 13 and rows 3 to 9, inside the 20 × 12 screen, and brings
  // its own table of 8 colours.
  t << "\nimage # 2\nimage left 5\nimage top 3\nimage interlaced\nimage map\n";
  for (int i = 0; i < 8; ++i) t << "\trgb " << 30 * i << " " << 255 - 30 * i << " 100 is " << i << "\n";
  t << "end\n\nimage bits 9 by 7\n";
  for (int y = 0; y < 7; ++y) {
    for (int x = 0; x < 9; ++x) t << char('0' + (x + 2 * y) % 8);
    t << "\n";
  }
  // The file must be closed before gifbuild runs, or text still in the stream's buffer would be
  // missing from it.
  t.close();
  CheckAgainstPeers(Make("giflib.gif", "gifbuild desc.txt > giflib.gif"), false);
  TBitmap bmp;
  TIOParamsVals p;
  int count = 0;
  ASSERT_TRUE(gt::ReadFrame(gt::TempPath("giflib.gif"), 0, bmp, p, count));
  EXPECT_EQ(p.GIF_Background, CreateRGB(10, 200, 10));
  // The global table has 4 colours, so 2 bits; the second frame's own 8 colours need 3.
  EXPECT_EQ(p.BitsPerSample, 2);
  ASSERT_TRUE(gt::ReadFrame(gt::TempPath("giflib.gif"), 1, bmp, p, count));
  EXPECT_EQ(p.BitsPerSample, 3);  // the frame's own table
  EXPECT_FALSE(p.GIF_FlagTranspColor);  // the extension belonged to frame 0
}

TEST_F(GifRead, NetpbmStills) {
  CheckAgainstPeers(Make("pam.gif", "pamtogif p200.ppm > pam.gif"));
  CheckAgainstPeers(Make("pami.gif", "pamtogif -interlace p16.ppm > pami.gif"));
  // 0b/32/00 is hexadecimal for (11, 50, 0), the same colour that the ImageMagick test makes
  // transparent.
  CheckAgainstPeers(Make("pamt.gif", "pamtogif -transparent=rgb:0b/32/00 p16.ppm > pamt.gif"));
  CheckAgainstPeers(Make("pam2.gif", "pamtogif p2.ppm > pam2.gif"));
}

TEST_F(GifRead, PillowStillsAndAnimations) {
  // One script writes three files, so Make is called once and the other two paths are built by
  // hand. The Python code uses single quotes only, because the shell wraps it in double quotes.
  // Pillow takes durations in milliseconds, so 40 is stored as 4 hundredths of a second.
  const std::string py =
      "/usr/bin/python3 -c \""
      "from PIL import Image\n"
      "a=[Image.open('f%d.ppm'%i).quantize(16) for i in range(4)]\n"
      "a[0].save('pil.gif')\n"
      "a[0].save('pilanim.gif',save_all=True,append_images=a[1:],duration=[40,80,120,160],loop=2,disposal=2,transparency=1)\n"
      "Image.open('p200.ppm').quantize(256).save('pil256.gif',interlace=True)\n"
      "\"";
  Make("pil.gif", py);
  CheckAgainstPeers(gt::TempPath("pil.gif"));
  CheckAgainstPeers(gt::TempPath("pilanim.gif"));
  CheckAgainstPeers(gt::TempPath("pil256.gif"));
}

TEST_F(GifRead, FfmpegAnimation) {
  // The shell prints a path only if it finds the program, so empty output means there is nothing
  // to test with.
  if (gt::Run("command -v ffmpeg").empty()) GTEST_SKIP() << "ffmpeg not installed";
  CheckAgainstPeers(Make("ff.gif", "ffmpeg -v error -framerate 10 -i o%d.ppm -y ff.gif"));
}

TEST_F(GifRead, SelectedFrameAndParametersOnly) {
  std::string path = Make("five.gif", "convert-im6.q16 f0.ppm f1.ppm f2.ppm f3.ppm f0.ppm five.gif");
  gt::Dump d = gt::GiflibDump(path);
  TBitmap bmp(3, 3);
  // One red pixel in a 3 × 3 bitmap serves as a marker: any write to the bitmap would change the
  // size or the pixel.
  bmp.SetPixel(1, 1, clRed);
  TIOParamsVals p;
  p.GIF_ImageIndex = 2;
  bool aborting = false;
  TProgressRec pr;
  pr.Aborting = &aborting;
  int count = 0;
  TFileStream f(path, fmOpenRead);
  // With the last argument true, the fields and the palette of frame 2 are read but the bitmap is
  // left alone.
  ReadGifStream(&f, &bmp, count, p, pr, true);
  EXPECT_FALSE(aborting);
  EXPECT_EQ(count, 5);
  EXPECT_EQ(bmp.Width(), 3);  // untouched
  EXPECT_EQ(bmp.GetPixel(1, 1), clRed);
  EXPECT_EQ(p.Width, 24);
  EXPECT_EQ(p.ColorMapCount, int(d.globalMap.size() > 0 && d.frames[2].localMap.empty() ? d.globalMap.size()
                                                                                      : d.frames[2].localMap.size()));
  // A frame past the end leaves bitmap and palette alone and does not abort.
  p.GIF_ImageIndex = 9;
  // The palette from the first read is emptied, so a count of 0 afterwards proves that nothing was
  // loaded. The stream has been read from as well and must be rewound.
  p.SetColorMap(nullptr, 0);
  f.SetPosition(0);
  ReadGifStream(&f, &bmp, count, p, pr, false);
  EXPECT_FALSE(aborting);
  EXPECT_EQ(count, 5);
  EXPECT_EQ(p.ColorMapCount, 0);
  EXPECT_EQ(bmp.GetPixel(1, 1), clRed);
}

TEST_F(GifRead, BlackThenWhiteIsOneBit) {
  std::vector<TRGB> bw = {CreateRGB(0, 0, 0), CreateRGB(255, 255, 255)};
  std::vector<TRGB> wb = {bw[1], bw[0]};
  std::vector<uint8_t> idx = {0, 1, 1, 0, 1, 0};
  TMemoryStream m;
  // The coder takes height 2 and then width 3, while the container below takes the width first.
  // Both files share this code stream and differ only in the order of their two colours.
  GIFLZWCompress(&m, 2, 3, false, idx.data(), 1);
  for (int order = 0; order < 2; ++order) {
    std::string path = gt::TempPath("bw" + std::to_string(order) + ".gif");
    gt::WriteFileBytes(path, gt::GifContainer(3, 2, 1, order ? wb : bw, false, m.Bytes()));
    TBitmap bmp;
    TIOParamsVals p;
    int count = 0;
    ASSERT_TRUE(gt::ReadFrame(path, 0, bmp, p, count));
    // Only a table of black then white can be held as 1-bit; with white first the bitmap is
    // 24-bit. Pixel (1, 0) has index 1, so it is white in the first file and black in the second.
    EXPECT_EQ(bmp.PixelFormat(), order ? pf24bit : pf1bit);
    EXPECT_EQ(gt::PixelOf(bmp, 1, 0), order ? bw[0] : bw[1]);
    EXPECT_EQ(gt::PixelOf(bmp, 0, 0), order ? bw[1] : bw[0]);
  }
}

TEST_F(GifRead, NoDecoderAborts) {
  std::string path = Make("nohook.gif", "convert-im6.q16 p16.ppm nohook.gif");
  auto saved = DefGIF_LZWDECOMPFUNC;
  // Both the global hook and the one in the parameters must be null, so that no decoder is left to
  // use.
  DefGIF_LZWDECOMPFUNC = nullptr;
  TBitmap bmp;
  TIOParamsVals p;
  p.GIF_LZWDecompFunc = nullptr;
  int count = 0;
  EXPECT_FALSE(gt::ReadFrame(path, 0, bmp, p, count));
  EXPECT_EQ(p.Width, 40);  // fields read before the decoder keep their values
  EXPECT_EQ(bmp.Width(), 0);
  // The suite installs the hooks only once, so a null left here would break later tests. The
  // checks above are non-fatal, which makes sure this line is reached.
  DefGIF_LZWDECOMPFUNC = saved;
}
