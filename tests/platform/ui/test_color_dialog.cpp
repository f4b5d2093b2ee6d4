// The colour dialog: HSV conversion, picking from the grid, RGB and HSV
// edits following each other, custom colours kept only on OK.
#include <string>
#include <vector>

#include "UiFixture.h"
#include <vexora/platform/ui/dialogs/ColorDialog.h>

using namespace vx;
using namespace uitest;

namespace {
TColor Rgb(int r, int g, int b) { return static_cast<TColor>(r | (g << 8) | (b << 16)); }
}

TEST(ColorModel, HsvConversionBothWays) {
  struct Case {
    TColor c;
    THsv h;
  };
  for (const Case& k : std::vector<Case>{{Rgb(255, 0, 0), {0, 100, 100}},
                                         {Rgb(0, 255, 0), {120, 100, 100}},
                                         {Rgb(0, 0, 255), {240, 100, 100}},
                                         {Rgb(255, 255, 0), {60, 100, 100}},
                                         {Rgb(255, 0, 255), {300, 100, 100}},
                                         {Rgb(128, 128, 128), {0, 0, 50}},
                                         {Rgb(0, 0, 0), {0, 0, 0}},
                                         {Rgb(255, 255, 255), {0, 0, 100}}}) {
    THsv h = RGBToHSV(k.c);
    EXPECT_EQ(h.H, k.h.H) << std::hex << k.c;
    EXPECT_EQ(h.S, k.h.S) << std::hex << k.c;
    EXPECT_EQ(h.V, k.h.V) << std::hex << k.c;
  }
  EXPECT_EQ(HSVToRGB(THsv{0, 100, 100}), Rgb(255, 0, 0));
  EXPECT_EQ(HSVToRGB(THsv{360 + 120, 100, 100}), Rgb(0, 255, 0));  // hue wraps
  EXPECT_EQ(HSVToRGB(THsv{30, 250, -5}), Rgb(0, 0, 0));             // out of range is clamped
  // Every basic colour survives the round trip within the rounding of 1 % steps.
  for (TColor c : BasicColors()) {
    TColor back = HSVToRGB(RGBToHSV(c));
    EXPECT_NEAR(GetRValue(back), GetRValue(c), 3);
    EXPECT_NEAR(GetGValue(back), GetGValue(c), 3);
    EXPECT_NEAR(GetBValue(back), GetBValue(c), 3);
  }
}

class ColorDialogTest : public UiForm {};

TEST_F(ColorDialogTest, PickEditAddCustomAndConfirm) {
  form->SetBounds(100, 50, 800, 600);
  TColorDialog dlg(form);  // belongs to the form: shows over it
  dlg.SetColor(clBlack);
  TModalScript s;
  s.Then([&](TFormDriver& d) {
     EXPECT_EQ(d.Form().Left(), 100 + (800 - d.Form().Width()) / 2);
     auto& grid = d.Get<TColorGrid>("BasicGrid");
     int red = -1;
     for (int i = 0; i < grid.Count(); ++i)
       if (grid.Cell(i) == Rgb(255, 0, 0)) red = i;
     ASSERT_GE(red, 0);
     int col = red % 8, row = red / 8;
     d.ClickAt(grid, 2 + col * TColorGrid::kCellW + 8, 2 + row * TColorGrid::kCellH + 8);
     EXPECT_EQ(d.Text("RedEdit"), "255");
     EXPECT_EQ(d.Text("GreenEdit"), "0");
     EXPECT_EQ(d.Text("HueEdit"), "0");
     EXPECT_EQ(d.Text("ValEdit"), "100");
     // Typing green: the HSV edits and the preview follow.
     d.Type("GreenEdit", "255");
     EXPECT_EQ(d.Text("HueEdit"), "60");
     EXPECT_EQ(d.Get<TPanel>("ColorPreview").Color(), Rgb(255, 255, 0));
     // The value's up-down steps in HSV; RGB follows.
     d.Get<TEdit>("ValEdit").SetFocus();
     for (int i = 0; i < 50; ++i) d.Key(VK_DOWN);
     EXPECT_EQ(d.Text("ValEdit"), "50");
     EXPECT_EQ(d.Text("RedEdit"), "128");
     // A text that is not a number counts as 0.
     d.Type("BlueEdit", "x");
     EXPECT_EQ(d.Get<TPanel>("ColorPreview").Color(), Rgb(128, 128, 0));
     d.Click("AddCustomButton");
     d.Key(VK_RETURN);  // the focused button takes Enter: added twice, into the next cell
     d.Get<TEdit>("RedEdit").SetFocus();
     d.Key(VK_RETURN);  // from an edit, Enter is OK
   });
  ASSERT_TRUE(dlg.Execute());
  EXPECT_TRUE(s.Errors().empty());
  EXPECT_EQ(dlg.Color(), Rgb(128, 128, 0));
  EXPECT_EQ(dlg.CustomColors()[0], Rgb(128, 128, 0));
  EXPECT_EQ(dlg.CustomColors()[1], Rgb(128, 128, 0));
  EXPECT_EQ(dlg.CustomColors()[2], clWhite);

  // Cancelled: the custom colours stay as they were, and so does Color.
  TModalScript s2;
  s2.Then([&](TFormDriver& d) {
    EXPECT_EQ(d.Text("RedEdit"), "128");  // starts from the current colour
    d.Click("AddCustomButton");
    d.Key(VK_ESCAPE);
  });
  EXPECT_FALSE(dlg.Execute());
  EXPECT_EQ(dlg.CustomColors()[2], clWhite);
  EXPECT_EQ(dlg.Color(), Rgb(128, 128, 0));
}
