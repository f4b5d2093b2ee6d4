// vexora view FILE…: a real window with an image view.
//   wheel: zoom in/out at the pointer; drag: scroll; F: fit; 1 or 0: 100 %;
//   + / -: zoom steps; Space, N, PageDown: next file; P, Backspace, PageUp:
//   previous file; Z: zoom filter on/off; C: copy the picture; Q or Esc: quit.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <vexora/foundation/VxDefs.h>
#include <vexora/io/VexoraIO.h>
#include <vexora/platform/ui/App.h>
#include <vexora/platform/ui/Backend.h>
#include <vexora/platform/ui/Clipboard.h>
#include <vexora/platform/ui/Forms.h>
#include <vexora/imaging/Primitives.h>
#include <vexora/views/VexoraView.h>
#include "tools/Commands.h"

namespace vx::tool {

namespace {

bool ParseFilter(const std::string& s, TResampleFilter& f) {
  static const struct {
    const char* name;
    TResampleFilter f;
  } names[] = {{"none", rfNone},       {"triangle", rfTriangle}, {"hermite", rfHermite},  {"bell", rfBell},
               {"bspline", rfBSpline}, {"lanczos3", rfLanczos3}, {"mitchell", rfMitchell}};
  for (const auto& n : names)
    if (s == n.name) {
      f = n.f;
      return true;
    }
  return false;
}

std::string BaseName(const std::string& p) {
  size_t s = p.find_last_of('/');
  return s == std::string::npos ? p : p.substr(s + 1);
}

class TViewer : public TComponent {
 public:
  TViewer(std::vector<std::string> Files, int W, int H, int Zoom, TResampleFilter Filter)
      : FFiles(std::move(Files)), FZoom(Zoom), FFilter(Filter) {
    FForm = new TForm(this);
    FForm->SetBounds(40, 40, W, H);
    FView = new TVexoraView(FForm);
    FView->SetBorderStyle(bsNone);
    FView->SetParent(FForm);
    FView->SetBounds(0, 0, W, H);
    FView->SetBackGround(static_cast<TColor>(0x404040));
    FView->SetCenter(true);
    FView->SetScrollBars(ssBoth);
    FView->SetMouseInteract(MI(miScroll));
    FView->SetZoomFilter(FFilter);
    FView->SetDelayZoomFilter(true);
    FView->SetCursor(1782);
    FView->OnMouseWheel = TMouseWheelEvent(this, &TViewer::Wheel);
    FView->OnKeyDown = TKeyEvent(this, &TViewer::Key);
    FView->OnViewChange = TViewChangeEvent(this, &TViewer::ViewChanged);
    FForm->OnResize = TNotifyEvent(this, &TViewer::Resized);
    FForm->SetActiveControl(FView);
    FIO = new TVexoraIO(this);
    FIO->SetAttachedVexora(FView);
  }

  // View origin (zoomed pixels) for the first picture.
  void SetOrigin(int X, int Y) {
    FOriginX = X;
    FOriginY = Y;
  }

  int Run(int ExitAfterMs) {
    Load(0);
    if (FOriginX >= 0) FView->SetViewXY(FOriginX, FOriginY);
    if (ExitAfterMs > 0) {
      FQuit = new TTimer(this);
      FQuit->SetInterval(ExitAfterMs);
      FQuit->SetOnTimer(TNotifyEvent(this, &TViewer::Quit));
    }
    Application().Run(FForm);
    return FFailed == static_cast<int>(FFiles.size()) ? 1 : 0;
  }

