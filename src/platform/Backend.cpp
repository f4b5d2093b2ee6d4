/*
 * Keeps one window backend for the whole process and supplies the headless one, which records
 * windows in memory instead of showing them. The first call to Backend() makes the choice, and
 * SelectBackend can replace it later, which destroys the old object and leaves earlier references
 * to it dangling. In the headless backend, events queued by Inject come out at the next Poll, and
 * frames stored by Present can be written out by SaveFramePNG.
 */
#include "platform/Backend.h"

#include <cstdlib>
#include <cstring>

#include "io/IOParams.h"
#include "io/Pngfilt.h"
#include "platform/Streams.h"

namespace vx {

namespace {
std::unique_ptr<TBackend>& Current() {
  static std::unique_ptr<TBackend> b;
  return b;
}
}  // namespace

bool SelectBackend(const std::string& Name) {
  if (Name == "headless") {
    Current() = std::make_unique<THeadlessBackend>();
    return true;
  }
  if (Name == "x11") {
    auto x = MakeX11Backend();
    // A failed start returns before the assignment, so the backend already in use survives.
    if (!x) return false;
    Current() = std::move(x);
    return true;
  }
  return false;
}

TBackend& Backend() {
  auto& b = Current();
  // SelectBackend fills the same static that b refers to, so b is set once it succeeds. With
  // neither VX_BACKEND nor DISPLAY set, the empty name is refused and headless is used.
  if (!b) {
    const char* env = std::getenv("VX_BACKEND");
    std::string want = env ? env : "";
    if (want == "headless" || !SelectBackend(want.empty() && std::getenv("DISPLAY") ? "x11" : want))
      b = std::make_unique<THeadlessBackend>();
  }
  return *b;
}

// Goes through Backend(), so it may create the backend; gives null when another kind is active.
THeadlessBackend* Headless() { return dynamic_cast<THeadlessBackend*>(&Backend()); }

void THeadlessBackend::CreateTopWindow(HWND Wnd, int X, int Y, int W, int H, const std::string& Title, bool Popup) {
  TWindowRecord& r = FWindows[Wnd];
  r.X = X;
  r.Y = Y;
  r.W = W;
  r.H = H;
  r.Title = Title;
  r.Popup = Popup;
}
void THeadlessBackend::DestroyTopWindow(HWND Wnd) { FWindows.erase(Wnd); }
void THeadlessBackend::ShowTopWindow(HWND Wnd, bool Visible) {
  auto it = FWindows.find(Wnd);
  if (it != FWindows.end()) it->second.Visible = Visible;
}
void THeadlessBackend::MoveTopWindow(HWND Wnd, int X, int Y, int W, int H) {
  auto it = FWindows.find(Wnd);
  if (it == FWindows.end()) return;
  it->second.X = X;
  it->second.Y = Y;
  it->second.W = W;
  it->second.H = H;
}
void THeadlessBackend::SetTitle(HWND Wnd, const std::string& Title) {
  auto it = FWindows.find(Wnd);
  if (it != FWindows.end()) it->second.Title = Title;
}
void THeadlessBackend::Present(HWND Wnd, const TBitmap& Frame) {
  auto it = FWindows.find(Wnd);
  if (it == FWindows.end()) return;
  it->second.Frame.SetSize(Frame.Width(), Frame.Height());
  std::memcpy(it->second.Frame.Bits(), const_cast<TBitmap&>(Frame).Bits(), Frame.ByteSize());
  ++it->second.Presents;
}
void THeadlessBackend::SetCursor(HWND Wnd, TCursor Id, const TCursorImage*) {
  auto it = FWindows.find(Wnd);
  if (it != FWindows.end()) it->second.Cursor = Id;
}
void THeadlessBackend::Poll(std::vector<TRawEvent>& Out, int) {
  Out.insert(Out.end(), FPending.begin(), FPending.end());
  FPending.clear();
}
void THeadlessBackend::Inject(const TRawEvent& E) {
  auto it = FWindows.find(E.Window);
  // Mouse events carry window coordinates, so the window origin is added: a window at (100, 50)
  // and an event at (5, 7) put the pointer at (105, 57). The test relies on the mouse kinds coming
  // no later than reWheel in the enum.
  if (it != FWindows.end() && E.What <= TRawEvent::reWheel) FPointer = TPoint{it->second.X + E.X, it->second.Y + E.Y};
  FPending.push_back(E);
}
const THeadlessBackend::TWindowRecord* THeadlessBackend::Window(HWND Wnd) const {
  auto it = FWindows.find(Wnd);
  return it == FWindows.end() ? nullptr : &it->second;
}

bool THeadlessBackend::SaveFramePNG(HWND Wnd, const std::string& FileName) const {
  const TWindowRecord* r = Window(Wnd);
  if (!r || r->Frame.Empty()) return false;
  try {
    TBitmap copy;
    copy.Assign(const_cast<TBitmap*>(&r->Frame));
    TFileStream fs(FileName, fmCreate);
    TIOParamsVals params;
    bool abort = false;
    TProgressRec pr;
    pr.Aborting = &abort;
    WritePNGStream(&fs, &copy, params, pr);
    return !abort;
  } catch (...) {
    return false;
  }
}

}  // namespace vx
