/*
 * Runs modal open and save dialogs on a form that is created with the dialog and reused for each
 * run. ListFolder reads a folder into FEntries, Refill shows it, and folder changes go through
 * GoTo. FRoot is the top of the tree the user has chosen: typed paths and Up move it, while
 * opening a listed folder must stay inside it. Confirm turns the name edit into full paths, checks
 * them, asks OnCanClose and only then ends the modal loop that Execute waits in.
 */
#include <vexora/platform/ui/dialogs/FileDialog.h>

#include <fnmatch.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <vexora/platform/ui/dialogs/MessageDlg.h>

namespace vx {

namespace fs = std::filesystem;

namespace {
std::string Lower(const std::string& s) {
  std::string r = s;
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}
// Keeps empty parts, so an empty string gives one empty part and "a||b" gives three; the callers
// pass over blanks themselves.
std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t p = s.find(sep, start);
    out.push_back(s.substr(start, p == std::string::npos ? std::string::npos : p - start));
    if (p == std::string::npos) break;
    start = p + 1;
  }
  return out;
}
std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}
// What the list shows of a name: control characters would break the line.
std::string Shown(const std::string& Name) {
  std::string r = Name;
  for (char& c : r)
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
  return r;
}
fs::path Resolved(const fs::path& p) {
  std::error_code ec;
  // Resolves links in the part of the path that exists and keeps the rest, so a file not yet
  // created can be tested too. On an error the path is only tidied as text.
  fs::path r = fs::weakly_canonical(p, ec);
  return ec ? p.lexically_normal() : r;
}
}  // namespace

namespace files {

std::vector<TFilterItem> ParseFilter(const std::string& Filter) {
  std::vector<TFilterItem> out;
  if (Filter.empty()) return out;
  std::vector<std::string> parts = Split(Filter, '|');
  // Takes description and pattern in pairs: "Text|*.txt|All|*.*" gives two items. A last part
  // without a partner and a pair with a blank pattern are dropped, so filter indexes count the
  // items that remain.
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    std::string pat = Trim(parts[i + 1]);
    if (pat.empty()) continue;
    out.push_back(TFilterItem{parts[i], pat});
  }
  return out;
}

bool MatchesPatterns(const std::string& Name, const std::string& Patterns) {
  for (std::string p : Split(Patterns, ';')) {
    p = Trim(p);
    if (p.empty()) continue;
    // fnmatch would require a dot for this pattern, leaving out names such as "Makefile".
    if (p == "*.*") p = "*";
    // Names are data: fnmatch only compares, nothing is expanded or run.
    if (fnmatch(p.c_str(), Name.c_str(), FNM_CASEFOLD) == 0) return true;
  }
  return false;
}

bool InsideTree(const std::string& Path, const std::string& Root) {
  fs::path p = Resolved(fs::path(Path)), r = Resolved(fs::path(Root));
  // Compares by path parts, not by leading text: against /a/b, /a/b/c gives "c" and is inside,
  // while /a/bc gives "../bc" and is outside. The root itself gives "." and counts as inside.
  fs::path rel = p.lexically_relative(r);
  if (rel.empty()) return false;
  auto first = rel.begin();
  return first == rel.end() || *first != "..";
}

// Skips patterns with no dot or with a wildcard after the last one: "*.*;*.png" gives "png", and
// "*.tar.gz" gives "gz".
std::string FirstExtension(const std::string& Patterns) {
  for (std::string p : Split(Patterns, ';')) {
    p = Trim(p);
    size_t dot = p.rfind('.');
    if (dot == std::string::npos) continue;
    std::string ext = p.substr(dot + 1);
    if (!ext.empty() && ext.find_first_of("*?[") == std::string::npos) return ext;
  }
  return {};
}

