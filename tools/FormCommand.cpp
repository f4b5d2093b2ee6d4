// vexora form: an application's form from its description, without code.
//   vexora form FILE.json [--exit-after MS]   shows it in a window
//   vexora form FILE.json --png OUT.png       draws it without a window system
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <vexora/design/FormFile.h>
#include <vexora/design/VxRegCtrl.h>
#include <vexora/platform/core/ClassRegistry.h>
#include <vexora/platform/core/Exceptions.h>
#include <vexora/platform/ui/App.h>
#include <vexora/platform/ui/Backend.h>
#include <vexora/platform/ui/Forms.h>

#include "Commands.h"

namespace vx::tool {

namespace {
// A notify event binds an object and a method, so ending the message loop from a timer needs this
// small target. It must live as long as the timer that calls it.
struct TQuit {
  void On(TObject*) { Application().Terminate(); }
};
}  // namespace

int FormMain(int argc, char** argv) {
  std::string file, png;
  int exitAfter = 0;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // An option given last without its value fails this test, drops through to the final branch
    // and is reported as an unexpected argument.
    if (a == "--exit-after" && i + 1 < argc) {
      char* end = nullptr;
      long v = std::strtol(argv[++i], &end, 10);
      // Text left after the number is refused, so "500ms" fails, and a number too big for long is
      // clamped by strtol and then fails the upper limit.
      if (!end || *end || v < 0 || v > 3600000) throw UsageError{"--exit-after takes milliseconds (0 to 3600000)"};
      exitAfter = static_cast<int>(v);
    } else if (a == "--png" && i + 1 < argc) {
      png = argv[++i];
    } else if (file.empty() && !a.empty() && a[0] != '-') {
      file = a;
    } else {
      throw UsageError{"unexpected argument '" + a + "'"};
    }
  }
  if (file.empty()) throw UsageError{"give a form description FILE.json"};
  if (png.empty() && !SelectBackend("x11")) {
    std::fprintf(stderr, "vexora form: no X display (use --png OUT.png to draw without one)\n");
    return 1;
  }
  if (!png.empty()) SelectBackend("headless");
  if (RegisteredComponents().empty()) Register();
  auto form = std::make_unique<TForm>(nullptr);
  // These bounds are set before the description is read, so a size read from the file replaces
  // them.
  form->SetBounds(0, 0, 640, 480);
  try {
    design::ReadFormFile(file, form.get());
  } catch (const Exception& e) {
    std::fprintf(stderr, "vexora form: %s\n", e.what());
    return 1;
  }
  if (form->Caption().empty()) form->SetCaption(file);
  if (!png.empty()) {
    form->Show();
    // No message loop runs on this path, so the pending messages, painting among them, are handled
    // here before the frame is saved.
    Application().ProcessMessages();
    if (!Headless()->SaveFramePNG(form->Handle(), png)) {
      std::fprintf(stderr, "vexora form: cannot write %s\n", png.c_str());
      return 1;
    }
    return 0;
  }
  TQuit quit;
  // Declared after quit, so the timer is destroyed before the object its event points to.
  std::unique_ptr<TTimer> t;
  if (exitAfter > 0) {
    t = std::make_unique<TTimer>();
    t->SetInterval(exitAfter);
    t->SetOnTimer(TNotifyEvent(&quit, &TQuit::On));
  }
  Application().Run(form.get());
  return 0;
}

}  // namespace vx::tool
