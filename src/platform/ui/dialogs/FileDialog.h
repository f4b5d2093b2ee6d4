// The file chooser: our own modal form for picking a file to open or a name
// to save under. It shows one folder at a time (a path edit, a parent
// button), lists folders first and then the files that match the current
// type of the "description|pattern|…" filter, hides dot files unless asked,
// and reports selection, folder and type changes and the confirm request
// through events. A caller can fill a side panel (right) and a bottom panel.
//
// The view is read-only and takes file names as data: nothing is run, and a
// symbolic link is listed only when its target lies inside the folder tree
// the user chose (the initial folder, a typed path, or a parent they went
// up to); links that lead out of it are not shown and cannot be opened by
// name.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <vexora/platform/ui/widgets/StdCtrls.h>

namespace vx {

struct TFilterItem {
  std::string Description;
  std::string Patterns;  // ";"-separated
};

struct TFileEntry {
  std::string Name;
  bool IsFolder = false;
  uintmax_t Size = 0;
};

namespace files {
// "Bitmaps|*.bmp;*.dib|All|*" → two items; a description without a pattern is dropped.
std::vector<TFilterItem> ParseFilter(const std::string& Filter);
// Case-insensitive wildcard match against ";"-separated patterns ("*.*" matches every name).
bool MatchesPatterns(const std::string& Name, const std::string& Patterns);
// The folder's entries: folders first, then files matching Patterns, each
// group sorted case-insensitively; hidden (dot) entries only when asked;
// symbolic links only when their target lies inside Root. At most
// kMaxEntries are returned; an unreadable folder gives none.
constexpr size_t kMaxEntries = 100000;
std::vector<TFileEntry> ListFolder(const std::string& Folder, const std::string& Root, const std::string& Patterns,
                                   bool ShowHidden);
// Whether Path (resolved through links) lies inside Root (resolved).
bool InsideTree(const std::string& Path, const std::string& Root);
// The first extension of a pattern list ("*.jpg;*.jpeg" → "jpg"), or "".
std::string FirstExtension(const std::string& Patterns);
}  // namespace files

using TFileOptions = uint32_t;
constexpr TFileOptions ofOverwritePrompt = 1u << 0;
constexpr TFileOptions ofHideReadOnly = 1u << 1;
constexpr TFileOptions ofAllowMultiSelect = 1u << 2;
constexpr TFileOptions ofPathMustExist = 1u << 3;
constexpr TFileOptions ofFileMustExist = 1u << 4;
constexpr TFileOptions ofForceShowHidden = 1u << 5;
constexpr TFileOptions ofNoChangeDir = 1u << 6;
constexpr TFileOptions ofReadOnly = 1u << 7;
constexpr TFileOptions ofExtensionDifferent = 1u << 8;

enum TFileDialogMode { fdOpen, fdSave };

class TFileDialog;

// The form the dialog shows; built once, kept between executions.
class TFileChooserForm : public TForm {
 public:
  explicit TFileChooserForm(TFileDialog* Dialog);
  std::string ClassName() const override { return "TFileChooserForm"; }
  TEdit* PathEdit = nullptr;
  TButton* UpButton = nullptr;
  TListBox* FileList = nullptr;
  TEdit* FileNameEdit = nullptr;
  TComboBox* TypeCombo = nullptr;
  TButton* OKButton = nullptr;
  TButton* CancelButton = nullptr;
  TPanel* SidePanel = nullptr;
  TPanel* BottomPanel = nullptr;
  TPanel* MainPanel = nullptr;
  TLabel* PathLabel = nullptr;
  TLabel* NameLabel = nullptr;
  TLabel* TypeLabel = nullptr;

 private:
  friend class TFileDialog;
  TFileDialog* FDialog;
};

class TFileDialog : public TComponent {
 public:
  explicit TFileDialog(TComponent* AOwner, TFileDialogMode Mode = fdOpen);
  ~TFileDialog() override;
  std::string ClassName() const override { return "TFileDialog"; }