std::vector<TFileEntry> ListFolder(const std::string& Folder, const std::string& Root, const std::string& Patterns,
                                   bool ShowHidden) {
  std::vector<TFileEntry> out;
  std::error_code ec;
  fs::directory_iterator it(fs::path(Folder), fs::directory_options::skip_permission_denied, ec);
  if (ec) return out;
  // The limit counts entries kept, not entries read. increment with an error code ends the loop on
  // a read failure where ++ would throw.
  for (fs::directory_iterator end; it != end && out.size() < kMaxEntries; it.increment(ec)) {
    if (ec) break;
    const fs::directory_entry& e = *it;
    std::string name = e.path().filename().string();
    if (name.empty() || (!ShowHidden && name[0] == '.')) continue;
    std::error_code sec;
    // symlink_status looks at the link itself, to know whether its target needs testing; status
    // below follows it, to tell file from folder.
    fs::file_status ls = e.symlink_status(sec);
    if (sec) continue;
    if (fs::is_symlink(ls)) {
      // A link is only as good as where it leads.
      if (!InsideTree(e.path().string(), Root)) continue;
    }
    fs::file_status st = e.status(sec);
    if (sec) continue;  // a broken link
    TFileEntry fe;
    fe.Name = name;
    // Folders are listed whatever the pattern, so that the user can still walk into them.
    if (fs::is_directory(st)) {
      fe.IsFolder = true;
    } else if (fs::is_regular_file(st)) {
      // Devices, pipes and sockets are not files to open: reading a pipe would wait forever.
      if (!MatchesPatterns(name, Patterns.empty() ? "*" : Patterns)) continue;
      fe.Size = e.file_size(sec);
    } else {
      continue;
    }
    out.push_back(fe);
  }
  // Folders come first, then names without regard to ASCII case. The exact comparison settles
  // "A.txt" against "a.txt", so the order does not depend on how the folder was read.
  std::sort(out.begin(), out.end(), [](const TFileEntry& a, const TFileEntry& b) {
    if (a.IsFolder != b.IsFolder) return a.IsFolder;
    std::string la = Lower(a.Name), lb = Lower(b.Name);
    return la != lb ? la < lb : a.Name < b.Name;
  });
  return out;
}

}  // namespace files

// -------------------------------------------------------- TFileChooserForm

