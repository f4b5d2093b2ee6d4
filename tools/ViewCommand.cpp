// vexora view FILE…: a real window with an image view.
//   wheel: zoom in/out at the pointer; drag: scroll; F: fit; 1 or 0: 100 %;
//   + / -: zoom steps; Space, N, PageDown: next file; P, Backspace, PageUp:
//   previous file; Z: zoom filter on/off; C: copy the picture; Q or Esc: quit.
//   Selections: drag a rectangle, Shift+drag a lasso, Ctrl+drag an ellipse
//   from its centre; middle or right drag scrolls; Ctrl+C copies the
//   selection, X crops to it, Esc clears it (and quits when there is none).
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/Commands.h"
#include <vexora/foundation/VxDefs.h>
#include <vexora/io/VexoraIO.h>
#include <vexora/platform/ui/App.h>
#include <vexora/platform/ui/Backend.h>
#include <vexora/platform/ui/Clipboard.h>
#include <vexora/platform/ui/Forms.h>
#include <vexora/foundation/ViewLink.h>
#include <vexora/imaging/Primitives.h>
#include <vexora/proc/Orientation.h>
#include <vexora/views/VexoraView.h>
#include <vexora/views/VexoraVideoView.h>
#include <vexora/dialogs/VideoCapDialogs.h>
#include <vexora/platform/backend/capture/CaptureDriver.h>
#include "tools/Commands.h"

namespace vx::tool {

namespace {

// Names match in lower case only; f is left as it was when none does.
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

// Shows the files one at a time and handles the keys, wheel and selections for them. FIO loads
// straight into the bitmap of FView, so Load, Copy and the crop all work on that one picture.
// Event handlers finish by calling Title, which builds the caption afresh from the current state.
// The file list must not be empty, since Title and Load index into it.
class TViewer : public TComponent {
 public:
  // FReported takes its size from the member FFiles, not from the moved parameter. That depends on
  // FFiles being declared first, as members are initialised in declaration order.
  TViewer(std::vector<std::string> Files, int W, int H, int Zoom, TResampleFilter Filter)
      : FFiles(std::move(Files)), FZoom(Zoom), FFilter(Filter), FReported(FFiles.size(), false) {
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
    // Replaces the scroll mode and the cursor set above with those for selecting, so it has to
    // stay after them.
    SelectionSetup();
  }

  // View origin (zoomed pixels) for the first picture.
  void SetOrigin(int X, int Y) {
    // Just stored here; Run applies it after the first load. A negative X means that no origin was
    // given.
    FOriginX = X;
    FOriginY = Y;
  }

  // A selection for the first picture (bitmap corners).
  void SetStartSelection(const int (&R)[4], bool On) {
    std::copy(R, R + 4, FStartSel);
    FHasStartSel = On;
  }

  int Run(int ExitAfterMs) {
    // Load drops the selection and moves the view to 0,0, so the origin and the start selection
    // have to come after it. If the first file cannot be read, they apply to the one shown in its
    // place.
    Load(0);
    if (FOriginX >= 0) FView->SetViewXY(FOriginX, FOriginY);
    if (FHasStartSel) StartSelection();
    if (ExitAfterMs > 0) {
      FQuit = new TTimer(this);
      FQuit->SetInterval(ExitAfterMs);
      FQuit->SetOnTimer(TNotifyEvent(this, &TViewer::Quit));
    }
    Application().Run(FForm);
    // Fails only if every file turned out to be unreadable. Files that were never visited do not
    // count as failed, so one good picture is enough for 0.
    return FFailed == static_cast<int>(FFiles.size()) ? 1 : 0;
  }

