/*
 * Builds a modal form on the stack with a word-wrapped label and one button per requested flag,
 * then returns the result it closed with. The form owns the controls created here, so none is
 * deleted by hand.
 */
#include <vexora/platform/ui/dialogs/MessageDlg.h>

#include <algorithm>
#include <vector>

#include <vexora/platform/ui/widgets/Button.h>
#include <vexora/platform/ui/widgets/Label.h>

namespace vx {

namespace {
const char* TitleOf(TMsgDlgType t) {
  switch (t) {
    case mtWarning: return "Warning";
    case mtError: return "Error";
    case mtInformation: return "Information";
    case mtConfirmation: return "Confirm";
  }
  return "";
}
}  // namespace

TModalResult MessageDlg(const std::string& Msg, TMsgDlgType Type, TMsgDlgButtons Buttons) {
  TForm f(nullptr);
  f.SetName("MessageForm");
  f.SetBorderStyle(bsDialog);
  f.SetPosition(poScreenCenter);
  f.SetCaption(TitleOf(Type));
  struct B {
    TMsgDlgButtons flag;
    const char* name;
    const char* caption;
    TModalResult result;
  };
  std::vector<B> shown;
  // Table order is display order, and the first button shown becomes the default.
  for (const B& b : {B{mbYes, "Yes", "&Yes", mrYes}, B{mbNo, "No", "&No", mrNo}, B{mbOK, "OK", "OK", mrOk},
                     B{mbCancel, "Cancel", "Cancel", mrCancel}})
    if (Buttons & b.flag) shown.push_back(b);
  // With no known flag set there would be no button to press, so OK is added.
  if (shown.empty()) shown.push_back(B{mbOK, "OK", "OK", mrOk});
  auto* text = new TLabel(&f);
  text->SetName("Text");
  text->SetParent(&f);
  text->SetShowAccelChar(false);
  text->SetWordWrap(true);
  text->SetBounds(16, 16, 300, 13);
  text->SetCaption(Msg);
  int bw = 75, gap = 8;
  // No gap follows the last button: three take 3 * 83 - 8 = 241, so the form is 332 wide and the
  // row starts at 45.
  int rowW = static_cast<int>(shown.size()) * (bw + gap) - gap;
  int w = std::max(rowW, 300) + 32;
  // Read back after the caption is set, so a taller label moves the buttons down.
  int y = text->Top() + text->Height() + 16;
  f.SetClientSize(w, y + 25 + 12);
  int x = (w - rowW) / 2;
  bool hasCancel = Buttons & mbCancel;
  for (size_t i = 0; i < shown.size(); ++i) {
    auto* b = new TButton(&f);
    b->SetName(shown[i].name);
    b->SetCaption(shown[i].caption);
    b->SetModalResult(shown[i].result);
    b->SetDefault(i == 0);
    // Esc answers Cancel, else No, else the only OK.
    b->SetCancel(shown[i].result == mrCancel || (!hasCancel && shown[i].result == mrNo) ||
                 (!hasCancel && !(Buttons & mbNo) && shown[i].result == mrOk));
    b->SetParent(&f);
    b->SetBounds(x, y, bw, 25);
    x += bw + gap;
  }
  TModalResult r = f.ShowModal();
  // Covers a form closed without pressing No, when no Cancel was offered.
  if (r == mrCancel && !hasCancel && (Buttons & mbNo)) r = mrNo;
  return r;
}

}  // namespace vx