TFileChooserForm::TFileChooserForm(TFileDialog* Dialog) : TForm(Dialog), FDialog(Dialog) {
  SetName("FileChooser");
  SetBorderStyle(bsSizeable);
  // Over the caller's form when the dialog belongs to one, else the screen's middle.
  SetPosition(poOwnerFormCenter);
  SetBounds(0, 0, 520, 360);
  auto make = [&](auto* c, const char* name, TWinControl* parent, int l, int t, int w, int h) {
    c->SetName(name);
    c->SetParent(parent);
    c->SetBounds(l, t, w, h);
    return c;
  };
  // The bottom panel starts with no height and the side panel with no width, so they take no room
  // until they are given a size.
  BottomPanel = make(new TPanel(this), "BottomPanel", this, 0, 0, 520, 0);
  BottomPanel->SetAlign(alBottom);
  BottomPanel->SetBevelOuter(bvNone);
  BottomPanel->SetShowCaption(false);
  SidePanel = make(new TPanel(this), "SidePanel", this, 0, 0, 0, 360);
  SidePanel->SetAlign(alRight);
  SidePanel->SetBevelOuter(bvNone);
  SidePanel->SetShowCaption(false);
  MainPanel = make(new TPanel(this), "MainPanel", this, 0, 0, 520, 360);
  MainPanel->SetAlign(alClient);
  MainPanel->SetBevelOuter(bvNone);
  MainPanel->SetShowCaption(false);
  // Read after the three panels are aligned, since the positions below count from MainPanel's
  // actual right and bottom edges.
  int w = MainPanel->Width(), h = MainPanel->Height();
  PathLabel = make(new TLabel(this), "PathLabel", MainPanel, 8, 12, 50, 13);
  PathLabel->SetCaption("Look &in:");
  PathEdit = make(new TEdit(this), "PathEdit", MainPanel, 80, 8, w - 80 - 8 - 48, 21);
  PathEdit->SetAnchors(akLeft | akTop | akRight);
  PathLabel->SetFocusControl(PathEdit);
  UpButton = make(new TButton(this), "UpButton", MainPanel, w - 8 - 44, 7, 44, 23);
  UpButton->SetCaption("&Up");
  UpButton->SetAnchors(akTop | akRight);
  FileList = make(new TListBox(this), "FileList", MainPanel, 8, 36, w - 16, h - 36 - 70);
  FileList->SetAnchors(akLeft | akTop | akRight | akBottom);
  FileList->SetStyle(lbOwnerDrawFixed);
  NameLabel = make(new TLabel(this), "NameLabel", MainPanel, 8, h - 60, 60, 13);
  NameLabel->SetCaption("File &name:");
  NameLabel->SetAnchors(akLeft | akBottom);
  FileNameEdit = make(new TEdit(this), "FileNameEdit", MainPanel, 90, h - 64, w - 90 - 8 - 83, 21);
  FileNameEdit->SetAnchors(akLeft | akRight | akBottom);
  NameLabel->SetFocusControl(FileNameEdit);
  TypeLabel = make(new TLabel(this), "TypeLabel", MainPanel, 8, h - 30, 70, 13);
  TypeLabel->SetCaption("Files of &type:");
  TypeLabel->SetAnchors(akLeft | akBottom);
  TypeCombo = make(new TComboBox(this), "TypeCombo", MainPanel, 90, h - 34, w - 90 - 8 - 83, 21);
  TypeCombo->SetStyle(csDropDownList);
  TypeCombo->SetAnchors(akLeft | akRight | akBottom);
  TypeLabel->SetFocusControl(TypeCombo);
  OKButton = make(new TButton(this), "OKButton", MainPanel, w - 8 - 75, h - 65, 75, 23);
  OKButton->SetDefault(true);
  OKButton->SetAnchors(akRight | akBottom);
  CancelButton = make(new TButton(this), "CancelButton", MainPanel, w - 8 - 75, h - 35, 75, 23);
  CancelButton->SetCaption("Cancel");
  CancelButton->SetCancel(true);
  // Cancel closes by itself. OKButton gets no modal result, because Confirm must check the names
  // before the form may close.
  CancelButton->SetModalResult(mrCancel);
  CancelButton->SetAnchors(akRight | akBottom);
  // Tab order: path, up, list, name, type, OK, Cancel.
  int order = 0;
  for (TWinControl* c : std::vector<TWinControl*>{PathEdit, UpButton, FileList, FileNameEdit, TypeCombo, OKButton,
                                                  CancelButton})
    c->SetTabOrder(order++);
}

// ------------------------------------------------------------- TFileDialog

TFileDialog::TFileDialog(TComponent* AOwner, TFileDialogMode Mode)
    : TComponent(AOwner),
      FMode(Mode),
      FOptions(Mode == fdOpen ? (ofHideReadOnly | ofFileMustExist | ofPathMustExist)
                              : (ofHideReadOnly | ofOverwritePrompt | ofPathMustExist)) {
  // One form serves every run. It only lays out the controls; their events are connected here to
  // methods of the dialog.
  FForm = new TFileChooserForm(this);
  FForm->OKButton->SetCaption(Mode == fdOpen ? "&Open" : "&Save");
  FForm->OKButton->OnClick = TNotifyEvent(this, &TFileDialog::OKClick);
  FForm->UpButton->OnClick = TNotifyEvent(this, &TFileDialog::UpClick);
  FForm->FileList->OnClick = TNotifyEvent(this, &TFileDialog::ListClick);
  FForm->FileList->OnDblClick = TNotifyEvent(this, &TFileDialog::ListDblClick);
  FForm->FileList->OnKeyDown = TKeyEvent(this, &TFileDialog::ListKey);
  FForm->FileList->OnDrawItem = TDrawItemEvent(this, &TFileDialog::DrawEntry);
  FForm->PathEdit->OnKeyDown = TKeyEvent(this, &TFileDialog::PathKey);
  FForm->TypeCombo->OnChange = TNotifyEvent(this, &TFileDialog::TypeChange);
  FForm->OnShow = TNotifyEvent(this, &TFileDialog::FormShow);
  FForm->OnClose = TCloseEvent(this, &TFileDialog::FormClose);
}