 private:
  // Shows file Index, or when it cannot be read the next readable one in
  // the direction Step; the files skipped on the way are named in the title.
  void Load(int Index, int Step = 1) {
    const int n = static_cast<int>(FFiles.size());
    FNote.clear();
    // Tries each file at most once, going round at the ends. Adding n keeps the index from going
    // negative: with 3 files, stepping back from 0 gives (0 - 1 + 3) % 3 = 2. Step is 1 or -1.
    for (int tries = 0; tries < n; ++tries, Index = (Index + Step + n) % n) {
      FIndex = Index;
      const std::string& f = FFiles[static_cast<size_t>(Index)];
      std::string why;
      try {
        // The selection belongs to the picture about to be replaced.
        FView->DeSelect();
        FIO->LoadFromFile(f);
        // A failed load may show up as the abort flag, an empty bitmap or an exception. All of
        // them end as text in why, and an empty why means success.
        if (FIO->Aborting() || FView->Bitmap()->Empty())
          why = FIO->LastError().empty() ? "cannot be read" : FIO->LastError();
      } catch (const std::exception& e) {
        why = e.what();
      }
      if (why.empty()) {
        FError.clear();
        // Upright as the camera meant it (EXIF or TIFF orientation).
        if (FIO->IOParams().Orientation != 1) {
          // Turning may swap width and height, so it comes before the zoom is chosen, and Update
          // tells the view that its bitmap was changed directly.
          algo::AutoOrient(FView->Bitmap(), FIO->IOParams().Orientation);
          FView->Update();
        }
        // A zoom given on the command line is applied to each file loaded; 0 means that none was
        // given, and the picture is fitted.
        if (FZoom > 0) FView->SetZoom(FZoom);
        else Fit();
        FView->SetViewXY(0, 0);
        Title();
        return;
      }
      // Paging round the list meets a bad file again and again, so stderr and FFailed take it
      // once. The title names it each time through FNote.
      if (!FReported[static_cast<size_t>(Index)]) {
        std::fprintf(stderr, "vexora view: %s: %s\n", f.c_str(), why.c_str());
        FReported[static_cast<size_t>(Index)] = true;
        ++FFailed;
      }
      FNote += (FNote.empty() ? "skipped " : ", ") + BaseName(f) + " (" + why + ")";
      FError = why;
    }
    // Nothing readable at all.
    FView->Bitmap()->SetSize(0, 0);
    FView->Update();
    Title();
  }
  void Fit() {
    TBitmap* b = FView->Bitmap();
    // Small pictures are not enlarged: 300x200 in an 800x600 view stays at 100 per cent, while
    // 1600x1200 is fitted.
    if (b->Width() <= FView->Width() && b->Height() <= FView->Height())
      FView->SetZoom(100);
    else
      FView->Fit();
  }
  void Title() {
    const std::string& f = FFiles[static_cast<size_t>(FIndex)];
    // snprintf cuts the caption at the buffer's size, so a long list of skipped files cannot
    // overrun it. A usual caption reads "a.png  800x600  50% filtered  (2/5)", with the file
    // number counted from 1.
    char buf[512];
    if (FView->Bitmap()->Empty())
      std::snprintf(buf, sizeof buf, "no readable file - %s", FNote.c_str());
    else
      std::snprintf(buf, sizeof buf, "%s  %dx%d  %d%%%s  (%d/%zu)%s%s%s", BaseName(f).c_str(), FView->Bitmap()->Width(),
                    FView->Bitmap()->Height(), FView->Zoom(), FView->ZoomFilter() != rfNone ? " filtered" : "",
                    FIndex + 1, FFiles.size(), SelectionTitle().c_str(), FNote.empty() ? "" : " - ", FNote.c_str());
    FForm->SetCaption(buf);
  }
  void Wheel(TObject*, TShiftState, int Delta, TPoint P, bool& Handled) {
    int z = Delta > 0 ? TVexoraView::NextZoomIn(FView->Zoom()) : TVexoraView::NextZoomOut(FView->Zoom());
    FView->ZoomAt(P.X, P.Y, z);
    // Marks the wheel event as dealt with, so that the zoom is its only effect.
    Handled = true;
  }
  void Key(TObject*, int& K, TShiftState Shift) {
    // Selection keys come first because they share letters with the plain ones. Esc clears a
    // selection before it can quit, and Ctrl+C copies the selected part; with no selection both
    // fall through to the switch below.
    if (SelectionKey(K, Shift)) {
      Title();
      return;
    }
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
        // A key press has no pointer position, so the zoom is centred on the middle of the client
        // area.
        FView->ZoomAt(FView->ClientWidth() / 2, FView->ClientHeight() / 2, TVexoraView::NextZoomIn(FView->Zoom()));
        break;
      case VK_SUBTRACT:
      case VK_OEM_MINUS:
        FView->ZoomAt(FView->ClientWidth() / 2, FView->ClientHeight() / 2, TVexoraView::NextZoomOut(FView->Zoom()));
        break;
      case VK_SPACE:
      case 'N':
      case VK_NEXT:
        Load((FIndex + 1) % n, 1);
        break;
      case 'P':
      case VK_BACK:
      case VK_PRIOR:
        // Adding n before the subtraction keeps the index valid at the first file: with 3 files, 0
        // becomes 2. The step of -1 makes Load pass over unreadable files backwards as well.
        Load((FIndex + n - 1) % n, -1);
        break;
      case 'Z':
        // Switches between no filter and the one from --filter. If that was none, triangle is
        // used, so the key has an effect in either case.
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
        // Other keys change nothing, so the caption is not rebuilt.
        return;
    }
    Title();
  }
  void Copy() {
    TBitmap* b = FView->Bitmap();
    // Both checks come before Clear, so the clipboard keeps its contents when there is no picture
    // or it cannot be opened.
    if (b->Empty() || !Clipboard().Open()) return;
    Clipboard().Clear();
    Clipboard().SetAsHandle(cfDIB, algo::CopyBitmaptoDIB(b, TRect{0, 0, b->Width(), b->Height()}));
    Clipboard().Close();
  }
  // ---- selections
  void SelectionSetup() {
    FView->SetMouseInteract(MI(miSelect));
    FView->SetCursor(1780);  // the cross: the left button selects
    FView->OnMouseDown = TMouseEvent(this, &TViewer::SelMouseDown);
    FView->OnMouseUp = TMouseEvent(this, &TViewer::SelMouseUp);
    FView->OnSelectionChanging = TNotifyEvent(this, &TViewer::SelChanged);
    FView->OnSelectionChange = TNotifyEvent(this, &TViewer::SelChanged);
  }
  // The press picks the mode: the view handles the press right after this.
  void SelMouseDown(TObject*, TMouseButton Button, TShiftState Shift, int, int) {
    // Shift is tested before Ctrl, so holding both gives a lasso. A plain left press sets the
    // rectangle mode again, which undoes the mode left by an earlier ellipse.
    if (Button != mbLeft)
      FView->SetMouseInteract(MI(miScroll));
    else if (Shift & ssShift)
      FView->SetMouseInteract(MI(miSelectPolygon));
    else if (Shift & ssCtrl)
      FView->SetMouseInteract(MI(miSelectCircle));
    else
      FView->SetMouseInteract(MI(miSelect));
  }
  // A freehand lasso ends with the drag: leaving the lasso mode closes it.
  void SelMouseUp(TObject*, TMouseButton Button, TShiftState, int, int) {
    // After a scroll drag the pointer shows the grips again (the drag has
    // already taken the view to where the pointer is).
    if (Button != mbLeft && FView->MouseInteract() == MI(miScroll)) FView->SetMouseInteract(MI(miSelect));
    // Rectangles and ellipses need nothing more on release; the steps below are for an open lasso.
    if (Button != mbLeft || !FView->PolySelecting()) return;
    FView->SetMouseInteract(MI(miSelect));
    // If closing the lasso gave no selection, as a click without a drag may do, what was begun is
    // dropped.
    if (!FView->IsSelection()) FView->DeSelect();
    Title();
  }
  void SelChanged(TObject*) { Title(); }
  // "  sel WxH+X+Y": the size that a copy or a crop gives.
  std::string SelectionTitle() {
    if (!FView->IsSelection()) return "";
    // The region is in picture pixels with X2 and Y2 exclusive: corners 20,10 and 120,60 read as
    // "sel 100x50+20+10". A selection that misses the picture gives an empty region.
    TVXSelRegion r = SelectionRegion(FView->Bitmap(), FView);
    if (r.Empty()) return "  sel off the picture";
    char buf[96];
    std::snprintf(buf, sizeof buf, "  sel %dx%d+%d+%d", r.X2 - r.X1, r.Y2 - r.Y1, r.X1, r.Y1);
    return buf;
  }
  void StartSelection() {
    // The corners are in bitmap pixels, so the selection base is switched for this one call.
    // Putting the old base back keeps mouse selections working as before.
    TVXSelectionBase old = FView->SelectionBase();
    FView->SetSelectionBase(vxsbBitmap);
    FView->Select(FStartSel[0], FStartSel[1], FStartSel[2], FStartSel[3]);
    FView->SetSelectionBase(old);
    Title();
  }
  // Returns true when the key has been used up, false when Key should go on to its own switch.
  bool SelectionKey(int K, TShiftState Shift) {
    if (K == 'C' && (Shift & ssCtrl)) {
      if (!FView->IsSelection()) return false;  // the whole picture, as C does
      TBitmap part;
      FView->AssignSelTo(&part);
      if (!part.Empty() && Clipboard().Open()) {
        Clipboard().Clear();
        Clipboard().SetAsHandle(cfDIB, algo::CopyBitmaptoDIB(&part, TRect{0, 0, part.Width(), part.Height()}));
        Clipboard().Close();
      }
      return true;
    }
    if (K == 'X' && !(Shift & ssCtrl)) {
      // Used up even without a selection; X has no other meaning.
      if (!FView->IsSelection()) return true;
      TBitmap part;
      FView->AssignSelTo(&part);
      // A selection off the picture gives an empty part, and then both picture and selection stay
      // as they are. Otherwise the selection goes first, because its coordinates refer to the old
      // picture. The crop lives in the view alone: loading the file again brings back the whole
      // picture.
      if (!part.Empty()) {
        FView->DeSelect();
        FView->Assign(&part);
        FView->SetViewXY(0, 0);
      }
      return true;
    }
    if (K == VK_ESCAPE && FView->Selected()) {
      FView->DeSelect();
      return true;
    }
    return false;
  }

