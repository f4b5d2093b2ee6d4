// Opens a window with an image view showing a picture, selects a rectangle
// in it and runs until the window closes (or for EXIT_MS milliseconds).
//
//   view_select FILE [EXIT_MS]
// With no display (or VX_BACKEND=headless) the same program runs on the
// in-memory backend.
#include <vexora/io/LzwCoders.h>
#include <vexora/io/VexoraIO.h>
#include <vexora/platform/ui/App.h>
#include <vexora/platform/ui/Forms.h>
#include <vexora/views/VexoraView.h>

#include <cstdio>
#include <cstdlib>

using namespace vx;

class TDemo : public TComponent {
 public:
  explicit TDemo(const char* File) {
    FForm = new TForm(this);
    FForm->SetBounds(40, 40, 640, 480);
    FForm->SetCaption(File);
    FView = new TVexoraView(FForm);
    FView->SetParent(FForm);
    FView->SetBounds(0, 0, 640, 480);
    FIO = new TVexoraIO(this);
    FIO->SetAttachedVexora(FView);
    FIO->LoadFromFile(File);
    if (!FIO->Aborting()) {
      TBitmap* b = FView->Bitmap();
      FView->Select(b->Width() / 4, b->Height() / 4, b->Width() * 3 / 4, b->Height() * 3 / 4);
    }
  }
  bool Loaded() const { return !FIO->Aborting(); }
  void Quit(TObject*) { Application().Terminate(); }
  int Run(int ExitAfterMs) {
    if (ExitAfterMs > 0) {
      auto* t = new TTimer(this);
      t->SetInterval(ExitAfterMs);
      t->SetOnTimer(TNotifyEvent(this, &TDemo::Quit));
    }
    Application().Run(FForm);
    return 0;
  }

 private:
  TForm* FForm = nullptr;
  TVexoraView* FView = nullptr;
  TVexoraIO* FIO = nullptr;
};

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE [EXIT_MS]\n", argv[0]);
    return 2;
  }
  VXInstallLzwCoders();
  TDemo demo(argv[1]);
  if (!demo.Loaded()) {
    std::fprintf(stderr, "%s: cannot read\n", argv[1]);
    return 1;
  }
  return demo.Run(argc > 2 ? std::atoi(argv[2]) : 0);
}