TFileDialog::~TFileDialog() = default;  // the form is owned and freed with us

std::string TFileDialog::CurrentPattern() const {
  // A wildcard typed as a file name outranks the chosen type until GoTo or TypeChange clears it.
  if (!FTypedPattern.empty()) return FTypedPattern;
  int i = FForm->TypeCombo->ItemIndex();
  if (i >= 0 && static_cast<size_t>(i) < FItems.size()) return FItems[static_cast<size_t>(i)].Patterns;
  return "*";
}

std::string TFileDialog::SelectedPath() const {
  int i = FForm->FileList->ItemIndex();
  if (i < 0 || static_cast<size_t>(i) >= FEntries.size()) return {};
  return (fs::path(FFolder) / FEntries[static_cast<size_t>(i)].Name).string();
}

// Compares real names, including case, not the text shown in the list. The pointer is good only
// until Refill replaces FEntries.
const TFileEntry* TFileDialog::Listed(const std::string& Name) const {
  for (const TFileEntry& e : FEntries)
    if (e.Name == Name) return &e;
  return nullptr;
}

// Row i of the list stands for FEntries[i], which the handlers rely on. Rows may show altered
// names, so paths must be built from FEntries.
void TFileDialog::Refill() {
  FEntries = files::ListFolder(FFolder, FRoot, CurrentPattern(), FOptions & ofForceShowHidden);
  TListBox* l = FForm->FileList;
  l->SetMultiSelect(FOptions & ofAllowMultiSelect);
  std::vector<std::string> names;
  names.reserve(FEntries.size());
  for (const TFileEntry& e : FEntries) names.push_back(Shown(e.Name));
  l->Items().Assign(names);
  l->SetItemIndex(-1);
  l->SetTopIndex(0);
}

bool TFileDialog::ChangeFolder(const std::string& Path, bool NewRoot) { return GoTo(Path, NewRoot, true); }

bool TFileDialog::GoTo(const std::string& Path, bool NewRoot, bool Notify) {
  std::error_code ec;
  fs::path p = fs::absolute(fs::path(Path), ec).lexically_normal();
  // All tests come before the first change, so a false result leaves folder, root and list as they
  // were.
  if (ec || !fs::is_directory(p, ec)) return false;
  std::string s = p.string();
  // With a trailing slash, parent_path in UpClick would return the same folder; "/" itself has to
  // keep its slash.
  if (s.size() > 1 && s.back() == '/') s.pop_back();
  // Entering a folder the user did not choose must stay inside the chosen tree.
  if (!NewRoot && !FRoot.empty() && !files::InsideTree(s, FRoot)) return false;
  FFolder = s;
  if (NewRoot || FRoot.empty()) FRoot = s;
  FForm->PathEdit->SetText(FFolder);
  FTypedPattern.clear();
  Refill();
  if (Notify && OnFolderChange) OnFolderChange(this);
  return true;
}

