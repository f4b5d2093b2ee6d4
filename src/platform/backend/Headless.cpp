// The in-memory window system: retained frames, injected input and a clock
// that only moves when the caller advances it.
#include <vexora/platform/ui/Backend.h>

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace vx {

// Returns null when the active backend is of another kind, so a caller must check the result
// before using it.
THeadlessBackend* Headless() { return dynamic_cast<THeadlessBackend*>(&Backend()); }

// Indexing creates the record on first use and reuses it afterwards. A second call for the same
// handle overwrites geometry, title and popup flag but leaves visibility, cursor, frame and
// present count as they were.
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
// Copies the pixels, so the caller may reuse its bitmap at once. The retained frame is resized
// first because the copy length comes from the source.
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
// Appends to what the caller already holds, in injection order, and returns at once: the timeout
// is ignored because nothing can arrive while waiting.
void THeadlessBackend::Poll(std::vector<TRawEvent>& Out, int) {
  Out.insert(Out.end(), FPending.begin(), FPending.end());
  FPending.clear();
}
void THeadlessBackend::Inject(const TRawEvent& E) {
  auto it = FWindows.find(E.Window);
  // Event positions are relative to the window and the pointer is kept on the screen: a window at
  // 100,50 and an event at 5,7 give 105,57. The comparison relies on the order of the enum, with
  // the pointer events up to reWheel. An event for an unknown window is still queued.
  if (it != FWindows.end() && E.What <= TRawEvent::reWheel) FPointer = TPoint{it->second.X + E.X, it->second.Y + E.Y};
  FPending.push_back(E);
}
// The pointer leads into the live record, so it must not be used after DestroyTopWindow.
const THeadlessBackend::TWindowRecord* THeadlessBackend::Window(HWND Wnd) const {
  auto it = FWindows.find(Wnd);
  return it == FWindows.end() ? nullptr : &it->second;
}

bool THeadlessBackend::SaveFramePNG(HWND Wnd, const std::string& FileName) const {
  // Written with libpng directly: a debugging aid that must not depend on the codec layer.
  const TWindowRecord* r = Window(Wnd);
  if (!r || r->Frame.Empty()) return false;
  FILE* f = std::fopen(FileName.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = false;
  // libpng reports an error by jumping back to this setjmp with a non-zero value, which skips the
  // block and leaves ok false.
  if (png && info && setjmp(png_jmpbuf(png)) == 0) {
    int w = r->Frame.Width(), h = r->Frame.Height();
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(static_cast<size_t>(w) * 3);
    for (int y = 0; y < h; ++y) {
      const uint8_t* s = r->Frame.Scanline(y);
      for (int x = 0; x < w; ++x) {
        // Frames store blue first and PNG wants red first, so bytes 10, 20, 30 are written as 30,
        // 20, 10.
        row[3 * x] = s[3 * x + 2];
        row[3 * x + 1] = s[3 * x + 1];
        row[3 * x + 2] = s[3 * x];
      }
      png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    ok = true;
  }
  png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
  // The close comes first in the expression so that it happens on failure too, and a failed final
  // flush also counts as failure.
  return std::fclose(f) == 0 && ok;
}

}  // namespace vx
