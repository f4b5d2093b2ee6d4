/*
 * Edits one line of UTF-8 text held in FText, with FAnchor and FCaret as byte offsets whose span
 * is the selection; FCaret is the end that moves. Typing, deleting and pasting go through
 * ReplaceSelection, and its callers store the earlier state for Undo. SetText and Undo replace the
 * text directly. Painting, scrolling and mouse hits share TextRect, TextX and FScroll, so a change
 * to one of these must suit all three. FTypingRun joins typed characters into one undo step until
 * something else ends the run.
 */
#include <vexora/platform/ui/widgets/Edit.h>

#include <algorithm>

#include <vexora/platform/ui/Clipboard.h>
#include <vexora/platform/ui/widgets/Utf8.h>

namespace vx {

namespace {
constexpr int kPad = 2;  // inside the two-pixel field frame
bool IsWordChar(const std::string& s, size_t i) {
  auto c = static_cast<unsigned char>(s[i]);
  // Bytes from 0x80 up count as word characters, so accented letters do not split a word.
  return c >= 0x80 || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
}  // namespace

TEdit::TEdit(TComponent* AOwner) : TStdControl(AOwner) {
  SetTabStop(true);
  SetColor(clWindow);
  SetCursor(crIBeam);
  SetBounds(0, 0, 121, 21);
}

TEdit::~TEdit() { SetPartner(nullptr, nullptr); }

void TEdit::SetPartner(TEditPartner* P, TComponent* AsComponent) {
  // The old partner's registration is withdrawn first; the destructor relies on this, so that a
  // partner outliving the edit does not notify a dead object.
  if (FPartnerComponent) FPartnerComponent->RemoveFreeNotification(this);
  FPartner = P;
  FPartnerComponent = AsComponent;
  if (AsComponent) AsComponent->FreeNotification(this);
}

void TEdit::Notification(TComponent* AComponent, TOperation Operation) {
  TStdControl::Notification(AComponent, Operation);
  // The partner is being destroyed, so both pointers are dropped before EditKey could be called on
  // it.
  if (Operation == opRemove && AComponent == FPartnerComponent) {
    FPartner = nullptr;
    FPartnerComponent = nullptr;
  }
}

void TEdit::Change() {
  // Set by changes from code as well, SetText included.
  FModified = true;
  if (OnChange) OnChange(this);
}

void TEdit::SetText(const std::string& s) {
  std::string t = s;
  // The limit counts characters, the resize bytes: a limit of 2 keeps 3 bytes of "éab".
  if (FMaxLength > 0) t.resize(utf8::PrefixBytes(t, static_cast<size_t>(FMaxLength)));
  FTypingRun = false;
  // Setting the same text leaves the caret, the selection and the undo step alone, but ends a
  // typing run.
  if (t == FText) return;
  FText = t;
  FAnchor = FCaret = FText.size();
  FCanUndo = false;
  ScrollToCaret();
  Invalidate();
  Change();
}

void TEdit::SetFramed(bool v) {
  FFramed = v;
  ScrollToCaret();
  Invalidate();
}

void TEdit::SetReadOnly(bool v) {
  FReadOnly = v;
  Invalidate();
}

int TEdit::SelStart() const { return static_cast<int>(std::min(FAnchor, FCaret)); }
int TEdit::SelLength() const { return static_cast<int>(std::max(FAnchor, FCaret) - std::min(FAnchor, FCaret)); }

void TEdit::SetSelStart(int v) {
  size_t p = static_cast<size_t>(std::clamp(v, 0, static_cast<int>(FText.size())));
  // Snap inside a multi-byte character to its start.
  while (p > 0 && p < FText.size() && utf8::Prev(FText, utf8::Next(FText, p)) != p) --p;
  // Collapses the selection, so a range is set with SetSelStart first and SetSelLength after it.
  FAnchor = FCaret = p;
  FTypingRun = false;
  ScrollToCaret();
  Invalidate();
}

void TEdit::SetSelLength(int v) {
  size_t start = std::min(FAnchor, FCaret);
  // The end snaps forward where SetSelStart snaps back, so a partly covered character is taken
  // whole: in "éa", start 0 and length 1 select 2 bytes.
  size_t end = start + static_cast<size_t>(std::max(v, 0));
  if (end > FText.size()) end = FText.size();
  while (end > start && end < FText.size() && utf8::Prev(FText, utf8::Next(FText, end)) != end) ++end;
  FAnchor = start;
  FCaret = end;
  FTypingRun = false;
  ScrollToCaret();
  Invalidate();
}

std::string TEdit::SelText() const {
  return FText.substr(static_cast<size_t>(SelStart()), static_cast<size_t>(SelLength()));
}

void TEdit::SelectAll() {
  FAnchor = 0;
  FCaret = FText.size();
  FTypingRun = false;
  ScrollToCaret();
  Invalidate();
}

void TEdit::Snapshot() {
  FUndoText = FText;
  FUndoAnchor = FAnchor;
  FUndoCaret = FCaret;
  FCanUndo = true;
}

bool TEdit::ReplaceSelection(const std::string& s) {
  size_t a = static_cast<size_t>(SelStart()), n = static_cast<size_t>(SelLength());
  std::string ins = s;
  if (FMaxLength > 0) {
    size_t keep = utf8::Count(FText) - utf8::Count(FText.substr(a, n));
    // With a limit of 10, 8 characters and 3 of them selected, 5 stay and 5 may come in. Text
    // already over the limit gives 0 instead of wrapping below zero.
    size_t room = static_cast<size_t>(FMaxLength) > keep ? static_cast<size_t>(FMaxLength) - keep : 0;
    ins.resize(utf8::PrefixBytes(ins, room));
  }
  // With nothing to remove and nothing that fits, no change event is raised.
  if (ins.empty() && n == 0) return false;
  FText.replace(a, n, ins);
  FAnchor = FCaret = a + ins.size();
  ScrollToCaret();
  Invalidate();
  Change();
  return true;
}

void TEdit::SetSelText(const std::string& s) {
  if (FReadOnly) return;
  FTypingRun = false;
  // Copied first but stored just on success, so a refused insertion keeps the earlier undo step.
  std::string before = FText;
  size_t ba = FAnchor, bc = FCaret;
  if (ReplaceSelection(s)) {
    FUndoText = before;
    FUndoAnchor = ba;
    FUndoCaret = bc;
    FCanUndo = true;
  }
}

void TEdit::ClearSelection() {
  if (SelLength() > 0) SetSelText("");
}

void TEdit::CopyToClipboard() {
  if (SelLength() > 0) Clipboard().SetAsText(SelText());
}

void TEdit::CutToClipboard() {
  // A read-only edit does not even copy here; CopyToClipboard still works on it.
  if (FReadOnly || SelLength() == 0) return;
  CopyToClipboard();
  ClearSelection();
}

void TEdit::PasteFromClipboard() {
  if (FReadOnly) return;
  std::string t = Clipboard().AsText();
  // One line: a pasted line break ends the text, and other control characters go.
  size_t nl = t.find_first_of("\r\n");
  if (nl != std::string::npos) t.resize(nl);
  // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative and be
  // erased as control characters.
  t.erase(std::remove_if(t.begin(), t.end(), [](char c) { return static_cast<unsigned char>(c) < 32; }), t.end());
  // Clipboard text that starts with a line break leaves nothing to insert, and the selection then
  // stays.
  if (!t.empty()) SetSelText(t);
}

void TEdit::Undo() {
  if (!FCanUndo || FReadOnly) return;
  std::string t = FText;
  size_t a = FAnchor, c = FCaret;
  FText = FUndoText;
  FAnchor = std::min(FUndoAnchor, FText.size());
  FCaret = std::min(FUndoCaret, FText.size());
  // The replaced state becomes the saved one and FCanUndo stays set, so the two states swap on
  // each call.
  FUndoText = t;
  FUndoAnchor = a;
  FUndoCaret = c;
  FTypingRun = false;
  ScrollToCaret();
  Invalidate();
  Change();
}

// Skips separators, then the word before them: in "one, two" the stops from 8 are 5 and 0.
size_t TEdit::WordLeft(size_t i) const {
  while (i > 0 && !IsWordChar(FText, utf8::Prev(FText, i))) i = utf8::Prev(FText, i);
  while (i > 0 && IsWordChar(FText, utf8::Prev(FText, i))) i = utf8::Prev(FText, i);
  return i;
}

// Skips the rest of the word, then the separators, stopping at the next word's start: in "one,
// two" from 0 to 5, then to 8.
size_t TEdit::WordRight(size_t i) const {
  while (i < FText.size() && IsWordChar(FText, i)) i = utf8::Next(FText, i);
  while (i < FText.size() && !IsWordChar(FText, i)) i = utf8::Next(FText, i);
  return i;
}

void TEdit::MoveCaret(size_t To, bool Extend) {
  FCaret = std::min(To, FText.size());
  // An extending move leaves the anchor, so the selection stretches or shrinks at the caret's end.
  if (!Extend) FAnchor = FCaret;
  FTypingRun = false;
  ScrollToCaret();
  Invalidate();
}

TRect TEdit::TextRect() const {
  TRect r = ClientRect();
  int p = FFramed ? kPad : 0;
  // The max calls keep the rectangle from turning inside out in a tiny edit.
  return TRect{r.Left + p + 1, r.Top + p, std::max(r.Left + p + 1, r.Right - p - 1), std::max(r.Top + p, r.Bottom - p)};
}

int TEdit::TextX(size_t Byte) {
  TCanvas* c = Canvas();
  // The font is set before measuring, so widths agree with the drawn text whatever the canvas
  // held.
  theme::UIFont(*c);
  return c->TextWidth(FText.substr(0, std::min(Byte, FText.size())));
}

void TEdit::ScrollToCaret() {
  int inner = TextRect().Width();
  int x = TextX(FCaret);
  int total = TextX(FText.size());
  if (x - FScroll < 0) FScroll = x;
  // The last pixel column is kept for the caret: with 100 pixels of room and the caret at 150, the
  // offset becomes 51 and the caret shows in column 99.
  if (x - FScroll > inner - 1) FScroll = x - inner + 1;
  // No empty room on the right while the text could fill it.
  FScroll = std::clamp(FScroll, 0, std::max(0, total - inner + 1));
}

void TEdit::Resize() {
  TStdControl::Resize();
  ScrollToCaret();
}

// Ties go to the left boundary: with boundaries at 10 and 20 pixels, a hit at 15 gives the one at
// 10.
int TEdit::PosFromX(int X) {
  int tx = X - TextRect().Left + FScroll;
  // Prefix widths grow with the offset: search the boundaries instead of measuring each.
  std::vector<size_t> b{0};
  // Collects the character boundaries up to the text's end; empty text leaves just 0, so the
  // search has a result.
  for (size_t i = 0; i < FText.size();) b.push_back(i = utf8::Next(FText, i));
  size_t lo = 0, hi = b.size() - 1;
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    if (TextX(b[mid]) < tx)
      lo = mid + 1;
    else
      hi = mid;
  }
  // lo is the first boundary at or right of tx; the one before may be nearer.
  if (lo > 0 && tx - TextX(b[lo - 1]) <= TextX(b[lo]) - tx) --lo;
  return static_cast<int>(b[lo]);
}

void TEdit::KeyDown(int& Key, TShiftState Shift) {
  TStdControl::KeyDown(Key, Shift);
  bool sh = Shift & ssShift, ctrl = Shift & ssCtrl;
  bool has = SelLength() > 0;
  switch (Key) {
    case VK_LEFT:
      // A plain arrow with a selection goes to that side's edge instead of moving on by a
      // character.
      if (!sh && has && !ctrl)
        MoveCaret(static_cast<size_t>(SelStart()), false);
      else
        MoveCaret(ctrl ? WordLeft(FCaret) : utf8::Prev(FText, FCaret), sh);
      break;
    case VK_RIGHT:
      if (!sh && has && !ctrl)
        MoveCaret(static_cast<size_t>(SelStart() + SelLength()), false);
      else
        MoveCaret(ctrl ? WordRight(FCaret) : utf8::Next(FText, FCaret), sh);
      break;
    case VK_HOME:
      MoveCaret(0, sh);
      break;
    case VK_END:
      MoveCaret(FText.size(), sh);
      break;
    case VK_UP:
    case VK_DOWN:
      // Without a partner that uses it, the key stays unhandled for the caller.
      if (FPartner && FPartner->EditKey(Key)) break;
      return;
    case VK_BACK:
      if (FReadOnly) break;
      if (!has) {
        if (FCaret == 0) break;
        // The selection is stretched over the character and then removed, so Undo brings it back
        // selected.
        FAnchor = ctrl ? WordLeft(FCaret) : utf8::Prev(FText, FCaret);
      }
      SetSelText("");
      break;
    case VK_DELETE:
      if (sh) {
        CutToClipboard();
        break;
      }
      if (FReadOnly) break;
      if (!has) {
        if (FCaret >= FText.size()) break;
        FAnchor = ctrl ? WordRight(FCaret) : utf8::Next(FText, FCaret);
      }
      SetSelText("");
      break;
    case VK_INSERT:
      if (ctrl)
        CopyToClipboard();
      else if (sh)
        PasteFromClipboard();
      else
        return;
      break;
    case 'A':
    case 'C':
    case 'X':
    case 'V':
    case 'Z':
      // Plain letters arrive later as wmChar. Ctrl+Alt is left alone because some keyboard layouts
      // type characters with it.
      if (!ctrl || (Shift & ssAlt)) return;
      if (Key == 'A') SelectAll();
      if (Key == 'C') CopyToClipboard();
      if (Key == 'X') CutToClipboard();
      if (Key == 'V') PasteFromClipboard();
      if (Key == 'Z') Undo();
      break;
    default:
      return;
  }
  // Keys that reach this point count as used; the returns above leave Key as it was.
  Key = 0;
}

void TEdit::WndProc(TMessage& M) {
  if (M.Msg == wmChar) {
    // The character is a code point (the window system's Latin-1 bytes are the same numbers).
    auto orig = static_cast<uint32_t>(M.WParam);
    TStdControl::WndProc(M);  // OnKeyPress may change or swallow it (it sees one byte)
    if (M.WParam == 0) return;
    // For 0x20AC a handler sees 0xAC; if that comes back unchanged, the full code point is used,
    // otherwise the handler's replacement.
    uint32_t cp = static_cast<uint32_t>(M.WParam) == (orig & 0xFF) ? orig : static_cast<uint32_t>(M.WParam);
    TShiftState sh = static_cast<TShiftState>(M.LParam);
    // Ctrl alone types nothing, while Ctrl+Alt passes.
    if (cp < 32 || cp == 127 || (sh & (ssCtrl | ssAlt)) == ssCtrl || FReadOnly) return;
    std::string s;
    utf8::Append(s, cp);
    bool run = FTypingRun;
    std::string before = FText;
    size_t ba = FAnchor, bc = FCaret;
    if (ReplaceSelection(s)) {
      // Just the first character of a run stores the undo state, so typing "abc" is undone in one
      // step.
      if (!run) {
        FUndoText = before;
        FUndoAnchor = ba;
        FUndoCaret = bc;
        FCanUndo = true;
      }
      FTypingRun = true;
    }
    return;
  }
  // The button release may go elsewhere once the focus is lost, so dragging ends here.
  if (M.Msg == wmKillFocus) FSelecting = false;
  TStdControl::WndProc(M);
}

void TEdit::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TStdControl::MouseDown(Button, Shift, X, Y);
  // The second press of a double click must not move the caret or start a drag, as DblClick
  // selects the word around it.
  if (Button != mbLeft || (Shift & ssDouble)) return;
  MoveCaret(static_cast<size_t>(PosFromX(X)), Shift & ssShift);
  FSelecting = true;
}

