// A combo box: an editable text with a drop-down list (csDropDown) or a
// pick-only list (csDropDownList). The list drops down in a pop-up window
// that closes on a click outside it, on Esc, or when an item is chosen;
// Alt+Down or F4 opens it, Up and Down step through the items.
#pragma once
#include <memory>
#include <string>

#include <vexora/platform/ui/widgets/Edit.h>
#include <vexora/platform/ui/widgets/ListBox.h>

namespace vx {

enum TComboBoxStyle { csDropDown, csDropDownList };

class TComboBox;

// The drop-down window.
class TComboPopup : public TForm {
 public:
  explicit TComboPopup(TComboBox* Combo);
  std::string ClassName() const override { return "TComboPopup"; }
  TListBox* List() const { return FList; }

 protected:
  void WndProc(TMessage& Message) override;
  void Paint() override;

 private:
  void ListMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void ListMouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
  TComboBox* FCombo;
  TListBox* FList;
};

class TComboBox : public TStdControl, public TDialogKeyTarget {
 public:
  explicit TComboBox(TComponent* AOwner);
  ~TComboBox() override;
  std::string ClassName() const override { return "TComboBox"; }
  TStrings& Items() { return FItems; }
  TComboBoxStyle Style() const { return FStyle; }
  void SetStyle(TComboBoxStyle s);
  int ItemIndex() const { return FItemIndex; }
  // Selects an item (-1: none); the text follows.
  void SetItemIndex(int i);
  // The edit's text (editable style) or the selected item's.
  std::string Text() const;
  void SetText(const std::string& s);
  int DropDownCount() const { return FDropDownCount; }
  void SetDropDownCount(int n) { FDropDownCount = n < 1 ? 1 : n; }
  bool DroppedDown() const;
  void SetDroppedDown(bool v);
  // The inner edit of the editable style (nullptr for csDropDownList).
  TEdit* EditControl() const { return FStyle == csDropDown ? FEdit : nullptr; }
  TComboPopup* PopupWindow() const { return FPopup.get(); }
  void SetFocus() override;
  bool TabStopNow() const override;

  TNotifyEvent OnChange;
  TNotifyEvent OnSelect;
  TNotifyEvent OnDropDown;
  TNotifyEvent OnCloseUp;

  // A dropped-down list keeps Enter and Esc for itself.
  bool IsPushButton() const override { return false; }

 protected:
  void Paint() override;
  void KeyDown(int& Key, TShiftState Shift) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void Resize() override;
  void WndProc(TMessage& Message) override;

 private:
  friend class TComboPopup;
  // Picks an item as the user does (OnSelect, OnChange) and closes the list.
  void Choose(int i);
  void CloseUp(bool Accept);
  bool HandleKey(int& Key, TShiftState Shift);
  void EditKeyDown(TObject* Sender, int& Key, TShiftState Shift);
  void EditChange(TObject* Sender);
  void ItemsChanged(TObject* Sender);
  void PlaceEdit();
  TRect ButtonRect() const;
  TStrings FItems;
  TComboBoxStyle FStyle = csDropDown;
  int FItemIndex = -1;
  int FDropDownCount = 8;
  TEdit* FEdit = nullptr;
  std::unique_ptr<TComboPopup> FPopup;
  bool FJustClosed = false;
  bool FSettingText = false;
};

}  // namespace vx
