// The open and save picture dialogs: the file chooser of the widget kit with
// a picture panel at the side (one picture in an image view, or the frames
// of an animated GIF, multi-page TIFF or AVI in a multi-image view with a
// play button) and an information panel below (size, resolution, colours,
// file and memory size, format). The save dialog adds the Advanced button
// that opens the save-parameters form of an attached I/O component and
// keeps the name's extension in step with the chosen type.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <vexora/codecs/IOParams.h>
#include <vexora/foundation/VxDefs.h>
#include <vexora/io/VexoraIO.h>
#include <vexora/multi/VexoraMIO.h>
#include <vexora/multi/VexoraMView.h>
#include <vexora/platform/ui/dialogs/FileDialog.h>
#include <vexora/platform/ui/widgets/StdCtrls.h>
#include <vexora/views/VexoraView.h>

namespace vx {

// ---- texts the panels show (free functions so they can be checked alone)

// "All graphics|*.tif;…;*.avi|TIFF Bitmap (TIF;TIFF)|*.tif;*.tiff|…|Video for Windows (AVI)|*.avi"
// from the format registry, application formats included.
std::string BuildStrFilter();
// "1023 bytes" below 1 KiB, else whole KiB ("1 Kb").
std::string VXSizeText(int64_t Bytes);
// The number of colours of SamplesPerPixel × BitsPerSample bits, in decimal
// and exact for any depth (2^48 and 2^64 included); four 8-bit samples
// count as 24 bits of colour.
std::string VXColorCountText(int SamplesPerPixel, int BitsPerSample);
// Memory of the decoded picture: rows of 1 bit for one 1-bit sample, else
// 24 bits, times the height and frames, in 64 bits.
int64_t VXPictureMemory(const TIOParamsVals& P, int Frames);

struct TVXPictureInfo {
  std::string Size;        // "100 x 10 pixel[ , 3 frames]"
  std::string Colors;      // "256 colors (8 bit)"
  std::string Resolution;  // "72 x 72 dpi"
  std::string Format;      // the record's file type name
  std::string Sizes;       // "File: 1 Kb   Mem: 2 Kb"
};
// Every text empty without a record.
TVXPictureInfo VXPictureInfo(const TIOParamsVals* P, int64_t FileSize, int Frames, TMsgLanguage Language);
// A directory as the dialog keeps it: one trailing "/" (or "\") dropped,
// except when it is the whole path ("/") or follows ":" ("C:\").
std::string VXTrimInitialDir(const std::string& Dir);
// Name with its extension replaced by Ext ("photo.jpg", "png" → "photo.png");
// a name without extension gets one. The folder part is left alone.
std::string VXReplaceExtension(const std::string& Name, const std::string& Ext);
// The save-parameters page of an extension ("jpg" → ppJPEG …), -1 for none.
int VXPreviewPageOfExt(const std::string& Ext);

class TVXCommonDialog : public TComponent {
 public:
  explicit TVXCommonDialog(TComponent* AOwner);
  std::string ClassName() const override { return "TVXCommonDialog"; }
  bool Ctl3D() const { return FCtl3D; }
  void SetCtl3D(bool v) { FCtl3D = v; }
  int HelpContext() const { return FHelpContext; }
  void SetHelpContext(int v) { FHelpContext = v; }
  TMsgLanguage MsgLanguage() const { return FMsgLanguage; }
  void SetMsgLanguage(TMsgLanguage v) { FMsgLanguage = v; }
  TNotifyEvent OnClose;
  TNotifyEvent OnShow;

 protected:
  bool FCtl3D = true;
  int FHelpContext = 0;
  TMsgLanguage FMsgLanguage = msSystem;
};

class TOpenVexoraDialog : public TVXCommonDialog {
 public:
  explicit TOpenVexoraDialog(TComponent* AOwner) : TOpenVexoraDialog(AOwner, fdOpen) {}
  ~TOpenVexoraDialog() override;
  std::string ClassName() const override { return "TOpenVexoraDialog"; }

  const std::string& DefaultExt() const { return FDefaultExt; }
  void SetDefaultExt(const std::string& s) { FDefaultExt = s; }
  const std::string& FileName() const { return FFileName; }
  void SetFileName(const std::string& s) { FFileName = s; }
  const std::string& Filter() const { return FFilter; }
  void SetFilter(const std::string& s) { FFilter = s; }
  int FilterIndex() const { return FFilterIndex; }
  void SetFilterIndex(int v) { FFilterIndex = v; }
  const std::string& InitialDir() const { return FInitialDir; }
  void SetInitialDir(const std::string& s) { FInitialDir = VXTrimInitialDir(s); }
  TFileOptions Options() const { return FOptions; }
  void SetOptions(TFileOptions o) { FOptions = o; }
  const std::string& Title() const { return FTitle; }
  void SetTitle(const std::string& s) { FTitle = s; }
  bool AutoSetFilter() const { return FAutoSetFilter; }
  void SetAutoSetFilter(bool v) { FAutoSetFilter = v; }
  bool AlwaysAnimate() const { return FAlwaysAnimate; }
  void SetAlwaysAnimate(bool v) { FAlwaysAnimate = v; }
  const std::vector<std::string>& Files() const { return FFiles; }

