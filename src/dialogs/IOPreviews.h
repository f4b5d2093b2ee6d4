// The save-parameters form: the source picture on the left, the picture as
// it comes back after saving on the right (following the source's zoom and
// scroll), the encoded size, and one page of controls per format. OK copies
// the active page's values into the caller's record; Cancel leaves it alone.
#pragma once
#include <string>

#include <vexora/codecs/IOParams.h>
#include <vexora/components/Vexora.h>
#include <vexora/io/VexoraIO.h>
#include <vexora/platform/ui/Forms.h>
#include <vexora/platform/ui/widgets/StdCtrls.h>

namespace vx {

class TfIOPreviews : public TForm {
 public:
  explicit TfIOPreviews(TComponent* AOwner = nullptr);
  ~TfIOPreviews() override;
  std::string ClassName() const override { return "TfIOPreviews"; }

  // The picture shown (copied) and the record OK writes into (linked).
  void SetSource(TBitmap* Source);
  void SetParams(TIOParamsVals* Params) { FParams = Params; }
  void SetLockDefault(bool v) { FLockDefault = v; }
  // Stores the pages; ppAUTO adds the page of the record's FileType. False
  // only when nothing remains to be shown.
  bool SetPreviewParams(TPreviewParams Pages);
  void SetLanguage(TMsgLanguage Language);

  // Fills the pages and computes the first result (Execute does this first).
  void Activate();
  // Recomputes the result of the active page.
  void ApplyAct();
  // The active page's values into the caller's record.
  void CopyToParams();

  TVexora* SourceView() const { return FSource; }
  TVexora* ResultView() const { return FResult; }
  TPageControl* Pages() const { return FPages; }
  TTabSheet* Page(TPreviewParam P) const;
  const TIOParamsVals& Working() const { return FWork; }
  // The compressed-size label of the active page.
  std::string CompressedText() const;
  std::string UncompressedText() const;
  // Activates, runs modally, and on OK copies into the record: true on OK.
  bool Execute();

 private:
  struct Sizes {
    TLabel* Orig = nullptr;
    TLabel* Comp = nullptr;
  };
  TTabSheet* AddPage(const char* Name, const char* Caption);
  TComboBox* AddCombo(TTabSheet* P, const char* Name, const char* Caption, int X, int Y, int W,
                      std::initializer_list<const char*> Items);
  TCheckBox* AddCheck(TTabSheet* P, const char* Name, const char* Caption, int X, int Y);
  TEdit* AddEdit(TTabSheet* P, const char* Name, const char* Caption, int X, int Y, int W);
  TPanel* AddColor(TTabSheet* P, const char* Name, const char* Caption, int X, int Y);
  Sizes AddSizes(TTabSheet* P);
  TPreviewParam ActiveKind() const;
  void FillControls();
  void ReadControls();
  void ShowColor(TPanel* P, TRGB c);
  void Changed(TObject* Sender);
  void Stored(TObject* Sender);
  void PageChange(TObject*);
  void PreviewClick(TObject*);
  void LockClick(TObject*);
  void ColorClick(TObject* Sender);
  void SourceChange(TObject* Sender, int Change);
  void Progress(TObject*, int Per);
  void FollowSource();
  // The part of the picture the source view shows, widened to whole 16-pixel
  // blocks so that its encode matches the whole picture's there.
  TRect JpegVisibleRect() const;
  // Encodes and decodes one part of the picture with the values of the last
  // result, into the result picture.
  void JpegPart(const TRect& R);

  TIOParamsVals* FParams = nullptr;
  TIOParamsVals FWork;
  TVexoraIO* FIO = nullptr;
  TVexoraProc* FProc = nullptr;
  TPreviewParams FPagesSet = 0;
  TMsgLanguage FLanguage = msSystem;
  bool FLockDefault = false;
  bool FFilled = false;
  int FBase = 0, FDivisor = 1;
  // Values of the JPEG result shown and the part of it that is up to date.
  TIOParamsVals FJpegVals;
  TRect FJpegDone;

  TVexora* FSource = nullptr;
  TVexora* FResult = nullptr;
  TLabel *FSourceLabel = nullptr, *FResultLabel = nullptr;
  TProgressBar* FBar = nullptr;
  TButton *FOK = nullptr, *FCancel = nullptr, *FPreview = nullptr;
  TSpeedButton* FLock = nullptr;
  TPageControl* FPages = nullptr;
  TTabSheet* FPage[8] = {};
  Sizes FSizes[8];
  // JPEG
  TEdit* FJQuality = nullptr;
  TTrackBar* FJQualityBar = nullptr;
  TComboBox *FJDct = nullptr, *FJPhotometric = nullptr;
  TEdit* FJSmooth = nullptr;
  TCheckBox *FJOptimal = nullptr, *FJProgressive = nullptr;
  // TIFF
  TComboBox *FTCompression = nullptr, *FTPhotometric = nullptr, *FTColors = nullptr;
  TEdit *FTIndex = nullptr, *FTXPos = nullptr, *FTYPos = nullptr, *FTName = nullptr, *FTDescription = nullptr,
        *FTPageName = nullptr, *FTPageNumber = nullptr, *FTPagesCount = nullptr;
  // GIF
  TEdit *FGIndex = nullptr, *FGDelay = nullptr, *FGXPos = nullptr, *FGYPos = nullptr;
  TComboBox* FGColors = nullptr;
  TCheckBox *FGTransparent = nullptr, *FGInterlaced = nullptr;
  TPanel *FGTranspColor = nullptr, *FGBackground = nullptr;
  // BMP, PCX
  TComboBox *FBCompression = nullptr, *FBColors = nullptr, *FXCompression = nullptr, *FXColors = nullptr;
  // PNG
  TComboBox *FPColors = nullptr, *FPFilter = nullptr, *FPCompression = nullptr;
  TCheckBox* FPInterlaced = nullptr;
  TPanel* FPBackground = nullptr;
};

// Bits and samples of a colour-list entry, and the entry of bits and samples.
struct TVXDepth {
  int Bits, Samples;
};
TVXDepth VXDepthOfEntry(TPreviewParam Page, int Entry);
int VXEntryOfDepth(TPreviewParam Page, int Bits, int Samples);
// Entries the palette picker may show: 2^Bits, never more than the palette holds.
int VXPickerEntries(const TIOParamsVals& P, int Bits);

}  // namespace vx