  void ViewChanged(TObject*, int) { Title(); }
  // Keeps the view filling the window, since it was given fixed bounds at construction.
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
  // Counts each unreadable file once, however often it is met; Run compares it with the number of
  // files.
  int FFailed = 0;
  int FOriginX = -1, FOriginY = -1;
  int FStartSel[4] = {};
  bool FHasStartSel = false;
  std::string FError;
  std::string FNote;            // the files skipped on the way to this one
  std::vector<bool> FReported;  // unreadable files already reported on stderr
};

// --select X1 Y1 X2 Y2: four whole numbers in the int range follow.
bool ParseSelection(int argc, char** argv, int& i, int (&Out)[4]) {
  for (int k = 0; k < 4; ++k) {
    // Takes the next four arguments as they come, so a negative number such as -5 is not mistaken
    // for an option. On success i rests on the last number and the caller's loop steps past it.
    // Text, a tail or a value outside int gives false, with Out possibly filled in part.
    if (i + 1 >= argc) return false;
    const char* t = argv[++i];
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(t, &end, 10);
    if (end == t || *end != 0 || errno != 0 || v < INT32_MIN || v > INT32_MAX) return false;
    Out[k] = static_cast<int>(v);
  }
  return true;
}

// vexora view --camera [DEVICE]: live video in a window. G grabs the current
// frame to vexora-grab-N.png in the working folder, Space freezes and
// resumes, F opens the format form, Q or Esc quits.
class TCameraViewer : public TComponent {
 public:
  TCameraViewer(const std::string& Device, int W, int H) : FDevice(Device) {
    // The device is offered as a capture driver under a fixed name, which the loop below then
    // looks for in the view's source list. The lambda holds its own copy of Device because the
    // registered driver outlives the constructor's argument.
    capture::RegisterDriver(capture::TDriverInfo{kName, "", [Device] { return capture::CreateDriverFor(Device); }});
    FForm = new TForm(this);
    FForm->SetBounds(40, 40, W, H);
    FForm->SetCaption("vexora - " + Device);
    FView = new TVexoraVideoView(FForm);
    FView->SetBorderStyle(bsNone);
    FView->SetParent(FForm);
    FView->SetBounds(0, 0, W, H);
    FView->SetBackGround(clBlack);
    FView->SetOnVideoFrame(TVideoFrameEvent(this, &TCameraViewer::Frame));
    FView->OnKeyDown = TKeyEvent(this, &TCameraViewer::Key);
    FForm->SetActiveControl(FView);
    // Entries are matched by the driver name and a space at their start. If none matches, the view
    // keeps the source it had.
    for (size_t k = 0; k < FView->VideoSourceList().size(); ++k)
      if (FView->VideoSourceList()[k].rfind(std::string(kName) + " ", 0) == 0) FView->SetVideoSource(static_cast<int>(k));
  }
  // Undoes the registration made in the constructor, so that the name does not stay in the driver
  // list after the viewer is gone.
  ~TCameraViewer() override { capture::UnregisterDriver(kName); }

