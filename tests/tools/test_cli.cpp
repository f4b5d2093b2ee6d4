// The vexora tool as a user meets it: command lines and their answers,
// pictures that must come back unchanged, transparency, orientation,
// standard input and output. Source pictures come from ImageMagick and
// Pillow; results are read back through ImageMagick.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <utility>
#include <sstream>
#include <string>
#include <vector>

#include "support/Shell.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<unsigned char>;

// Joined into shell lines without quotes or a path, so the shell finds it through PATH. The name
// must stay a single plain word.
const char* kIM = "convert-im6.q16";

// Runs a shell line and returns its exit status, or -1 when the shell itself did not exit
// normally. A program that dies of a signal inside the line usually comes back as 128 plus the
// signal number, so a crash does not match the 0, 1 or 2 that the tests expect.
int Sh(const std::string& cmd) {
  int r = std::system(cmd.c_str());
  return WIFEXITED(r) ? WEXITSTATUS(r) : -1;
}

// Reads the whole file in binary mode, so the result also serves for comparing pictures byte by
// byte. A file that cannot be opened gives an empty string rather than an error.
std::string ReadText(const std::string& f) {
  std::ifstream in(f, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Without a line break find returns npos, and substr then yields the whole text; empty text stays
// empty.
std::string FirstLine(const std::string& s) { return s.substr(0, s.find('\n')); }

// Gives each test a folder of its own and the means to work there. Sources are made by outside
// programs, Run starts the tool inside the folder, and PeerRGB, PillowRGB or Identify read the
// result back independently of the tool's own code. Run takes names relative to the folder, while
// the readers take full paths from P and quote them themselves. Passing them Q would quote a path
// twice.
class Cli : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name together keep tests that run at the same time in separate
    // processes out of each other's files.
    dir_ = fs::temp_directory_path() / ("vx_cli_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids are reused, so a folder left by an interrupted earlier run could have the same
    // name. Clearing it first keeps old output from passing as new.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // P is the bare full path, for C++ streams, for the readers and for names placed inside Python
  // string literals. Q is the same path quoted for the shell, for command lines put together by
  // hand.
  std::string P(const std::string& name) const { return (dir_ / name).string(); }
  std::string Q(const std::string& name) const { return vxtest::ShellQuote(P(name)); }

  // Runs vexora with Args (in the test folder); fills out and err.
  int Run(const std::string& args, std::string* out = nullptr, std::string* err = nullptr) {
    // The change of folder lets args use short names, and it is why the expected messages say
    // missing.png and not a full path. Args is pasted in unquoted on purpose: the shell splits it
    // and honours quotes inside it, as in a Resample operation with its own arguments. Both
    // streams go to o.txt and e.txt in the same folder, so a test must not use these names for its
    // pictures.
    int st = Sh("cd " + vxtest::ShellQuote(dir_.string()) + " && '" VX_TOOL_PATH "' " + args + " >" + Q("o.txt") +
                " 2>" + Q("e.txt"));
    // The files are overwritten by each run, so a string passed here holds the output of this run
    // alone, with nothing appended.
    if (out) *out = ReadText(P("o.txt"));
    if (err) *err = ReadText(P("e.txt"));
    return st;
  }
  // RGB bytes of a picture as ImageMagick reads it.
  Bytes PeerRGB(const std::string& name) {
    // Gives three bytes per pixel, row by row from the top. Switching alpha off drops it without
    // blending, so the colour stored under a transparent pixel shows through; that is how the
    // tests tell a flattened picture from one that merely lost its alpha. Error text is discarded,
    // and a picture that cannot be read gives no bytes.
    const std::string s =
        vxtest::ShellOutput(std::string(kIM) + " " + vxtest::ShellQuote(name) + " -alpha off -depth 8 rgb:- 2>/dev/null");
    return Bytes(s.begin(), s.end());
  }
  // The same through Pillow, which also reads two-colour BMP and PCX
  // palettes that ImageMagick 6 takes as black and white.
  Bytes PillowRGB(const std::string& name) {
    // The path travels as a program argument and not inside the Python text, so it needs quoting
    // for the shell only. Converting to RGB looks palette entries up, which makes the result
    // comparable for indexed and true-colour files.
    const std::string s = vxtest::ShellOutput(
        "/usr/bin/python3 -c \"import sys; from PIL import Image; "
        "sys.stdout.buffer.write(Image.open(sys.argv[1]).convert('RGB').tobytes())\" " +
        vxtest::ShellQuote(name) + " 2>/dev/null");
    return Bytes(s.begin(), s.end());
  }
  std::string Identify(const std::string& fmt, const std::string& name) {
    // The single quotes keep percent signs and brackets from the shell, so fmt itself must not
    // contain a single quote. Name is a full path, as for PeerRGB.
    return vxtest::ShellOutput("identify-im6.q16 -format '" + fmt + "' " + vxtest::ShellQuote(name) + " 2>/dev/null");
  }
  // A w × h picture of exactly n colours, close enough that many share the
  // quantizer's 5-bit cells, written as PPM for ImageMagick to turn into
  // whatever the test needs.
  void NearColours(const std::string& ppm, int w, int h, int n, bool grey = false) {
    // The stream is closed when the function returns, so the caller can hand the file to another
    // program at once.
    std::ofstream f(ppm, std::ios::binary);
    f << "P6\n" << w << " " << h << "\n255\n";
    for (int i = 0; i < w * h; ++i) {
      // Colours repeat in the order 0 to n-1, so w × h must be at least n for all of them to
      // appear. A 64 × 40 picture has 2560 pixels, enough for 256 colours.
      const int k = i % n;
      unsigned char px[3];
      if (grey) {
        // Spreads the greys evenly from 0 to 255: with n = 256 the grey equals k, with n = 2 the
        // values are 0 and 255. The inner choice avoids a division by zero when n is 1.
        px[0] = px[1] = px[2] = static_cast<unsigned char>(k * 255 / (n > 1 ? n - 1 : 1));
      } else {
        // Red counts 0 to 6, green steps once per 7 colours and blue once per 42, so each k up to
        // 255 gets a colour of its own. Colours 0 to 3 differ only in red, 60 to 63, and fall into
        // one 5-bit cell because 60 / 8 and 63 / 8 are both 7.
        px[0] = static_cast<unsigned char>(60 + k % 7);
        px[1] = static_cast<unsigned char>(90 + (k / 7) % 6 * 3);
        // For k from 252 to 255 the sum is 20 + 6 × 40 = 260, which the cast wraps to 4. No
        // smaller k gives blue 4, so the colours stay distinct: k = 255 becomes 63, 90, 4. A
        // change to these steps has to keep that true.
        px[2] = static_cast<unsigned char>(20 + k / 42 * 40);
      }
      f.write(reinterpret_cast<const char*>(px), 3);
    }
  }

  fs::path dir_;
};

// ------------------------------------------------------------------ the command-line table

TEST_F(Cli, CommandLinesAnswerWithStatusAndFirstLine) {
  // The size matters to the table below: crop at x = 30 lies just past the last column, 29, and
  // resize 900000 asks for a height of 900000 × 20 / 30 = 600000.
  ASSERT_EQ(Sh(std::string(kIM) + " -size 30x20 xc:'#336699' " + Q("a.png")), 0);
  struct Row {
    const char* args;
    int status;
    const char* out;  // first line of standard output ("" = none)
    const char* err;  // first line of standard error ("" = none)
  };
  // Status 0 is success, 1 is work that failed, such as a missing file or too large a picture, and
  // 2 is a command line the tool does not accept. A failed file does not stop info: with
  // missing.png and a.png it reports the first on standard error, still describes the second, and
  // ends with 1.
  const Row rows[] = {
      {"--help", 0, "usage: vexora info [--json] FILE...", ""},
      {"--version", 0, "vexora 0.1.0", ""},
      {"info --help", 0, "usage: vexora info [--json] FILE...", ""},
      {"convert --help", 0,
       "usage: vexora convert IN OUT [--page N] [--keep] [--set FIELD=VALUE]... [--detect] [--background COLOR] "
       "[--auto-orient]",
       ""},
      {"convert a.png b.png --help", 0,
       "usage: vexora convert IN OUT [--page N] [--keep] [--set FIELD=VALUE]... [--detect] [--background COLOR] "
       "[--auto-orient]",
       ""},
      {"proc --help", 0, "usage: vexora proc IN OUT OP [ARG...] [OP [ARG...]]... [--select X1 Y1 X2 Y2]", ""},
      {"proc --help resize", 0, "resize geometry:geometry", ""},
      {"proc --help NEGATIVE", 0, "Negative", ""},
      {"view --help", 0,
       "usage: vexora view [--size WxH] [--zoom N] [--filter NAME] [--origin X,Y] [--select X1 Y1 X2 Y2]", ""},
      {"formats --help", 0, "usage: vexora formats", ""},
      {"testpattern --help", 0, "usage: vexora testpattern OUT [WIDTHxHEIGHT]", ""},
      {"selfcheck --help", 0, "usage: vexora selfcheck", ""},
      {"scan --help", 0,
       "usage: vexora scan OUT [--device NAME] [--dpi N] [--mode color|gray|lineart] [--source flatbed|adf] "
       "[--pages N|all] [--area X,Y,W,H] [--option NAME=VALUE]... [--native]",
       ""},
      {"formats", 0, "type  format                       read  write  extensions", ""},
      {"info a.png", 0, "a.png: Portable Network Graphics", ""},
      {"info missing.png a.png", 1, "a.png: Portable Network Graphics", "vexora: missing.png: cannot open file"},
      {"frobnicate", 2, "", "vexora: unknown command 'frobnicate' (try 'vexora --help')"},
      {"info", 2, "", "vexora info: no file given (try 'vexora info --help')"},
      {"convert a.png", 2, "", "vexora convert: needs IN and OUT (try 'vexora convert --help')"},
      {"convert a.png b.png --page x", 2, "",
       "vexora convert: --page: 'x' is not an integer (try 'vexora convert --help')"},
      {"convert a.png b.png --page", 2, "", "vexora convert: --page needs a value (try 'vexora convert --help')"},
      {"convert a.png b.jpg --set JPEG_Quality=500", 2, "",
       "vexora convert: --set JPEG_Quality: 500 is out of range (1 to 100) (try 'vexora convert --help')"},
      {"convert a.png b.jpg --set JPEG_Quality=0", 2, "",
       "vexora convert: --set JPEG_Quality: 0 is out of range (1 to 100) (try 'vexora convert --help')"},
      {"convert a.png q.jpg --set JPEG_Quality=100", 0, "", ""},
      {"convert a.png q.jpg --set JPEG_Quality=1", 0, "", ""},
      {"convert a.png b.png --set PNG_Compression=9", 0, "", ""},
      {"convert a.png b.png --set PNG_Compression=10", 2, "",
       "vexora convert: --set PNG_Compression: 10 is out of range (0 to 9) (try 'vexora convert --help')"},
      {"convert a.png b.gif --set BitsPerSample=3", 2, "",
       "vexora convert: --set BitsPerSample: 3 is not one of 1, 4, 5, 8, 16 (try 'vexora convert --help')"},
      {"convert a.png b.png --background nocolour", 2, "",
       "vexora convert: --background: 'nocolour' is not a colour (a name, #RRGGBB or r,g,b) (try 'vexora convert "
       "--help')"},
      {"convert a.png -", 2, "",
       "vexora convert: OUT - (standard output) needs --format EXT (try 'vexora convert --help')"},
      {"convert a.png - --format ico", 2, "",
       "vexora convert: --format: 'ico' is not a format the tool writes (try 'vexora convert --help')"},
      {"convert missing.png b.png", 1, "", "vexora: missing.png: cannot open file"},
      {"convert a.png b.jpe", 0, "", ""},
      {"proc a.png o.png", 2, "", "vexora proc: needs IN, OUT and at least one operation (try 'vexora proc --help')"},
      {"proc a.png o.png frob", 2, "",
       "vexora proc: unknown operation 'frob'; vexora proc --list shows them (try 'vexora proc --help')"},
      {"proc a.png o.png resize", 2, "",
       "vexora proc: resize: needs 1 argument(s), got 0 (try 'vexora proc --help')"},
      {"proc a.png o.png resize 10x", 2, "",
       "vexora proc: resize: '10x' is not a geometry (WxH, W, xH, WxH+X+Y) (try 'vexora proc --help')"},
      {"proc a.png o.png negate 3", 2, "", "vexora proc: negate: needs 0 argument(s), got 1 (try 'vexora proc --help')"},
      {"proc a.png o.png crop 10x10+30+5", 1, "", "vexora: proc: crop: the area starts outside the 30x20 picture"},
      {"proc a.png o.png resize 900000", 1, "",
       "vexora: proc: resize: 900000x600000 is more pixels than the limit (--max-pixels)"},
      {"proc a.png o.png \"Resample 100000 100000 rfNone\"", 1, "",
       "vexora: proc: Resample: 100000x100000 is more pixels than the limit (--max-pixels)"},
      {"proc --help frob", 2, "",
       "vexora proc: unknown operation 'frob'; vexora proc --list shows them (try 'vexora proc --help')"},
      {"view", 2, "", "vexora view: no file given (try 'vexora view --help')"},
      {"view --zoom 0 a.png", 2, "", "vexora view: --zoom must be a percentage above 0 (try 'vexora view --help')"},
      {"formats extra", 2, "", "vexora formats: takes no arguments (try 'vexora formats --help')"},
      {"--threads 0 formats", 2, "", "vexora: --threads must be a number from 1 to 256, not '0'"},
      {"formats --threads=2x", 2, "", "vexora: --threads must be a number from 1 to 256, not '2x'"},
      {"formats --threads", 2, "", "vexora: --threads needs a value"},
  };
  // Rows run in order in one folder and share a.png, so a row must not overwrite it. The
  // expectations inside do not stop the loop, so one wrong answer leaves the other rows tested.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.args);
    std::string out, err;
    EXPECT_EQ(Run(r.args, &out, &err), r.status) << err;
    EXPECT_EQ(FirstLine(out), r.out);
    EXPECT_EQ(FirstLine(err), r.err);
    // A usage error is one line, not the whole usage.
    if (r.status == 2) {
      // Comparing the whole text, line break included, is what catches a second line that the
      // first-line check above would miss.
      EXPECT_EQ(err, std::string(r.err) + "\n");
    }
  }
  // The .jpe written above is a JPEG.
  EXPECT_EQ(Identify("%m", P("b.jpe")), "JPEG");
}

// ------------------------------------------------------------------ info

TEST_F(Cli, InfoJsonLinesWithTransparencyAndOrientation) {
  // Four sources in one chain, so a single status of 0 vouches for all of them. PNG32 forces a
  // real alpha channel, the GIF marks one palette entry as transparent, and RightTop is
  // orientation 6 in the TIFF.
  ASSERT_EQ(Sh(std::string(kIM) + " -size 20x10 xc:none -fill red -draw 'rectangle 2,2 8,8' PNG32:" + Q("alpha.png") +
               " && " + kIM + " -size 20x10 xc:white -fill blue -draw 'rectangle 2,2 8,8' -transparent white " +
               Q("key.gif") + " && " + kIM + " -size 20x10 xc:red " + Q("plain.png") + " && " + kIM +
               " -size 40x20 xc:red -orient RightTop " + Q("turned.tif")),
            0);
  ASSERT_EQ(Sh("/usr/bin/python3 -c \"from PIL import Image; e = Image.Exif(); e[0x0112] = 8; "
               "Image.new('RGB', (40, 20), (200, 30, 30)).save('" + P("turned.jpg") + "', exif=e.tobytes())\""),
            0);
  std::string out, err;
  // The missing file sits in the middle on purpose: the files after it must still be reported, in
  // the order given, and the final status must still be 1.
  EXPECT_EQ(Run("info --json alpha.png missing.png key.gif plain.png turned.tif turned.jpg", &out, &err), 1);
  EXPECT_EQ(err, "vexora: missing.png: cannot open file\n");
  // The unnamed stream is destroyed at the end of this statement, which writes the text out before
  // Python opens the file.
  std::ofstream(P("j.txt")) << out;
  // One object per line; every key lower case; the alpha and orientation the files had.
  const std::string check =
      "import json; d = [json.loads(l) for l in open('" + P("j.txt") + "')]; "
      "assert [o['file'] for o in d] == ['alpha.png', 'key.gif', 'plain.png', 'turned.tif', 'turned.jpg'], d; "
      "assert all(k == k.lower() for o in d for k in o); "
      "assert [o['alpha'] for o in d] == ['channel', 'key', 'none', 'none', 'none'], d; "
      "assert [o['orientation'] for o in d] == [1, 1, 1, 6, 8], d; "
      "assert all(o['pages'] == 1 for o in d); assert d[3]['width'] == 40";
  // The script is wrapped in double quotes for the shell, so it uses single quotes throughout. A
  // failed assert makes Python exit with a status other than 0. The width of 40 expected for the
  // turned TIFF shows that info gives the stored size and does not swap the sides for orientation
  // 6.
  EXPECT_EQ(Sh("/usr/bin/python3 -c \"" + check + "\""), 0) << out;
  // The same shape for one file.
  EXPECT_EQ(Run("info --json plain.png", &out), 0);
  EXPECT_EQ(out.front(), '{');
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1);
  EXPECT_EQ(Run("info key.gif", &out), 0);
  EXPECT_NE(out.find("pages 1  alpha key"), std::string::npos) << out;
}

