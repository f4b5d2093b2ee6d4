// vexora hist IN OUT [--kind K[,K…]] [--size WxH] [--style bars|lines] [--plain] [--show MS]:
// draws the histogram of a picture with the histogram box and saves it.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <sstream>
#include <string>
#include <vector>

#include <vexora/controls/HistogramBox.h>
#include <vexora/io/VexoraIO.h>
#include <vexora/platform/ui/App.h>
#include <vexora/platform/ui/Backend.h>
#include <vexora/platform/ui/Forms.h>
#include <vexora/proc/VexoraProc.h>
#include "tools/Commands.h"

namespace vx::tool {

namespace {

void HistUsage(FILE* f) {
  std::fprintf(f,
               "usage: vexora hist IN OUT [--kind red|green|blue|gray|all[,...]] [--size WxH] [--style bars|lines]\n"
               "                  [--plain] [--show MS]\n"
               "  draws the histogram of IN's red, green, blue or grey levels (default: all four) into OUT\n"
               "  (its format from the extension, PNG recommended); --size defaults to 256x105, --plain\n"
               "  leaves out the labels and the colour ramp, --show also shows it in a window for MS ms.\n");
}

// Clears k first, so the kinds named replace the default or an earlier --kind instead of adding to
// them. Repeats do no harm because the bits are ORed. An empty list gives 0 and fails, and so does
// an empty item in the middle, as in "red,,blue".
bool ParseKinds(const std::string& s, THistogramKind& k) {
  k = 0;
  std::stringstream in(s);
  std::string item;
  while (std::getline(in, item, ',')) {
    if (item == "red") k |= HK(hkRed);
    else if (item == "green") k |= HK(hkGreen);
    else if (item == "blue") k |= HK(hkBlue);
    else if (item == "gray" || item == "grey") k |= HK(hkGray);
    else if (item == "all") k |= HK(hkRed) | HK(hkGreen) | HK(hkBlue) | HK(hkGray);
    else return false;
  }
  return k != 0;
}

// Target for the timer's event in --show mode; it ends the message loop that HistMain waits in.
class TShowTimer : public TObject {
 public:
  void Quit(TObject*) { Application().Terminate(); }
};

}  // namespace

int HistMain(int argc, char** argv) {
  std::vector<std::string> files;
  THistogramKind kind = HK(hkRed) | HK(hkGreen) | HK(hkBlue) | HK(hkGray);
  int w = 256, h = 105, showMs = 0;
  bool plain = false;
  THistogramStyle style = hsBars;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the next argument and moves i past it. A missing value comes back as an empty string,
    // which the check of each option that calls this refuses, so there is no separate message for
    // it.
    auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    bool ok = true;
    if (a == "--kind") {
      ok = ParseKinds(value(), kind);
    } else if (a == "--size") {
      char tail = 0;
      // The extra %c catches trailing text: "256x105" converts two items and passes, "256x105px"
      // converts three and is refused.
      ok = std::sscanf(value().c_str(), "%dx%d%c", &w, &h, &tail) == 2 && w >= 1 && h >= 1 && w <= 8192 && h <= 8192;
    } else if (a == "--style") {
      std::string v = value();
      ok = v == "bars" || v == "lines";
      style = v == "lines" ? hsLines : hsBars;
    } else if (a == "--plain") {
      plain = true;
    } else if (a == "--show") {
      showMs = std::atoi(value().c_str());
      ok = showMs > 0;
    } else if (a == "--help" || a == "-h") {
      HistUsage(stdout);
      return 0;
    } else if (!a.empty() && a[0] == '-') {
      ok = false;
    } else {
      files.push_back(a);
    }
    // The failed checks of all options end here; a is still the option's name, although i may
    // already stand on its value.
    if (!ok) throw UsageError{"bad option or value: " + a};
  }
  if (files.size() != 2) throw UsageError{"needs IN and OUT"};
  if (showMs > 0) {
    // The backend is chosen before the form is created, and a missing display is found before the
    // picture is read.
    if (!std::getenv("DISPLAY") || !SelectBackend("x11")) {
      std::fprintf(stderr, "vexora hist: no display to open a window on\n");
      return 1;
    }
  } else {
    SelectBackend("headless");
  }

  TBitmap picture;
  TVexoraIO io;
  io.SetAttachedBitmap(&picture);
  try {
    io.LoadFromFile(files[0]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vexora: %s: %s\n", files[0].c_str(), e.what());
    return 1;
  }
  // Loading can also fail without an exception, leaving the abort flag set or the bitmap empty, so
  // both are tested.
  if (io.Aborting() || picture.Empty()) {
    std::fprintf(stderr, "vexora: %s: %s\n", files[0].c_str(),
                 io.LastError().empty() ? "cannot be read" : io.LastError().c_str());
    return 1;
  }
  // The picture is brought to 24 bits before the processor is attached to it.
  if (picture.PixelFormat() != pf24bit) picture.SetPixelFormat(pf24bit);

  TForm form;
  form.SetBounds(40, 40, w, h);
  TVexoraProc proc;
  proc.SetAttachedBitmap(&picture);
  // The form is passed as owner, so the box is not deleted here.
  auto* box = new THistogramBox(&form);
  box->SetParent(&form);
  box->SetBounds(0, 0, w, h);
  box->SetHistogramKind(kind);
  box->SetHistogramStyle(style);
  if (plain) {
    box->SetLabels(0);
    box->SetCompBar(false);
  }
  // Attached last, when size, kinds, style and labels are already set.
  box->SetAttachedVexoraProc(&proc);

  TBitmap out;
  out.Assign(const_cast<TBitmap*>(&box->Picture()));
  TVexoraIO writer;
  writer.SetAttachedBitmap(&out);
  // The defaults come first so that they cannot overwrite the size and format set below: three
  // samples of 8 bits, matching a 24-bit picture.
  writer.IOParams().SetDefaultParams();
  writer.IOParams().Width = out.Width();
  writer.IOParams().Height = out.Height();
  writer.IOParams().BitsPerSample = 8;
  writer.IOParams().SamplesPerPixel = 3;
  try {
    writer.SaveToFile(files[1]);
  } catch (const std::exception& e) {
    // Removes what may have been written so far, so a failed save does not leave a broken OUT
    // behind.
    std::remove(files[1].c_str());
    std::fprintf(stderr, "vexora: %s: %s\n", files[1].c_str(), e.what());
    return 1;
  }
  if (writer.Aborting()) {
    std::remove(files[1].c_str());
    std::fprintf(stderr, "vexora: %s: %s\n", files[1].c_str(),
                 writer.LastError().empty() ? "cannot be written" : writer.LastError().c_str());
    return 1;
  }

  // The window opens after OUT has been saved, so showing it has no effect on the file. Run blocks
  // here, which keeps quit and timer alive until the loop ends.
  if (showMs > 0) {
    form.SetCaption("vexora hist - " + files[0]);
    TShowTimer quit;
    TTimer timer(&form);
    timer.SetInterval(showMs);
    timer.SetOnTimer(TNotifyEvent(&quit, &TShowTimer::Quit));
    Application().Run(&form);
  }
  return 0;
}

}  // namespace vx::tool
