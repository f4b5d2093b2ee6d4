// The screen: the application's cursor table (built-in cursors and the ones
// applications install under positive identifiers), the global cursor
// override, the pointer position, the screen's size, depth and resolution.
#pragma once
#include <map>
#include <memory>

#include <vexora/platform/ui/Backend.h>
#include <vexora/platform/ui/Messages.h>
#include <vexora/platform/core/Types.h>

namespace vx {

class TControl;

class TScreen {
 public:
  TScreen();
  // The picture of a cursor (built-in ones are made on first use); nullptr when unknown.
  const TCursorImage* Cursors(TCursor Id);
  void SetCursors(TCursor Id, const TCursorImage& Image);
  bool HasCursor(TCursor Id) const { return FCursors.count(Id) != 0; }
  // Global override: crDefault lets each control's cursor show.
  TCursor Cursor() const { return FCursor; }
  void SetCursor(TCursor C);
  // The cursor the pointer shows over a control.
  TCursor CursorFor(const TControl* C) const;
  TCursor ShownCursor() const { return FShown; }
  void SetShownCursor(TCursor C) { FShown = C; }

  TPoint CursorPos() const;
  int Width() const;
  int Height() const;
  int ColorDepth() const;
  int PixelsPerInch() const;

 private:
  std::map<TCursor, TCursorImage> FCursors;
  TCursor FCursor = crDefault;
  TCursor FShown = crDefault;
};

TScreen& Screen();

// Makes a cursor picture from rows of text: '.' transparent, 'X' black,
// 'o' white, '~' inverted; the hot spot is given.
TCursorImage CursorFromText(const char* const* Rows, int NRows, int HotX, int HotY);

}  // namespace vx
