/*
 * Holds one line of UTF-8 text with a caret counted in bytes, plus one saved text and caret to go
 * back to. Typing, Backspace and Delete build the new text and pass it to Change, which saves the
 * current state before replacing it. Undo swaps the two states, and Paint draws the text with the
 * caret bar over it.
 */
#include <vexora/vect/VectTextEdit.h>

#include <algorithm>

#include <vexora/vect/VexoraVect.h>

namespace vx {

TVXVTextEdit::TVXVTextEdit(TComponent* AOwner, TVexoraVect* View) : TCustomControl(AOwner), FView(View) {
  SetTabStop(true);
}

// The saved state is set to the same text, so Undo straight after this changes nothing.
void TVXVTextEdit::SetText(const std::string& s) {
  FText = FUndo = s;
  FCaret = FUndoCaret = static_cast<int>(s.size());
  Invalidate();
}

// The caret is kept within 0 to the text size because substr and insert throw beyond the end.
void TVXVTextEdit::Change(const std::string& s, int Caret) {
  FUndo = FText;
  FUndoCaret = FCaret;
  FText = s;
  FCaret = std::clamp(Caret, 0, static_cast<int>(FText.size()));
  Invalidate();
}

// Because the states are swapped, a second Undo brings the change back.
void TVXVTextEdit::Undo() {
  std::swap(FText, FUndo);
  std::swap(FCaret, FUndoCaret);
  FCaret = std::clamp(FCaret, 0, static_cast<int>(FText.size()));
  Invalidate();
}

void TVXVTextEdit::Paint() {
  TCanvas* c = Canvas();
  c->Brush()->SetColor(FColor);
  c->Brush()->SetStyle(bsSolid);
  c->FillRect(TRect{0, 0, ClientWidth(), ClientHeight()});
  c->SetFont(&FFont);
  c->Brush()->SetStyle(bsClear);
  c->TextOut(0, 0, FText);
  // The caret: a one-pixel bar after the text before it.
  int x = c->TextWidth(FText.substr(0, static_cast<size_t>(FCaret)));
  c->Pen()->SetColor(FFont.Color());
  c->Pen()->SetMode(pmCopy);
  c->MoveTo(x, 0);
  c->LineTo(x, ClientHeight());
}

void TVXVTextEdit::KeyDown(int& Key, TShiftState Shift) {
  TCustomControl::KeyDown(Key, Shift);
  int n = static_cast<int>(FText.size());
  switch (Key) {
    case VK_LEFT:
      // Step over whole UTF-8 sequences.
      do --FCaret; while (FCaret > 0 && (static_cast<uint8_t>(FText[static_cast<size_t>(FCaret)]) & 0xC0) == 0x80);
      // From offset 0 the loop above still runs once and leaves -1.
      FCaret = std::max(FCaret, 0);
      Invalidate();
      break;
    case VK_RIGHT:
      if (FCaret < n) do ++FCaret; while (FCaret < n && (static_cast<uint8_t>(FText[static_cast<size_t>(FCaret)]) & 0xC0) == 0x80);
      Invalidate();
      break;
    case VK_HOME: FCaret = 0; Invalidate(); break;
    case VK_END: FCaret = n; Invalidate(); break;
    case VK_BACK:
      if (FCaret > 0) {
        int s = FCaret - 1;
        while (s > 0 && (static_cast<uint8_t>(FText[static_cast<size_t>(s)]) & 0xC0) == 0x80) --s;
        Change(FText.substr(0, static_cast<size_t>(s)) + FText.substr(static_cast<size_t>(FCaret)), s);
      }
      // Cleared even with nothing to delete, so the caller sees the key as used.
      Key = 0;
      break;
    case VK_DELETE:
      if (FCaret < n) {
        int e = FCaret + 1;
        while (e < n && (static_cast<uint8_t>(FText[static_cast<size_t>(e)]) & 0xC0) == 0x80) ++e;
        Change(FText.substr(0, static_cast<size_t>(FCaret)) + FText.substr(static_cast<size_t>(e)), FCaret);
      }
      Key = 0;
      break;
    default:
      if (FView && (Key == VK_RETURN || Key == VK_ESCAPE)) FView->TextEditKeyDown(Key, Shift);
  }
}

void TVXVTextEdit::KeyPress(char& Key) {
  TCustomControl::KeyPress(Key);
  // Backspace (8), Enter (13) and Escape (27) stop here, since KeyDown deals with them.
  if (static_cast<uint8_t>(Key) < 32 || Key == 127) return;
  std::string s = FText;
  s.insert(static_cast<size_t>(FCaret), 1, Key);
  Change(s, FCaret + 1);
}

}  // namespace vx
