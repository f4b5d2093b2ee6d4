/*
 * Shows one tab sheet at a time beside a row of tabs. A sheet joins or leaves through its own
 * SetPageControl, which has the control update FPages, the sheet's parent and the active page.
 * Keys, tab clicks and accelerators end in ChangeTo, which asks OnChanging and raises OnChange,
 * while SetActivePage switches without either event. Tab geometry is not stored: painting, hit
 * testing and scrolling measure the captions anew, and FFirstTab is the one piece of scroll state
 * they share.
 */
#include <vexora/platform/ui/widgets/PageControl.h>

#include <algorithm>

#include <vexora/platform/core/Exceptions.h>

namespace vx {

// --------------------------------------------------------------- TTabSheet

TTabSheet::TTabSheet(TComponent* AOwner) : TStdControl(AOwner) {
  FControlStyle |= csAcceptsControls;
  SetAlign(alClient);
  // Hidden until InsertPage or SetActivePage shows it, so a sheet that waits behind another never
  // covers it.
  TControl::SetVisible(false);
}

// Leaves the control first, so FPages and FActive keep no pointer to a destroyed sheet.
TTabSheet::~TTabSheet() { SetPageControl(nullptr); }

void TTabSheet::SetPageControl(TPageControl* P) {
  if (P == FPageControl) return;
  if (FPageControl) FPageControl->RemovePage(this);
  // Must be set before InsertPage, because SetActivePage ignores a sheet whose FPageControl is
  // another control.
  FPageControl = P;
  if (P) P->InsertPage(this);
}

int TTabSheet::PageIndex() const {
  if (!FPageControl) return -1;
  auto& v = FPageControl->FPages;
  return static_cast<int>(std::find(v.begin(), v.end(), this) - v.begin());
}

void TTabSheet::SetTabVisible(bool v) {
  FTabVisible = v;
  if (FPageControl) {
    // FTabVisible is already false here, so SelectNextPage passes over this sheet while it looks
    // for the next shown tab.
    if (!v && FPageControl->ActivePage() == this) FPageControl->SelectNextPage(true);
    FPageControl->Invalidate();
  }
}

void TTabSheet::SetCaption(const std::string& s) {
  TStdControl::SetCaption(s);
  // The caption is drawn by the page control and sets the tab's width, so the whole row has to be
  // repainted.
  if (FPageControl) FPageControl->Invalidate();
}

bool TTabSheet::AccelPressed() {
  if (!FPageControl || !FTabVisible || !FPageControl->Showing() || !FPageControl->Enabled()) return false;
  // Also true when the sheet is already active; false when OnChanging refuses.
  return FPageControl->ChangeTo(this);
}

void TTabSheet::Paint() {
  TCanvas& c = Prepared();
  theme::Fill(c, ClientRect(), BackColor());
}

// ------------------------------------------------------------ TPageControl

TPageControl::TPageControl(TComponent* AOwner) : TStdControl(AOwner) {
  FControlStyle |= csAcceptsControls;
  SetTabStop(true);
  FParentColor = true;
  SetBounds(0, 0, 289, 193);
}

// Each pass makes the last sheet erase itself from FPages, which ends the loop and leaves no sheet
// pointing at the dead control.
TPageControl::~TPageControl() {
  while (!FPages.empty()) FPages.back()->SetPageControl(nullptr);
}

TTabSheet* TPageControl::Pages(int i) const {
  if (i < 0 || i >= PageCount()) throw EListError("List index out of bounds (" + std::to_string(i) + ")");
  return FPages[static_cast<size_t>(i)];
}

void TPageControl::InsertPage(TTabSheet* P) {
  FPages.push_back(P);
  P->SetParent(this);
  // The first sheet with a shown tab becomes active at once, without events; any later one starts
  // hidden.
  if (!FActive && P->FTabVisible)
    SetActivePage(P);
  else
    P->SetVisible(P == FActive);
  Invalidate();
}

void TPageControl::RemovePage(TTabSheet* P) {
  bool active = P == FActive;
  auto it = std::find(FPages.begin(), FPages.end(), P);
  // After the erase this index names the following page: taking B out of A, B, C gives 1, where C
  // now stands. Taking out C gives 2, past the end, so the second loop starts at B.
  size_t at = static_cast<size_t>(it - FPages.begin());
  if (it != FPages.end()) FPages.erase(it);
  if (active) {
    // Cleared before the switch, so SetActivePage does not handle the leaving sheet as the old
    // page. With no shown tab left, next stays null and nothing is active.
    FActive = nullptr;
    // The page that took its place (or the one before) becomes active.
    TTabSheet* next = nullptr;
    for (size_t k = at; k < FPages.size() && !next; ++k)
      if (FPages[k]->FTabVisible) next = FPages[k];
    for (size_t k = at; k-- > 0 && !next;)
      if (FPages[k]->FTabVisible) next = FPages[k];
    SetActivePage(next);
  }
  if (P->Parent() == this && !HasState(csDestroying)) P->SetParent(nullptr);
  Invalidate();
}

int TPageControl::ActivePageIndex() const { return FActive ? FActive->PageIndex() : -1; }

void TPageControl::SetActivePageIndex(int i) {
  // An index out of range shows no page instead of raising an error as Pages does.
  SetActivePage(i >= 0 && i < PageCount() ? FPages[static_cast<size_t>(i)] : nullptr);
}

// Raises no event, and silently ignores a sheet of another control. FActive changes before either
// sheet's visibility does.
void TPageControl::SetActivePage(TTabSheet* P) {
  if (P && P->FPageControl != this) return;
  if (P == FActive) return;
  TTabSheet* old = FActive;
  FActive = P;
  // Keep the focus out of a page that hides.
  if (old) {
    // Looked up before the old sheet hides: the walk from the form's active control up through its
    // parents tells whether the focus lies within that sheet.
    auto* f = dynamic_cast<TForm*>(TopLevel());
    bool inside = false;
    if (f)
      for (TControl* c = f->ActiveControl(); c; c = c->Parent())
        if (c == old) inside = true;
    old->SetVisible(false);
    if (inside) {
      // The page control itself takes the focus if it can; otherwise the form is left with no
      // active control.
      if (CanFocus())
        TStdControl::SetFocus();
      else
        f->SetActiveControl(nullptr);
    }
  }
  if (P) {
    P->SetVisible(true);
    if (!HasState(csDestroying)) ScrollTabIntoView(P->PageIndex());
  }
  // The sheets are aligned to the client area, so the one just shown gets its bounds from
  // AlignRect here.
  Realign();
  Invalidate();
}

bool TPageControl::ChangeTo(TTabSheet* P) {
  if (P == FActive) return true;
  // A handler has to clear this to refuse; without a handler the change goes ahead.
  bool allow = true;
  if (OnChanging) OnChanging(this, allow);
  if (!allow) return false;
  SetActivePage(P);
  if (OnChange) OnChange(this);
  return true;
}

void TPageControl::SelectNextPage(bool Forward) {
  int n = PageCount();
  if (n == 0) return;
  int cur = ActivePageIndex();
  // With no active page the start is chosen so that the first step lands on page 0 going forward,
  // or on the last page going back.
  if (cur < 0) cur = Forward ? n - 1 : 0;
  for (int k = 1; k <= n; ++k) {
    // The added n keeps the remainder from going negative: from page 0 of 3 going back, -1 becomes
    // 2. The last step, k = n, returns to the start page.
    int i = ((cur + (Forward ? k : -k)) % n + n) % n;
    if (FPages[static_cast<size_t>(i)]->FTabVisible) {
      ChangeTo(FPages[static_cast<size_t>(i)]);
      return;
    }
  }
}

void TPageControl::SetTabPosition(TTabPosition t) {
  FTabPosition = t;
  Realign();
  Invalidate();
}

TRect TPageControl::AlignRect() const {
  TRect r = ClientRect();
  if (FTabPosition == tpTop)
    r.Top += FTabHeight;
  else
    r.Bottom -= FTabHeight;
  // Four pixels are kept free on each side, and the right and bottom never fall short of the left
  // and top in a tiny control. A 289 by 193 client area with 20-pixel tabs on top gives 4, 24,
  // 285, 189.
  return TRect{r.Left + 4, r.Top + 4, std::max(r.Left + 4, r.Right - 4), std::max(r.Top + 4, r.Bottom - 4)};
}

namespace {
constexpr int kTabPad = 12;
// Leaves room for the two pixels by which an active first tab is widened to the left.
constexpr int kRowLeft = 2;
}  // namespace

// One entry per page, in the order of FPages. The padding keeps a shown tab above 0 even with an
// empty caption, so 0 can stand for a hidden one.
std::vector<int> TPageControl::TabWidths() {
  TCanvas* c = Canvas();
  theme::UIFont(*c);
  std::vector<int> w(FPages.size(), 0);
  for (size_t k = 0; k < FPages.size(); ++k)
    if (FPages[k]->FTabVisible) w[k] = theme::TextSize(*c, FPages[k]->Caption(), 0).cx + kTabPad;
  return w;
}

// A result equal to ClientWidth tells the callers that every tab fits and no arrows are needed.
// With a client width of 100 and 20-pixel tabs, three tabs of 30 need 94 and give 100; three of 40
// need 124 and give 62.
int TPageControl::TabLimit(const std::vector<int>& W) {
  int total = kRowLeft;
  for (int w : W) total += w;
  // The active tab stands out by two pixels on each side.
  if (total + 2 <= ClientWidth()) return ClientWidth();
  return std::max(kRowLeft, ClientWidth() - 2 * (FTabHeight - 2) - 2);
}

void TPageControl::ClampFirstTab(const std::vector<int>& W) {
  int n = static_cast<int>(W.size());
  int limit = TabLimit(W);
  if (limit == ClientWidth()) {
    FFirstTab = 0;
    return;
  }
  // With limit 62 and widths 40, 20, 20, 30, a first tab of 3 goes back to 2, since 2 + 20 + 30 =
  // 52 fits, but not to 1, which would need 72.
  FFirstTab = std::clamp(FFirstTab, 0, std::max(0, n - 1));
  // Pull earlier tabs back in while everything from them to the end fits.
  auto restWidth = [&](int from) {
    int x = kRowLeft;
    for (int k = from; k < n; ++k) x += W[static_cast<size_t>(k)];
    return x;
  };
  while (FFirstTab > 0 && restWidth(FFirstTab - 1) <= limit) --FFirstTab;
  // A hidden tab never leads the row.
  while (FFirstTab < n - 1 && W[static_cast<size_t>(FFirstTab)] == 0) ++FFirstTab;
}

int TPageControl::FirstTab() {
  // Clamps before answering, since captions, hidden tabs or the control's size may have changed
  // since the last call.
  ClampFirstTab(TabWidths());
  return FFirstTab;
}

TRect TPageControl::TabRect(int i) {
  if (i < 0 || i >= PageCount() || !FPages[static_cast<size_t>(i)]->FTabVisible) return TRect{};
  std::vector<int> w = TabWidths();
  ClampFirstTab(w);
  if (i < FFirstTab) return TRect{};
  int limit = TabLimit(w);
  int x = kRowLeft;
  for (int k = FFirstTab; k < i; ++k) x += w[static_cast<size_t>(k)];
  if (x >= limit) return TRect{};
  // Two pixels stay free at the outer edge, above or below the row, for the active tab to grow
  // into.
  int top = FTabPosition == tpTop ? 2 : ClientHeight() - FTabHeight;
  return TRect{x, top, std::min(x + w[static_cast<size_t>(i)], limit), top + FTabHeight - 2};
}

TRect TPageControl::ScrollButtonRect(bool Right) {
  std::vector<int> w = TabWidths();
  if (TabLimit(w) == ClientWidth()) return TRect{};
  int s = FTabHeight - 2;
  int top = FTabPosition == tpTop ? 2 : ClientHeight() - FTabHeight;
  // The buttons are squares of the tab height less 2: in a client width of 100 they start at 64
  // and 82, two pixels beyond the limit of 62.
  int left = ClientWidth() - 2 * s + (Right ? s : 0);
  return TRect{left, top, left + s, top + s};
}

void TPageControl::ScrollTabs(bool Right) {
  std::vector<int> w = TabWidths();
  ClampFirstTab(w);
  int n = PageCount();
  if (Right) {
    // Only while the last shown tab is not yet whole.
    int x = kRowLeft;
    for (int k = FFirstTab; k < n; ++k) x += w[static_cast<size_t>(k)];
    if (x <= TabLimit(w)) return;
    for (int k = FFirstTab + 1; k < n; ++k)
      if (w[static_cast<size_t>(k)] > 0) {
        // The clamp below cannot undo this step, as the tabs from the old first one on were just
        // found not to fit.
        FFirstTab = k;
        break;
      }
  } else {
    for (int k = FFirstTab; k-- > 0;)
      if (w[static_cast<size_t>(k)] > 0) {
        FFirstTab = k;
        break;
      }
  }
  ClampFirstTab(w);
  Invalidate();
}

void TPageControl::ScrollTabIntoView(int i) {
  if (i < 0 || i >= PageCount()) return;
  std::vector<int> w = TabWidths();
  ClampFirstTab(w);
  if (w[static_cast<size_t>(i)] == 0) return;
  int limit = TabLimit(w);
  // A tab to the left of the row becomes its first; one to the right is reached by dropping tabs
  // from the front. The loop stops at i itself, so a tab wider than the row shows from its left
  // edge.
  if (i < FFirstTab) FFirstTab = i;
  auto rightOf = [&]() {
    int x = kRowLeft;
    for (int k = FFirstTab; k <= i; ++k) x += w[static_cast<size_t>(k)];
    return x;
  };
  while (FFirstTab < i && rightOf() > limit) ++FFirstTab;
  ClampFirstTab(w);
  Invalidate();
}

void TPageControl::Paint() {
  TCanvas& c = Prepared();
  TRect r = ClientRect();
  theme::Fill(c, r, BackColor());
  TRect body = r;
  if (FTabPosition == tpTop)
    body.Top += FTabHeight;
  else
    body.Bottom -= FTabHeight;
  // Drawn before the tabs, because the active tab then paints over the stretch of this edge that
  // it touches.
  theme::Frame(c, body, fsButton);
  for (int i = 0; i < PageCount(); ++i) {
    TRect t = TabRect(i);
    if (t.IsEmpty()) continue;
    bool act = FPages[static_cast<size_t>(i)] == FActive;
    // The active tab stands out by two pixels and joins the body.
    TRect tr = act ? TRect{t.Left - 2, t.Top - (FTabPosition == tpTop ? 2 : 0), t.Right + 2,
                           t.Bottom + (FTabPosition == tpTop ? 0 : 2)}
                   : t;
    theme::Fill(c, tr, clBtnFace);
    theme::Frame(c, FTabPosition == tpTop ? TRect{tr.Left, tr.Top, tr.Right, tr.Bottom + 2}
                                          : TRect{tr.Left, tr.Top - 2, tr.Right, tr.Bottom},
                 fsButton);
    if (act)
      theme::Fill(c, FTabPosition == tpTop ? TRect{tr.Left + 1, tr.Bottom - 2, tr.Right - 2, tr.Bottom + 2}
                                           : TRect{tr.Left + 1, tr.Top - 2, tr.Right - 2, tr.Top + 2},
                  clBtnFace);
    theme::Text(c, tr, FPages[static_cast<size_t>(i)]->Caption(), dtCenter | dtVCenter, Enabled());
    if (act && Focused()) theme::FocusRect(c, TRect{tr.Left + 3, tr.Top + 3, tr.Right - 3, tr.Bottom - 2});
  }
  TRect la = ScrollButtonRect(false);
  if (!la.IsEmpty()) {
    TRect ra = ScrollButtonRect(true);
    std::vector<int> w = TabWidths();
    ClampFirstTab(w);
    int first = FFirstTab;
    int rest = kRowLeft;
    for (size_t k = static_cast<size_t>(first); k < w.size(); ++k) rest += w[k];
    bool canRight = rest > TabLimit(w);
    bool canLeft = false;
    for (int i = 0; i < first; ++i) canLeft = canLeft || FPages[static_cast<size_t>(i)]->FTabVisible;
    for (const TRect& a : {la, ra}) {
      theme::ButtonFace(c, a, false, false);
      bool on = Enabled() && (&a == &la ? canLeft : canRight);
      theme::Arrow(c, a, &a == &la ? adLeft : adRight, on);
    }
  }
  // With no active tab to carry the focus mark, an empty control shows it where a first tab would
  // be.
  if (FPages.empty() && Focused()) theme::FocusRect(c, TRect{2, 2, 40, FTabHeight});
}

void TPageControl::KeyDown(int& Key, TShiftState Shift) {
  // The inherited handler runs first and may change Key; arrows with Ctrl or Alt are left alone.
  TStdControl::KeyDown(Key, Shift);
  if ((Key == VK_LEFT || Key == VK_RIGHT) && !(Shift & (ssCtrl | ssAlt))) {
    SelectNextPage(Key == VK_RIGHT);
    Key = 0;
  }
}

void TPageControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TStdControl::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft) return;
  // A press on an arrow only scrolls the row and leaves the active page as it is.
  for (bool right : {false, true})
    if (PtInRect(ScrollButtonRect(right), TPoint{X, Y})) {
      ScrollTabs(right);
      return;
    }
  for (int i = 0; i < PageCount(); ++i)
    if (PtInRect(TabRect(i), TPoint{X, Y})) {
      ChangeTo(FPages[static_cast<size_t>(i)]);
      return;
    }
}

}  // namespace vx