void TEdit::MouseMove(TShiftState Shift, int X, int Y) {
  TStdControl::MouseMove(Shift, X, Y);
  if (FSelecting) MoveCaret(static_cast<size_t>(PosFromX(X)), true);
}

void TEdit::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (Button == mbLeft) FSelecting = false;
  TStdControl::MouseUp(Button, Shift, X, Y);
}

void TEdit::DblClick() {
  TStdControl::DblClick();
  size_t a = FCaret, b = FCaret;
  while (a > 0 && IsWordChar(FText, utf8::Prev(FText, a))) a = utf8::Prev(FText, a);
  while (b < FText.size() && IsWordChar(FText, b)) b = utf8::Next(FText, b);
  FAnchor = a;
  FCaret = b;
  // Keeps later mouse moves from changing the word selection.
  FSelecting = false;
  ScrollToCaret();
  Invalidate();
}

void TEdit::Paint() {
  TCanvas& c = Prepared(clWindowText);
  TRect r = ClientRect();
  TRect in = FFramed ? theme::Frame(c, r, fsField) : r;
  theme::Fill(c, in, Enabled() ? Color() : clBtnFace);
  TRect tr = TextRect();
  TCanvasSaver save(c);
  // Scrolled text starts left of the field, so it is clipped to stay off the frame.
  c.IntersectClipRect(tr);
  int lh = c.TextHeight("Ag");
  int y = tr.Top + (tr.Height() - lh) / 2;
  int x0 = tr.Left - FScroll;
  theme::Text(c, TRect{x0, y, std::max(tr.Right, x0 + TextX(FText.size()) + 1), y + lh}, FText, dtNoPrefix,
              Enabled(), clWindowText);
  bool focused = Focused();
  if (focused && SelLength() > 0) {
    int sx = x0 + TextX(static_cast<size_t>(SelStart()));
    int ex = x0 + TextX(static_cast<size_t>(SelStart() + SelLength()));
    // The selected part is painted over the plain text at the same measured positions, and just
    // while the edit has the focus.
    theme::Fill(c, TRect{sx, y, ex, y + lh}, clHighlight);
    theme::Text(c, TRect{sx, y, ex + 1, y + lh}, SelText(), dtNoPrefix, true, clHighlightText);
  }
  if (focused) {
    int cx = x0 + TextX(FCaret);
    // One pixel wide, matching the column ScrollToCaret keeps free.
    theme::Fill(c, TRect{cx, y, cx + 1, y + lh}, clWindowText);
  }
}

}  // namespace vx
