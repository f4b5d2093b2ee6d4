/*
 * Draws text and, while auto size is on, fits its own bounds to that text. Flags turns the
 * properties into one set of drawing flags used for both measuring and painting, so the two agree.
 * The label takes no focus for its accelerator but passes it to a linked control, which it watches
 * through free notifications.
 */
#include <vexora/platform/ui/widgets/Label.h>

namespace vx {

TLabel::TLabel(TComponent* AOwner) : TStdControl(AOwner) {
  FParentColor = true;
  SetBounds(0, 0, 65, 13);
  AdjustBounds();
}

// Unregisters from the linked control, which may outlive the label and would otherwise still hold
// a pointer to it.
TLabel::~TLabel() { SetFocusControl(nullptr); }

unsigned TLabel::Flags() const {
  unsigned f = FAlignment == TAlignment::taCenter ? dtCenter : FAlignment == TAlignment::taRightJustify ? dtRight : dtLeft;
  if (FLayout == tlCenter) f |= dtVCenter;
  if (FLayout == tlBottom) f |= dtBottom;
  if (FWordWrap) f |= dtWordBreak;
  if (!FShowAccelChar) f |= dtNoPrefix;
  return f;
}

void TLabel::AdjustBounds() {
  if (!FAutoSize) return;
  TCanvas* c = Canvas();
  theme::UIFont(*c);
  // An empty caption is measured as a space, so the label keeps the height of one line. When
  // wrapping, the current width is the limit for the text.
  TSize e = theme::TextSize(*c, Caption().empty() ? std::string(" ") : Caption(), Flags(), FWordWrap ? Width() : 0);
  if (FWordWrap)
    SetBounds(Left(), Top(), Width(), e.cy);
  else
    SetBounds(Left(), Top(), e.cx, e.cy);
}

void TLabel::SetCaption(const std::string& s) {
  TStdControl::SetCaption(s);
  AdjustBounds();
}
void TLabel::SetAlignment(TAlignment a) {
  FAlignment = a;
  Invalidate();
}
void TLabel::SetLayout(TTextLayout l) {
  FLayout = l;
  Invalidate();
}
void TLabel::SetWordWrap(bool v) {
  FWordWrap = v;
  AdjustBounds();
  Invalidate();
}
void TLabel::SetAutoSize(bool v) {
  FAutoSize = v;
  AdjustBounds();
}
void TLabel::SetShowAccelChar(bool v) {
  FShowAccelChar = v;
  AdjustBounds();
  Invalidate();
}
void TLabel::SetFontColor(TColor c) {
  FFontColor = c;
  Invalidate();
}

void TLabel::SetFocusControl(TWinControl* C) {
  if (C == FFocusControl) return;
  if (FFocusControl) FFocusControl->RemoveFreeNotification(this);
  FFocusControl = C;
  if (C) C->FreeNotification(this);
}

void TLabel::Notification(TComponent* AComponent, TOperation Operation) {
  TStdControl::Notification(AComponent, Operation);
  // The linked control is being destroyed, so the pointer is dropped before AccelPressed could use
  // it.
  if (Operation == opRemove && AComponent == FFocusControl) FFocusControl = nullptr;
}

// Returns a reference, so the answer for "no accelerator" has to be a member that outlives the
// call.
const std::string& TLabel::AccelCaption() const { return FShowAccelChar ? Caption() : FNoAccel; }

bool TLabel::AccelPressed() {
  // A hidden or disabled target cannot take the focus; the key then does nothing.
  if (!FFocusControl || !FFocusControl->CanFocus()) return false;
  FFocusControl->SetFocus();
  return true;
}

void TLabel::Paint() {
  TCanvas& c = Prepared(FFontColor);
  theme::Fill(c, ClientRect(), BackColor());
  theme::Text(c, ClientRect(), Caption(), Flags(), Enabled(), FFontColor);
}

}  // namespace vx
