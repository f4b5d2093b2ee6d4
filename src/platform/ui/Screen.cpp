/*
 * Keeps the cursor table and decides which cursor applies over a control. Pictures are looked up
 * by identifier, with built-in ones drawn from text rows on first request and then kept, while
 * pointer position and screen metrics are fetched anew on each call.
 */
#include <vexora/platform/ui/Screen.h>

#include <vexora/platform/graphics/Color.h>
#include <vexora/platform/ui/Controls.h>

namespace vx {

TScreen& Screen() {
  static TScreen s;
  return s;
}

TCursorImage CursorFromText(const char* const* Rows, int NRows, int HotX, int HotY) {
  TCursorImage c;
  c.HotX = HotX;
  c.HotY = HotY;
  // Cells start at 0, so short or absent rows stay transparent. Rows and columns beyond the
  // picture's size are cut off.
  c.Cells.assign(static_cast<size_t>(c.Width) * c.Height, 0);
  for (int y = 0; y < NRows && y < c.Height; ++y)
    for (int x = 0; Rows[y][x] && x < c.Width; ++x) {
      char ch = Rows[y][x];
      // The arrow's third row, "XoX", stores 1, 2, 1 from index 2 * Width on.
      c.Cells[static_cast<size_t>(y) * c.Width + x] = ch == 'X' ? 1 : ch == 'o' ? 2 : ch == '~' ? 3 : 0;
    }
  return c;
}

namespace {
const char* const kArrow[] = {"X",        "XX",       "XoX",       "XooX",       "XoooX",       "XooooX",
                              "XoooooX",  "XooooooX", "XoooooooX", "XooooooooX", "XoooooXXXXX", "XooXooX",
                              "XoX XooX", "XX  XooX", "X    XooX", "     XooX",  "      XX"};
const char* const kCross[] = {"       X", "       X", "       X",        "       X", "       X",
                              "       X", "       X", "XXXXXXXXXXXXXXX", "       X", "       X",
                              "       X", "       X", "       X",        "       X", "       X"};

// A plain pictogram for the built-in cursors that have no picture of their own.
TCursorImage Builtin(TCursor Id) {
  switch (Id) {
    case crCross:
      return CursorFromText(kCross, 15, 7, 7);
    default:
      return CursorFromText(kArrow, 17, 0, 0);
  }
}
}  // namespace

TScreen::TScreen() = default;

const TCursorImage* TScreen::Cursors(TCursor Id) {
  auto it = FCursors.find(Id);
  if (it != FCursors.end()) return &it->second;
  // Map entries keep their address when others are added, so a returned pointer stays valid as the
  // table grows. Positive identifiers have no fallback and must be installed first.
  if (Id <= 0) return &(FCursors[Id] = Builtin(Id));
  return nullptr;
}

// Replaces an existing entry too, and since Cursors searches the table first, this can override a
// built-in picture.
void TScreen::SetCursors(TCursor Id, const TCursorImage& Image) { FCursors[Id] = Image; }

void TScreen::SetCursor(TCursor C) { FCursor = C; }

TCursor TScreen::CursorFor(const TControl* C) const {
  if (FCursor != crDefault) return FCursor;
  // Without a global override, the nearest control up the parent chain with a cursor of its own
  // decides.
  for (; C; C = C->Parent())
    if (C->Cursor() != crDefault) return C->Cursor();
  return crDefault;
}

TPoint TScreen::CursorPos() const { return Backend().PointerPos(); }
int TScreen::Width() const { return ScreenInfo().Width; }
int TScreen::Height() const { return ScreenInfo().Height; }
int TScreen::ColorDepth() const { return ScreenInfo().ColorDepth; }
int TScreen::PixelsPerInch() const { return ScreenInfo().DpiY; }

}  // namespace vx
