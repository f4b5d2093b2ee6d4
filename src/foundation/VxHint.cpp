/*
 * Implements a hint window that sizes itself to its text, and a modal palette grid with 32 cells
 * per row. In the dialog, mouse movement sets the highlighted cell, a click turns that cell into
 * the selected colour and closes with mrOk, and Escape goes through the Cancel button. A separate
 * helper finds a window by climbing the owner chain.
 */
#include <vexora/foundation/VxHint.h>

namespace vx {

// ----------------------------------------------------------------- TVXHint

TVXHint::TVXHint(TComponent* AOwner) : TForm(AOwner) {
  SetBorderStyle(bsNone);
  SetColor(static_cast<TColor>(0xE0FFFF));
  FFont.SetColor(clBlack);
  // Virtual calls made inside the TForm constructor cannot reach this class's CreateParams, so the
  // window is recreated once this class is in place.
  RecreateWnd();
}

void TVXHint::CreateParams(TCreateParams& P) {
  // The base runs first because Style is then replaced whole, while the other style fields only
  // gain bits.
  TForm::CreateParams(P);
  P.Style = wsPopup | wsBorder;
  P.WindowClassStyle |= wcsSaveBits;
  if (NewStyleControls) P.ExStyle |= wsexToolWindow;
}

void TVXHint::WndProc(TMessage& M) {
  if (M.Msg == wmNCHitTest) {
    M.Result = htTransparent;
    return;
  }
  if (M.Msg == wmNCPaint) {
    // A raised outer edge around the whole window.
    TBitmap& s = Surface();
    int w = Width(), h = Height();
    TColor hi = ColorToRGB(clBtnHighlight), lo = ColorToRGB(clBtnShadow);
    for (int x = 0; x < w; ++x) {
      s.SetPixel(x, 0, hi);
      s.SetPixel(x, h - 1, lo);
    }
    // Running second, this loop decides the shared corners: bottom left ends up highlighted and
    // top right in shadow.
    for (int y = 0; y < h; ++y) {
      s.SetPixel(0, y, hi);
      s.SetPixel(w - 1, y, lo);
    }
    return;
  }
  TForm::WndProc(M);
}

void TVXHint::SetText(const std::string& s) {
  FText = s;
  TCanvas* c = Canvas();
  // The font must be set before measuring, or the extent would belong to another font.
  c->SetFont(&FFont);
  TSize e = c->TextExtent(s);
  SetBounds(Left(), Top(), e.cx + 4, e.cy + 4);
  Invalidate();
}

void TVXHint::SetFont(TFont* f) {
  FFont.Assign(f);
  Canvas()->SetFont(&FFont);
}

void TVXHint::Paint() {
  TCanvas* c = Canvas();
  c->SetFont(&FFont);
  c->Brush()->SetStyle(bsClear);
  c->TextOut(1, 1, FText);
}

// ---------------------------------------------------- TVexoraPaletteDialog

TVexoraPaletteDialog::TVexoraPaletteDialog(TComponent* AOwner) : TForm(AOwner) {
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetBounds(0, 0, 539, 199);
  SetCaption("");
  FCancel = new TButton(this);
  FCancel->SetCaption("&Cancel");
  FCancel->SetModalResult(mrCancel);
  FCancel->SetCancel(true);
  FCancel->SetBounds(8, 144, 75, 25);
  FCancel->SetParent(this);
  SetKeyPreview(true);
}

void TVexoraPaletteDialog::SetPalette(const TRGB* Palette, int Count) {
  FPalette = Palette;
  // 256 cells make eight rows of 16 pixels, ending above the Cancel button at 144.
  FCount = Count < 0 ? 0 : Count > 256 ? 256 : Count;
  Invalidate();
}

bool TVexoraPaletteDialog::Execute() {
  // Forgets the cell of an earlier run, so a click before any mouse movement picks nothing.
  FHighlighted = -1;
  return ShowModal() == mrOk;
}

void TVexoraPaletteDialog::Paint() {
  TCanvas* c = Canvas();
  c->Pen()->SetStyle(psSolid);
  c->Brush()->SetStyle(bsSolid);
  for (int i = 0; i < FCount && FPalette; ++i) {
    int col = i % 32, row = i / 32;
    const TRGB& e = FPalette[i];
    c->Brush()->SetColor(static_cast<TColor>(e.r | (e.g << 8) | (e.b << 16)));
    c->Pen()->SetColor(i == FHighlighted ? clBlack : clWhite);
    // The outline covers (col·16 + 1, row·16 + 1) … (col·16 + 16, row·16 + 16) inclusive.
    c->Rectangle(col * 16 + 1, row * 16 + 1, col * 16 + 17, row * 16 + 17);
  }
  TForm::Paint();
}

void TVexoraPaletteDialog::MouseMove(TShiftState Shift, int X, int Y) {
  TForm::MouseMove(Shift, X, Y);
  // Division truncates toward zero, so X = -5 would otherwise count as column 0.
  if (X < 1 || Y < 1) return;
  int i = CellAt(X, Y);
  // Past the last column the index would run into the next row: X = 513 gives column 32, which is
  // cell 32, the first of row 1.
  if ((X - 1) / 16 >= 32) return;
  if (i >= 0 && i < FCount && i != FHighlighted) {
    FHighlighted = i;
    Invalidate();
  }
}

void TVexoraPaletteDialog::Click() {
  TForm::Click();
  // The colour comes from the last highlighted cell, not from the click position, so a click
  // beside the grid still picks that cell.
  if (FHighlighted < 0 || !FPalette) return;
  const TRGB& e = FPalette[FHighlighted];
  FSelectedColor = static_cast<TColor>(e.r | (e.g << 8) | (e.b << 16));
  SetModalResult(mrOk);
}

void TVexoraPaletteDialog::KeyDown(int& Key, TShiftState Shift) {
  TForm::KeyDown(Key, Shift);
  if (Key == VK_ESCAPE && FCancel) {
    FCancel->Click();
    Key = 0;
  }
}

HWND VXFindHandle(TComponent* Component) {
  for (TComponent* c = Component; c; c = c->Owner())
    if (auto* w = dynamic_cast<TWinControl*>(c)) return w->Handle();
  return 0;
}

}  // namespace vx
