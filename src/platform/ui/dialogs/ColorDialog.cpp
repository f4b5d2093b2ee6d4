/*
 * Converts colours between RGB and hue, saturation and value, and runs a modal colour picker made
 * of two cell grids and six number edits. A picked cell or a typed number leads to SetCurrent,
 * which stores the colour, updates the preview and refreshes the edits while Updating holds back
 * their change events. Execute builds the form afresh for each run, loads it from the dialog, and
 * copies the colour and the custom cells back only after OK.
 */
#include <vexora/platform/ui/dialogs/ColorDialog.h>

#include <algorithm>
#include <charconv>

#include <vexora/platform/core/Num.h>

namespace vx {

namespace {
// Red sits in the low byte and blue in the high one, so (255, 128, 0) gives 0x0080FF. Parts must
// already lie in 0 to 255, since a larger one would spill into its neighbour.
TColor RGBOf(int r, int g, int b) { return static_cast<TColor>(r | (g << 8) | (b << 16)); }
}  // namespace

THsv RGBToHSV(TColor C) {
  C = ColorToRGB(C);
  int r = GetRValue(C), g = GetGValue(C), b = GetBValue(C);
  int mx = std::max({r, g, b}), mn = std::min({r, g, b}), d = mx - mn;
  THsv o;
  o.V = Round(mx * 100.0 / 255.0);
  o.S = mx == 0 ? 0 : Round(d * 100.0 / mx);
  // Greys stop here with hue 0; the formulas below would divide by zero.
  if (d == 0) return o;
  double h;
  if (mx == r)
    h = 60.0 * (g - b) / d;
  else if (mx == g)
    h = 60.0 * (b - r) / d + 120.0;
  else
    h = 60.0 * (r - g) / d + 240.0;
  int hi = Round(h);
  // When red is strongest and blue exceeds green, the hue comes out negative: (255, 0, 128) gives
  // -30, stored as 330.
  o.H = ((hi % 360) + 360) % 360;
  return o;
}

TColor HSVToRGB(THsv Hsv) {
  double h = ((Hsv.H % 360) + 360) % 360, s = std::clamp(Hsv.S, 0, 100) / 100.0, v = std::clamp(Hsv.V, 0, 100) / 100.0;
  // c is the spread between the strongest and weakest channel, x the middle channel's share and m
  // the amount added to all three. Hue 200, saturation 50 and value 80 give c = 0.4, x = 0.267 and
  // m = 0.4 in sector 3, hence (102, 170, 204).
  double c = v * s, x = c * (1 - std::abs(std::fmod(h / 60.0, 2.0) - 1)), m = v - c;
  double r = 0, g = 0, b = 0;
  int sector = static_cast<int>(h / 60.0);
  switch (sector) {
    case 0: r = c; g = x; break;
    case 1: r = x; g = c; break;
    case 2: g = c; b = x; break;
    case 3: g = x; b = c; break;
    case 4: r = x; b = c; break;
    default: r = c; b = x; break;
  }
  return RGBOf(Round((r + m) * 255), Round((g + m) * 255), Round((b + m) * 255));
}

// Built once, on the first call. A colour sits at row * 8 + col: index 19 is row 2, column 3,
// which is hue 120 at saturation 100 and value 75, or (0, 191, 0).
const std::array<TColor, 48>& BasicColors() {
  static const std::array<TColor, 48> c = [] {
    std::array<TColor, 48> a{};
    // Eight hues in six steps of lightness, the last row greys.
    const int hues[8] = {0, 30, 60, 120, 180, 210, 270, 300};
    const int sv[5][2] = {{40, 100}, {100, 100}, {100, 75}, {100, 50}, {100, 25}};
    for (int row = 0; row < 5; ++row)
      for (int col = 0; col < 8; ++col) a[static_cast<size_t>(row * 8 + col)] = HSVToRGB(THsv{hues[col], sv[row][0], sv[row][1]});
    const int greys[8] = {0, 64, 96, 128, 160, 192, 224, 255};
    for (int col = 0; col < 8; ++col) a[static_cast<size_t>(40 + col)] = RGBOf(greys[col], greys[col], greys[col]);
    return a;
  }();
  return c;
}

// -------------------------------------------------------------- TColorGrid

TColorGrid::TColorGrid(TComponent* AOwner, int Cols, int Rows)
    : TStdControl(AOwner), FCols(std::max(Cols, 1)), FRows(std::max(Rows, 1)) {
  SetTabStop(true);
  FParentColor = true;
  FCells.assign(static_cast<size_t>(FCols * FRows), clWhite);
  // Leaves a two-pixel margin on every side, which the focus rectangle around an edge cell needs;
  // 8 × 6 cells make 164 × 112 pixels.
  SetBounds(0, 0, FCols * kCellW + 4, FRows * kCellH + 4);
}

TColor TColorGrid::Cell(int i) const { return i >= 0 && i < Count() ? FCells[static_cast<size_t>(i)] : clNone; }

void TColorGrid::SetCell(int i, TColor C) {
  if (i < 0 || i >= Count()) return;
  FCells[static_cast<size_t>(i)] = C;
  Invalidate();
}

// An index out of range means no selection. OnSelect is raised here only when a different cell
// becomes selected, not on clearing, so GridPicked can clear the other grid without being called
// again.
void TColorGrid::SetSelected(int i) {
  if (i < -1 || i >= Count()) i = -1;
  if (i == FSelected) return;
  FSelected = i;
  Invalidate();
  if (i >= 0 && OnSelect) OnSelect(this);
}

int TColorGrid::CellAt(int X, int Y) const {
  // Integer division rounds towards zero, so without this test a point in the margin would land in
  // column or row 0. In an 8-column grid (45, 25) gives column 2, row 1, cell 10.
  if (X < 2 || Y < 2) return -1;
  int col = (X - 2) / kCellW, row = (Y - 2) / kCellH;
  if (col >= FCols || row >= FRows) return -1;
  return row * FCols + col;
}

void TColorGrid::Paint() {
  TCanvas& c = Prepared();
  theme::Fill(c, ClientRect(), BackColor());
  for (int i = 0; i < Count(); ++i) {
    int col = i % FCols, row = i / FCols;
    TRect r = Bounds(2 + col * kCellW, 2 + row * kCellH, kCellW, kCellH);
    // The inset keeps the two outer pixels of each cell free for the selection outline and a
    // neighbour's focus rectangle.
    TRect in = theme::Frame(c, TRect{r.Left + 2, r.Top + 2, r.Right - 2, r.Bottom - 2}, fsSunkenOuter);
    theme::Fill(c, in, FCells[static_cast<size_t>(i)]);
    if (i == FSelected) {
      theme::Fill(c, TRect{r.Left, r.Top, r.Right, r.Top + 1}, clWindowText);
      theme::Fill(c, TRect{r.Left, r.Bottom - 1, r.Right, r.Bottom}, clWindowText);
      theme::Fill(c, TRect{r.Left, r.Top, r.Left + 1, r.Bottom}, clWindowText);
      theme::Fill(c, TRect{r.Right - 1, r.Top, r.Right, r.Bottom}, clWindowText);
      if (Focused()) theme::FocusRect(c, TRect{r.Left - 1, r.Top - 1, r.Right + 1, r.Bottom + 1});
    }
  }
}

void TColorGrid::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TStdControl::MouseDown(Button, Shift, X, Y);
  int i = CellAt(X, Y);
  if (Button == mbLeft && i >= 0) {
    // SetSelected ignores the current cell, so the event is raised here; in the dialog this brings
    // back the cell's colour after the edits have changed it.
    if (i == FSelected && OnSelect) OnSelect(this);  // picking it again takes it again
    SetSelected(i);
  }
}

