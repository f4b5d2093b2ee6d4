/*
 * Draws a frame broken by its caption, keeps the area for aligned children inside that frame, and
 * hands its accelerator to the first control in tab order that can be a tab stop.
 */
#include <vexora/platform/ui/widgets/GroupBox.h>

#include <algorithm>
#include <vector>

namespace vx {

TGroupBox::TGroupBox(TComponent* AOwner) : TStdControl(AOwner) {
  FControlStyle |= csAcceptsControls;
  FParentColor = true;
  SetBounds(0, 0, 185, 105);
}

TRect TGroupBox::AlignRect() const {
  TRect r = ClientRect();
  // The maxima keep a tiny box from giving an inverted rectangle: at width 10 the right edge is 6,
  // not 4.
  return TRect{r.Left + 6, r.Top + 16, std::max(r.Left + 6, r.Right - 6), std::max(r.Top + 16, r.Bottom - 6)};
}

bool TGroupBox::AccelPressed() {
  std::vector<TWinControl*> l;
  GetTabOrderList(l);
  for (TWinControl* w : l)
    if (w->TabStopNow()) {
      w->SetFocus();
      return true;
    }
  return false;
}

void TGroupBox::Paint() {
  TCanvas& c = Prepared();
  TRect r = ClientRect();
  theme::Fill(c, r, BackColor());
  int th = c.TextHeight("Ag");
  // Starts half a text line down, so the top edge runs through the caption's middle; the fill
  // below then clears the line behind the text.
  theme::Frame(c, TRect{r.Left, r.Top + th / 2, r.Right, r.Bottom}, fsEtched);
  if (Caption().empty()) return;
  TSize e = theme::TextSize(c, Caption(), 0);
  TRect t = Bounds(8, 0, e.cx + 4, th);
  theme::Fill(c, t, BackColor());
  theme::Text(c, TRect{t.Left + 2, t.Top, t.Right, t.Bottom}, Caption(), 0, Enabled());
}

}  // namespace vx