// ------------------------------------------------------------------ exact palettes

// Pictures of 2, 16, 200 and 256 colours (many sharing 5-bit cells) through
// every palette writer: plain convert, and --keep from a palette file
// ImageMagick made in that format. ImageMagick must read back the very
// pixels it was given.
TEST_F(Cli, FewColoursComeBackExactlyThroughEveryWriter) {
  struct Fmt {
    const char* ext;
    const char* imPrefix;  // how ImageMagick writes a palette file of this format
  };
  // The prefix goes straight before the quoted path and makes ImageMagick write that format's
  // palette variant instead of choosing one itself.
  const Fmt fmts[] = {{"gif", "GIF:"}, {"png", "PNG8:"}, {"bmp", "BMP3:"}, {"pcx", "PCX:"}, {"tif", "TIFF:"}};
  for (int n : {2, 16, 200, 256}) {
    const std::string src = P("src" + std::to_string(n) + ".ppm");
    NearColours(src, 64, 40, n);
    const Bytes want = PeerRGB(src);
    // 7680 bytes. The check stops the test if the source could not be read, since each later
    // comparison relies on these pixels.
    ASSERT_EQ(want.size(), 64u * 40u * 3u);
    ASSERT_EQ(Sh(std::string(kIM) + " " + vxtest::ShellQuote(src) + " " + Q("src.png")), 0);
    for (const Fmt& f : fmts) {
      SCOPED_TRACE(std::to_string(n) + " colours, " + f.ext);
      std::string err;
      const std::string out = "plain." + std::string(f.ext);
      ASSERT_EQ(Run("convert src.png " + out, nullptr, &err), 0) << err;
      EXPECT_EQ(PeerRGB(P(out)), want);
      const std::string pal = "pal." + std::string(f.ext), kept = "kept." + std::string(f.ext);
      // Dithering is turned off because it would mix neighbouring colours, and the palette file
      // would then no longer hold the source pixels.
      ASSERT_EQ(Sh(std::string(kIM) + " " + vxtest::ShellQuote(src) + " +dither -type Palette " + f.imPrefix + Q(pal)), 0);
      // Proves the input before the tool touches it, so a difference found further down comes from
      // the conversion and not from the file ImageMagick made.
      ASSERT_EQ(PeerRGB(P(pal)), want) << "ImageMagick's own palette file";
      ASSERT_EQ(Run("convert --keep " + pal + " " + kept, nullptr, &err), 0) << err;
      EXPECT_EQ(PeerRGB(P(kept)), want);
      // Palette formats keep a palette with --keep.
      if (std::string(f.ext) != "tif") {
        // The %r answer names the storage class; a picture without a palette would say
        // DirectClass.
        EXPECT_EQ(Identify("%r", P(kept)).find("DirectClass"), std::string::npos);
      }
      // For the GIF row this writes over the file just checked as kept, which is harmless because
      // that check is already done.
      ASSERT_EQ(Run("convert --keep " + pal + " kept.gif", nullptr, &err), 0) << err;
      EXPECT_EQ(PeerRGB(P("kept.gif")), want) << "to GIF";
    }
  }
}