void TColorGrid::KeyDown(int& Key, TShiftState Shift) {
  TStdControl::KeyDown(Key, Shift);
  // With nothing selected the arrows count from cell 0, so Right selects cell 1. Moves stop at the
  // edges of the grid.
  int cur = FSelected < 0 ? 0 : FSelected;
  int col = cur % FCols, row = cur / FCols;
  switch (Key) {
    case VK_LEFT: col = std::max(0, col - 1); break;
    case VK_RIGHT: col = std::min(FCols - 1, col + 1); break;
    case VK_UP: row = std::max(0, row - 1); break;
    case VK_DOWN: row = std::min(FRows - 1, row + 1); break;
    default: return;
  }
  Key = 0;
  SetSelected(row * FCols + col);
}

// ------------------------------------------------------------ TColorDialog

namespace {
struct TColorForm : TForm {
  TColorDialog* Dlg;
  TColorGrid* Basic;
  TColorGrid* Custom;
  TPanel* Preview;
  TEdit* Edits[6];
  TUpDown* Ups[6];
  TButton* Add;
  TColor Current = clBlack;
  bool Updating = false;
  // The form lives for one Execute, so the turn starts again at cell 0 in each run.
  int NextCustom = 0;

  TColorForm(TColorDialog* D) : TForm(nullptr), Dlg(D) {
    SetName("ColorDialogForm");
    SetBorderStyle(bsDialog);
    SetPosition(poDesigned);
    SetCaption("Color");
    SetClientSize(420, 300);
    auto label = [&](const char* cap, int l, int t, TWinControl* focus) {
      auto* lb = new TLabel(this);
      lb->SetParent(this);
      lb->SetBounds(l, t, 60, 13);
      lb->SetCaption(cap);
      lb->SetFocusControl(focus);
      return lb;
    };
    Basic = new TColorGrid(this, 8, 6);
    Basic->SetName("BasicGrid");
    Basic->SetParent(this);
    Basic->SetLeft(8);
    Basic->SetTop(26);
    for (int i = 0; i < 48; ++i) Basic->SetCell(i, BasicColors()[static_cast<size_t>(i)]);
    label("&Basic colors:", 8, 8, Basic);
    Custom = new TColorGrid(this, 8, 2);
    Custom->SetName("CustomGrid");
    Custom->SetParent(this);
    Custom->SetLeft(8);
    Custom->SetTop(26 + Basic->Height() + 22);
    for (int i = 0; i < 16; ++i) Custom->SetCell(i, Dlg->CustomColors()[static_cast<size_t>(i)]);
    label("&Custom colors:", 8, Custom->Top() - 17, Custom);
    Preview = new TPanel(this);
    Preview->SetName("ColorPreview");
    Preview->SetParent(this);
    Preview->SetBevelOuter(bvLowered);
    Preview->SetShowCaption(false);
    Preview->SetBounds(184, 26, 228, 60);
    const char* names[6] = {"RedEdit", "GreenEdit", "BlueEdit", "HueEdit", "SatEdit", "ValEdit"};
    const char* caps[6] = {"&Red:", "&Green:", "Bl&ue:", "&Hue:", "&Sat:", "&Val:"};
    const int maxes[6] = {255, 255, 255, 359, 100, 100};
    for (int i = 0; i < 6; ++i) {
      int col = i / 3, row = i % 3;
      int l = 184 + col * 116, t = 100 + row * 28;
      Edits[i] = new TEdit(this);
      Edits[i]->SetName(names[i]);
      Edits[i]->SetParent(this);
      Edits[i]->SetBounds(l + 44, t, 44, 21);
      Edits[i]->SetMaxLength(3);
      Ups[i] = new TUpDown(this);
      Ups[i]->SetName(std::string(names[i]) + "UpDown");
      Ups[i]->SetMin(0);
      Ups[i]->SetMax(maxes[i]);
      Ups[i]->SetAssociate(Edits[i]);
      // Only hue goes round, because 359 and 0 are neighbours.
      Ups[i]->SetWrap(i == 3);
      label(caps[i], l, t + 4, Edits[i]);
      // Connected after the edit is set up, because EditChanged reads other edits that may not
      // exist yet.
      Edits[i]->OnChange = TNotifyEvent(this, &TColorForm::EditChanged);
    }
    Add = new TButton(this);
    Add->SetName("AddCustomButton");
    Add->SetParent(this);
    Add->SetCaption("&Add to Custom Colors");
    Add->SetBounds(184, 190, 228, 25);
    Add->OnClick = TNotifyEvent(this, &TColorForm::AddCustom);
    auto* ok = new TButton(this);
    ok->SetName("OK");
    ok->SetParent(this);
    ok->SetCaption("OK");
    ok->SetDefault(true);
    ok->SetModalResult(mrOk);
    ok->SetBounds(256, 266, 75, 25);
    auto* cancel = new TButton(this);
    cancel->SetName("Cancel");
    cancel->SetParent(this);
    cancel->SetCaption("Cancel");
    cancel->SetCancel(true);
    cancel->SetModalResult(mrCancel);
    cancel->SetBounds(337, 266, 75, 25);
    Basic->OnSelect = TNotifyEvent(this, &TColorForm::GridPicked);
    Custom->OnSelect = TNotifyEvent(this, &TColorForm::GridPicked);
  }