  int Run(int ExitAfterMs) {
    FForm->Show();
    Application().ProcessMessages();  // the first paint makes the capture window
    try {
      FView->SetShowVideo(true);
    } catch (const Exception& e) {
      std::fprintf(stderr, "vexora view: %s: %s\n", FDevice.c_str(), e.what());
      return 1;
    }
    if (ExitAfterMs > 0) {
      FQuit = new TTimer(this);
      FQuit->SetInterval(ExitAfterMs);
      FQuit->SetOnTimer(TNotifyEvent(this, &TCameraViewer::Quit));
    }
    Application().Run(FForm);
    // The video is stopped while the form and view still exist, before the viewer is destroyed.
    FView->SetShowVideo(false);
    return 0;
  }

 private:
  static constexpr const char* kName = "vexora view camera";
  // Keeps a copy of the newest frame for G to save while the video runs.
  void Frame(TObject*, TBitmap* B) { FLast.Assign(B); }
  void Key(TObject*, int& K, TShiftState) {
    if (K == 'G') {
      // While frozen, the picture saved is the one held by the view; otherwise it is the latest
      // frame. Before the first frame there is nothing to save, and no number is used up.
      TBitmap* src = FView->Frozen() ? FView->Bitmap() : &FLast;
      if (src->Empty()) return;
      std::string name = "vexora-grab-" + std::to_string(++FGrabs) + ".png";
      TVexoraIO io;
      io.SetAttachedBitmap(src);
      io.SaveToFile(name);
      std::printf("%s\n", io.Aborting() ? ("cannot write " + name).c_str() : name.c_str());
      // stdout is buffered when it is not a terminal; flushing lets a script reading the pipe see
      // each name at once.
      std::fflush(stdout);
    } else if (K == ' ') {
      FView->SetFreeze(!FView->Frozen());
    } else if (K == 'F') {
      FView->DoConfigureFormat();
    } else if (K == 'Q' || K == VK_ESCAPE) {
      Application().Terminate();
    }
  }
  void Quit(TObject*) { Application().Terminate(); }