TEST_F(Cli, KeepHoldsGreysAndTwoColourPictures) {
  // 256 greys as an 8-bit grey PNG.
  NearColours(P("grey.ppm"), 64, 32, 256, true);
  ASSERT_EQ(Sh(std::string(kIM) + " " + Q("grey.ppm") + " -colorspace Gray -type Grayscale PNG8:" + Q("grey.png")),
            0);
  // If ImageMagick had stored a palette here, the later check for a grey PNG would start from the
  // wrong kind of file.
  ASSERT_EQ(Identify("%[type]", P("grey.png")), "Grayscale");
  const Bytes grey = PeerRGB(P("grey.ppm"));
  for (const char* out : {"g.png", "g.gif", "g.bmp", "g.pcx", "g.tif"}) {
    SCOPED_TRACE(out);
    ASSERT_EQ(Run(std::string("convert --keep grey.png ") + out), 0);
    EXPECT_EQ(PeerRGB(P(out)), grey);
  }
  // The PNG is a grey PNG again, not a palette of greys.
  EXPECT_EQ(vxtest::ShellOutput("pngcheck " + Q("g.png") + " | grep -o 'grayscale'"), "grayscale\n");
  // A 1-bit GIF whose two colours are not black and white.
  NearColours(P("two.ppm"), 33, 17, 2);
  ASSERT_EQ(Sh(std::string(kIM) + " " + Q("two.ppm") + " +dither " + Q("two.gif")), 0);
  const Bytes two = PillowRGB(P("two.ppm"));
  // Pillow is used on both sides, so that its reading of two-colour palettes applies to the source
  // and the results alike. The picture is 33 pixels wide so that a row at one bit per pixel does
  // not end on a byte boundary: it takes four full bytes and one bit of a fifth.
  ASSERT_EQ(PillowRGB(P("two.gif")), two);
  // Asks the tool's own info for the depth. The searched key, with its quotes, colon and space, is
  // 19 characters long, so atoi starts right at the number and stops at whatever follows it. A
  // missing key gives -1, which matches no expected depth.
  auto bits = [&](const std::string& f) {
    std::string out;
    Run("info --json " + f, &out);
    const size_t at = out.find("\"bits_per_sample\": ");
    return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + 19);
  };
  ASSERT_EQ(bits("two.gif"), 1);
  // One bit a pixel, but for PCX, whose 1-bit palette readers ignore.
  for (auto [out, depth] : {std::pair{"t.gif", 1}, {"t.png", 1}, {"t.bmp", 1}, {"t.pcx", 8}, {"t.tif", 1}}) {
    SCOPED_TRACE(out);
    std::string err;
    ASSERT_EQ(Run(std::string("convert --keep two.gif ") + out, nullptr, &err), 0) << err;
    EXPECT_EQ(PillowRGB(P(out)), two);
    EXPECT_EQ(bits(out), depth);
  }
}