  // From is the index of the edit being typed in, or -1 to refresh all six.
  void SetCurrent(TColor c, int From) {
    Current = ColorToRGB(c);
    Preview->SetColor(Current);
    Updating = true;
    THsv h = RGBToHSV(Current);
    const int v[6] = {GetRValue(Current), GetGValue(Current), GetBValue(Current), h.H, h.S, h.V};
    // The edits the user is typing in keep their text; the others follow.
    bool fromRgb = From >= 0 && From < 3, fromHsv = From >= 3;
    for (int i = 0; i < 6; ++i) {
      // Rewriting the typed group would lose input: hue 200 at saturation 0 makes a grey, which
      // converts back to hue 0.
      if ((fromRgb && i < 3) || (fromHsv && i >= 3)) continue;
      Ups[i]->SetPosition(v[i]);
    }
    Updating = false;
  }

  int Value(int i) {
    const std::string& t = Edits[i]->Text();
    int v = 0;
    // The whole text must be a number: "12a" and an empty edit count as 0, while 300 becomes 255
    // for red but stays 300 for hue.
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    // A text that is not a number counts as 0.
    if (ec != std::errc() || p != t.data() + t.size()) v = 0;
    return std::clamp(v, Ups[i]->Min(), Ups[i]->Max());
  }

