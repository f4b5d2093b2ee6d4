// The file chooser on a real folder tree: listing order, filters, hidden
// files, links that lead out of the chosen tree, pipes, navigation, the four
// notifications in order, a side panel that follows the selection, refusing
// a missing file when opening, asking before replacing one when saving, and
// names with spaces and UTF-8 letters.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "UiFixture.h"
#include "support/TestFiles.h"
#include <vexora/platform/ui/dialogs/FileDialog.h>

using namespace vx;
using namespace uitest;
namespace fs = std::filesystem;

namespace {
// The temporary stream closes at the end of the statement, so the body is written before the next
// step looks at the file.
void Touch(const fs::path& p, const std::string& body = "x") { std::ofstream(p) << body; }

// Builds a fresh tree for each test: "pictures" is the folder the dialogs start in, "elsewhere"
// its sibling. Links and hidden entries are placed so that each listing rule has an entry that
// breaks it.
class FileDialogTest : public UiForm {
 protected:
  void SetUp() override {
    UiForm::SetUp();
    base = tmp.Path();
    root = base / "pictures";
    outside = base / "elsewhere";
    fs::create_directories(root / "b_folder");
    fs::create_directories(root / "A folder");
    fs::create_directories(root / ".hidden_dir");
    fs::create_directories(outside);
    // The UTF-8 name is split into pieces because a hex escape takes in all hex digits that
    // follow, and the letters c and d would be read as part of it.
    for (const char* n : {"pic one.bmp", "\xC3\x9Cn\xC3\xAF" "c\xC3\xB6" "d\xC3\xA9.png", "zeta.BMP", "notes.txt",
                          ".hidden.bmp"})
      Touch(root / n);
    Touch(root / "b_folder" / "inner.bmp");
    Touch(outside / "secret.bmp");
    fs::create_directory_symlink(outside, root / "outside_link");
    fs::create_symlink(outside / "secret.bmp", root / "escape.bmp");
    fs::create_symlink(root / "zeta.BMP", root / "inside_link.bmp");
    // Named like a bitmap on purpose: the pattern lets it through, so only its being a pipe can
    // keep it out of a listing.
    ASSERT_EQ(mkfifo((root / "pipe.bmp").c_str(), 0600), 0);
  }

  std::vector<std::string> Names(const std::vector<TFileEntry>& v) {
    std::vector<std::string> r;
    for (auto& e : v) r.push_back(e.Name);
    return r;
  }
  vxtest::TempDir tmp;
  fs::path base, root, outside;
};

// Writes each notification down as one line of text, so a test can compare the whole sequence at
// once. The handlers keep this object's address, so it has to stay alive and in place while the
// dialog runs.
struct Log {
  TFileDialog* dlg = nullptr;
  TLabel* side = nullptr;
  std::vector<std::string> events;
  bool allow = true;
  void Show(TObject*) { events.push_back("show"); }
  void Folder(TObject*) { events.push_back("folder " + fs::path(dlg->Folder()).filename().string()); }
  // Logs the bare file name, which keeps the temporary folder's path out of the expected text, and
  // copies it to the side label if a test set one.
  void Sel(TObject*) {
    std::string p = dlg->SelectedPath();
    events.push_back("selection " + fs::path(p).filename().string());
    if (side) side->SetCaption(fs::path(p).filename().string());
  }
  void Type(TObject*) { events.push_back("type " + dlg->CurrentPattern()); }
  // The answer goes back through the reference; with allow set to false the dialog stays open.
  void Can(TObject*, bool& c) {
    events.push_back("confirm " + fs::path(dlg->FileName()).filename().string());
    c = allow;
  }
  void Hook(TFileDialog& d) {
    dlg = &d;
    d.OnShow = TNotifyEvent(this, &Log::Show);
    d.OnFolderChange = TNotifyEvent(this, &Log::Folder);
    d.OnSelectionChange = TNotifyEvent(this, &Log::Sel);
    d.OnTypeChange = TNotifyEvent(this, &Log::Type);
    d.OnCanClose = TCloseQueryEvent(this, &Log::Can);
  }
};

// Exact, case-sensitive match. The result doubles as the row number in the file list, which the
// tests multiply by the row height to find where to click; -1 means not listed.
int IndexOf(TFileDialog& d, const std::string& name) {
  for (size_t i = 0; i < d.Entries().size(); ++i)
    if (d.Entries()[i].Name == name) return static_cast<int>(i);
  return -1;
}
}  // namespace