// ------------------------------------------------------------------ convert's defaults and options

TEST_F(Cli, JpegQualityTransparencyOrientationAndStandardStreams) {
  ASSERT_EQ(Sh(std::string(kIM) + " -size 40x30 gradient:red-blue -depth 8 " + Q("g.png")), 0);
  // JPEG at 90 unless asked otherwise.
  ASSERT_EQ(Run("convert g.png q.jpg"), 0);
  // ImageMagick estimates this number from the file's quantization tables, so it shows what was
  // really used for coding.
  EXPECT_EQ(Identify("%Q", P("q.jpg")), "90");
  ASSERT_EQ(Run("convert g.png q.jpg --set JPEG_Quality=75"), 0);
  EXPECT_EQ(Identify("%Q", P("q.jpg")), "75");

  // A PNG with alpha: onto white by default, onto --background when given.
  ASSERT_EQ(Sh(std::string(kIM) + " -size 4x2 xc:none -fill '#ff0000' -draw 'point 0,0' PNG32:" + Q("alpha.png")), 0);
  // Pixel i counted along the rows from the top left, as "r,g,b". Pixel 1 uses bytes 3 to 5 and so
  // needs at least 6. A picture that is too short or unreadable gives "?", which fails the
  // comparison instead of reading past the end.
  auto px = [&](const std::string& f, int i) {
    Bytes b = PeerRGB(P(f));
    return b.size() >= static_cast<size_t>(3 * i + 3)
               ? std::to_string(b[3 * i]) + "," + std::to_string(b[3 * i + 1]) + "," + std::to_string(b[3 * i + 2])
               : std::string("?");
  };
  ASSERT_EQ(Run("convert alpha.png w.bmp"), 0);
  // Pixel 0 is the opaque red point and must stay untouched by the background; pixel 1 is fully
  // transparent and shows the background alone.
  EXPECT_EQ(px("w.bmp", 0), "255,0,0");
  EXPECT_EQ(px("w.bmp", 1), "255,255,255");
  ASSERT_EQ(Run("convert alpha.png k.bmp --background '#00ff00'"), 0);
  EXPECT_EQ(px("k.bmp", 1), "0,255,0");
  ASSERT_EQ(Run("convert alpha.png k.bmp --background black"), 0);
  EXPECT_EQ(px("k.bmp", 1), "0,0,0");
  // The same from standard input and by content.
  ASSERT_EQ(Sh("cd " + vxtest::ShellQuote(dir_.string()) + " && '" VX_TOOL_PATH "' convert - s.bmp < alpha.png"), 0);
  EXPECT_EQ(px("s.bmp", 1), "255,255,255");
  ASSERT_EQ(Run("convert --detect alpha.png k.bmp --background '0,0,255'"), 0);
  EXPECT_EQ(px("k.bmp", 1), "0,0,255");
  // GIF transparency: flattened on the way to other formats, kept GIF to GIF.
  ASSERT_EQ(Sh(std::string(kIM) + " -size 4x2 xc:blue -fill '#ff0000' -draw 'point 0,0' -transparent blue " +
               Q("key.gif")),
            0);
  ASSERT_EQ(Run("convert key.gif f.png --background yellow"), 0);
  EXPECT_EQ(px("f.png", 0), "255,0,0");
  // The transparent entry's own colour is blue, so 0,0,255 here would mean that the transparency
  // was dropped without painting the background.
  EXPECT_EQ(px("f.png", 1), "255,255,0");
  ASSERT_EQ(Run("convert key.gif copy.gif"), 0);
  EXPECT_EQ(Identify("%A", P("copy.gif")), "True");
  // By the entry, not the colour: entries 0 and 1 are the same colour, only 0 is transparent.
  ASSERT_EQ(Sh("/usr/bin/python3 -c \"from PIL import Image; im = Image.new('P', (4, 1)); "
               "im.putpalette([10, 20, 30, 10, 20, 30] + [0] * 762); im.putdata([0, 1, 0, 1]); "
               "im.save('" + P("dup.gif") + "', transparency=0, optimize=False)\""),
            0);
  // The palette is filled up to 768 bytes, 256 entries of three, and optimizing is off so that the
  // two equal entries are not merged. A converter that matched the transparent colour instead of
  // the entry would turn pixel 1 yellow as well.
  ASSERT_EQ(Run("convert dup.gif dup.png --background yellow"), 0);
  EXPECT_EQ(px("dup.png", 0), "255,255,0");
  EXPECT_EQ(px("dup.png", 1), "10,20,30");
  // Icons: a 32-bit entry's alpha (ImageMagick's) and another entry's mask (netpbm's).
  ASSERT_EQ(Sh(std::string(kIM) + " -size 16x16 xc:none -fill '#ff0000' -draw 'rectangle 0,0 7,15' ICO:" +
               Q("alpha.ico") + " && " + kIM + " -size 16x16 xc:'#008000' " + Q("g.ppm") + " && " + kIM +
               " -size 16x16 xc:black -fill white -draw 'rectangle 8,0 15,15' " + Q("m.pgm") +
               " && ppmtowinicon -andpgms " + Q("g.ppm") + " " + Q("m.pgm") + " > " + Q("mask.ico") + " 2>/dev/null"),
            0);
  ASSERT_EQ(Run("convert alpha.ico i.png"), 0);
  // Red covers columns 0 to 7 of the 16, so pixel 2 of the top row is opaque and pixel 12
  // transparent.
  EXPECT_EQ(px("i.png", 2), "255,0,0");
  EXPECT_EQ(px("i.png", 12), "255,255,255");
  ASSERT_EQ(Run("convert alpha.ico i.png --background blue"), 0);
  EXPECT_EQ(px("i.png", 12), "0,0,255");
  ASSERT_EQ(Run("convert mask.ico i.png --background yellow"), 0);
  // Confirms that ImageMagick can read the icon made by the other program as a full 16 × 16
  // picture.
  EXPECT_EQ(PeerRGB(P("mask.ico")).size(), 16u * 16u * 3u);
  EXPECT_EQ(px("i.png", 2), "255,255,0");  // transparent in the peer's mask
  EXPECT_EQ(px("i.png", 12), "0,128,0");
  std::string info;
  ASSERT_EQ(Run("info mask.ico alpha.ico", &info), 0);
  EXPECT_NE(info.find("alpha key"), std::string::npos) << info;
  EXPECT_NE(info.find("alpha channel"), std::string::npos) << info;

  // EXIF orientation: --auto-orient turns the picture as Pillow's exif_transpose does.
  ASSERT_EQ(Sh("/usr/bin/python3 -c \"from PIL import Image; e = Image.Exif(); e[0x0112] = 6; "
               "im = Image.linear_gradient('L').resize((48, 24)).convert('RGB'); "
               "im.save('" + P("turned.jpg") + "', exif=e.tobytes(), quality=95)\""),
            0);
  // The grey changes from row to row in the stored 48 × 24 picture, so after the turn it runs from
  // side to side. A turn in the wrong direction would give the right size but a reversed gradient,
  // which the pixel comparison below catches.
  ASSERT_EQ(Run("convert turned.jpg up.png --auto-orient"), 0);
  ASSERT_EQ(Run("convert turned.jpg stored.png"), 0);
  EXPECT_EQ(Identify("%wx%h", P("up.png")), "24x48");
  EXPECT_EQ(Identify("%wx%h", P("stored.png")), "48x24");
  // A difference of up to 2 per channel is allowed because two JPEG decoders may round
  // differently. The sizes are compared as well.
  ASSERT_EQ(Sh("/usr/bin/python3 -c \"from PIL import Image, ImageOps, ImageChops; "
               "a = ImageOps.exif_transpose(Image.open('" + P("turned.jpg") + "')).convert('RGB'); "
               "b = Image.open('" + P("up.png") + "').convert('RGB'); "
               "d = ImageChops.difference(a, b).getextrema(); "
               "assert a.size == b.size and max(m for _, m in d) <= 2, (a.size, b.size, d)\""),
            0);
  // TIFF orientation too.
  ASSERT_EQ(Sh(std::string(kIM) + " -size 40x20 xc:red -orient LeftBottom " + Q("t.tif")), 0);
  ASSERT_EQ(Run("convert t.tif t.png --auto-orient"), 0);
  // LeftBottom also lies on its side, so the stored 40 × 20 has to come out with its sides
  // swapped.
  EXPECT_EQ(Identify("%wx%h", P("t.png")), "20x40");

  // - for standard input and output.
  ASSERT_EQ(Sh("cd " + vxtest::ShellQuote(dir_.string()) + " && cat g.png | '" VX_TOOL_PATH
               "' convert - - --format bmp > s.bmp"),
            0);
  // Searching backwards from position 0 tests for a prefix, so a longer name such as BMP3 passes
  // too.
  EXPECT_EQ(Identify("%m", P("s.bmp")).rfind("BMP", 0), 0u);
  EXPECT_EQ(PeerRGB(P("s.bmp")), PeerRGB(P("g.png")));
  std::string out;
  ASSERT_EQ(Sh("cd " + vxtest::ShellQuote(dir_.string()) + " && '" VX_TOOL_PATH "' info --json - < g.png > j.txt"),
            0);
  EXPECT_NE(ReadText(P("j.txt")).find("\"file\": \"-\", \"format\": \"Portable Network Graphics\""),
            std::string::npos);
}

