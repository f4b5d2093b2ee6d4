// The one look of the standard controls: every frame, bevel, focus
// rectangle, check mark, radio dot, arrow and caption is drawn here, from the
// system colours, so a control never paints its own copy of them and a
// change of look is made in one place.
#pragma once
#include <string>

#include <vexora/platform/graphics/Canvas.h>
#include <vexora/platform/core/Types.h>

namespace vx {

enum TFrameStyle {
  fsRaisedOuter,  // one ring: light above and left, dark below and right
  fsSunkenOuter,  // one ring: the reverse
  fsButton,       // two rings of a push button at rest
  fsButtonDown,   // two rings of a pressed push button
  fsField,        // two sunken rings of an edit or list field
  fsEtched,       // a groove (group boxes, bevel lines)
  fsBump          // a ridge
};

enum TArrowDir { adUp, adDown, adLeft, adRight };

enum TCheckState { cbUnchecked, cbChecked, cbGrayed };

// Text drawing flags.
constexpr unsigned dtLeft = 0;
constexpr unsigned dtCenter = 1;
constexpr unsigned dtRight = 2;
constexpr unsigned dtVCenter = 4;
constexpr unsigned dtBottom = 8;
constexpr unsigned dtWordBreak = 16;
constexpr unsigned dtNoPrefix = 32;  // '&' is an ordinary character

namespace theme {

// Sets the canvas font to the default UI font in the given colour.
void UIFont(TCanvas& C, TColor Color = clBtnText);
void Fill(TCanvas& C, const TRect& R, TColor Color);
// Draws a frame inside R; returns what is left inside it.
TRect Frame(TCanvas& C, const TRect& R, TFrameStyle S);
// How many pixels a frame style takes on each side.
int FrameWidth(TFrameStyle S);
// The dotted rectangle of the focused control (every other pixel, inverted).
void FocusRect(TCanvas& C, const TRect& R);
// Face, rings and, for the default button, the extra dark outline.
void ButtonFace(TCanvas& C, const TRect& R, bool Down, bool Default);
// A flat button's frame: nothing at rest, a thin ring when hot or down.
void FlatButtonFace(TCanvas& C, const TRect& R, bool Down, bool Hot);
// A 13 × 13 check box with its top-left corner at (X, Y).
void CheckBox(TCanvas& C, int X, int Y, TCheckState State, bool Enabled);
// A 12 × 12 radio circle with its top-left corner at (X, Y).
void RadioButton(TCanvas& C, int X, int Y, bool Checked, bool Enabled);
// A small filled triangle centred in R.
void Arrow(TCanvas& C, const TRect& R, TArrowDir D, bool Enabled);
// A caption inside R with the accelerator letter underlined; disabled text
// is embossed.
void Text(TCanvas& C, const TRect& R, const std::string& Caption, unsigned Flags, bool Enabled,
          TColor Color = clBtnText);
// Size of a caption as Text draws it (Width limits wrapped text; 0: one line).
TSize TextSize(TCanvas& C, const std::string& Caption, unsigned Flags, int Width = 0);
// The lines a wrapped caption breaks into at the given width.
std::vector<std::string> WrapLines(TCanvas& C, const std::string& Text, int Width);

}  // namespace theme

// The caption without accelerator marks ("&&" becomes "&").
std::string StripAccel(const std::string& Caption);
// Byte offset (in the stripped text) of the accelerator letter, or -1.
int AccelIndex(const std::string& Caption);
// The accelerator letter in upper case (ASCII letters and digits), or 0.
char AccelChar(const std::string& Caption);

}  // namespace vx