  TFileDialogMode Mode() const { return FMode; }
  const std::string& FileName() const { return FFileName; }
  void SetFileName(const std::string& s) { FFileName = s; }
  // Every chosen file (one unless ofAllowMultiSelect).
  const std::vector<std::string>& Files() const { return FFiles; }
  const std::string& Filter() const { return FFilter; }
  void SetFilter(const std::string& s) { FFilter = s; }
  // 1-based, as the filter's pairs are counted.
  int FilterIndex() const { return FFilterIndex; }
  void SetFilterIndex(int i) { FFilterIndex = i; }
  const std::string& InitialDir() const { return FInitialDir; }
  void SetInitialDir(const std::string& s) { FInitialDir = s; }
  const std::string& DefaultExt() const { return FDefaultExt; }
  void SetDefaultExt(const std::string& s) { FDefaultExt = s; }
  const std::string& Title() const { return FTitle; }
  void SetTitle(const std::string& s) { FTitle = s; }
  TFileOptions Options() const { return FOptions; }
  void SetOptions(TFileOptions o) { FOptions = o; }

  // Runs the chooser modally; true when the user confirmed a name.
  bool Execute();

  // While the chooser runs: the folder shown, the entry selected in the list
  // (full path, "" for none) and the current filter pattern.
  const std::string& Folder() const { return FFolder; }
  std::string SelectedPath() const;
  std::string CurrentPattern() const;
  const std::vector<TFileEntry>& Entries() const { return FEntries; }
  // Goes to a folder as the user does (a typed path: it becomes the tree the view may use).
  bool ChangeFolder(const std::string& Path, bool NewRoot);

  TFileChooserForm* Form() const { return FForm; }
  // Panels for the caller's own controls; empty (0 wide / high) until sized.
  TPanel* SidePanel() const { return FForm->SidePanel; }
  TPanel* BottomPanel() const { return FForm->BottomPanel; }

  TNotifyEvent OnShow;
  TNotifyEvent OnClose;
  TNotifyEvent OnSelectionChange;
  TNotifyEvent OnFolderChange;
  TNotifyEvent OnTypeChange;
  // Asked before the chooser accepts a name; CanClose false keeps it open.
  TCloseQueryEvent OnCanClose;

 private:
  friend class TFileChooserForm;
  void Refill();
  void ListClick(TObject*);
  void ListDblClick(TObject*);
  void ListKey(TObject*, int& Key, TShiftState Shift);
  void PathKey(TObject*, int& Key, TShiftState Shift);
  void UpClick(TObject*);
  void OKClick(TObject*);
  void TypeChange(TObject*);
  void FormShow(TObject*);
  void FormClose(TObject*, TCloseAction&);
  void DrawEntry(TListBox* Control, int Index, TRect Rect, TOwnerDrawState State);
  void Confirm();
  bool GoTo(const std::string& Path, bool NewRoot, bool Notify);
  // Whether an entry of the current folder is listed (so may be used by name).
  const TFileEntry* Listed(const std::string& Name) const;

  TFileDialogMode FMode;
  TFileChooserForm* FForm = nullptr;
  std::string FFileName;
  std::vector<std::string> FFiles;
  std::string FFilter;
  int FFilterIndex = 1;
  std::string FInitialDir;
  std::string FDefaultExt;
  std::string FTitle;
  TFileOptions FOptions;
  std::string FFolder;
  std::string FRoot;
  std::string FTypedPattern;  // a wildcard typed into the name edit
  std::vector<TFilterItem> FItems;
  std::vector<TFileEntry> FEntries;
};

// The two modes with their usual options: open requires an existing file,
// save asks before replacing one.
class TOpenDialog : public TFileDialog {
 public:
  explicit TOpenDialog(TComponent* AOwner) : TFileDialog(AOwner, fdOpen) {}
  std::string ClassName() const override { return "TOpenDialog"; }
};
class TSaveDialog : public TFileDialog {
 public:
  explicit TSaveDialog(TComponent* AOwner) : TFileDialog(AOwner, fdSave) {}
  std::string ClassName() const override { return "TSaveDialog"; }
};

}  // namespace vx