  void EditChanged(TObject* Sender) {
    if (Updating) return;
    int from = 0;
    for (int i = 0; i < 6; ++i)
      if (Sender == Edits[i]) from = i;
    TColor c = from < 3 ? RGBOf(Value(0), Value(1), Value(2)) : HSVToRGB(THsv{Value(3), Value(4), Value(5)});
    SetCurrent(c, from);
  }

  void GridPicked(TObject* Sender) {
    auto* g = static_cast<TColorGrid*>(Sender);
    if (g == Basic) Custom->SetSelected(-1);
    if (g == Custom) Basic->SetSelected(-1);
    SetCurrent(g->Cell(g->Selected()), -1);
  }

  void AddCustom(TObject*) {
    // Into the chosen custom cell, else the next one in turn.
    int i = Custom->Selected() >= 0 ? Custom->Selected() : NextCustom;
    Custom->SetCell(i, Current);
    // The turn continues after the cell just filled, and 15 leads back to 0. The dialog's own
    // array stays unchanged until OK.
    NextCustom = (i + 1) % 16;
  }
};
}  // namespace

TColorDialog::TColorDialog(TComponent* AOwner) : TComponent(AOwner) { FCustom.fill(clWhite); }

bool TColorDialog::Execute() {
  TColorForm f(this);
  FForm = &f;
  // Over the caller's form when the dialog belongs to one, else the screen's middle.
  TForm* over = OwnerForm(Owner());
  if (over && over->Visible())
    f.SetBounds(over->Left() + (over->Width() - f.Width()) / 2, over->Top() + (over->Height() - f.Height()) / 2,
                f.Width(), f.Height());
  else
    f.SetPosition(poScreenCenter);
  f.SetCurrent(FColor, -1);
  for (int i = 0; i < 48; ++i)
    if (BasicColors()[static_cast<size_t>(i)] == ColorToRGB(FColor)) f.Basic->SetSelected(i);
  if (OnShow) OnShow(this);
  TModalResult r = f.ShowModal();
  // Runs after OK and cancel alike, while Form() still returns the form; the pointer is cleared
  // next because f ends with this function.
  if (OnClose) OnClose(this);
  FForm = nullptr;
  if (r != mrOk) return false;
  FColor = f.Current;
  for (int i = 0; i < 16; ++i) FCustom[static_cast<size_t>(i)] = f.Custom->Cell(i);
  return true;
}

}  // namespace vx
