// Pages behind tabs: a page control holds tab sheets, shows the active
// one, switches by a click on a tab, by Left/Right while it has the focus
// and by Ctrl+Tab / Ctrl+Shift+Tab anywhere on the form; tabs on top or at
// the bottom.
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
  // The rectangle of a page's tab (empty when its tab is hidden).
  TRect TabRect(int i);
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
  std::vector<TTabSheet*> FPages;
  TTabSheet* FActive = nullptr;
  TTabPosition FTabPosition = tpTop;
  int FTabHeight = 20;
};

}  // namespace vx