  std::string FDevice;
  TForm* FForm = nullptr;
  TVexoraVideoView* FView = nullptr;
  TTimer* FQuit = nullptr;
  TBitmap FLast;
  int FGrabs = 0;
};

int CameraMain(const std::string& Device, int W, int H, int ExitAfterMs) {
  // Made just to learn whether the name can be used; the viewer's registered factory creates its
  // own. Testing it first makes a wrong device a usage error even where there is no display.
  if (!capture::CreateDriverFor(Device))
    throw UsageError{"--camera takes /dev/videoN or lavfi:testsrc|smptebars|color, got '" + Device + "'"};
  if (!std::getenv("DISPLAY") || !SelectBackend("x11")) {
    std::fprintf(stderr, "vexora view: no display to open a window on\n");
    return 1;
  }
  SetWindowClass("vexora", "Vexora");
  InstallVideoCapDialogs();
  // A size of 0 means that --size was not given.
  TCameraViewer viewer(Device, W ? W : 640, H ? H : 480);
  return viewer.Run(ExitAfterMs);
}

void ViewUsage(FILE* f) {
  std::fprintf(f,
               "usage: vexora view [--size WxH] [--zoom N] [--filter NAME] [--origin X,Y] [--select X1 Y1 X2 Y2]\n"
               "                   [--exit-after MS] [--thumbs] FILE...\n"
               "       vexora view --camera [DEVICE] [--size WxH] [--exit-after MS]\n"
               "  (live video from /dev/video0 or DEVICE; G grabs a frame, Space freezes, F format, Q quits)\n"
               "  wheel zooms at the pointer, middle or right drag scrolls; keys: F fit, 1 100%%, +/- zoom,\n"
               "  Space/N next file, P previous, Z zoom filter on/off, C copy, Q or Esc quit.\n"
               "  drag selects a rectangle, Shift+drag a lasso, Ctrl+drag an ellipse from its centre;\n"
               "  Ctrl+C copies the selection, X crops to it, Esc clears it.\n"
               "  filters: none triangle hermite bell bspline lanczos3 mitchell\n"
               "  --thumbs (or a folder, or many files): a thumbnail grid, Enter opens, Esc goes back;\n"
               "  animations play (Space pauses, ',' '.' step), pages turn with PageUp/PageDown.\n");
}

}  // namespace