bool TFileDialog::Execute() {
  FItems = files::ParseFilter(FFilter);
  TComboBox* tc = FForm->TypeCombo;
  std::vector<std::string> descs;
  for (const TFilterItem& f : FItems) descs.push_back(f.Description);
  tc->Items().Assign(descs);
  // FFilterIndex counts from 1 and the combo from 0. With three items, 0 is raised to 1 and 9
  // lowered to 3, giving rows 0 and 2. This precedes GoTo, whose Refill asks the combo for the
  // pattern.
  tc->SetItemIndex(FItems.empty() ? -1 : std::clamp(FFilterIndex, 1, static_cast<int>(FItems.size())) - 1);
  FForm->SetCaption(!FTitle.empty() ? FTitle : FMode == fdOpen ? "Open" : "Save As");
  // Start in the initial folder, else the file name's folder, else the working folder.
  std::string start = FInitialDir;
  std::string name = FFileName;
  if (!name.empty()) {
    fs::path fp(name);
    // The name's folder counts only when no initial folder is set: "/a/b.txt" then starts in /a
    // with "b.txt" in the edit.
    if (fp.has_parent_path() && start.empty()) start = fp.parent_path().string();
    name = fp.filename().string();
  }
  std::error_code ec;
  if (start.empty()) start = fs::current_path(ec).string();
  FRoot.clear();
  // A start folder that cannot be entered falls back to the working folder. Notify is false
  // because FormShow raises OnFolderChange once the form is up.
  if (!GoTo(start, true, false)) GoTo(fs::current_path(ec).string(), true, false);
  FForm->FileNameEdit->SetText(name);
  FForm->SetActiveControl(nullptr);
  TModalResult r = FForm->ShowModal();
  if (r != mrOk) return false;
  // Back to counting from 1; a combo index of -1 becomes 0.
  FFilterIndex = tc->ItemIndex() + 1;
  return true;
}

void TFileDialog::FormShow(TObject*) {
  FForm->FileNameEdit->SetFocus();
  FForm->FileNameEdit->SelectAll();
  if (OnShow) OnShow(this);
  if (OnFolderChange) OnFolderChange(this);
}

void TFileDialog::FormClose(TObject*, TCloseAction&) {
  if (OnClose) OnClose(this);
}

void TFileDialog::TypeChange(TObject*) {
  FTypedPattern.clear();
  Refill();
  if (OnTypeChange) OnTypeChange(this);
}

void TFileDialog::ListClick(TObject*) {
  TListBox* l = FForm->FileList;
  if (FOptions & ofAllowMultiSelect) {
    // Every selected file, quoted, when more than one is chosen.
    std::vector<std::string> names;
    // Folders are passed over, so selecting only folders leaves the name edit as it was.
    for (int i = 0; i < l->Items().Count() && static_cast<size_t>(i) < FEntries.size(); ++i)
      if (l->Selected(i) && !FEntries[static_cast<size_t>(i)].IsFolder) names.push_back(FEntries[static_cast<size_t>(i)].Name);
    if (names.size() > 1) {
      std::string t;
      for (const std::string& n : names) t += (t.empty() ? "\"" : " \"") + n + "\"";
      FForm->FileNameEdit->SetText(t);
    } else if (names.size() == 1) {
      FForm->FileNameEdit->SetText(names[0]);
    }
  } else {
    int i = l->ItemIndex();
    if (i >= 0 && static_cast<size_t>(i) < FEntries.size() && !FEntries[static_cast<size_t>(i)].IsFolder)
      FForm->FileNameEdit->SetText(FEntries[static_cast<size_t>(i)].Name);
  }
  if (OnSelectionChange) OnSelectionChange(this);
}

void TFileDialog::ListDblClick(TObject*) {
  int i = FForm->FileList->ItemIndex();
  if (i < 0 || static_cast<size_t>(i) >= FEntries.size()) return;
  const TFileEntry e = FEntries[static_cast<size_t>(i)];
  if (e.IsFolder) {
    GoTo((fs::path(FFolder) / e.Name).string(), false, true);
    return;
  }
  FForm->FileNameEdit->SetText(e.Name);
  Confirm();
}

void TFileDialog::ListKey(TObject*, int& Key, TShiftState Shift) {
  if (Shift & (ssCtrl | ssAlt)) return;
  if (Key == VK_BACK) {
    UpClick(nullptr);
    Key = 0;
  } else if (Key == VK_RETURN) {
    int i = FForm->FileList->ItemIndex();
    if (i >= 0 && static_cast<size_t>(i) < FEntries.size() && FEntries[static_cast<size_t>(i)].IsFolder)
      GoTo((fs::path(FFolder) / FEntries[static_cast<size_t>(i)].Name).string(), false, true);
    else
      Confirm();
    Key = 0;
  }
}