  TCloseQueryEvent OnCanClose;
  TNotifyEvent OnFolderChange;
  TNotifyEvent OnSelectionChange;
  TNotifyEvent OnTypeChange;

  virtual bool Execute();

  // The parts, for the application and for tests.
  TFileDialog* Host() const { return FHost; }
  TVexoraView* PreviewView() const { return FView; }
  TVexoraMView* PreviewMView() const { return FMView; }
  TLabel* PicLabel1() const { return FPic1; }
  TLabel* PicLabel2() const { return FPic2; }
  TLabel* PicLabel3() const { return FPic3; }
  TLabel* InfoLabel1() const { return FInfo1; }
  TLabel* InfoLabel2() const { return FInfo2; }
  TComboBox* ZoomCombo() const { return FZoom; }
  TSpeedButton* PreviewButton() const { return FPreviewBtn; }
  TSpeedButton* PlayButton() const { return FPlayBtn; }
  TCheckBox* PreviewCheck() const { return FCheck; }
  TButton* AdvancedButton() const { return FAdvanced; }
  // Frames of the file previewed last (1 for a single picture).
  int Frames() const { return FFrames; }
  // Previews the named file as a selection in the list does.
  void PreviewFile(const std::string& File);
  // The larger preview window (modal); the form's client size is returned
  // through Width/Height when asked.
  void ShowPreviewWindow(int* Width = nullptr, int* Height = nullptr);

 protected:
  TOpenVexoraDialog(TComponent* AOwner, TFileDialogMode Mode);
  bool RunHost();
  void ShowInfo(const TIOParamsVals* P);
  void ClearPreview();
  std::string CurrentPattern() const;
  virtual void TypeChanged();

  std::string FDefaultExt, FFileName, FFilter, FInitialDir, FTitle;
  int FFilterIndex = 1;
  TFileOptions FOptions = ofHideReadOnly;
  bool FAutoSetFilter = true;
  bool FAlwaysAnimate = false;
  bool FShowPreviews = true;
  bool FInPreview = false;
  int FFrames = 1;
  int FLastIndex = 1;
  int64_t FFileSize = 0;
  std::vector<std::string> FFiles;

  TFileDialog* FHost = nullptr;
  TPanel* FInfoPanel = nullptr;
  TPanel* FPicPanel = nullptr;
  TLabel *FPic1 = nullptr, *FPic2 = nullptr, *FPic3 = nullptr, *FInfo1 = nullptr, *FInfo2 = nullptr;
  TComboBox* FZoom = nullptr;
  TSpeedButton* FPreviewBtn = nullptr;
  TSpeedButton* FPlayBtn = nullptr;
  TVexoraView* FView = nullptr;
  TVexoraIO* FIO = nullptr;
  TVexoraMView* FMView = nullptr;
  TVexoraMIO* FMIO = nullptr;
  TProgressBar* FProgress = nullptr;
  TButton* FAdvanced = nullptr;
  TCheckBox* FCheck = nullptr;

 private:
  void HostShow(TObject*);
  void HostClose(TObject*);
  void HostSelection(TObject*);
  void HostFolder(TObject*);
  void HostType(TObject*);
  void HostCanClose(TObject*, bool& CanClose);
  void ZoomChange(TObject*);
  void PlayClick(TObject*);
  void PreviewClick(TObject*);
  void CheckClick(TObject*);
  void Progress(TObject*, int Per);
  void PreviewKey(TObject* Sender, int& Key, TShiftState Shift);
};

enum TVXSaveDlgOptItem { sdShowPreview, sdShowAdvanced };
using TVXSaveDlgOpt = uint8_t;  // bit set of TVXSaveDlgOptItem

class TSaveVexoraDialog : public TOpenVexoraDialog {
 public:
  explicit TSaveVexoraDialog(TComponent* AOwner);
  ~TSaveVexoraDialog() override;
  std::string ClassName() const override { return "TSaveVexoraDialog"; }

  TVXSaveDlgOpt ExOptions() const { return FExOptions; }
  void SetExOptions(TVXSaveDlgOpt v) { FExOptions = v; }
  // A TVexoraIO or TVexoraMIO; anything else is refused (nothing changes).
  TComponent* AttachedVexoraIO() const { return FAttached; }
  void SetAttachedVexoraIO(TComponent* C);

  bool Execute() override;
  // What the Advanced button does.
  void AdvancedClick(TObject* = nullptr);

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void TypeChanged() override;

 private:
  TIOParamsVals* AttachedParams() const;
  TVXSaveDlgOpt FExOptions = (1u << sdShowPreview) | (1u << sdShowAdvanced);
  TComponent* FAttached = nullptr;
  TIOParamsVals FCopy;
};

}  // namespace vx
