// A small modal message form: the text, an icon letter for its kind, and a
// row of buttons; Enter presses the first button, Esc the cancelling one.
#pragma once
#include <string>

#include <vexora/platform/ui/Forms.h>

namespace vx {

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation };
using TMsgDlgButtons = unsigned;
constexpr TMsgDlgButtons mbYes = 1;
constexpr TMsgDlgButtons mbNo = 2;
constexpr TMsgDlgButtons mbOK = 4;
constexpr TMsgDlgButtons mbCancel = 8;

// Shows the message modally and returns the pressed button's result
// (mrYes, mrNo, mrOk, mrCancel); Esc or closing gives mrCancel, or mrNo when
// there is no Cancel button.
TModalResult MessageDlg(const std::string& Msg, TMsgDlgType Type, TMsgDlgButtons Buttons);

}  // namespace vx
