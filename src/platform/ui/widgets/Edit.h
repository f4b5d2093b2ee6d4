// A single-line edit of UTF-8 text, edited by code points: caret and
// selection by mouse and Shift+keys, word steps with Ctrl, clipboard cut,
// copy and paste, one level of undo (a run of typing is one step),
// MaxLength in characters, ReadOnly, and horizontal scrolling that keeps
// the caret in view.
#pragma once
#include <string>
#include <vector>

#include <vexora/platform/ui/widgets/StdControl.h>

namespace vx {

// Something attached to an edit that wants its Up and Down keys (an up-down).
class TEditPartner {
 public:
  virtual ~TEditPartner() = default;
  // Returns true when the key was used.
  virtual bool EditKey(int Key) = 0;
};

class TEdit : public TStdControl {
 public:
  explicit TEdit(TComponent* AOwner);
  ~TEdit() override;
  std::string ClassName() const override { return "TEdit"; }

  const std::string& Text() const { return FText; }
  // Replaces the text (cut to MaxLength), caret at the end, no undo step kept.
  void SetText(const std::string& s);
  int MaxLength() const { return FMaxLength; }
  // Characters allowed (0: no limit); text already longer is kept.
  void SetMaxLength(int v) { FMaxLength = v < 0 ? 0 : v; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool v);
  // Without a frame (an edit inside another control, as in a combo box).
  bool Framed() const { return FFramed; }
  void SetFramed(bool v);
  bool Modified() const { return FModified; }
  void SetModified(bool v) { FModified = v; }

  // Selection in bytes of the UTF-8 text (always on character boundaries).
  int SelStart() const;
  int SelLength() const;
  void SetSelStart(int v);
  void SetSelLength(int v);
  std::string SelText() const;
  // Replaces the selection as typing would (read-only edits refuse).
  void SetSelText(const std::string& s);
  void SelectAll();
  void ClearSelection();
  // The caret's byte offset.
  int CaretPos() const { return static_cast<int>(FCaret); }

  void CutToClipboard();
  void CopyToClipboard();
  void PasteFromClipboard();
  bool CanUndo() const { return FCanUndo; }
  // Brings back the text before the last change; undoing again redoes it.
  void Undo();
  void ClearUndo() { FCanUndo = false; }

  // The horizontal scroll offset of the text in pixels.
  int ScrollOffset() const { return FScroll; }
  // The byte offset of the character boundary nearest to a client X.
  int PosFromX(int X);

  void SetPartner(TEditPartner* P, TComponent* AsComponent);
  TNotifyEvent OnChange;
  void WndProc(TMessage& Message) override;

 protected:
  virtual void Change();
  void Paint() override;
  void KeyDown(int& Key, TShiftState Shift) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void DblClick() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void Resize() override;

 private:
  void Snapshot();
  // Replaces the selection, respecting MaxLength; returns false when nothing changed.
  bool ReplaceSelection(const std::string& s);
  void MoveCaret(size_t To, bool Extend);
  size_t WordLeft(size_t i) const;
  size_t WordRight(size_t i) const;
  int TextX(size_t Byte);
  void ScrollToCaret();
  TRect TextRect() const;

  std::string FText;
  size_t FAnchor = 0, FCaret = 0;
  int FScroll = 0;
  int FMaxLength = 0;
  bool FReadOnly = false;
  bool FFramed = true;
  bool FModified = false;
  bool FCanUndo = false;
  std::string FUndoText;
  size_t FUndoAnchor = 0, FUndoCaret = 0;
  bool FTypingRun = false;
  bool FSelecting = false;
  TEditPartner* FPartner = nullptr;
  TComponent* FPartnerComponent = nullptr;
};

}  // namespace vx