// ------------------------------------------------------------------ proc's conventions

TEST_F(Cli, ProcNamesSelectionsAndProgress) {
  // The fixed seed makes the random picture the same on each run, so a failure can be repeated.
  ASSERT_EQ(Sh(std::string(kIM) + " -seed 3 -size 40x30 plasma:fractal -depth 8 -type TrueColor " + Q("p.png")), 0);
  // Unquoted operations, any case, and the common names, against ImageMagick.
  struct Case {
    const char* ours;
    const char* im;
  };
  // Chains run from left to right on both sides. The crop needs +repage because ImageMagick
  // otherwise remembers the old canvas and offset. The -90 case shows that a leading minus is
  // taken as a number and not as an option.
  for (const Case& c : {Case{"negate", "-negate"}, Case{"NEGATIVE flop", "-negate -flop"},
                        Case{"flip", "-flip"}, Case{"rotate 90", "-rotate 90"}, Case{"rotate -90 flip", "-rotate -90 -flip"},
                        Case{"crop 20x10+5+3", "-crop 20x10+5+3 +repage"}, Case{"\"Flip fdHorizontal\" negate", "-flop -negate"}}) {
    SCOPED_TRACE(c.ours);
    std::string err;
    ASSERT_EQ(Run(std::string("proc p.png o.png ") + c.ours, nullptr, &err), 0) << err;
    ASSERT_EQ(Sh(std::string(kIM) + " " + Q("p.png") + " " + c.im + " " + Q("im.png")), 0);
    // Checked apart from the bytes, because 40 × 30 and 30 × 40 pictures have equally many of
    // them.
    EXPECT_EQ(Identify("%wx%h", P("o.png")), Identify("%wx%h", P("im.png")));
    EXPECT_EQ(PeerRGB(P("o.png")), PeerRGB(P("im.png")));
  }
  ASSERT_EQ(Run("proc p.png r.png resize 20"), 0);
  // The height follows the width: 30 × 20 / 40 = 15.
  EXPECT_EQ(Identify("%wx%h", P("r.png")), "20x15");
  ASSERT_EQ(Run("proc p.png r.png resize 20x20"), 0);
  EXPECT_EQ(Identify("%wx%h", P("r.png")), "20x15");  // fits inside, aspect kept
  ASSERT_EQ(Run("proc p.png r.png resize 20x20!"), 0);
  EXPECT_EQ(Identify("%wx%h", P("r.png")), "20x20");
  ASSERT_EQ(Run("proc p.png r.png grey colors 4"), 0);
  // The %k answer is the number of distinct colours. Fewer than 4 are accepted, more are not.
  EXPECT_LE(std::stoi(Identify("%k", P("r.png"))), 4);

  // One inclusive meaning of a selection: the crop and the negation cover the same 20 x 10.
  ASSERT_EQ(Run("proc p.png c.png CropSel --select 5 3 24 12"), 0);
  // Both corners belong to the selection: 24 - 5 + 1 = 20 columns and 12 - 3 + 1 = 10 rows.
  EXPECT_EQ(Identify("%wx%h", P("c.png")), "20x10");
  ASSERT_EQ(Run("proc p.png c2.png \"Select 5 3 24 12\" cropsel"), 0);
  EXPECT_EQ(Identify("%wx%h", P("c2.png")), "20x10");
  ASSERT_EQ(Run("proc p.png n.png Negative --select 5 3 24 12"), 0);
  // Pixels outside the selection differ by 0 and stay black. Inside it each one changes, since v =
  // 255 - v has no whole solution, and the threshold makes the differences full strength. The %@
  // answer is then the box around the negated area, size first and corner after.
  ASSERT_EQ(Sh(std::string(kIM) + " " + Q("p.png") + " " + Q("n.png") +
               " -compose difference -composite -threshold 0 -format '%@' info: > " + Q("box.txt")),
            0);
  EXPECT_EQ(ReadText(P("box.txt")), "20x10+5+3");
  // The whole picture keeps its last column and row.
  ASSERT_EQ(Run("proc p.png w.png CropSel --select 0 0 39 29"), 0);
  EXPECT_EQ(Identify("%wx%h", P("w.png")), "40x30");

  // Progress: a bar on a terminal only (shown at once here rather than after
  // the usual 300 ms), for the reading, every operation and the writing.
  std::string err;
  ASSERT_EQ(Run("proc p.png p2.png negate \"Resample 80 60 rfLanczos3\"", nullptr, &err), 0);
  // Run sends standard error to a file, so the tool must see that no terminal is there and stay
  // silent.
  EXPECT_EQ(err, "");
  // The script program runs the tool on a pseudo-terminal, which makes the bar appear. Its e flag
  // passes the tool's exit status on, without which a failed run would go unnoticed; the screen
  // output is caught in tty.txt.
  ASSERT_EQ(Sh("cd " + vxtest::ShellQuote(dir_.string()) + " && VX_PROGRESS_DELAY_MS=0 script -qec \"'" VX_TOOL_PATH
               "' proc p.png p2.png negate 'Resample 80 60 rfLanczos3'\" /dev/null > tty.txt"),
            0);
  const std::string tty = ReadText(P("tty.txt"));
  for (const char* bar : {"reading p.png [", "negate [", "Resample [", "writing p2.png [", "100%"})
    EXPECT_NE(tty.find(bar), std::string::npos) << bar << " in " << tty;
}

}  // namespace