TEST_F(FileDialogTest, FiltersPatternsAndListing) {
  // Descriptions and patterns come in pairs, so the last description, which has no pattern after
  // it, gives no item.
  auto items = files::ParseFilter("Bitmaps (BMP)|*.bmp;*.dib|All files|*.*|dangling");
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].Description, "Bitmaps (BMP)");
  EXPECT_EQ(items[0].Patterns, "*.bmp;*.dib");
  EXPECT_TRUE(files::ParseFilter("").empty());
  struct Case {
    const char* name;
    const char* pats;
    bool want;
  };
  // A pattern has to cover the whole name, so "a.bmp.txt" fails "*.bmp". "*.*" takes names without
  // a dot too, a space after the semicolon is ignored, and brackets in a name are plain
  // characters.
  for (const Case& c : std::vector<Case>{{"a.BMP", "*.bmp", true}, {"a.bmp.txt", "*.bmp", false},
                                         {"noext", "*.*", true}, {"x.dib", "*.bmp; *.dib", true},
                                         {"[x].bmp", "*.bmp", true}, {"a b.png", "a?b.*", true}})
    EXPECT_EQ(files::MatchesPatterns(c.name, c.pats), c.want) << c.name << " " << c.pats;
  EXPECT_EQ(files::FirstExtension("*.jpg;*.jpeg"), "jpg");
  EXPECT_EQ(files::FirstExtension("*.*"), "");

  // Folders first, case-insensitive order, hidden entries and pipes left out,
  // the link that leads out of the tree left out, the one inside kept.
  auto v = files::ListFolder(root.string(), root.string(), "*.bmp", false);
  // Folders are listed although they do not match "*.bmp"; the pattern applies to files only.
  EXPECT_EQ(Names(v), (std::vector<std::string>{"A folder", "b_folder", "inside_link.bmp", "pic one.bmp", "zeta.BMP"}));
  auto h = files::ListFolder(root.string(), root.string(), "*.bmp", true);
  EXPECT_EQ(Names(h).front(), ".hidden_dir");
  EXPECT_NE(std::find(Names(h).begin(), Names(h).end(), ".hidden.bmp"), Names(h).end());
  // With the parent as the chosen tree the outward link is inside it.
  auto wide = files::ListFolder(root.string(), base.string(), "*", false);
  // The second argument is the tree that links are checked against; the folder being listed is the
  // same as before.
  EXPECT_EQ(std::count_if(wide.begin(), wide.end(), [](const TFileEntry& e) { return e.Name == "outside_link"; }), 1);
  EXPECT_TRUE(files::ListFolder((root / "no such").string(), root.string(), "*", false).empty());
}

// Execute does not return until the dialog closes, so the script is filled in first and its steps
// then drive whichever form is on top, the message box included.
TEST_F(FileDialogTest, OpenListsNavigatesReportsInOrderAndRefusesAMissingFile) {
  TOpenDialog dlg(nullptr);
  dlg.SetFilter("Bitmaps (BMP)|*.bmp|PNG images|*.png|All files|*.*");
  dlg.SetInitialDir(root.string());
  // A side panel the caller fills, following the selection.
  dlg.SidePanel()->SetWidth(120);
  auto* side = new TLabel(dlg.SidePanel());
  side->SetName("SideLabel");
  side->SetParent(dlg.SidePanel());
  side->SetBounds(4, 4, 100, 13);
  Log log;
  log.side = side;
  log.Hook(dlg);
  const std::string uni = "\xC3\x9Cn\xC3\xAF" "c\xC3\xB6" "d\xC3\xA9.png";
  TModalScript s;
  s.Then([&](TFormDriver& d) {
     EXPECT_EQ(dlg.Form()->SidePanel->Width(), 120);
     EXPECT_EQ(dlg.Form()->MainPanel->Left() + dlg.Form()->MainPanel->Width(), dlg.SidePanel()->Left());
     auto& list = d.Get<TListBox>("FileList");
     EXPECT_EQ(list.Items()[0], "A folder");
     int i = IndexOf(dlg, "pic one.bmp");
     // Inside a step, ASSERT only leaves the lambda; the later steps still run.
     ASSERT_GE(i, 0);
     // Aims 4 pixels into the row, which holds while the list is not scrolled. With 16-pixel rows,
     // row 3 is clicked at y = 52.
     d.ClickAt(list, 30, i * list.ItemHeight() + 4);
     EXPECT_EQ(d.Text("FileNameEdit"), "pic one.bmp");
     EXPECT_EQ(side->Caption(), "pic one.bmp");
   })
      .Then([&](TFormDriver& d) {
        auto& types = d.Get<TComboBox>("TypeCombo");
        types.SetFocus();
        d.Key(VK_DOWN);  // PNG images
        // Files follow the folders, and this is the only PNG, so it comes last.
        EXPECT_EQ(dlg.Entries().back().Name, uni);
        EXPECT_EQ(IndexOf(dlg, "pic one.bmp"), -1);
      })
      .Then([&](TFormDriver& d) {
        auto& list = d.Get<TListBox>("FileList");
        int i = IndexOf(dlg, "b_folder");
        list.SetFocus();
        list.SetItemIndex(i);
        // The PNG filter is still on here; the folder can be found because filters leave folders
        // alone.
        d.Key(VK_RETURN);  // into the folder
        EXPECT_EQ(fs::path(dlg.Folder()).filename(), "b_folder");
        d.Key(VK_BACK);  // and back up
        EXPECT_EQ(dlg.Folder(), root.string());
        EXPECT_EQ(list.ItemIndex(), IndexOf(dlg, "b_folder"));  // the folder we came from
      })
      .Then([&](TFormDriver& d) {
        d.Type("FileNameEdit", "missing.png");
        d.Key(VK_RETURN);  // opens the "not found" message, driven by the next step
      })
      .Then([&](TFormDriver& d) {
        EXPECT_EQ(d.Form().Name(), "MessageForm");
        EXPECT_NE(d.Text("Text").find("missing.png"), std::string::npos);
        d.Click("OK");
      })
      .Then([&](TFormDriver& d) {
        EXPECT_EQ(&d.Form(), dlg.Form());  // still open
        d.Type("FileNameEdit", uni);
        d.Key(VK_RETURN);
      });
  ASSERT_TRUE(dlg.Execute());
  // The message is evaluated only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(s.Errors().empty()) << s.Errors().front();
  EXPECT_EQ(dlg.FileName(), (root / uni).string());
  // Counted from 1: the PNG filter is the second.
  EXPECT_EQ(dlg.FilterIndex(), 2);
  // The missing file leaves no "confirm" line, because it is refused before OnCanClose is asked.
  // Setting the item index from code and typing a name log no selection.
  EXPECT_EQ(log.events, (std::vector<std::string>{"show", "folder pictures", "selection pic one.bmp", "type *.png",
                                                  "folder b_folder", "folder pictures", "confirm " + uni}));
}