void TFileDialog::PathKey(TObject*, int& Key, TShiftState Shift) {
  if (Key != VK_RETURN || (Shift & (ssCtrl | ssAlt))) return;
  Key = 0;
  std::string typed = Trim(FForm->PathEdit->Text());
  // A typed path becomes the new root, so it may lead out of the old one; on failure the edit goes
  // back to the current folder.
  if (!GoTo(typed, true, true)) {
    MessageDlg(typed + "\nThe folder does not exist.", mtWarning, mbOK);
    FForm->PathEdit->SetText(FFolder);
  }
}

void TFileDialog::UpClick(TObject*) {
  fs::path cur(FFolder);
  fs::path parent = cur.parent_path();
  // The parent of "/" is "/" itself, so going up ends here.
  if (parent.empty() || parent == cur) return;
  // Remembered so that the folder just left is selected in its parent's list: going up from
  // /home/docs selects the row "docs".
  std::string from = cur.filename().string();
  // Going up is the user's choice of a wider tree.
  if (!GoTo(parent.string(), true, true)) return;
  for (size_t i = 0; i < FEntries.size(); ++i)
    if (FEntries[i].IsFolder && FEntries[i].Name == from) FForm->FileList->SetItemIndex(static_cast<int>(i));
}

void TFileDialog::OKClick(TObject*) {
  // Enter in the path edit goes to the folder; elsewhere it confirms.
  if (FForm->ActiveControl() == FForm->PathEdit) {
    int k = VK_RETURN;
    PathKey(nullptr, k, 0);
    return;
  }
  Confirm();
}