 private:
  void Load(int Index) {
    FIndex = Index;
    const std::string& f = FFiles[static_cast<size_t>(Index)];
    FIO->LoadFromFile(f);
    FError.clear();
    if (FIO->Aborting() || FView->Bitmap()->Empty()) {
      FError = FIO->LastError().empty() ? "cannot read" : FIO->LastError();
      std::fprintf(stderr, "vexora view: %s: %s\n", f.c_str(), FError.c_str());
      ++FFailed;
      FView->Bitmap()->SetSize(0, 0);
      FView->Update();
    } else if (FZoom > 0) {
      FView->SetZoom(FZoom);
    } else {
      Fit();
    }
    FView->SetViewXY(0, 0);
    Title();
  }
  void Fit() {
    TBitmap* b = FView->Bitmap();
    if (b->Width() <= FView->Width() && b->Height() <= FView->Height())
      FView->SetZoom(100);
    else
      FView->Fit();
  }
  void Title() {
    const std::string& f = FFiles[static_cast<size_t>(FIndex)];
    char buf[512];
    if (!FError.empty())
      std::snprintf(buf, sizeof buf, "%s - %s", BaseName(f).c_str(), FError.c_str());
    else
      std::snprintf(buf, sizeof buf, "%s  %dx%d  %d%%%s  (%d/%zu)", BaseName(f).c_str(), FView->Bitmap()->Width(),
                    FView->Bitmap()->Height(), FView->Zoom(), FView->ZoomFilter() != rfNone ? " filtered" : "",
                    FIndex + 1, FFiles.size());
    FForm->SetCaption(buf);
  }
  void Wheel(TObject*, TShiftState, int Delta, TPoint P, bool& Handled) {
    int z = Delta > 0 ? TVexoraView::NextZoomIn(FView->Zoom()) : TVexoraView::NextZoomOut(FView->Zoom());
    FView->ZoomAt(P.X, P.Y, z);
    Handled = true;
  }
  void Key(TObject*, int& K, TShiftState) {
    int n = static_cast<int>(FFiles.size());
    switch (K) {
      case 'F':
        Fit();
        break;
      case '1':
      case '0':
        FView->SetZoom(100);
        break;
      case VK_ADD:
      case VK_OEM_PLUS:
        FView->ZoomAt(FView->ClientWidth() / 2, FView->ClientHeight() / 2, TVexoraView::NextZoomIn(FView->Zoom()));
        break;
      case VK_SUBTRACT:
      case VK_OEM_MINUS:
        FView->ZoomAt(FView->ClientWidth() / 2, FView->ClientHeight() / 2, TVexoraView::NextZoomOut(FView->Zoom()));
        break;
      case VK_SPACE:
      case 'N':
      case VK_NEXT:
        Load((FIndex + 1) % n);
        break;
      case 'P':
      case VK_BACK:
      case VK_PRIOR:
        Load((FIndex + n - 1) % n);
        break;
      case 'Z':
        FView->SetZoomFilter(FView->ZoomFilter() == rfNone ? (FFilter == rfNone ? rfTriangle : FFilter) : rfNone);
        break;
      case 'C':
        Copy();
        break;
      case 'Q':
      case VK_ESCAPE:
        Application().Terminate();
        break;
      default:
        return;
    }
    Title();
  }
  void Copy() {
    TBitmap* b = FView->Bitmap();
    if (b->Empty() || !Clipboard().Open()) return;
    Clipboard().Clear();
    Clipboard().SetAsHandle(cfDIB, algo::CopyBitmaptoDIB(b, TRect{0, 0, b->Width(), b->Height()}));
    Clipboard().Close();
  }
  void ViewChanged(TObject*, int) { Title(); }
  void Resized(TObject*) { FView->SetBounds(0, 0, FForm->ClientWidth(), FForm->ClientHeight()); }
  void Quit(TObject*) { Application().Terminate(); }

  std::vector<std::string> FFiles;
  int FZoom;
  TResampleFilter FFilter;
  TForm* FForm = nullptr;
  TVexoraView* FView = nullptr;
  TVexoraIO* FIO = nullptr;
  TTimer* FQuit = nullptr;
  int FIndex = 0;
  int FFailed = 0;
  int FOriginX = -1, FOriginY = -1;
  std::string FError;
};

void ViewUsage() {
  std::fprintf(stderr,
               "usage: vexora view [--size WxH] [--zoom N] [--filter NAME] [--origin X,Y] [--exit-after MS] [--thumbs] FILE...\n"
               "  wheel zooms at the pointer, dragging scrolls; keys: F fit, 1 100%%, +/- zoom,\n"
               "  Space/N next file, P previous, Z zoom filter on/off, C copy, Q or Esc quit.\n"
               "  filters: none triangle hermite bell bspline lanczos3 mitchell\n"
               "  --thumbs (or a folder, or many files): a thumbnail grid, Enter opens, Esc goes back;\n"
               "  animations play (Space pauses, ',' '.' step), pages turn with PageUp/PageDown.\n");
}

}  // namespace

int ViewMain(int argc, char** argv) {
  std::vector<std::string> files;
  int w = 0, h = 0, zoom = 0, exitAfter = 0, vx0 = -1, vy0 = -1;
  bool thumbs = false;
  TResampleFilter filter = rfNone;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) return "";
      return argv[++i];
    };
    if (a == "--size") {
      if (std::sscanf(value().c_str(), "%dx%d", &w, &h) != 2 || w < 16 || h < 16 || w > 16384 || h > 16384) {
        ViewUsage();
        return 2;
      }
    } else if (a == "--zoom") {
      zoom = std::atoi(value().c_str());
      if (zoom <= 0) {
        ViewUsage();
        return 2;
      }
    } else if (a == "--filter") {
      if (!ParseFilter(value(), filter)) {
        ViewUsage();
        return 2;
      }
    } else if (a == "--origin") {
      if (std::sscanf(value().c_str(), "%d,%d", &vx0, &vy0) != 2 || vx0 < 0 || vy0 < 0) {
        ViewUsage();
        return 2;
      }
    } else if (a == "--thumbs") {
      thumbs = true;
    } else if (a == "--exit-after") {
      exitAfter = std::atoi(value().c_str());
    } else if (a == "--help" || a == "-h") {
      ViewUsage();
      return 0;
    } else if (!a.empty() && a[0] == '-') {
      ViewUsage();
      return 2;
    } else {
      files.push_back(a);
    }
  }
  if (files.empty()) {
    ViewUsage();
    return 2;
  }
  // One connection only: a virtual server may reset when its last client leaves.
  if (!std::getenv("DISPLAY") || !SelectBackend("x11")) {
    std::fprintf(stderr, "vexora view: no display to open a window on (DISPLAY is %s)\n",
                 std::getenv("DISPLAY") ? "set but cannot be opened" : "not set");
    return 1;
  }
  if (w == 0) {
    w = 800;
    h = 600;
  }
  if (MultiViewWanted(files, thumbs)) return MultiViewMain(files, w, h, thumbs, exitAfter);
  TViewer viewer(files, w, h, zoom, filter);
  viewer.SetOrigin(vx0, vy0);
  return viewer.Run(exitAfter);
}

}  // namespace vx::tool