TEST_F(FileDialogTest, LinksOutOfTheTreeCannotBeOpenedByNameAndCanCloseMayRefuse) {
  TOpenDialog dlg(nullptr);
  dlg.SetFilter("All files|*");
  dlg.SetInitialDir(root.string());
  Log log;
  log.Hook(dlg);
  log.allow = false;
  TModalScript s;
  s.Then([&](TFormDriver& d) {
     EXPECT_EQ(IndexOf(dlg, "outside_link"), -1);
     EXPECT_EQ(IndexOf(dlg, "escape.bmp"), -1);
     EXPECT_EQ(IndexOf(dlg, "pipe.bmp"), -1);
     d.Type("FileNameEdit", "escape.bmp");
     d.Key(VK_RETURN);
   })
      .Then([&](TFormDriver& d) {
        EXPECT_EQ(d.Form().Name(), "MessageForm");
        d.Key(VK_RETURN);
      })
      .Then([&](TFormDriver& d) {
        d.Type("FileNameEdit", "outside_link");
        d.Key(VK_RETURN);
      })
      .Then([&](TFormDriver& d) { d.Key(VK_ESCAPE); })
      .Then([&](TFormDriver& d) {
        EXPECT_EQ(dlg.Folder(), root.string());  // did not go out
        d.Type("FileNameEdit", "notes.txt");
        // This file exists inside the tree, so it passes the dialog's own checks and reaches the
        // handler.
        d.Key(VK_RETURN);  // refused by OnCanClose
        EXPECT_EQ(d.Form().ModalResult(), mrNone);
        d.Click("CancelButton");
      });
  EXPECT_FALSE(dlg.Execute());
  EXPECT_TRUE(s.Errors().empty());
  EXPECT_EQ(log.events.back(), "confirm notes.txt");
  EXPECT_EQ(dlg.FileName(), "");  // a refused name is not kept
}

