/*
 * Builds one dialog in code and leaves each control in a state worth seeing: checked, disabled,
 * pressed, scrolled or partly filled. The form is the Owner of everything made here, while the
 * Parent varies between the form, the group box, the first tab sheet and the scroll box. Setup
 * runs top to bottom, and the order matters where one property limits or resets another, such as
 * items before an index or wrapping before a caption. Only the form is returned.
 */
#include <vexora/platform/ui/widgets/Gallery.h>

#include <vexora/platform/ui/widgets/StdCtrls.h>

namespace vx {

namespace {
// Makes a control owned by F but shown inside Parent, and returns it for further setup. The bounds
// come last, so they replace the default size that constructors such as TGroupBox's set.
template <class T>
T* Put(TForm* F, TWinControl* Parent, const char* Name, int L, int Tp, int W, int H) {
  auto* c = new T(F);
  c->SetName(Name);
  c->SetParent(Parent);
  c->SetBounds(L, Tp, W, H);
  return c;
}
}  // namespace

TForm* CreateGalleryForm(TComponent* Owner) {
  auto* f = new TForm(Owner);
  f->SetName("Gallery");
  f->SetCaption("Controls");
  f->SetBorderStyle(bsDialog);
  f->SetBounds(40, 40, kGalleryWidth, kGalleryHeight);

  // Left column: labels, edits, buttons.
  auto* nameLbl = Put<TLabel>(f, f, "NameLabel", 10, 14, 50, 13);
  // The label sizes itself to its text by default, so setting the caption replaces the 50 × 13
  // given above.
  nameLbl->SetCaption("&Name:");
  auto* name = Put<TEdit>(f, f, "NameEdit", 70, 10, 150, 21);
  name->SetText("Sunset at the pier");
  nameLbl->SetFocusControl(name);
  auto* qLbl = Put<TLabel>(f, f, "QualityLabel", 10, 44, 50, 13);
  qLbl->SetCaption("&Quality:");
  auto* q = Put<TEdit>(f, f, "QualityEdit", 70, 40, 50, 21);
  auto* ud = new TUpDown(f);
  ud->SetName("QualityUpDown");
  ud->SetMax(100);
  ud->SetAssociate(q);
  // Comes after SetMax, so that 75 lies inside the range already set.
  ud->SetPosition(75);
  qLbl->SetFocusControl(q);
  auto* wrap = Put<TLabel>(f, f, "WrapLabel", 10, 72, 210, 13);
  // Must come before the caption. An auto-sized label without wrapping would take the full width
  // of this one-line text; with wrapping on, the width stays 210 and only the height follows.
  wrap->SetWordWrap(true);
  wrap->SetCaption("A label that wraps its words when the text is longer than its width.");
  auto* ok = Put<TButton>(f, f, "OK", 10, 110, 75, 25);
  ok->SetCaption("OK");
  ok->SetDefault(true);
  ok->SetModalResult(mrOk);
  auto* cancel = Put<TButton>(f, f, "Cancel", 92, 110, 75, 25);
  cancel->SetCaption("Cancel");
  cancel->SetCancel(true);
  cancel->SetModalResult(mrCancel);
  auto* off = Put<TButton>(f, f, "Disabled", 174, 110, 75, 25);
  off->SetCaption("O&ff");
  off->SetEnabled(false);

  // Speed buttons: a group with one down, a flat one, a glyph.
  TBitmap glyph;
  glyph.SetPixelFormat(pf24bit);
  glyph.SetSize(12, 12);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 12; ++x) {
      // A triangle pointing right. Integer division moves both edges in by one pixel every two
      // columns: column 2 covers rows 2 to 9, column 9 only rows 5 and 6.
      bool tri = x >= 2 && x < 10 && y >= 2 + (x - 2) / 2 && y < 10 - (x - 2) / 2;
      glyph.SetPixel(x, y, tri ? static_cast<TColor>(0x008000) : clFuchsia);
    }
  TSpeedButton* play = nullptr;
  for (int i = 0; i < 3; ++i) {
    auto* sb = Put<TSpeedButton>(f, f, i == 0 ? "Play" : i == 1 ? "Pause" : "Stop", 10 + 25 * i, 145, 23, 22);
    sb->SetGroupIndex(1);
    if (i == 0) {
      sb->SetGlyph(&glyph);
      play = sb;
    }
    if (i == 1) sb->SetCaption("II");
    if (i == 2) sb->SetCaption("[]");
  }
  play->SetDown(true);
  auto* flat = Put<TSpeedButton>(f, f, "Flat", 90, 145, 23, 22);
  flat->SetFlat(true);
  flat->SetCaption("F");

