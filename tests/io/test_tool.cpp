// The vexora tool: info, convert and formats, their exit codes and messages.
#include <algorithm>

#include "IoTestUtil.h"

using namespace vxt;

namespace {

// Drives the built program through a shell, so a test sees what a user sees: exit status, standard
// output and standard error. The tests call MakeSample first where they need a real picture, then
// Run.
class Tool : public TempDirTest {
 protected:
  // Runs vexora with args; returns the exit status, fills out and err.
  int Run(const std::string& args, std::string* out = nullptr, std::string* err = nullptr) {
    // The arguments go into the shell line unquoted, so spaces separate them. Both streams land in
    // the same two files on each call, and the next Run overwrites them.
    int st = Sh(std::string(VX_TOOL_PATH) + " " + args + " >" + P("o.txt") + " 2>" + P("e.txt"));
    Bytes o = ReadFile(P("o.txt")), e = ReadFile(P("e.txt"));
    // The strings are replaced, not appended to, so a test can pass the same out and err to run
    // after run and compare them whole.
    if (out) *out = std::string(o.begin(), o.end());
    if (err) *err = std::string(e.begin(), e.end());
    return st;
  }
  void MakeSample() {
    vx::TBitmap src;
    Pattern(src, 40, 30, 12);
    WritePpm(src, P("s.ppm"));
    // The info and convert tests rest on this being a palette picture of 40 by 30 with 8 bits and
    // one sample per pixel.
    ASSERT_EQ(Sh("ppmtobmp -bpp 8 " + P("s.ppm") + " > " + P("a.bmp") + " 2>/dev/null"), 0);
  }
};

TEST_F(Tool, CommandLineErrorsExitTwoWithOneLine) {
  std::string err;
  EXPECT_EQ(Run("", nullptr, &err), 2);
  EXPECT_NE(err.find("usage: vexora"), std::string::npos);
  // Each entry is wrong in one way: unknown command, missing operand, unknown option, option
  // without a usable value, or a refused --set. This test never creates the named files, so status
  // 2 instead of the 1 given for a missing file shows that the arguments are judged before any
  // input is opened.
  for (const char* args : {"frobnicate", "convert onlyone.bmp", "info", "info --frob x.bmp",
                           "convert a.bmp b.bmp --page", "convert a.bmp b.bmp --page -1",
                           "convert a.bmp b.bmp --set NoSuchField=1", "convert a.bmp b.bmp --set BMP_Compression=RLE",
                           "convert a.bmp b.bmp --set JPEG_Quality=high", "convert a.bmp b.bmp --set ColorMapCount=3"}) {
    SCOPED_TRACE(args);
    EXPECT_EQ(Run(args, nullptr, &err), 2);
    // The line at fault and where to look, not the whole usage.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("--help"), std::string::npos) << err;
  }
  // The refusal has to list the accepted value names, so that someone who typed RLE can find
  // ioBMP_RLE.
  Run("convert a.bmp b.bmp --set BMP_Compression=RLE", nullptr, &err);
  EXPECT_NE(err.find("ioBMP_UNCOMPRESSED, ioBMP_RLE"), std::string::npos) << err;
}

TEST_F(Tool, InfoPlainAndJson) {
  MakeSample();
  std::string out, err;
  ASSERT_EQ(Run("info " + P("a.bmp"), &out, &err), 0) << err;
  EXPECT_NE(out.find("Windows Bitmap"), std::string::npos);
  EXPECT_NE(out.find("Width 40  Height 30  BitsPerSample 8  SamplesPerPixel 1"), std::string::npos) << out;
  ASSERT_EQ(Run("info --json " + P("a.bmp"), &out, &err), 0) << err;
  EXPECT_NE(out.find("\"file_type\": 5, \"width\": 40, \"height\": 30, \"bits_per_sample\": 8, "
                     "\"samples_per_pixel\": 1"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("\"palette\": "), std::string::npos);
  // Icons list their entries as pages.
  ASSERT_EQ(Sh(std::string(IM()) + " " + P("s.ppm") + " -resize 16x16! " + P("s.ppm") +
               " -resize 32x32! ICO:" + P("m.ico")),
            0);
  ASSERT_EQ(Run("info --json " + P("m.ico") + " " + P("a.bmp"), &out, &err), 0) << err;
  // One object per line whatever the number of files.
  EXPECT_EQ(out.front(), '{');
  // The icon was built from two sizes, 16x16 and 32x32, hence two pages.
  EXPECT_NE(out.find("\"pages\": 2"), std::string::npos) << out;
  WriteFile(P("j.json"), Bytes(out.begin(), out.end()));
  // A real parser checks what the substring searches cannot: each line is a complete JSON object,
  // the objects follow the order of the command line (icon first, bitmap second), and the
  // top-level keys are lower case.
  EXPECT_EQ(Sh("/usr/bin/python3 -c \"import json; d = [json.loads(l) for l in open('" + P("j.json") +
               "')]; assert len(d) == 2 and d[0]['file_type'] == 6 and d[1]['width'] == 40 and "
               "all(k == k.lower() for o in d for k in o)\""),
            0)
      << out;
  // A missing file and a non-picture: exit 1, one line each, the rest still listed.
  WriteFile(P("junk.bmp"), Bytes(64, 'x'));
  // The readable a.bmp comes last on purpose: the status is 1 for the whole run although that file
  // is still listed.
  EXPECT_EQ(Run("info " + P("nope.bmp") + " " + P("junk.bmp") + " " + P("a.bmp"), &out, &err), 1);
  EXPECT_EQ(err, "vexora: " + P("nope.bmp") + ": cannot open file\nvexora: " + P("junk.bmp") +
                     ": not a picture file this tool can read\n");
  EXPECT_NE(out.find("Windows Bitmap"), std::string::npos);
}

TEST_F(Tool, ConvertKeepsPixelsUnlessAsked) {
  MakeSample();
  std::string out, err;
  // Default: an 8-bit source becomes a 24-bit target with the same pixels.
  ASSERT_EQ(Run("convert " + P("a.bmp") + " " + P("b.pcx"), &out, &err), 0) << err;
  vx::TVexoraIO io;
  io.ParamsFromFile(P("b.pcx"));
  // Three samples per pixel mean the palette was expanded to colour triples.
  EXPECT_EQ(io.IOParams().SamplesPerPixel, 3);
  Loaded a, b;
  Load(P("a.bmp"), a);
  Load(P("b.pcx"), b);
  // The two files differ in depth, so both are reduced to RGB before they are compared.
  EXPECT_TRUE(OurRGB(a.bmp) == OurRGB(b.bmp));
  // --keep: the source's depth goes along.
  ASSERT_EQ(Run("convert --keep " + P("a.bmp") + " " + P("k.bmp"), &out, &err), 0) << err;
  io.ParamsFromFile(P("k.bmp"));
  EXPECT_EQ(io.IOParams().SamplesPerPixel, 1);
  EXPECT_EQ(io.IOParams().BitsPerSample, 8);
  // --set by field name; enumerations by their value names.
  ASSERT_EQ(Run("convert " + P("a.bmp") + " " + P("r.bmp") +
                    " --set SamplesPerPixel=1 --set BMP_Compression=ioBMP_RLE --set DpiX=300",
                &out, &err),
            0)
      << err;
  io.ParamsFromFile(P("r.bmp"));
  // SamplesPerPixel=1 has to go with the compression, because BMP run-length coding exists only
  // for palette pictures and the default target would be 24-bit.
  EXPECT_EQ(io.IOParams().BMP_Compression, vx::ioBMP_RLE);
  EXPECT_EQ(io.IOParams().DpiX, 300);
  // --detect loads by content: a BMP named .pcx.
  std::filesystem::copy_file(P("a.bmp"), P("x.pcx"));
  // Without --detect the extension picks the reader, so BMP content under a .pcx name is refused.
  EXPECT_EQ(Run("convert " + P("x.pcx") + " " + P("y.bmp"), &out, &err), 1);
  EXPECT_EQ(err, "vexora: " + P("x.pcx") + ": not a PCX file\n");
  EXPECT_EQ(Run("convert --detect " + P("x.pcx") + " " + P("y.bmp"), &out, &err), 0) << err;
  // 1-bit stays 1-bit.
  ASSERT_EQ(Sh(std::string(IM()) + " " + P("s.ppm") + " -type Bilevel BMP3:" + P("m.bmp")), 0);
  ASSERT_EQ(Run("convert " + P("m.bmp") + " " + P("m.pcx"), &out, &err), 0) << err;
  io.ParamsFromFile(P("m.pcx"));
  EXPECT_EQ(io.IOParams().BitsPerSample, 1);
}

TEST_F(Tool, ConvertFailuresExitOneWithoutOutput) {
  MakeSample();
  std::string err;
  EXPECT_EQ(Run("convert " + P("none.bmp") + " " + P("o.bmp"), nullptr, &err), 1);
  EXPECT_EQ(err, "vexora: " + P("none.bmp") + ": cannot open file\n");
  EXPECT_EQ(Run("convert " + P("a.bmp") + " " + P("o.xyz"), nullptr, &err), 1);
  EXPECT_EQ(err, "vexora: " + P("o.xyz") + ": no writer for this file type\n");
  // The refusal must not leave an empty or partial target behind.
  EXPECT_FALSE(vx::FileExists(P("o.xyz")));
  EXPECT_EQ(Run("convert " + P("a.bmp") + " " + P("nodir/o.bmp"), nullptr, &err), 1);
  // Only the start of the message is compared, since the text after the path is not fixed by this
  // test.
  EXPECT_EQ(err.rfind("vexora: " + P("nodir/o.bmp") + ": ", 0), 0u) << err;
  // An icon entry that does not exist.
  ASSERT_EQ(Sh("ppmtowinicon " + P("s.ppm") + " > " + P("a.ico") + " 2>/dev/null"), 0);
  EXPECT_EQ(Run("convert --page 3 " + P("a.ico") + " " + P("o.bmp"), nullptr, &err), 1);
  EXPECT_EQ(err, "vexora: " + P("a.ico") + ": no picture 3 in the file\n");
  // Pages count from 0. The same icon converts here, so the failure above came from the page
  // number and not from the file.
  EXPECT_EQ(Run("convert --page 0 " + P("a.ico") + " " + P("o.bmp"), nullptr, &err), 0) << err;
}

TEST_F(Tool, FormatsListsTheRegistry) {
  std::string out;
  ASSERT_EQ(Run("formats", &out), 0);
  // The names are looked up as substrings, which leaves order and layout of the listing free.
  for (const char* n : {"TIFF Bitmap", "CompuServe Bitmap", "JPEG Bitmap", "PaintBrush", "Windows Bitmap",
                        "Windows Icon", "Windows Cursor", "Portable Network Graphics", "Windows Metafile",
                        "Enhanced Windows Metafile"})
    EXPECT_NE(out.find(n), std::string::npos) << n;
}

}  // namespace
