/*
 * Builds open and save dialogs with a picture preview by placing extra controls in the panels of a
 * hosted TFileDialog. Settings are copied to the host before it runs and copied back after OK,
 * while the host's events lead to handlers here that do the dialog's own work and pass the event
 * on to the dialog's user. A new selection goes to PreviewFile, which loads the file into a
 * single-picture or a multi-frame view and fills the labels from the parameters read. The save
 * dialog adds a link to an I/O component, whose parameters the Advanced button edits and a cancel
 * restores. Free functions at the top make the filter string and the label texts.
 */
#include <vexora/dialogs/VexoraDialogs.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include <vexora/codecs/FormatRegistry.h>
#include <vexora/foundation/VxUtils.h>
#include <vexora/foundation/VxWords.h>
#include <vexora/imaging/Primitives.h>
#include <vexora/platform/ui/Screen.h>

namespace fs = std::filesystem;

namespace vx {

namespace {

std::string Lower(std::string s) {
  // The cast to unsigned char is required: std::tolower is undefined for negative values, which a
  // plain char above 127 can be.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}
// Splits at semicolons and drops empty pieces, so "jpg;;jpeg;" gives "jpg" and "jpeg". The last
// piece needs no closing semicolon, because a failed search puts q at the end of the string.
std::vector<std::string> SplitExts(const std::string& s) {
  std::vector<std::string> out;
  size_t p = 0;
  while (p <= s.size()) {
    size_t q = s.find(';', p);
    if (q == std::string::npos) q = s.size();
    if (q > p) out.push_back(s.substr(p, q - p));
    p = q + 1;
  }
  return out;
}
// Puts pre before every element and sep between elements: "jpg" and "jpeg" with "*." and ";" give
// "*.jpg;*.jpeg".
std::string Join(const std::vector<std::string>& v, const std::string& pre, const std::string& sep) {
  std::string r;
  for (size_t i = 0; i < v.size(); ++i) r += (i ? sep : "") + pre + v[i];
  return r;
}
// Gives the extension in lower case without its dot, "TIF" becoming "tif", so callers can compare
// it with plain literals. A name without an extension gives an empty string.
std::string ExtOf(const std::string& Name) {
  std::string e = fs::path(Name).extension().string();
  return e.empty() ? e : Lower(e.substr(1));
}

// Returns the control it was given, so creation, naming, parenting and placing fit in one
// expression. The owner is set by the constructor call in the argument; the parent here is a
// separate relation.
template <class T>
T* Make(T* c, TWinControl* parent, const char* name, int x, int y, int w, int h) {
  c->SetName(name);
  c->SetParent(parent);
  c->SetBounds(x, y, w, h);
  return c;
}

}  // namespace

// Makes label and pattern pairs separated by "|". A format with extensions "jpg;jpeg" adds its
// name followed by " (JPG;JPEG)|*.jpg;*.jpeg", and its pattern also joins the first entry, which
// covers every registered format plus AVI.
std::string BuildStrFilter() {
  std::string all, entries;
  for (PVXFileFormatInfo f : vxgFileFormats()) {
    std::vector<std::string> exts = SplitExts(f->Extensions);
    std::vector<std::string> lower;
    for (const std::string& e : exts) lower.push_back(Lower(e));
    const std::string pattern = Join(lower, "*.", ";");
    std::vector<std::string> upper;
    for (const std::string& e : exts) upper.push_back(Upper(e));
    if (!all.empty()) all += ";";
    all += pattern;
    entries += "|" + f->FullName + " (" + Join(upper, "", ";") + ")|" + pattern;
  }
  return "All graphics|" + all + ";*.avi" + entries + "|Video for Windows (AVI)|*.avi";
}

// Integer division rounds down, so 1023 stays "1023 bytes" while 2047 becomes "1 Kb".
std::string VXSizeText(int64_t Bytes) {
  if (Bytes < 1024) return std::to_string(Bytes) + " bytes";
  return std::to_string(Bytes / 1024) + " Kb";
}

// Returns two to the power of the total bits as decimal text, since deep pictures exceed what a
// 64-bit integer holds. Four samples of 8 bits count as 24 bits and give 16777216; the product is
// taken in 64 bits so it cannot overflow.
std::string VXColorCountText(int SamplesPerPixel, int BitsPerSample) {
  int64_t bits = int64_t(SamplesPerPixel) * BitsPerSample;
  if (SamplesPerPixel == 4 && BitsPerSample == 8) bits = 24;
  if (bits < 0) bits = 0;
  // Samples of a hostile header could claim thousands of bits; the text
  // stays exact up to the widest depth a picture has and stops there.
  bits = std::min<int64_t>(bits, 256);
  std::string digits = "1";  // least significant digit first
  // Each pass doubles the number by hand. From "8", the digit becomes 6 with carry 1, which is
  // appended to give "61"; the final reverse turns that into "16".
  for (int64_t i = 0; i < bits; ++i) {
    int carry = 0;
    for (char& d : digits) {
      int v = (d - '0') * 2 + carry;
      d = static_cast<char>('0' + v % 10);
      carry = v / 10;
    }
    if (carry) digits.push_back(static_cast<char>('0' + carry));
  }
  std::reverse(digits.begin(), digits.end());
  return digits;
}

// Estimates the decoded size, not the file's: one 1-bit sample is counted at 1 bit per pixel,
// everything else at 24. Negative dimensions count as zero and a frame count below one counts as
// one.
int64_t VXPictureMemory(const TIOParamsVals& P, int Frames) {
  const int bits = (P.SamplesPerPixel == 1 && P.BitsPerSample == 1) ? 1 : 24;
  const int64_t w = std::max(0, P.Width), h = std::max(0, P.Height);
  return algo::BitmapRowLen64(w, bits) * h * std::max(1, Frames);
}

TVXPictureInfo VXPictureInfo(const TIOParamsVals* P, int64_t FileSize, int Frames, TMsgLanguage Language) {
  TVXPictureInfo i;
  // A null P returns the record as constructed; ShowInfo(nullptr) relies on this to reset the
  // labels.
  if (!P) return i;
  i.Size = std::to_string(P->Width) + " x " + std::to_string(P->Height) + " pixel";
  if (Frames > 1) i.Size += " , " + std::to_string(Frames) + " frames";
  i.Resolution = std::to_string(P->DpiX) + " x " + std::to_string(P->DpiY) + " dpi";
  // The bracketed figure is the raw sample total, so a picture with four 8-bit samples shows
  // 16777216 colors beside "32 bit".
  i.Colors = VXColorCountText(P->SamplesPerPixel, P->BitsPerSample) + " " + vxmsg(VXMSG_COLORS, Language) + " (" +
             std::to_string(int64_t(P->SamplesPerPixel) * P->BitsPerSample) + " bit)";
  i.Sizes = "File: " + VXSizeText(FileSize) + "   Mem: " + VXSizeText(VXPictureMemory(*P, Frames));
  i.Format = P->GetFileTypeStr();
  return i;
}

std::string VXTrimInitialDir(const std::string& Dir) {
  if (Dir.size() <= 1) return Dir;  // "/" is the root, not a trailing delimiter
  const char last = Dir.back();
  // A delimiter after a colon stays, because "C:\" is the root of the drive while "C:" means its
  // current directory. Otherwise one trailing delimiter is removed, "C:\pics\" becoming "C:\pics".
  if ((last == '/' || last == '\\') && Dir[Dir.size() - 2] != ':') return Dir.substr(0, Dir.size() - 1);
  return Dir;
}

// Ext comes without a dot. Just the last extension is replaced, so "a.old.png" with "jpg" gives
// "a.old.jpg"; a path that ends in a separator has no file name and is returned unchanged.
std::string VXReplaceExtension(const std::string& Name, const std::string& Ext) {
  if (Name.empty() || Ext.empty()) return Name;
  fs::path p(Name);
  if (!p.has_filename()) return Name;
  p.replace_extension("." + Ext);
  return p.string();
}

// Expects the extension without its dot, in either case. The result is a page index that
// AdvancedClick shifts into a bit mask, so the -1 for an unknown extension must be tested before
// use.
int VXPreviewPageOfExt(const std::string& Ext) {
  const std::string e = Lower(Ext);
  if (e == "jpg" || e == "jpeg" || e == "jpe" || e == "jif") return ppJPEG;
  if (e == "tif" || e == "tiff" || e == "fax" || e == "g3n" || e == "g3f") return ppTIFF;
  if (e == "gif") return ppGIF;
  if (e == "bmp" || e == "dib" || e == "rle") return ppBMP;
  if (e == "pcx") return ppPCX;
  if (e == "png") return ppPNG;
  return -1;
}

// ---------------------------------------------------------------- common

TVXCommonDialog::TVXCommonDialog(TComponent* AOwner) : TComponent(AOwner) {}

// ---------------------------------------------------------------- open

TOpenVexoraDialog::TOpenVexoraDialog(TComponent* AOwner, TFileDialogMode Mode) : TVXCommonDialog(AOwner) {
  FHost = new TFileDialog(this, Mode);
  FFilter = BuildStrFilter();
  TFileChooserForm* f = FHost->Form();
  TPanel* side = FHost->SidePanel();
  TPanel* bottom = FHost->BottomPanel();
  // Room for the picture panel beside the chooser's own controls.
  f->SetBounds(0, 0, 740, 440);
  side->SetWidth(200);
  bottom->SetHeight(44);

  FInfoPanel = Make(new TPanel(this), bottom, "InfoPanel", 0, 0, 520, 44);
  FInfoPanel->SetAlign(alClient);
  FInfoPanel->SetShowCaption(false);
  FInfo1 = Make(new TLabel(this), FInfoPanel, "InfoLabel1", 8, 4, 500, 16);
  FInfo2 = Make(new TLabel(this), FInfoPanel, "InfoLabel2", 8, 22, 500, 16);

  FPicPanel = Make(new TPanel(this), side, "PicturePanel", 0, 0, 200, 360);
  FPicPanel->SetAlign(alClient);
  FPicPanel->SetShowCaption(false);
  FZoom = Make(new TComboBox(this), FPicPanel, "ZoomCombo", 6, 6, 80, 22);
  FZoom->SetStyle(csDropDownList);
  FZoom->OnChange = TNotifyEvent(this, &TOpenVexoraDialog::ZoomChange);
  FPreviewBtn = Make(new TSpeedButton(this), FPicPanel, "PreviewButton", 92, 4, 24, 24);
  FPreviewBtn->SetCaption("+");
  FPreviewBtn->OnClick = TNotifyEvent(this, &TOpenVexoraDialog::PreviewClick);
  FPlayBtn = Make(new TSpeedButton(this), FPicPanel, "PlayButton", 120, 4, 24, 24);
  FPlayBtn->SetCaption(">");
  // A group of its own together with AllowAllUp makes the button a toggle: it stays down after a
  // click and comes up at the next one.
  FPlayBtn->SetGroupIndex(1);
  FPlayBtn->SetAllowAllUp(true);
  FPlayBtn->OnClick = TNotifyEvent(this, &TOpenVexoraDialog::PlayClick);

  FView = Make(new TVexoraView(this), FPicPanel, "PreviewView", 6, 32, 188, 180);
  FView->SetBackGround(clWhite);
  FView->SetBackgroundStyle(vxbsDiagonals);
  FView->SetCenter(true);
  FView->OnDblClick = TNotifyEvent(this, &TOpenVexoraDialog::PreviewClick);
  FIO = new TVexoraIO(this);
  FIO->SetAttachedVexora(FView);
  FIO->OnProgress = TProgressEvent(this, &TOpenVexoraDialog::Progress);
  // Has the same bounds as FView. PreviewFile shows one of the two and hides the other, depending
  // on whether the file has several frames.
  FMView = Make(new TVexoraMView(this), FPicPanel, "PreviewMView", 6, 32, 188, 180);
  FMView->SetThumbWidth(100);
  FMView->SetThumbHeight(109);
  FMView->SetVisible(false);
  FMIO = new TVexoraMIO(this);
  FMIO->SetAttachedMView(FMView);
  FMIO->OnProgress = TProgressEvent(this, &TOpenVexoraDialog::Progress);
  FProgress = Make(new TProgressBar(this), FPicPanel, "ProgressBar", 6, 214, 188, 12);
  FProgress->SetRange(0, 100);
  FProgress->SetVisible(false);
  FPic1 = Make(new TLabel(this), FPicPanel, "PicLabel1", 6, 230, 188, 16);
  FPic2 = Make(new TLabel(this), FPicPanel, "PicLabel2", 6, 248, 188, 16);
  FPic3 = Make(new TLabel(this), FPicPanel, "PicLabel3", 6, 266, 188, 16);
  FCheck = Make(new TCheckBox(this), FPicPanel, "PreviewCheck", 6, 288, 188, 20);
  FCheck->SetChecked(true);
  FCheck->SetVisible(false);
  FCheck->OnClick = TNotifyEvent(this, &TOpenVexoraDialog::CheckClick);
  FAdvanced = Make(new TButton(this), FPicPanel, "AdvancedButton", 6, 314, 120, 24);
  FAdvanced->SetVisible(false);

  // The host's events end in these handlers, which update the dialog first or afterwards and then
  // raise the matching event with the dialog as sender.
  FHost->OnShow = TNotifyEvent(this, &TOpenVexoraDialog::HostShow);
  FHost->OnClose = TNotifyEvent(this, &TOpenVexoraDialog::HostClose);
  FHost->OnSelectionChange = TNotifyEvent(this, &TOpenVexoraDialog::HostSelection);
  FHost->OnFolderChange = TNotifyEvent(this, &TOpenVexoraDialog::HostFolder);
  FHost->OnTypeChange = TNotifyEvent(this, &TOpenVexoraDialog::HostType);
  FHost->OnCanClose = TCloseQueryEvent(this, &TOpenVexoraDialog::HostCanClose);
}

TOpenVexoraDialog::~TOpenVexoraDialog() = default;

bool TOpenVexoraDialog::Execute() {
  FCheck->SetCaption(vxmsg(VXMSG_PREVIEW, FMsgLanguage));
  FCheck->SetVisible(true);
  FAdvanced->SetVisible(false);
  if (FAutoSetFilter) FFilter = BuildStrFilter();
  return RunHost();
}

// Shared by the open and save dialogs. The name, filter index and options are copied back just on
// OK, so a cancel keeps the values set before the call.
bool TOpenVexoraDialog::RunHost() {
  FHost->SetFilter(FFilter);
  FHost->SetFilterIndex(FFilterIndex);
  FHost->SetInitialDir(FInitialDir);
  FHost->SetTitle(FTitle);
  FHost->SetOptions(FOptions);
  FHost->SetFileName(FFileName);
  FHost->SetDefaultExt(FDefaultExt);
  // Set before the host runs so that TypeChanged in the save dialog can tell a real change of type
  // from an event for the type already selected.
  FLastIndex = FFilterIndex;
  const bool ok = FHost->Execute();
  if (ok) {
    FFileName = FHost->FileName();
    FFiles = FHost->Files();
    FFilterIndex = FHost->FilterIndex();
    FOptions = FHost->Options();
  }
  return ok;
}

std::string TOpenVexoraDialog::CurrentPattern() const { return FHost->CurrentPattern(); }

void TOpenVexoraDialog::HostShow(TObject*) {
  FZoom->Items().Clear();
  // The order must match the values table in ZoomChange, which looks the zoom up by item index.
  for (const char* z : {"Fit", "25%", "50%", "75%", "100%", "125%", "150%", "175%", "200%", "300%", "400%"})
    FZoom->Items().Add(z);
  FZoom->SetItemIndex(0);
  FView->SetCenter(true);
  FView->SetBackGround(clWhite);
  FPlayBtn->SetDown(false);
  FMView->SetPlaying(false);
  FPlayBtn->SetEnabled(false);
  ShowInfo(nullptr);
  if (OnShow) OnShow(this);
}

void TOpenVexoraDialog::HostClose(TObject*) {
  // The user's handler runs before the views are emptied, so the preview is still in place when it
  // is called.
  if (OnClose) OnClose(this);
  FMView->SetPlaying(false);
  FMView->Clear();
  FView->Blank();
}

void TOpenVexoraDialog::HostSelection(TObject*) {
  PreviewFile(FHost->SelectedPath());
  if (OnSelectionChange) OnSelectionChange(this);
}

void TOpenVexoraDialog::HostFolder(TObject*) {
  if (OnFolderChange) OnFolderChange(this);
}

void TOpenVexoraDialog::HostType(TObject*) {
  TypeChanged();
  if (OnTypeChange) OnTypeChange(this);
}

void TOpenVexoraDialog::TypeChanged() {}

void TOpenVexoraDialog::HostCanClose(TObject*, bool& CanClose) {
  // Refreshed before OnCanClose is raised, so the list already holds the current choice while the
  // handler decides whether the dialog may close.
  FFiles = FHost->Files();
  if (OnCanClose) OnCanClose(this, CanClose);
}

// Also reads FFileSize and FFrames, so both have to be set for the new file before this is called
// with its parameters.
void TOpenVexoraDialog::ShowInfo(const TIOParamsVals* P) {
  TVXPictureInfo i = VXPictureInfo(P, FFileSize, FFrames, FMsgLanguage);
  FPic1->SetCaption(i.Size);
  FPic2->SetCaption(i.Colors);
  FPic3->SetCaption(i.Resolution);
  FInfo1->SetCaption(i.Format);
  FInfo2->SetCaption(i.Sizes);
}

void TOpenVexoraDialog::ClearPreview() {
  ShowInfo(nullptr);
  FMView->SetPlaying(false);
  FMView->Clear();
  FView->SetBackGround(clWhite);
  FView->SetZoom(100);
  FView->Blank();
}

void TOpenVexoraDialog::PreviewFile(const std::string& File) {
  // FInPreview turns away a nested call made while a file is still loading. It is cleared after
  // the catch block, which handles every exception, so a failed load does not block later
  // previews.
  if (!FShowPreviews || FInPreview) return;
  FInPreview = true;
  std::error_code ec;
  const bool exists = !File.empty() && fs::is_regular_file(File, ec);
  try {
    // The throw is a jump to the handler below, which blanks the labels and the view; a missing
    // file, an empty name and an aborted load all end there.
    if (!exists) throw std::runtime_error("no file");
    FFileSize = algo::getfilesize(File);
    if (FCheck->Checked()) {
      FView->Blank();
      FMView->SetPlaying(false);
      FMView->Clear();
      FPlayBtn->SetDown(false);
      const std::string ext = ExtOf(File);
      // An AVI is always treated as multi-frame, while GIF and TIFF files are first counted and
      // use the multi-frame view from two pictures on. A one-picture GIF therefore keeps the zoom
      // box enabled.
      bool multi = ext == "avi";
      if (ext == "gif") multi = FIO->EnumGifIm(File) > 1;
      if (ext == "tif" || ext == "tiff") multi = FIO->EnumTIFFIm(File) >= 2;
      if (multi) {
        FPlayBtn->SetEnabled(true);
        FZoom->SetEnabled(false);
        FView->SetVisible(false);
        FMView->SetVisible(true);
        FProgress->SetVisible(true);
        FMIO->LoadFromFile(File);
        FFrames = std::max(1, FMView->GetImageCount());
        if (FMView->GetImageCount() > 0) FMView->SetSelectedItem(0);
        if (FAlwaysAnimate && (ext == "avi" || ext == "gif")) {
          FPlayBtn->SetDown(true);
          FMView->SetPlaying(true);
        }
        ShowInfo(FMIO->Params(0));
      } else {
        FPlayBtn->SetEnabled(false);
        FZoom->SetEnabled(true);
        FMView->SetVisible(false);
        FView->SetVisible(true);
        FProgress->SetVisible(true);
        FIO->LoadFromFile(File);
        FFrames = 1;
        // A load can end without an exception and still have been aborted, so the flag is checked
        // before the parameters are shown.
        if (FIO->Aborting()) throw std::runtime_error("load failed");
        ShowInfo(&FIO->IOParams());
      }
      FProgress->SetVisible(false);
      FZoom->SetItemIndex(0);
      // Called directly so that the "Fit" entry just selected is applied to the newly loaded
      // picture.
      ZoomChange(nullptr);
      FPreviewBtn->SetEnabled(true);
    } else {
      // With the box unticked LoadFromFile is skipped and just the parameters are read; a FileType
      // of 0 leaves the labels in their empty state.
      FIO->ParamsFromFile(File);
      FFrames = 1;
      ShowInfo(FIO->IOParams().FileType != 0 ? &FIO->IOParams() : nullptr);
    }
  } catch (...) {
    FProgress->SetVisible(false);
    ShowInfo(nullptr);
    FPreviewBtn->SetEnabled(false);
    FView->Blank();
  }
  FInPreview = false;
}

void TOpenVexoraDialog::ZoomChange(TObject*) {
  // Parallel to the combo items: index 3 is "75%" and gives 75. Zero stands for Fit, and the range
  // check below covers the -1 of a combo with no selection.
  static const int values[] = {0, 25, 50, 75, 100, 125, 150, 175, 200, 300, 400};
  const int i = FZoom->ItemIndex();
  if (i < 0 || i >= static_cast<int>(std::size(values))) return;
  if (values[i] == 0) FView->Fit();
  else FView->SetZoom(values[i]);
}

void TOpenVexoraDialog::PlayClick(TObject*) {
  FMView->SetPlaying(FPlayBtn->Down());
  // The larger preview window cannot be opened from this button during playback.
  FPreviewBtn->SetEnabled(!FPlayBtn->Down());
}

void TOpenVexoraDialog::PreviewClick(TObject*) { ShowPreviewWindow(); }

void TOpenVexoraDialog::CheckClick(TObject*) {
  // Ticking the box loads the file selected now, which may differ from the one selected when it
  // was unticked.
  if (FCheck->Checked()) PreviewFile(FHost->SelectedPath());
  else ClearPreview();
}

void TOpenVexoraDialog::Progress(TObject*, int Per) {
  FProgress->SetPosition(std::clamp(Per, 0, 100));
}

// Shows a copy of the current picture in a modal window. Width and Height are optional and receive
// the client size before the window opens, so they are filled even though the call returns after
// it closes.
void TOpenVexoraDialog::ShowPreviewWindow(int* Width, int* Height) {
  TBitmap copy;
  if (FMView->Visible() && FMView->GetImageCount() > 0) {
    // With no frame selected the index is negative, and the first frame is used instead.
    const int i = std::max(0, FMView->SelectedImage());
    if (TBitmap* b = FMView->GetBitmap(i)) {
      algo::CopyBitmap(b, &copy);
      // Pairs with GetBitmap above; the copy has to be made before the frame is released.
      FMView->ReleaseBitmap(i);
    }
  } else {
    algo::CopyBitmap(FView->Bitmap(), &copy);
  }
  TForm form;
  form.SetName("PreviewForm");
  form.SetCaption(vxmsg(VXMSG_PREVIEW, FMsgLanguage) + ": " + FHost->SelectedPath());
  form.SetBorderStyle(bsSizeToolWin);
  // Lets the form see keys before the focused view does, which PreviewKey needs to catch Escape.
  form.SetKeyPreview(true);
  form.SetPosition(poScreenCenter);
  const int sw = Screen().Width(), sh = Screen().Height();
  // Keeps each side between 100 pixels and the screen size. On a screen 1920 wide, a picture of 40
  // gives 100, one of 800 stays 800 and one of 3000 gives 1920, with scroll bars for the rest.
  auto side = [](int pic, int screen) { return pic <= 100 ? 100 : pic >= screen ? screen : pic; };
  form.SetClientSize(side(copy.Width(), sw), side(copy.Height(), sh));
  auto* v = new TVexoraView(&form);
  v->SetParent(&form);
  v->SetAlign(alClient);
  v->SetScrollBars(ssBoth);
  v->SetCenter(true);
  v->SetBackGround(clWhite);
  v->SetBackgroundStyle(vxbsChessboard);
  v->Assign(&copy);
  form.OnKeyDown = TKeyEvent(this, &TOpenVexoraDialog::PreviewKey);
  if (Width) *Width = form.ClientWidth();
  if (Height) *Height = form.ClientHeight();
  form.ShowModal();
}

void TOpenVexoraDialog::PreviewKey(TObject* Sender, int& Key, TShiftState) {
  if (Key == VK_ESCAPE)
    if (auto* f = dynamic_cast<TForm*>(Sender)) f->SetModalResult(mrCancel);
}

// ---------------------------------------------------------------- save

TSaveVexoraDialog::TSaveVexoraDialog(TComponent* AOwner) : TOpenVexoraDialog(AOwner, fdSave) {
  FOptions = ofHideReadOnly | ofOverwritePrompt;
  FFilter = "JPEG Bitmap (JPG)|*.jpg|CompuServe Bitmap (GIF)|*.gif|TIFF Bitmap (TIF)|*.tif|PaintBrush (PCX)|*.pcx"
            "|Portable Network Graphics (PNG)|*.png|Windows Bitmap (BMP)|*.bmp|OS/2 Bitmap (BMP)|*.bmp";
  FAdvanced->OnClick = TNotifyEvent(this, &TSaveVexoraDialog::AdvancedClick);
}

TSaveVexoraDialog::~TSaveVexoraDialog() {
  // Without this the attached component would later notify a dialog that no longer exists.
  if (FAttached) FAttached->RemoveFreeNotification(this);
}

void TSaveVexoraDialog::SetAttachedVexoraIO(TComponent* C) {
  // A component of any other class is ignored and the present attachment kept; null is accepted
  // and detaches.
  if (C && !dynamic_cast<TVexoraIO*>(C) && !dynamic_cast<TVexoraMIO*>(C)) return;
  if (FAttached) FAttached->RemoveFreeNotification(this);
  FAttached = C;
  if (FAttached) FAttached->FreeNotification(this);
}

void TSaveVexoraDialog::Notification(TComponent* AComponent, TOperation Operation) {
  TOpenVexoraDialog::Notification(AComponent, Operation);
  // The attached component is not owned here and may be freed first, so the pointer is dropped
  // when its removal is announced.
  if (Operation == opRemove && AComponent == FAttached) FAttached = nullptr;
}

// Points at the component's live parameters, not at a copy, so writing through the result changes
// what the component holds. For the multi-frame component these are the parameters of frame 0.
TIOParamsVals* TSaveVexoraDialog::AttachedParams() const {
  if (auto* io = dynamic_cast<TVexoraIO*>(FAttached)) return &io->IOParams();
  if (auto* mio = dynamic_cast<TVexoraMIO*>(FAttached)) return mio->Params(0);
  return nullptr;
}

bool TSaveVexoraDialog::Execute() {
  // The sd constants are bit positions in FExOptions, hence the shift before the test.
  FShowPreviews = (FExOptions & (1u << sdShowPreview)) != 0;
  if (FAutoSetFilter) FFilter = BuildStrFilter();
  FAdvanced->SetCaption(vxmsg(VXMSG_ADVANCED, FMsgLanguage) + "...");
  FAdvanced->SetVisible((FExOptions & (1u << sdShowAdvanced)) != 0);
  FCheck->SetCaption(vxmsg(VXMSG_PREVIEW, FMsgLanguage));
  FCheck->SetVisible(FShowPreviews);
  // The side panel holds both the preview and the Advanced button, so it is hidden when neither is
  // wanted.
  FHost->SidePanel()->SetVisible(FShowPreviews || FAdvanced->Visible());
  TIOParamsVals* p = AttachedParams();
  if (dynamic_cast<TVexoraMIO*>(FAttached) && !p) return false;  // no pictures to save
  // Taken before the dialog runs, since the Advanced button can change the live parameters while
  // it is open.
  if (p) FCopy.Assign(*p);
  const bool ok = RunHost();
  if (!ok) {
    // Whatever the Advanced button changed is undone.
    if (p) p->Assign(FCopy);
    return false;
  }
  // A name typed without an extension gets the first one of the chosen type: "photo" under "*.jpg"
  // becomes "photo.jpg". A name that has an extension is kept, even if it differs from the type.
  if (fs::path(FFileName).extension().empty()) {
    const std::string ext = files::FirstExtension(CurrentPattern());
    if (!ext.empty()) FFileName += "." + ext;
  }
  return true;
}

void TSaveVexoraDialog::TypeChanged() {
  // The combo counts from 0 and the filter index from 1, so the first type is 1.
  const int index = FHost->Form()->TypeCombo->ItemIndex() + 1;
  if (index == FLastIndex) return;
  FLastIndex = index;
  TEdit* e = FHost->Form()->FileNameEdit;
  const std::string ext = files::FirstExtension(CurrentPattern());
  // A wildcard such as the one in "*.*" is no usable extension, so the typed name is then left
  // alone.
  if (!e->Text().empty() && !ext.empty() && ext.find_first_of("*?") == std::string::npos)
    e->SetText(VXReplaceExtension(e->Text(), ext));
}

void TSaveVexoraDialog::AdvancedClick(TObject*) {
  // The extension in the name box decides the page, with FDefaultExt as the fallback; if neither
  // is known the click does nothing.
  std::string ext = ExtOf(FHost->Form()->FileNameEdit->Text());
  int page = VXPreviewPageOfExt(ext);
  if (page < 0) page = VXPreviewPageOfExt(FDefaultExt);
  if (page < 0) return;
  // The page index becomes a one-bit mask, index 2 giving 4, so a single page is requested. The
  // multi-frame component is asked for frame 0, the same frame whose parameters Execute saves and
  // restores.
  if (auto* io = dynamic_cast<TVexoraIO*>(FAttached)) io->DoPreviews(TPreviewParams(1u << page));
  else if (auto* mio = dynamic_cast<TVexoraMIO*>(FAttached)) mio->DoPreviews(0, TPreviewParams(1u << page));
}

}  // namespace vx
