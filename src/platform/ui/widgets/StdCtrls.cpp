/*
 * Implements a push button that draws its own face, edges and centred caption, and that can set
 * the modal result of its form.
 */
#include <vexora/platform/ui/widgets/StdCtrls.h>

namespace vx {

TButton::TButton(TComponent* AOwner) : TCustomControl(AOwner) {
  SetBounds(0, 0, 75, 25);
  SetTabStop(true);
}

void TButton::SetCaption(const std::string& s) {
  TCustomControl::SetCaption(s);
  Invalidate();
}

void TButton::Click() {
  // The result is set before the inherited Click, so code run from there can still replace it.
  // With mrNone, or outside a TForm, the form is left alone.
  if (FModalResult != mrNone)
    if (auto* f = dynamic_cast<TForm*>(TopLevel())) f->SetModalResult(FModalResult);
  TCustomControl::Click();
}

void TButton::Paint() {
  TCanvas* c = Canvas();
  int w = ClientWidth(), h = ClientHeight();
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(ColorToRGB(clBtnFace));
  c->FillRect(TRect{0, 0, w, h});
  c->Pen()->SetColor(ColorToRGB(clBtnHighlight));
  c->MoveTo(0, h - 1);
  c->LineTo(0, 0);
  c->LineTo(w - 1, 0);
  c->Pen()->SetColor(ColorToRGB(cl3DDkShadow));
  c->LineTo(w - 1, h - 1);
  c->LineTo(0, h - 1);
  // The accelerator mark is not drawn.
  std::string text;
  // A single & is dropped and a doubled one yields one: "&OK" is drawn as "OK" and "A&&B" as
  // "A&B".
  for (size_t i = 0; i < Caption().size(); ++i)
    if (Caption()[i] != '&' || (i + 1 < Caption().size() && Caption()[i + 1] == '&')) text += Caption()[i];
  c->Brush()->SetStyle(bsClear);
  c->Font()->SetColor(ColorToRGB(clBtnText));
  TSize e = c->TextExtent(text);
  c->TextOut((w - e.cx) / 2, (h - e.cy) / 2, text);
}

}  // namespace vx
