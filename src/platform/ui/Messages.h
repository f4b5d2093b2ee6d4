// The window messages of the control layer: identifiers, the message record,
// mouse buttons and shift state, scroll codes and virtual-key codes. A
// message goes first to the application's message hook, then to the
// control's WndProc, which turns it into the virtual handlers (each of which
// raises the application's event before the control does its own work).
#pragma once
#include <cstdint>

#include <vexora/platform/core/Types.h>

namespace vx {

using HWND = uintptr_t;
using TCursor = int;

enum TMsgId : uint32_t {
  wmNull,
  wmSize,  // WParam: 0; LParam: packed client width/height (see below)
  wmMove,
  wmEraseBkgnd,  // Result 1: erased (or nothing to erase)
  wmPaint,
  wmNCPaint,
  wmNCHitTest,  // Result: htClient, htTransparent, htVScroll, htHScroll, htBorder
  wmMouseDown,  // WParam: button | shift << 8; LParam: packed point
  wmMouseMove,  // WParam: shift << 8
  wmMouseUp,
  wmMouseWheel,  // WParam: shift << 8; LParam: packed point; Extra: delta
  wmKeyDown,     // WParam: virtual key; LParam: shift
  wmKeyUp,
  wmChar,     // WParam: character
  wmHScroll,  // WParam: scroll code; LParam: thumb position
  wmVScroll,
  wmSetFocus,
  wmKillFocus,
  wmTimer,
  wmPaletteChanged,  // WParam: the window that changed the palette
  wmQueryNewPalette,
  wmClose,
  wmCancelMode,
  wmMouseEnter,  // the pointer came over the control
  wmMouseLeave,  // the pointer left it (or it lost the pointer to a capture)
  wmRelease,     // posted by TForm::Release: the form frees itself
  wmUser = 0x400
};

struct TMessage {
  uint32_t Msg = wmNull;
  intptr_t WParam = 0;
  intptr_t LParam = 0;
  intptr_t Extra = 0;
  intptr_t Result = 0;
};

constexpr intptr_t htTransparent = -1;
constexpr intptr_t htNowhere = 0;
constexpr intptr_t htClient = 1;
constexpr intptr_t htHScroll = 6;
constexpr intptr_t htVScroll = 7;
constexpr intptr_t htBorder = 18;

inline intptr_t PackPoint(int X, int Y) {
  return static_cast<intptr_t>((static_cast<uint64_t>(static_cast<uint32_t>(Y)) << 32) | static_cast<uint32_t>(X));
}
inline TPoint UnpackPoint(intptr_t P) {
  uint64_t u = static_cast<uint64_t>(P);
  return TPoint{static_cast<int32_t>(u & 0xFFFFFFFFu), static_cast<int32_t>(u >> 32)};
}

enum TMouseButton { mbLeft, mbRight, mbMiddle };

using TShiftState = uint16_t;
constexpr TShiftState ssShift = 1;
constexpr TShiftState ssAlt = 2;
constexpr TShiftState ssCtrl = 4;
constexpr TShiftState ssLeft = 8;
constexpr TShiftState ssRight = 16;
constexpr TShiftState ssMiddle = 32;
constexpr TShiftState ssDouble = 64;

// Scroll-bar notification codes.
enum TScrollCode { scLineUp, scLineDown, scPageUp, scPageDown, scPosition, scTrack, scTop, scBottom, scEndScroll };
enum TScrollBarKind { sbHorizontal, sbVertical };

// Virtual-key codes (letters and digits are their upper-case characters).
constexpr int VK_BACK = 0x08;
constexpr int VK_TAB = 0x09;
constexpr int VK_RETURN = 0x0D;
constexpr int VK_SHIFT = 0x10;
constexpr int VK_CONTROL = 0x11;
constexpr int VK_MENU = 0x12;
constexpr int VK_ESCAPE = 0x1B;
constexpr int VK_SPACE = 0x20;
constexpr int VK_PRIOR = 0x21;
constexpr int VK_NEXT = 0x22;
constexpr int VK_END = 0x23;
constexpr int VK_HOME = 0x24;
constexpr int VK_LEFT = 0x25;
constexpr int VK_UP = 0x26;
constexpr int VK_RIGHT = 0x27;
constexpr int VK_DOWN = 0x28;
constexpr int VK_INSERT = 0x2D;
constexpr int VK_DELETE = 0x2E;
constexpr int VK_ADD = 0x6B;
constexpr int VK_SUBTRACT = 0x6D;
constexpr int VK_F1 = 0x70;
constexpr int VK_F4 = 0x73;
constexpr int VK_OEM_PLUS = 0xBB;
constexpr int VK_OEM_MINUS = 0xBD;

// Built-in cursors (application cursors use positive identifiers).
constexpr TCursor crDefault = 0;
constexpr TCursor crNone = -1;
constexpr TCursor crArrow = -2;
constexpr TCursor crCross = -3;
constexpr TCursor crIBeam = -4;
constexpr TCursor crSizeNESW = -6;
constexpr TCursor crSizeNS = -7;
constexpr TCursor crSizeNWSE = -8;
constexpr TCursor crSizeWE = -9;
constexpr TCursor crHourGlass = -11;
constexpr TCursor crHandPoint = -21;
constexpr TCursor crSizeAll = -22;

}  // namespace vx
