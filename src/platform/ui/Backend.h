// What the control layer needs of a window system: top-level windows that
// show a presented frame, a pointer cursor, a title, input and a clock.
// Two implementations: headless (frames kept in memory, input and time
// injected by the caller) and X11. The choice is made once, at first use:
// VX_BACKEND=headless|x11, else X11 when DISPLAY is set and reachable.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <vexora/platform/graphics/Bitmap.h>
#include <vexora/platform/ui/Messages.h>

namespace vx {

class TWinControl;

// A cursor picture: 32 × 32 cells, 0 transparent, 1 black, 2 white, 3 inverted.
struct TCursorImage {
  int Width = 32;
  int Height = 32;
  int HotX = 0;
  int HotY = 0;
  std::vector<uint8_t> Cells;
  uint8_t Cell(int x, int y) const { return Cells[static_cast<size_t>(y) * Width + x]; }
};

// Input as the window system reports it, in the top-level window's coordinates.
struct TRawEvent {
  enum Kind {
    reMouseDown,
    reMouseUp,
    reMouseMove,
    reWheel,
    reKeyDown,
    reKeyUp,
    reChar,
    reExpose,
    reResize,
    reClose,
    reScroll,
    reLeave
  };
  Kind What = reMouseMove;
  HWND Window = 0;  // top-level window (or, for Scroll, the control's own window)
  int X = 0, Y = 0;
  TMouseButton Button = mbLeft;
  TShiftState Shift = 0;
  int Delta = 0;     // wheel: 120 a notch, positive away from the user
  int Key = 0;       // virtual key, or the character for Char
  int W = 0, H = 0;  // Resize
  TScrollBarKind Bar = sbVertical;
  TScrollCode Code = scLineDown;
  int Pos = 0;
};

class TBackend {
 public:
  virtual ~TBackend() = default;
  virtual const char* Name() const = 0;
  virtual bool Windowed() const = 0;
  // Top-level windows are named by the control layer's handle.
  virtual void CreateTopWindow(HWND Wnd, int X, int Y, int W, int H, const std::string& Title, bool Popup) = 0;
  virtual void DestroyTopWindow(HWND Wnd) = 0;
  virtual void ShowTopWindow(HWND Wnd, bool Visible) = 0;
  virtual void MoveTopWindow(HWND Wnd, int X, int Y, int W, int H) = 0;
  virtual void SetTitle(HWND Wnd, const std::string& Title) = 0;
  // Frame: the whole window, 24 bits, as it is to be seen.
  virtual void Present(HWND Wnd, const TBitmap& Frame) = 0;
  virtual void SetCursor(HWND Wnd, TCursor Id, const TCursorImage* Image) = 0;
  // Appends pending input; waits up to TimeoutMs (0: do not wait) when none is pending.
  virtual void Poll(std::vector<TRawEvent>& Out, int TimeoutMs) = 0;
  virtual uint64_t NowMs() = 0;
  virtual TPoint PointerPos() = 0;
  // Hands the clipboard's picture to other programs, where the window system has a clipboard.
  virtual void OfferClipboard(const std::vector<uint8_t>& /*PackedDib*/) {}
};

// The backend in use (chosen on the first call).
TBackend& Backend();
// Picks the backend by name ("headless" or "x11") before first use, or
// replaces it (tests); false when the name is unknown or X11 cannot open.
bool SelectBackend(const std::string& Name);
// True when a windowed backend is linked and its display can be opened.
bool DisplayAvailable();
// The names window managers match an application's windows by (on X11 the
// WM_CLASS instance and class of every top-level window created after the
// call). Empty (the default) leaves the class unset.
void SetWindowClass(const std::string& Name, const std::string& Class);
const std::string& WindowClassName();
const std::string& WindowClassClass();

// The in-memory window system. Tests inject input and time and read the
// presented frames back.
class THeadlessBackend : public TBackend {
 public:
  const char* Name() const override { return "headless"; }
  bool Windowed() const override { return false; }
  void CreateTopWindow(HWND Wnd, int X, int Y, int W, int H, const std::string& Title, bool Popup) override;
  void DestroyTopWindow(HWND Wnd) override;
  void ShowTopWindow(HWND Wnd, bool Visible) override;
  void MoveTopWindow(HWND Wnd, int X, int Y, int W, int H) override;
  void SetTitle(HWND Wnd, const std::string& Title) override;
  void Present(HWND Wnd, const TBitmap& Frame) override;
  void SetCursor(HWND Wnd, TCursor Id, const TCursorImage* Image) override;
  void Poll(std::vector<TRawEvent>& Out, int TimeoutMs) override;
  uint64_t NowMs() override { return FClock; }
  TPoint PointerPos() override { return FPointer; }

  // Injection (delivered by the next ProcessMessages).
  void Inject(const TRawEvent& E);
  void AdvanceClock(uint64_t Ms) { FClock += Ms; }
  void SetPointer(TPoint P) { FPointer = P; }

  struct TWindowRecord {
    int X = 0, Y = 0, W = 0, H = 0;
    std::string Title;
    bool Visible = false;
    bool Popup = false;
    TCursor Cursor = crDefault;
    TBitmap Frame;
    int Presents = 0;
  };
  const TWindowRecord* Window(HWND Wnd) const;
  // Writes the last presented frame of a window as PNG; false on failure.
  bool SaveFramePNG(HWND Wnd, const std::string& FileName) const;

 private:
  std::map<HWND, TWindowRecord> FWindows;
  std::vector<TRawEvent> FPending;
  uint64_t FClock = 0;
  TPoint FPointer{};
};

// The headless backend when it is the one in use, else nullptr.
THeadlessBackend* Headless();

// Windowed backends live in components of their own (the X11 one in
// libvxcontrols_x11), so that a program that only reads and writes pictures
// links no window system. A component registers its factory under a name when
// it is linked; the factory returns nullptr when it cannot open, and the
// probe says whether a display is reachable.
using TBackendFactory = std::unique_ptr<TBackend> (*)();
using TBackendProbe = bool (*)();
void RegisterBackendFactory(const std::string& Name, TBackendFactory Factory, TBackendProbe Probe);

}  // namespace vx