  // Group box with radio buttons and check boxes.
  auto* grp = Put<TGroupBox>(f, f, "Options", 10, 175, 210, 110);
  grp->SetCaption(" &Options ");
  // The parent is now the group box, so positions count from its corner, while the form stays the
  // owner.
  auto* r1 = Put<TRadioButton>(f, grp, "Rgb", 10, 20, 90, 17);
  r1->SetCaption("RGB");
  r1->SetChecked(true);
  auto* r2 = Put<TRadioButton>(f, grp, "Gray", 10, 40, 90, 17);
  r2->SetCaption("Gray scale");
  auto* r3 = Put<TRadioButton>(f, grp, "Cmyk", 10, 60, 90, 17);
  r3->SetCaption("CMYK");
  r3->SetEnabled(false);
  auto* c1 = Put<TCheckBox>(f, grp, "Interlaced", 110, 20, 95, 17);
  c1->SetCaption("I&nterlaced");
  c1->SetChecked(true);
  auto* c2 = Put<TCheckBox>(f, grp, "Progressive", 110, 40, 95, 17);
  c2->SetCaption("P&rogressive");
  auto* c3 = Put<TCheckBox>(f, grp, "Grayed", 110, 60, 95, 17);
  c3->SetCaption("Mixed");
  c3->SetAllowGrayed(true);
  c3->SetState(cbGrayed);
  auto* bevel = Put<TBevel>(f, f, "Line", 10, 292, 210, 2);
  bevel->SetShape(bsTopLine);
  auto* pb = Put<TProgressBar>(f, f, "Progress", 10, 302, 210, 16);
  pb->SetPosition(60);
  auto* tb = Put<TTrackBar>(f, f, "Track", 10, 325, 210, 45);
  tb->SetRange(0, 100);
  tb->SetFrequency(10);
  tb->SetPosition(30);
  auto* vtb = Put<TTrackBar>(f, f, "VTrack", 230, 10, 45, 160);
  vtb->SetOrientation(trVertical);
  // Given again after the orientation, so the final size is 45 × 160 whatever the change of
  // orientation does to the bounds.
  vtb->SetBounds(230, 10, 45, 160);
  vtb->SetRange(0, 10);
  vtb->SetPosition(7);

  // Right side: lists and combos.
  auto* lb = Put<TListBox>(f, f, "Files", 285, 10, 145, 100);
  for (const char* s : {"harbour.jpg", "lighthouse.png", "map.tif", "portrait.bmp", "sunset.gif", "waves.pcx",
                        "zoom.jpg"})
    lb->Items().Add(s);
  // Needs the items in place, because an index past the end becomes -1. Index 2 is "map.tif".
  lb->SetItemIndex(2);
  auto* cl = Put<TCheckListBox>(f, f, "Channels", 440, 10, 150, 70);
  cl->Items().Assign({"Red", "Green", "Blue", "Gray"});
  cl->SetChecked(3, true);
  auto* cb = Put<TComboBox>(f, f, "Zoom", 440, 88, 150, 21);
  cb->SetStyle(csDropDownList);
  cb->Items().Assign({"Fit", "25%", "50%", "100%", "200%"});
  cb->SetItemIndex(0);
  auto* ce = Put<TComboBox>(f, f, "Method", 285, 118, 145, 21);
  ce->Items().Assign({"ISLOW", "IFAST", "FLOAT"});
  ce->SetText("ISLOW");

  auto* pc = Put<TPageControl>(f, f, "Pages", 285, 148, 305, 130);
  const char* pages[3] = {"&JPEG", "&TIFF", "&PNG"};
  TTabSheet* first = nullptr;
  for (const char* p : pages) {
    auto* ts = new TTabSheet(f);
    // p + 1 skips the leading ampersand, so "&JPEG" gives the name "PageJPEG". Each string in
    // pages must therefore begin with one.
    ts->SetName(std::string("Page") + (p + 1));
    ts->SetCaption(p);
    ts->SetPageControl(pc);
    // The first sheet is kept because the panels and the box below are placed on it.
    if (!first) first = ts;
  }
  auto* panel = Put<TPanel>(f, first, "Panel", 8, 8, 140, 40);
  panel->SetCaption("Raised panel");
  auto* low = Put<TPanel>(f, first, "LoweredPanel", 156, 8, 130, 40);
  low->SetBevelOuter(bvLowered);
  low->SetBevelInner(bvRaised);
  low->SetCaption("Lowered");
  auto* box = Put<TBevel>(f, first, "Box", 8, 56, 278, 30);
  box->SetShape(bsFrame);

  auto* sbx = Put<TScrollBox>(f, f, "Scroller", 285, 286, 305, 84);
  for (int i = 0; i < 4; ++i) {
    // The tops are 6, 30, 54 and 78, so the last line runs past the scroll box's height of 84 and
    // there is something to scroll.
    auto* l = Put<TLabel>(f, sbx, ("Line" + std::to_string(i)).c_str(), 6, 6 + 24 * i, 200, 13);
    l->SetCaption("Scrolled content, line " + std::to_string(i + 1));
  }
  sbx->UpdateScrollRange();
  f->SetActiveControl(name);
  return f;
}

}  // namespace vx