void TFileDialog::Confirm() {
  TListBox* l = FForm->FileList;
  std::string text = Trim(FForm->FileNameEdit->Text());
  if (text.empty()) {
    int i = l->ItemIndex();
    if (i >= 0 && static_cast<size_t>(i) < FEntries.size() && FEntries[static_cast<size_t>(i)].IsFolder)
      GoTo((fs::path(FFolder) / FEntries[static_cast<size_t>(i)].Name).string(), false, true);
    return;
  }
  // Several quoted names from a multiple selection.
  std::vector<std::string> names;
  if ((FOptions & ofAllowMultiSelect) && text.front() == '"') {
    // Steps from quote to quote: in "a.txt" "b.txt" the first pair sits at 0 and 6, the search
    // resumes at 7 and finds the next quote at 8. Empty pairs are skipped and an unclosed quote
    // ends the search.
    for (size_t p = 0; (p = text.find('"', p)) != std::string::npos;) {
      size_t q = text.find('"', p + 1);
      if (q == std::string::npos) break;
      if (q > p + 1) names.push_back(text.substr(p + 1, q - p - 1));
      p = q + 1;
    }
  }
  if (names.empty()) names.push_back(text);
  if (names.size() == 1 && text.find_first_of("*?") != std::string::npos) {
    // A wildcard typed as a name filters the list instead.
    FTypedPattern = text;
    Refill();
    return;
  }
  std::vector<std::string> chosen;
  for (const std::string& n : names) {
    fs::path tp(n);
    bool bare = !tp.has_parent_path() && !tp.is_absolute();
    fs::path full = (tp.is_absolute() ? tp : fs::path(FFolder) / tp).lexically_normal();
    std::error_code ec;
    if (bare) {
      // ListFolder leaves out links that lead outside the root, and a bare name typed by hand gets
      // the same test.
      fs::file_status ls = fs::symlink_status(full, ec);
      if (!ec && fs::is_symlink(ls) && !files::InsideTree(full.string(), FRoot)) {
        MessageDlg(n + "\nThis name leads outside the folder being shown.", mtWarning, mbOK);
        return;
      }
      const TFileEntry* e = Listed(n);
      if (e && e->IsFolder && names.size() == 1) {
        // A listed folder is opened within the current root, whereas a typed path to a folder
        // makes that folder the new root further down.
        GoTo(full.string(), false, true);
        FForm->FileNameEdit->SetText("");
        return;
      }
    } else if (fs::is_directory(full, ec) && names.size() == 1) {
      GoTo(full.string(), true, true);
      FForm->FileNameEdit->SetText("");
      return;
    }
    // An extension is added only to a name that has none. With "txt" as default, opening keeps an
    // existing "README"; if it is missing, or when saving, the name becomes "README.txt".
    if (!FDefaultExt.empty() && full.extension().empty() && !(FMode == fdOpen && fs::exists(full, ec)))
      full += "." + FDefaultExt;
    // The remaining tests use the completed name. Each return leaves the dialog open with
    // FFileName and FFiles untouched, as results gather in chosen until every name has passed.
    if ((FOptions & ofPathMustExist) && !fs::is_directory(full.parent_path(), ec)) {
      MessageDlg(full.parent_path().string() + "\nThe path does not exist.", mtWarning, mbOK);
      return;
    }
    if (FMode == fdOpen && (FOptions & ofFileMustExist) && !fs::is_regular_file(full, ec)) {
      MessageDlg(full.filename().string() + "\nFile not found.\nCheck the file name and try again.", mtWarning, mbOK);
      return;
    }
    if (FMode == fdSave && (FOptions & ofOverwritePrompt) && fs::exists(full, ec)) {
      if (MessageDlg(full.filename().string() + " already exists.\nDo you want to replace it?", mtWarning,
                     mbYes | mbNo) != mrYes)
        return;
    }
    chosen.push_back(full.string());
  }
  std::string keepName = FFileName;
  std::vector<std::string> keepFiles = FFiles;
  // Set before OnCanClose runs so that the handler can look at the new choice; a refusal puts the
  // old values back.
  FFileName = chosen.front();
  FFiles = chosen;
  bool can = true;
  if (OnCanClose) OnCanClose(this, can);
  if (!can) {
    FFileName = keepName;
    FFiles = keepFiles;
    return;
  }
  FForm->SetModalResult(mrOk);
}

void TFileDialog::DrawEntry(TListBox* Control, int Index, TRect Rect, TOwnerDrawState State) {
  TCanvas& c = *Control->Canvas();
  bool sel = State & odSelected;
  // Painted before the index test, so a row without an entry is still cleared.
  theme::Fill(c, Rect, sel ? clHighlight : clWindow);
  if (Index < 0 || static_cast<size_t>(Index) >= FEntries.size()) return;
  const TFileEntry& e = FEntries[static_cast<size_t>(Index)];
  int gx = Rect.Left + 3, gy = Rect.Top + (Rect.Height() - 10) / 2;
  if (e.IsFolder) {
    // A small folder: tab and body.
    theme::Fill(c, TRect{gx, gy, gx + 6, gy + 2}, clBtnShadow);
    theme::Fill(c, TRect{gx, gy + 2, gx + 13, gy + 11}, clBtnShadow);
    theme::Fill(c, TRect{gx + 1, gy + 3, gx + 12, gy + 10}, static_cast<TColor>(0x4CC8F0));
  } else {
    theme::Fill(c, TRect{gx + 1, gy - 1, gx + 11, gy + 12}, clBtnShadow);
    theme::Fill(c, TRect{gx + 2, gy, gx + 10, gy + 11}, clWindow);
  }
  theme::UIFont(c, sel ? clHighlightText : clWindowText);
  // File names may contain '&', so dtNoPrefix keeps it as a character and not as an accelerator
  // mark.
  theme::Text(c, TRect{Rect.Left + 20, Rect.Top, Rect.Right, Rect.Bottom}, Control->Items()[Index],
              dtNoPrefix | dtVCenter, true, sel ? clHighlightText : clWindowText);
}

}  // namespace vx