// --threads changes who does the work, never the picture.
TEST_F(Cli, ThreadCountsGiveTheSameFile) {
  ASSERT_EQ(Sh(std::string(kIM) + " -seed 3 -size 240x170 plasma:fractal " + Q("src.png")), 0);
  // Begins with a space because it is appended directly to the output name.
  const std::string ops = " Rotate 30 true ApplyFilterPreset fpBlur Resample 333 -1 rfLanczos3 HSLvar 20 10 0 "
                          "Maximum 3 HistAutoEqualize";
  std::string err;
  // The option is given once before the command with a space and once at the end with an equals
  // sign, so both places and both spellings are exercised.
  ASSERT_EQ(Run("--threads 1 proc src.png one.bmp" + ops, nullptr, &err), 0) << err;
  ASSERT_EQ(Run("proc src.png four.bmp" + ops + " --threads=4", nullptr, &err), 0) << err;
  const std::string one = ReadText(P("one.bmp"));
  // Two files that were missing or nearly empty would also compare equal, so the size is checked
  // first.
  EXPECT_GT(one.size(), 1000u);
  EXPECT_EQ(one, ReadText(P("four.bmp")));
}

// proc keeps undo copies only for a chain that undoes; the chain still undoes.
TEST_F(Cli, ProcUndoStillRestores) {
  ASSERT_EQ(Sh(std::string(kIM) + " -seed 5 -size 64x48 plasma:fractal -depth 8 " + Q("src.png")), 0);
  std::string err;
  ASSERT_EQ(Run("proc src.png neg.bmp Negative", nullptr, &err), 0) << err;
  // Undo takes back the last step alone, HSLvar, so the result must equal the picture that was
  // only negated, not the source.
  ASSERT_EQ(Run("proc src.png undone.bmp Negative HSLvar 30 0 0 Undo", nullptr, &err), 0) << err;
  EXPECT_EQ(PeerRGB(P("undone.bmp")), PeerRGB(P("neg.bmp")));
  // With a single operation before it, Undo leads back to the source itself.
  ASSERT_EQ(Run("proc src.png back.bmp Rotate 30 true Undo", nullptr, &err), 0) << err;
  EXPECT_EQ(PeerRGB(P("back.bmp")), PeerRGB(P("src.png")));
}
