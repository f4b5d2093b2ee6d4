// vexora gallery: the form with every standard control.
//   vexora gallery OUT.png             renders it without a window system and writes the frame
//   vexora gallery --show [--exit-after MS] [--print NAME,...]
//       shows it in a real window; --print writes the named controls' texts at exit
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <vexora/platform/ui/App.h>
#include <vexora/platform/ui/Backend.h>
#include <vexora/platform/ui/widgets/Gallery.h>
#include <vexora/platform/ui/widgets/ModalRunner.h>

#include "Commands.h"

namespace vx::tool {

namespace {
struct TQuit {
  void On(TObject*) { Application().Terminate(); }
};
}  // namespace

// Parses the options, then takes one of two paths: draw one frame headless and save it, or run the
// form in a window and print control texts once the loop has ended.
int GalleryMain(int argc, char** argv) {
  std::string out;
  bool show = false;
  int exitAfter = 0;
  std::string print;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--show") {
      show = true;
    } else if (a == "--exit-after" && i + 1 < argc) {
      char* end = nullptr;
      long v = std::strtol(argv[++i], &end, 10);
      if (!end || *end || v < 0 || v > 3600000) throw UsageError{"--exit-after takes milliseconds (0 to 3600000)"};
      exitAfter = static_cast<int>(v);
    } else if (a == "--print" && i + 1 < argc) {
      print = argv[++i];
    } else if (out.empty() && !a.empty() && a[0] != '-') {
      out = a;
    } else {
      throw UsageError{"unexpected argument '" + a + "'"};
    }
  }
  // Both sides are equal in just the two wrong cases: --show together with a file name, and
  // neither of them. Exactly one of the two passes.
  if (show == !out.empty()) throw UsageError{"give either OUT.png or --show"};
  if (!show) {
    SelectBackend("headless");
    // The form is made without an owner, so the unique_ptr is what frees it.
    std::unique_ptr<TForm> f(CreateGalleryForm(nullptr));
    f->Show();
    Application().ProcessMessages();
    if (!Headless()->SaveFramePNG(f->Handle(), out)) {
      std::fprintf(stderr, "vexora gallery: cannot write %s\n", out.c_str());
      return 1;
    }
    return 0;
  }
  if (!SelectBackend("x11")) {
    std::fprintf(stderr, "vexora gallery: no X display\n");
    return 1;
  }
  std::unique_ptr<TForm> f(CreateGalleryForm(nullptr));
  TQuit quit;
  std::unique_ptr<TTimer> t;
  // With 0, the default, no timer is made and the window stays until something else ends the loop.
  if (exitAfter > 0) {
    t = std::make_unique<TTimer>();
    t->SetInterval(exitAfter);
    t->SetOnTimer(TNotifyEvent(&quit, &TQuit::On));
  }
  Application().Run(f.get());
  // The driver is used after Run returns, while the form still exists, so the texts are those the
  // controls had at the end.
  TFormDriver d(*f);
  // Walks the comma-separated names. For "A,B" the first turn takes 0 to the comma at 1 and moves
  // start to 2; the second finds no comma, takes the rest and leaves.
  for (size_t start = 0; !print.empty() && start <= print.size();) {
    size_t comma = print.find(',', start);
    std::string name = print.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    try {
      std::printf("%s=%s\n", name.c_str(), d.Text(name).c_str());
    } catch (const std::exception&) {
      std::printf("%s: no such control\n", name.c_str());
    }
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return 0;
}

}  // namespace vx::tool