TEST_F(FileDialogTest, SaveAsksBeforeReplacingAndTypedPathsChooseANewTree) {
  TSaveDialog dlg(nullptr);
  dlg.SetFilter("PNG|*.png");
  dlg.SetDefaultExt("png");
  dlg.SetInitialDir(root.string());
  TModalScript s;
  s.Then([&](TFormDriver& d) {
     // The PNG filter hides this file, yet the question still comes: the check looks at the disk,
     // not at the list. The name has an extension, so the default one is not added.
     d.Type("FileNameEdit", "zeta.BMP");
     d.Key(VK_RETURN);
   })
      .Then([&](TFormDriver& d) {
        EXPECT_NE(d.Text("Text").find("already exists"), std::string::npos);
        d.Click("No");
      })
      .Then([&](TFormDriver& d) {
        // A typed path to a folder goes there and makes it the tree.
        d.Type("FileNameEdit", outside.string());
        d.Key(VK_RETURN);
        EXPECT_EQ(dlg.Folder(), outside.string());
        d.Type("FileNameEdit", "new picture");  // no extension: the default one is added
        d.Key(VK_RETURN);
      });
  ASSERT_TRUE(dlg.Execute());
  EXPECT_EQ(dlg.FileName(), (outside / "new picture.png").string());
  // Replacing is fine once confirmed.
  TModalScript s2;
  // The same dialog object runs a second time, with a script of its own. Yes answers the question
  // and lets the dialog close too.
  s2.Then([&](TFormDriver& d) {
      d.Type("FileNameEdit", "secret.bmp");
      d.Key(VK_RETURN);
    }).Then([&](TFormDriver& d) { d.Click("Yes"); });
  dlg.SetInitialDir(outside.string());
  ASSERT_TRUE(dlg.Execute());
  EXPECT_EQ(dlg.FileName(), (outside / "secret.bmp").string());
}

TEST_F(FileDialogTest, DoubleClicksEnterFoldersAndOpenFiles) {
  form->SetBounds(100, 50, 800, 600);
  TOpenDialog dlg(form);  // belongs to the form: shows over it
  dlg.SetFilter("Bitmaps|*.bmp");
  dlg.SetInitialDir(root.string());
  TModalScript s;
  s.Then([&](TFormDriver& d) {
    // A wildcard typed as the name filters the list instead of opening anything.
    d.Type("FileNameEdit", "*.txt");
    d.Key(VK_RETURN);
    EXPECT_EQ(d.Form().ModalResult(), mrNone);
    EXPECT_GE(IndexOf(dlg, "notes.txt"), 0);
    EXPECT_EQ(IndexOf(dlg, "zeta.BMP"), -1);
    EXPECT_EQ(dlg.Entries().front().Name, "A folder");
    // Centred over the owner: a dialog 400 wide over this form would start at 100 + (800 - 400) /
    // 2 = 300.
    EXPECT_EQ(d.Form().Left(), 100 + (800 - d.Form().Width()) / 2);
    EXPECT_EQ(d.Form().Top(), 50 + (600 - d.Form().Height()) / 2);
    auto& list = d.Get<TListBox>("FileList");
    d.DblClick("FileList", 30, IndexOf(dlg, "b_folder") * list.ItemHeight() + 4);
    // Has to stop here on failure: outside b_folder the next lookup gives -1 and the click would
    // land above the list.
    ASSERT_EQ(fs::path(dlg.Folder()).filename(), "b_folder");
    // Relies on the typed "*.txt" no longer applying once the folder is entered, since inner.bmp
    // must be listed.
    d.DblClick("FileList", 30, IndexOf(dlg, "inner.bmp") * list.ItemHeight() + 4);
  });
  ASSERT_TRUE(dlg.Execute());
  EXPECT_TRUE(s.Errors().empty());
  EXPECT_EQ(dlg.FileName(), (root / "b_folder" / "inner.bmp").string());
  EXPECT_EQ(dlg.Files().size(), 1u);
}

TEST_F(FileDialogTest, MultipleSelectionGivesEveryChosenFile) {
  TOpenDialog dlg(nullptr);
  dlg.SetFilter("Bitmaps|*.bmp");
  dlg.SetInitialDir(root.string());
  // Added to the options already set, so the dialog's defaults stay in force.
  dlg.SetOptions(dlg.Options() | ofAllowMultiSelect);
  TModalScript s;
  s.Then([&](TFormDriver& d) {
    auto& list = d.Get<TListBox>("FileList");
    int h = list.ItemHeight();
    d.ClickAt(list, 30, IndexOf(dlg, "pic one.bmp") * h + 4);
    d.ClickAt(list, 30, IndexOf(dlg, "zeta.BMP") * h + 4, ssCtrl);
    d.ClickAt(list, 30, IndexOf(dlg, "A folder") * h + 4, ssCtrl);  // folders are not files
    // Each name is quoted, as a space both separates names and occurs inside one.
    EXPECT_EQ(d.Text("FileNameEdit"), "\"pic one.bmp\" \"zeta.BMP\"");
    // The last click left the list on a folder, where Enter would go into it; from the edit it
    // accepts the names.
    d.Get<TEdit>("FileNameEdit").SetFocus();
    d.Key(VK_RETURN);
  });
  ASSERT_TRUE(dlg.Execute());
  EXPECT_TRUE(s.Errors().empty());
  EXPECT_EQ(dlg.Files(), (std::vector<std::string>{(root / "pic one.bmp").string(), (root / "zeta.BMP").string()}));
  // With several files chosen, FileName is the first of them.
  EXPECT_EQ(dlg.FileName(), (root / "pic one.bmp").string());
}
