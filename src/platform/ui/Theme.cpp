/*
 * Paints frames, button faces, check marks, arrows and captions onto the canvas a caller passes
 * in, keeping no state between calls. Ring draws one-pixel outlines, Frame stacks one or two of
 * them and returns the space left, and the button and check box painters build on Frame and Fill.
 * TextSize and Text both go through StripAccel and WrapLines, so they break lines alike when given
 * the same width, flags and canvas font.
 */
#include <vexora/platform/ui/Theme.h>

#include <algorithm>

namespace vx {

namespace {
void HLine(TCanvas& C, int X0, int X1, int Y, TColor Col) {
  if (X1 > X0) C.PaintSpan(Y, X0, X1, ColorToRGB(Col), pmCopy);
}
void VLine(TCanvas& C, int X, int Y0, int Y1, TColor Col) {
  TColor c = ColorToRGB(Col);
  for (int y = Y0; y < Y1; ++y) C.PaintSpan(y, X, X + 1, c, pmCopy);
}
// One ring: TopLeft colour on the top and left edges, BottomRight on the others.
void Ring(TCanvas& C, const TRect& R, TColor TopLeft, TColor BottomRight) {
  if (R.IsEmpty()) return;
  // The top and left runs stop one pixel short, so the top-right and bottom-left corners take the
  // BottomRight colour. In a 10 × 10 rectangle the top run covers 9 pixels and the bottom run 10.
  HLine(C, R.Left, R.Right - 1, R.Top, TopLeft);
  VLine(C, R.Left, R.Top, R.Bottom - 1, TopLeft);
  HLine(C, R.Left, R.Right, R.Bottom - 1, BottomRight);
  VLine(C, R.Right - 1, R.Top, R.Bottom - 1, BottomRight);
}
TRect Shrink(const TRect& R, int n) { return TRect{R.Left + n, R.Top + n, R.Right - n, R.Bottom - n}; }

// Reads the sequence length from the lead byte: 0xC3 >> 5 is 6, so two bytes. Continuation and
// malformed bytes count as 1, so a loop stepping by this result moves forward on bad text too.
size_t Utf8Len(unsigned char c) { return c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1; }
}  // namespace

// A pair of marks yields one '&' and a single mark is dropped, even at the very end: "Save &&
// E&xit" becomes "Save & Exit".
std::string StripAccel(const std::string& Caption) {
  std::string s;
  for (size_t i = 0; i < Caption.size(); ++i) {
    if (Caption[i] == '&') {
      if (i + 1 < Caption.size() && Caption[i + 1] == '&') {
        s += '&';
        ++i;
      }
      continue;
    }
    s += Caption[i];
  }
  return s;
}

// Counts the bytes StripAccel would emit, so both must treat '&' alike. For "Save && E&xit" the
// count is 8 at the single mark, which is the 'x' in "Save & Exit". The first single mark wins.
int AccelIndex(const std::string& Caption) {
  int out = 0;
  for (size_t i = 0; i < Caption.size(); ++i) {
    if (Caption[i] == '&') {
      if (i + 1 < Caption.size() && Caption[i + 1] == '&') {
        ++out;
        ++i;
        continue;
      }
      // A mark that ends the caption has no letter to point at and is passed over.
      if (i + 1 < Caption.size()) return out;
      continue;
    }
    ++out;
  }
  return -1;
}

char AccelChar(const std::string& Caption) {
  int i = AccelIndex(Caption);
  if (i < 0) return 0;
  std::string s = StripAccel(Caption);
  // The index is in range: AccelIndex returns one only when another character follows the mark,
  // and StripAccel keeps that character. A non-ASCII letter shows its lead byte here and ends up
  // as 0.
  unsigned char c = static_cast<unsigned char>(s[static_cast<size_t>(i)]);
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
  if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return static_cast<char>(c);
  return 0;
}

namespace theme {

void UIFont(TCanvas& C, TColor Color) {
  TFont f;
  f.SetColor(ColorToRGB(Color));
  C.SetFont(&f);
}

void Fill(TCanvas& C, const TRect& R, TColor Color) {
  TColor c = ColorToRGB(Color);
  for (int y = R.Top; y < R.Bottom; ++y) C.PaintSpan(y, R.Left, R.Right, c, pmCopy);
}

// Must agree with the number of rings Frame draws for each style, because Frame insets its result
// by this amount.
int FrameWidth(TFrameStyle S) { return S == fsRaisedOuter || S == fsSunkenOuter ? 1 : 2; }

TRect Frame(TCanvas& C, const TRect& R, TFrameStyle S) {
  switch (S) {
    case fsRaisedOuter:
      Ring(C, R, clBtnHighlight, clBtnShadow);
      break;
    case fsSunkenOuter:
      Ring(C, R, clBtnShadow, clBtnHighlight);
      break;
    case fsButton:
      Ring(C, R, clBtnHighlight, cl3DDkShadow);
      Ring(C, Shrink(R, 1), cl3DLight, clBtnShadow);
      break;
    case fsButtonDown:
      Ring(C, R, cl3DDkShadow, clBtnHighlight);
      Ring(C, Shrink(R, 1), clBtnShadow, cl3DLight);
      break;
    case fsField:
      Ring(C, R, clBtnShadow, clBtnHighlight);
      Ring(C, Shrink(R, 1), cl3DDkShadow, cl3DLight);
      break;
    case fsEtched:
      Ring(C, R, clBtnShadow, clBtnHighlight);
      Ring(C, Shrink(R, 1), clBtnHighlight, clBtnShadow);
      break;
    case fsBump:
      Ring(C, R, clBtnHighlight, clBtnShadow);
      Ring(C, Shrink(R, 1), clBtnShadow, clBtnHighlight);
      break;
  }
  return Shrink(R, FrameWidth(S));
}

void FocusRect(TCanvas& C, const TRect& R) {
  if (R.IsEmpty()) return;
  auto inv = [&](int x, int y) {
    // Inverting the low 24 bits is its own undo: 0x123456 becomes 0xEDCBA9 and then 0x123456
    // again, so painting the same rectangle twice restores the picture.
    TColor p = C.Pixels(x, y);
    if (p != clNone) C.SetPixels(x, y, static_cast<TColor>(~p & 0xFFFFFF));
  };
  for (int x = R.Left; x < R.Right; x += 2) {
    inv(x, R.Top);
    // In a rectangle one row high the bottom edge is the top edge, and a second inversion would
    // wipe the dots out.
    if (R.Bottom - 1 > R.Top) inv(x, R.Bottom - 1);
  }
  for (int y = R.Top + 2; y < R.Bottom - 1; y += 2) {
    inv(R.Left, y);
    if (R.Right - 1 > R.Left) inv(R.Right - 1, y);
  }
}

void ButtonFace(TCanvas& C, const TRect& R, bool Down, bool Default) {
  Fill(C, R, clBtnFace);
  TRect r = R;
  if (Default) {
    Ring(C, r, cl3DDkShadow, cl3DDkShadow);
    r = Shrink(r, 1);
  }
  // A pressed default button gets a plain shadow ring inside its dark outline in place of the two
  // bevel rings.
  if (Down && Default) {
    Ring(C, r, clBtnShadow, clBtnShadow);
    return;
  }
  Frame(C, r, Down ? fsButtonDown : fsButton);
}

void FlatButtonFace(TCanvas& C, const TRect& R, bool Down, bool Hot) {
  Fill(C, R, clBtnFace);
  if (Down)
    Frame(C, R, fsSunkenOuter);
  else if (Hot)
    Frame(C, R, fsRaisedOuter);
}

void CheckBox(TCanvas& C, int X, int Y, TCheckState State, bool Enabled) {
  TRect r = Bounds(X, Y, 13, 13);
  TRect in = Frame(C, r, fsField);
  Fill(C, in, State == cbGrayed || !Enabled ? clBtnFace : clWindow);
  if (State == cbUnchecked) return;
  TColor ink = ColorToRGB(!Enabled || State == cbGrayed ? clBtnShadow : clWindowText);
  // A check mark of three pixels' thickness: down-right then up-right.
  int x0 = X + 3, y0 = Y + 5;
  for (int i = 0; i < 7; ++i) {
    // Gives 0, 1, 2, 1, 0, -1, -2 across the seven columns, so the mark covers offsets 3 to 9 both
    // ways, within the 9 × 9 area the frame leaves.
    int dy = i < 3 ? i : 4 - i;
    for (int t = 0; t < 3; ++t) C.PaintSpan(y0 + dy + t, x0 + i, x0 + i + 1, ink, pmCopy);
  }
}

void RadioButton(TCanvas& C, int X, int Y, bool Checked, bool Enabled) {
  TColor dark = ColorToRGB(clBtnShadow), light = ColorToRGB(clBtnHighlight);
  TColor dd = ColorToRGB(cl3DDkShadow), l3 = ColorToRGB(cl3DLight);
  TColor face = ColorToRGB(Enabled ? clWindow : clBtnFace);
  C.Pen()->SetStyle(psSolid);
  C.Brush()->SetStyle(bsSolid);
  // Outer ring halves, then the inner ring, then the inside.
  C.Pen()->SetColor(light);
  // The light disc is painted whole; the dark arc then covers half of its rim, and the smaller
  // face-coloured ellipse covers its middle. Another order would hide the ring halves.
  C.Brush()->SetColor(light);
  C.Ellipse(X, Y, X + 12, Y + 12);
  C.Pen()->SetColor(dark);
  C.Brush()->SetStyle(bsClear);
  C.Arc(X, Y, X + 12, Y + 12, X + 10, Y + 2, X + 2, Y + 10);
  C.Pen()->SetColor(l3);
  C.Brush()->SetStyle(bsSolid);
  C.Brush()->SetColor(face);
  C.Ellipse(X + 1, Y + 1, X + 11, Y + 11);
  C.Pen()->SetColor(dd);
  C.Brush()->SetStyle(bsClear);
  C.Arc(X + 1, Y + 1, X + 11, Y + 11, X + 9, Y + 3, X + 3, Y + 9);
  if (Checked) {
    TColor ink = ColorToRGB(Enabled ? clWindowText : clBtnShadow);
    C.Pen()->SetColor(ink);
    C.Brush()->SetStyle(bsSolid);
    C.Brush()->SetColor(ink);
    C.Ellipse(X + 4, Y + 4, X + 8, Y + 8);
  }
}

void Arrow(TCanvas& C, const TRect& R, TArrowDir D, bool Enabled) {
  int cx = (R.Left + R.Right) / 2, cy = (R.Top + R.Bottom) / 2;
  // At most four rows, and at least one however small R is. For 17 × 10 pixels the smallest of 4,
  // 5 and 3 gives n = 3, so an up arrow has rows of 1, 3 and 5 pixels.
  int n = std::max(1, std::min({4, R.Width() / 3, R.Height() / 3}));
  auto draw = [&](int ox, int oy, TColor col) {
    TColor c = ColorToRGB(col);
    for (int k = 0; k < n; ++k) {
      switch (D) {
        case adUp:
          C.PaintSpan(cy - n / 2 + k + oy, cx - k + ox, cx + k + 1 + ox, c, pmCopy);
          break;
        case adDown:
          C.PaintSpan(cy + n / 2 - k + oy, cx - k + ox, cx + k + 1 + ox, c, pmCopy);
          break;
        case adLeft:
          for (int y = cy - k; y <= cy + k; ++y) C.PaintSpan(y + oy, cx - n / 2 + k + ox, cx - n / 2 + k + 1 + ox, c, pmCopy);
          break;
        case adRight:
          for (int y = cy - k; y <= cy + k; ++y) C.PaintSpan(y + oy, cx + n / 2 - k + ox, cx + n / 2 - k + 1 + ox, c, pmCopy);
          break;
      }
    }
  };
  // The highlight copy goes first, one pixel down and right, so that the shadow copy lies over it
  // and the arrow looks engraved.
  if (!Enabled) {
    draw(1, 1, clBtnHighlight);
    draw(0, 0, clBtnShadow);
  } else {
    draw(0, 0, clBtnText);
  }
}

std::vector<std::string> WrapLines(TCanvas& C, const std::string& Text, int Width) {
  std::vector<std::string> out;
  size_t start = 0;
  // The comparison admits start == size, so empty text yields one empty line and a final newline
  // yields an empty last line.
  while (start <= Text.size()) {
    size_t nl = Text.find('\n', start);
    std::string para = Text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    if (Width <= 0) {
      out.push_back(para);
    } else {
      // Greedy by words; a word wider than the line is broken between characters.
      std::string line;
      size_t i = 0;
      while (i < para.size()) {
        size_t j = para.find(' ', i);
        // The word keeps its following space, so that joining words rebuilds the text; the trimmed
        // copy keeps that space out of the width test.
        std::string word = para.substr(i, j == std::string::npos ? std::string::npos : j - i + 1);
        std::string cand = line + word;
        std::string trimmed = cand;
        while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
        if (line.empty() || C.TextWidth(trimmed) <= Width) {
          line = cand;
          // The sizes match only when the line was empty before this word.
          if (line.size() == word.size() && C.TextWidth(trimmed) > Width) {
            // Alone and too wide: cut it.
            std::string part;
            size_t k = 0;
            while (k < word.size()) {
              size_t n = Utf8Len(static_cast<unsigned char>(word[k]));
              // A part takes its first character without measuring, so the loop advances even when
              // Width is less than one character.
              if (!part.empty() && C.TextWidth(part + word.substr(k, n)) > Width) {
                out.push_back(part);
                part.clear();
              }
              part += word.substr(k, n);
              k += n;
            }
            line = part;
          }
        } else {
          while (!line.empty() && line.back() == ' ') line.pop_back();
          out.push_back(line);
          line = word;
        }
        i = j == std::string::npos ? para.size() : j + 1;
      }
      while (!line.empty() && line.back() == ' ') line.pop_back();
      out.push_back(line);
    }
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return out;
}

TSize TextSize(TCanvas& C, const std::string& Caption, unsigned Flags, int Width) {
  std::string s = Flags & dtNoPrefix ? Caption : StripAccel(Caption);
  // The height comes from a fixed sample, so lines without descenders are as tall as the others.
  int lh = C.TextHeight("Ag");
  std::vector<std::string> lines = WrapLines(C, s, Flags & dtWordBreak ? Width : 0);
  TSize r{0, lh * static_cast<int>(lines.size())};
  for (const auto& l : lines) r.cx = std::max(r.cx, C.TextWidth(l));
  return r;
}

void Text(TCanvas& C, const TRect& R, const std::string& Caption, unsigned Flags, bool Enabled, TColor Color) {
  std::string s = Flags & dtNoPrefix ? Caption : StripAccel(Caption);
  int accel = Flags & dtNoPrefix ? -1 : AccelIndex(Caption);
  std::vector<std::string> lines = WrapLines(C, s, Flags & dtWordBreak ? R.Width() : 0);
  int lh = C.TextHeight("Ag");
  int total = lh * static_cast<int>(lines.size());
  int y = R.Top;
  // dtBottom is tested after dtVCenter and wins when both are set, as dtRight wins over dtCenter
  // below.
  if (Flags & dtVCenter) y = R.Top + (R.Height() - total) / 2;
  if (Flags & dtBottom) y = R.Bottom - total;
  TCanvasSaver save(C);
  C.IntersectClipRect(R);
  C.Brush()->SetStyle(bsClear);
  size_t offset = 0;  // byte offset of the line in s, to place the underline
  for (const std::string& line : lines) {
    int w = C.TextWidth(line);
    int x = R.Left;
    if (Flags & dtCenter) x = R.Left + (R.Width() - w) / 2;
    if (Flags & dtRight) x = R.Right - w;
    auto draw = [&](int ox, int oy, TColor col) {
      C.Font()->SetColor(ColorToRGB(col));
      C.TextOut(x + ox, y + oy, line);
      // accel counts bytes in the whole stripped caption. The line that holds it subtracts its own
      // offset, and the width of the text before the letter places the underline.
      if (accel >= 0 && static_cast<size_t>(accel) >= offset && static_cast<size_t>(accel) < offset + line.size()) {
        size_t a = static_cast<size_t>(accel) - offset;
        size_t n = Utf8Len(static_cast<unsigned char>(line[a]));
        int ux = x + ox + C.TextWidth(line.substr(0, a));
        int uw = C.TextWidth(line.substr(a, n));
        C.PaintSpan(y + oy + lh - 1, ux, ux + uw, ColorToRGB(col), pmCopy);
      }
    };
    if (Enabled) {
      draw(0, 0, Color);
    } else {
      draw(1, 1, clBtnHighlight);
      draw(0, 0, clBtnShadow);
    }
    // With "Save all files" broken after "all", offset goes to 8, then past the space to 9, where
    // "files" begins.
    offset += line.size();
    // WrapLines drops the spaces at breaks and the newlines; skip them in s too.
    while (offset < s.size() && (s[offset] == ' ' || s[offset] == '\n')) ++offset;
    y += lh;
  }
}

}  // namespace theme
}  // namespace vx
