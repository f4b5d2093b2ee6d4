// The processing preview form: the processing region in a source view, the
// page's operation applied live to the visible part of it in a result view,
// and on OK the operation applied to the whole source, which the caller
// copies back where the region came from.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include <vexora/components/Vexora.h>
#include <vexora/foundation/MsgWords.h>
#include <vexora/platform/ui/Forms.h>
#include <vexora/platform/ui/widgets/StdCtrls.h>
#include <vexora/proc/VexoraProc.h>

namespace vx {

// Pages in tab order; the effect of page i is TPreviewEffect(i + 1).
enum TVXPreviewPage {
  pvContrast, pvHSV, pvHSL, pvRGB, pvUserFilter, pvEqualization, pvBumpMap, pvLens, pvWave, pvMorph, pvRotate, pvFFT,
  pvCount
};

class TfPreviews : public TForm {
 public:
  explicit TfPreviews(TComponent* AOwner = nullptr);
  ~TfPreviews() override;
  std::string ClassName() const override { return "TfPreviews"; }

  // What DoPreviews of the processing component does through the hook:
  // shows the form on its processing region and, on OK, puts the result
  // back in place of that region (with undo when the component keeps it).
  static bool Run(TVexoraProc* Sender, TPreviewEffects Effects);

  void SetSource(TBitmap* Source);
  void SetEffects(TPreviewEffects E) { FEffects = E; }
  void SetLockDefault(bool v) { FLockDefault = v; }
  void SetLanguage(TMsgLanguage L);
  void SetProgress(TProgressEvent E, TObject* Sender) {
    FProgressEvent = E;
    FProgressSender = Sender;
  }

  void Activate();
  // Rebuilds the result from the source view's visible part.
  void RefreshPreview();
  void ResetParameters(bool All);
  // OK without the modal loop: the operation on the whole source.
  void ApplyFinal();
  bool Execute();

  TVexora* SourceView() const { return FSource; }
  TVexora* ResultView() const { return FResult; }
  TPageControl* Pages() const { return FPages; }
  TTabSheet* Page(TVXPreviewPage P) const { return FPage[P]; }
  TVXPreviewPage ActivePage() const;
  // Sets a parameter as the user does (slider and edit mirrored); Name is
  // the control's name ("RgbRed", "WaveAmplitude" …).
  void SetValue(const std::string& Name, int Value);
  int Value(const std::string& Name) const;
  // A click on the result view at a client point (what the mouse does).
  void ResultClick(int X, int Y);
  // Source-picture point of a result-view client point.
  TPoint ResultToSource(int X, int Y) const;

 private:
  struct TSlider {
    std::string Name;
    TLabel* Label = nullptr;
    TTrackBar* Bar = nullptr;
    TEdit* Edit = nullptr;
    int Min = 0, Max = 0, Default = 0;
    TMsgLanguageWords Word;
    std::string Suffix;
  };
  TTabSheet* AddPage(const char* Name, const char* Caption);
  TSlider& AddSlider(TVXPreviewPage P, const char* Name, const char* Caption, int Min, int Max, int Def,
                     TMsgLanguageWords Word, const char* Suffix = ":");
  TSlider* Find(const std::string& Name);
  const TSlider* Find(const std::string& Name) const;
  int V(const std::string& Name) const { return Value(Name); }
  void ApplyTo(TVexora* View, bool ToResult);
  void Restore();
  void Live();
  void SliderBar(TObject* Sender);
  void SliderEdit(TObject* Sender);
  void Changed(TObject*);
  void PageChange(TObject*);
  void PreviewClick(TObject*);
  void LockClick(TObject*);
  void CopyClick(TObject*);
  void OKClick(TObject*);
  void PresetChange(TObject*);
  void LoadClick(TObject*);
  void SaveClick(TObject*);
  void FlipClick(TObject*);
  void FftClear(TObject*);
  void FftReset(TObject*);
  void SourceChange(TObject*, int);
  void ResultMouse(TObject*, TMouseButton Button, TShiftState Shift, int X, int Y);
  TGraphFilter KernelFromEdits() const;

  TPreviewEffects FEffects = 1;
  bool FLockDefault = false;
  bool FFinal = false;
  bool FFilling = false;
  bool FFlipClicked = false;
  TMsgLanguage FLanguage = msSystem;
  TProgressEvent FProgressEvent;
  TObject* FProgressSender = nullptr;
  bool FInit[pvCount] = {};
  int FMeans[3] = {128, 128, 128};

  TVexora* FSource = nullptr;
  TVexora* FResult = nullptr;
  TBitmap FUndo;
  TLabel *FSourceLabel = nullptr, *FResultLabel = nullptr;
  TButton *FOK = nullptr, *FCancel = nullptr, *FCopy = nullptr, *FPreview = nullptr;
  TSpeedButton* FLock = nullptr;
  TPageControl* FPages = nullptr;
  TTabSheet* FPage[pvCount] = {};
  std::vector<std::unique_ptr<TSlider>> FSliders;
  // user filter
  TEdit* FKernel[9] = {};
  TEdit* FDivisor = nullptr;
  TComboBox* FPresets = nullptr;
  TButton *FLoad = nullptr, *FSave = nullptr;
  // equalization, wave, morph, rotate, fft
  TCheckBox* FEqualize = nullptr;
  TCheckBox* FReflective = nullptr;
  TComboBox* FMorph = nullptr;
  TCheckBox *FFlipH = nullptr, *FFlipV = nullptr;
  TVexora* FSpectrum = nullptr;
  TCheckBox* FGray = nullptr;
  TButton *FClear = nullptr, *FReset = nullptr;
  std::unique_ptr<TVXFtImage> FFt;
  int FThumbW = 0, FThumbH = 0;
};

}  // namespace vx
