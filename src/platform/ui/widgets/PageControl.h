// Pages behind tabs: a page control holds tab sheets, shows the active
// one, switches by a click on a tab, by Left/Right while it has the focus
// and by Ctrl+Tab / Ctrl+Shift+Tab anywhere on the form; tabs on top or at
// the bottom. Tabs that do not fit in the row scroll behind two arrow
// buttons at its right end; the active tab is always brought into view.
#pragma once
#include <string>
#include <vector>

#include <vexora/platform/ui/widgets/StdControl.h>

namespace vx {

class TPageControl;
enum TTabPosition { tpTop, tpBottom };
using TTabChangingEvent = TMethod<void(TObject* Sender, bool& AllowChange)>;

class TTabSheet : public TStdControl, public TAccelTarget {
 public:
  explicit TTabSheet(TComponent* AOwner);
  ~TTabSheet() override;
  std::string ClassName() const override { return "TTabSheet"; }
  TPageControl* PageControl() const { return FPageControl; }
  // Adds the sheet to a page control (as its last page) or removes it.
  void SetPageControl(TPageControl* P);
  int PageIndex() const;
  bool TabVisible() const { return FTabVisible; }
  void SetTabVisible(bool v);
  void SetCaption(const std::string& s) override;
  const std::string& AccelCaption() const override { return Caption(); }
  bool AccelPressed() override;
  bool AccelWhenHidden() const override { return FTabVisible; }

 protected:
  void Paint() override;

 private:
  friend class TPageControl;
  TPageControl* FPageControl = nullptr;
  bool FTabVisible = true;
};

class TPageControl : public TStdControl, public TPageCycler {
 public:
  explicit TPageControl(TComponent* AOwner);
  ~TPageControl() override;
  std::string ClassName() const override { return "TPageControl"; }
  int PageCount() const { return static_cast<int>(FPages.size()); }
  TTabSheet* Pages(int i) const;
  TTabSheet* ActivePage() const { return FActive; }
  // Shows a page of this control (nullptr: none); OnChanging may refuse.
  void SetActivePage(TTabSheet* P);
  int ActivePageIndex() const;
  void SetActivePageIndex(int i);
  TTabPosition TabPosition() const { return FTabPosition; }
  void SetTabPosition(TTabPosition t);
  int TabHeight() const { return FTabHeight; }
  // The rectangle of a page's tab (empty when its tab is hidden or
  // scrolled out of the row; cut at the arrow buttons when partly shown).
  TRect TabRect(int i);
  // The arrow buttons that scroll the tab row (empty while every tab fits).
  TRect ScrollButtonRect(bool Right);
  // Index of the first page whose tab is shown at the left of the row.
  int FirstTab();
  // Scrolls the row so that page i's tab is shown whole (or as much as fits).
  void ScrollTabIntoView(int i);
  // Where the pages sit.
  TRect AlignRect() const override;
  void SelectNextPage(bool Forward) override;

  TNotifyEvent OnChange;
  TTabChangingEvent OnChanging;

 protected:
  void Paint() override;
  void KeyDown(int& Key, TShiftState Shift) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;

 private:
  friend class TTabSheet;
  void InsertPage(TTabSheet* P);
  void RemovePage(TTabSheet* P);
  // Changes the page as the user does: asks OnChanging, raises OnChange.
  bool ChangeTo(TTabSheet* P);
  // Widths of the tabs (0 for hidden ones) in the current font.
  std::vector<int> TabWidths();
  // Right edge of the room for tabs: before the arrows when they are shown.
  int TabLimit(const std::vector<int>& W);
  // Keeps FFirstTab on a shown tab and leaves no empty room at the end.
  void ClampFirstTab(const std::vector<int>& W);
  void ScrollTabs(bool Right);
  std::vector<TTabSheet*> FPages;
  TTabSheet* FActive = nullptr;
  TTabPosition FTabPosition = tpTop;
  int FTabHeight = 20;
  int FFirstTab = 0;
};

}  // namespace vx