// Reads all arguments first, then goes one of three ways: the camera window, the thumbnail and
// multi-page window when MultiViewWanted says so, or the single picture viewer. Bad arguments
// leave as UsageError before a display is needed, while a missing display returns 1.
int ViewMain(int argc, char** argv) {
  std::vector<std::string> files;
  int w = 0, h = 0, zoom = 0, exitAfter = 0, vx0 = -1, vy0 = -1;
  int sel[4] = {};
  bool haveSel = false;
  bool thumbs = false;
  TResampleFilter filter = rfNone;
  std::string camera;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--camera") {
      camera = "/dev/video0";
      // The device is optional: the next argument is taken as one unless it starts with '-'. A
      // file name right after --camera is therefore read as the device.
      if (i + 1 < argc && argv[i + 1][0] != '-') camera = argv[++i];
      continue;
    }
    auto value = [&]() -> std::string {
      // A missing value comes back empty, and the checks for size, zoom, filter and origin then
      // refuse it.
      if (i + 1 >= argc) return "";
      return argv[++i];
    };
    if (a == "--size") {
      if (std::sscanf(value().c_str(), "%dx%d", &w, &h) != 2 || w < 16 || h < 16 || w > 16384 || h > 16384)
        throw UsageError{"--size must be WxH, 16 to 16384 each"};
    } else if (a == "--zoom") {
      zoom = std::atoi(value().c_str());
      if (zoom <= 0) throw UsageError{"--zoom must be a percentage above 0"};
    } else if (a == "--filter") {
      if (!ParseFilter(value(), filter)) throw UsageError{"--filter must be one of none triangle hermite bell bspline lanczos3 mitchell"};
    } else if (a == "--origin") {
      if (std::sscanf(value().c_str(), "%d,%d", &vx0, &vy0) != 2 || vx0 < 0 || vy0 < 0)
        throw UsageError{"--origin must be X,Y, 0 or more each"};
    } else if (a == "--select") {
      if (!ParseSelection(argc, argv, i, sel)) throw UsageError{"--select needs four whole numbers X1 Y1 X2 Y2"};
      haveSel = true;
    } else if (a == "--thumbs") {
      thumbs = true;
    } else if (a == "--exit-after") {
      // Zero, which atoi also gives for text, starts no timer, and the window stays open until it
      // is closed.
      exitAfter = std::atoi(value().c_str());
    } else if (a == "--help" || a == "-h") {
      ViewUsage(stdout);
      return 0;
    } else if (!a.empty() && a[0] == '-') {
      throw UsageError{"unknown option " + a};
    } else {
      files.push_back(a);
    }
  }
  if (!camera.empty()) {
    if (!files.empty()) throw UsageError{"--camera takes no files"};
    return CameraMain(camera, w, h, exitAfter);
  }
  if (files.empty()) throw UsageError{"no file given"};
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
  // Window managers group and match the viewer's windows by these names.
  SetWindowClass("vexora", "Vexora");
  if (MultiViewWanted(files, thumbs)) return MultiViewMain(files, w, h, thumbs, exitAfter);
  TViewer viewer(files, w, h, zoom, filter);
  // Both are set before Run, which applies them once the first picture is loaded.
  viewer.SetOrigin(vx0, vy0);
  viewer.SetStartSelection(sel, haveSel);
  return viewer.Run(exitAfter);
}

}  // namespace vx::tool
