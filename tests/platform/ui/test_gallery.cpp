// The gallery form: one of every standard control, drawn the same by the
// headless backend and in a real X11 window under a virtual X server.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "UiFixture.h"
#include "support/TestFiles.h"
#include <vexora/platform/ui/widgets/Gallery.h>

using namespace vx;
using namespace uitest;
namespace fs = std::filesystem;

namespace {
int Sh(const std::string& cmd) { return std::system(cmd.c_str()); }
bool ReadRGB(const std::string& path, size_t n, std::vector<unsigned char>& rgb) {
  std::ifstream f(path, std::ios::binary);
  rgb.resize(n);
  f.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(n));
  return static_cast<size_t>(f.gcount()) == n;
}
void Kinds(TWinControl* w, std::set<std::string>& out) {
  for (int i = 0; i < w->ControlCount(); ++i) {
    out.insert(w->Controls(i)->ClassName());
    if (auto* c = dynamic_cast<TWinControl*>(w->Controls(i))) Kinds(c, out);
  }
}
}  // namespace

class Gallery : public UiForm {};

TEST_F(Gallery, HoldsEveryStandardControlAndAnswersTheKeyboard) {
  std::unique_ptr<TForm> g(CreateGalleryForm(nullptr));
  g->Show();
  Pump();
  // Idle turns present nothing new: no control keeps invalidating itself.
  int presents = hl->Window(g->Handle())->Presents;
  int paints = g->PaintCount();
  for (int i = 0; i < 3; ++i) Pump();
  EXPECT_EQ(hl->Window(g->Handle())->Presents, presents);
  EXPECT_EQ(g->PaintCount(), paints);
  std::set<std::string> kinds;
  Kinds(g.get(), kinds);
  for (const char* k : {"TLabel", "TEdit", "TUpDown", "TButton", "TSpeedButton", "TGroupBox", "TRadioButton",
                        "TCheckBox", "TBevel", "TProgressBar", "TTrackBar", "TListBox", "TCheckListBox", "TComboBox",
                        "TPageControl", "TTabSheet", "TPanel", "TScrollBox"})
    EXPECT_EQ(kinds.count(k), 1u) << k;
  // Keyboard only: Alt+Q reaches the quality edit, Up steps it, Esc cancels.
  TModalScript s;
  s.Then([](TFormDriver& d) {
    d.Key('Q', ssAlt);
    d.Key(VK_UP);
    EXPECT_EQ(d.Text("QualityEdit"), "76");
    d.Key(VK_ESCAPE);
  });
  g->Hide();
  EXPECT_EQ(g->ShowModal(), mrCancel);
  EXPECT_TRUE(s.Errors().empty());
}

TEST(GalleryWindow, X11FrameMatchesTheHeadlessFrame) {
  if (Sh("command -v xvfb-run >/dev/null 2>&1 && command -v xwd >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "xvfb-run or xwd not installed";
  vxtest::TempDir dir;
  std::string d = dir.Path(), tool = VX_TOOL_PATH;
  ASSERT_EQ(Sh("'" + tool + "' gallery '" + d + "/head.png'"), 0);
  std::ofstream(d + "/run.sh") << "#!/bin/sh\n"
                               << "'" << tool << "' gallery --show --exit-after 3000 & pid=$!\n"
                               << "sleep 1.5\n"
                               << "xwd -root -silent > '" << d << "/shot.xwd'\n"
                               << "wait $pid\n"
                               << "echo $? > '" << d << "/rc'\n";
  if (Sh("timeout 60 xvfb-run -a -s '-screen 0 700x500x24' true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "the virtual X server cannot start here";
  ASSERT_EQ(Sh("timeout 90 xvfb-run -a -s '-screen 0 700x500x24' sh '" + d + "/run.sh' >/dev/null 2>&1"), 0);
  int rc = -1;
  std::ifstream(d + "/rc") >> rc;
  EXPECT_EQ(rc, 0);
  // No window manager: the window sits where the form asked, at (40, 40).
  std::string crop = std::to_string(kGalleryWidth) + "x" + std::to_string(kGalleryHeight) + "+40+40";
  ASSERT_EQ(Sh("convert-im6.q16 '" + d + "/shot.xwd' -crop " + crop + " +repage -depth 8 rgb:'" + d + "/x11.rgb'"), 0);
  ASSERT_EQ(Sh("convert-im6.q16 '" + d + "/head.png' -depth 8 rgb:'" + d + "/head.rgb'"), 0);
  size_t n = static_cast<size_t>(kGalleryWidth) * kGalleryHeight * 3;
  std::vector<unsigned char> x11, head;
  ASSERT_TRUE(ReadRGB(d + "/x11.rgb", n, x11));
  ASSERT_TRUE(ReadRGB(d + "/head.rgb", n, head));
  size_t wrong = 0;
  for (size_t i = 0; i < n; i += 3)
    if (x11[i] != head[i] || x11[i + 1] != head[i + 1] || x11[i + 2] != head[i + 2]) ++wrong;
  EXPECT_EQ(wrong, 0u);
}

TEST(GalleryWindow, KeyboardAndMouseInARealWindow) {
  if (Sh("command -v xvfb-run >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "xvfb-run or xdotool not installed";
  if (Sh("timeout 60 xvfb-run -a -s '-screen 0 700x500x24' true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "the virtual X server cannot start here";
  vxtest::TempDir dir;
  std::string d = dir.Path();
  // The form sits at (40, 40): the zoom combo's button at (620, 138), its third item below it.
  std::ofstream(d + "/run.sh") << "#!/bin/sh\n"
                               << "'" << VX_TOOL_PATH
                               << "' gallery --show --exit-after 9000 --print NameEdit,QualityEdit,Zoom > '" << d
                               << "/out.txt' & pid=$!\n"
                               << "sleep 1.5\n"
                               << "xdotool mousemove 300 300\n"
                               << "xdotool key ctrl+a\n"
                               // A letter beyond Latin-1 needs xdotool to remap a key first:
                               // typed slowly, so that a loaded machine loses none.
                               << "xdotool type --delay 80 'h\xC3\xA9llo\xD0\x96'\n"
                               << "sleep 0.5\n"
                               << "xdotool key alt+q Up Up\n"
                               << "xdotool mousemove 620 138 click 1\n"
                               << "sleep 0.3\n"
                               << "xdotool mousemove 500 191 click 1\n"
                               << "sleep 0.3\n"
                               << "xdotool key alt+n End BackSpace\n"
                               << "wait $pid\n";
  ASSERT_EQ(Sh("timeout 90 xvfb-run -a -s '-screen 0 700x500x24' sh '" + d + "/run.sh' >/dev/null 2>&1"), 0);
  std::ifstream in(d + "/out.txt");
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  // Typed over the selection, Latin letters beyond ASCII included; Alt+letters are not text.
  // (Ж comes as a keysym beyond Latin-1.)
  EXPECT_EQ(lines, (std::vector<std::string>{"NameEdit=h\xC3\xA9llo", "QualityEdit=77", "Zoom=50%"}));
}
