// The all-in-one component: an image view that owns an I/O component and a
// processing component attached to itself, so an application places one
// control and gets loading, saving, scanning, processing and the preview
// forms. Apart from construction, the paste-point conversion, Assign and the
// fan-out of shared settings, every operation forwards unchanged.
#pragma once
#include <string>
#include <utility>

#include <vexora/io/VexoraIO.h>
#include <vexora/proc/VexoraProc.h>
#include <vexora/views/VexoraView.h>

namespace vx {

// Forwards every overload of Name to the owned component Member.
#define VX_FORWARD(Member, Name)                                      \
  template <class... A>                                               \
  decltype(auto) Name(A&&... a) {                                     \
    return Member->Name(std::forward<A>(a)...);                       \
  }

// Both components exist from the end of the constructor until the destructor runs, which is why
// the accessors and forwarders dereference FProc and FIO without a check. A setting that both
// components hold is written to both by a setter in the .cpp and read back from just one of them.
class TVexora : public TVexoraView {
 public:
  // Creates FProc before FIO, each with this control as owner and attached view. Auto-undo is
  // switched on for the processing side, so an application that does not want it must call
  // SetAutoUndo(false).
  explicit TVexora(TComponent* AOwner);
  // Deletes both components, so a pointer obtained earlier from IO() or Proc() must not be used
  // once the control is gone.
  ~TVexora() override;
  std::string ClassName() const override { return "TVexora"; }

  // Lent, not handed over: the control deletes the component itself. A shared setting changed
  // directly on IO() or Proc() misses the fan-out; for example, Proc()->SetMsgLanguage(l) does not
  // pass the language on to the I/O component.
  TVexoraIO* IO() const { return FIO; }
  TVexoraProc* Proc() const { return FProc; }

  // ---- shared settings
  bool AutoUndo() const { return FProc->AutoUndo(); }
  void SetAutoUndo(bool v) { FProc->SetAutoUndo(v); }
  // Reports the processing component's handler, which stands for both as long as handlers are set
  // through SetOnProgress; one placed on IO()->OnProgress alone does not show here.
  TProgressEvent OnProgress() const { return FProc->OnProgress; }
  void SetOnProgress(TProgressEvent e);
  TMsgLanguage MsgLanguage() const { return FProc->MsgLanguage(); }
  void SetMsgLanguage(TMsgLanguage l);
  // Kept apart from IOPreviewsParams and of a different type: setting one leaves the other as it
  // was, so an application that uses both kinds of preview sets each.
  TPRPreviewsParams ProcPreviewsParams() const { return FProc->PreviewsParams(); }
  void SetProcPreviewsParams(TPRPreviewsParams v) { FProc->SetPreviewsParams(v); }
  TIOPreviewsParams IOPreviewsParams() const { return FIO->PreviewsParams(); }
  void SetIOPreviewsParams(TIOPreviewsParams v) { FIO->SetPreviewsParams(v); }
  // Read from the I/O component, whereas the progress event and the language are read from the
  // processing one. Editing the font through this pointer bypasses SetPreviewFont, the call that
  // passes a font to both components.
  TFont* PreviewFont() { return FIO->PreviewFont(); }
  void SetPreviewFont(TFont* Font);
  bool StreamHeaders() const { return FIO->StreamHeaders(); }
  void SetStreamHeaders(bool v) { FIO->SetStreamHeaders(v); }
  // Held by the processing component alone. OnIOPreview is its counterpart on the I/O side, with
  // its own event type, so watching both takes two assignments.
  TVXPreviewEvent OnPreview() const { return FProc->OnPreview; }
  void SetOnPreview(TVXPreviewEvent e) { FProc->OnPreview = e; }
  TVXIOPreviewEvent OnIOPreview() const { return FIO->OnIOPreview; }
  void SetOnIOPreview(TVXIOPreviewEvent e) { FIO->OnIOPreview = e; }

  // The reference is passed straight through from the I/O component, so edits need no setter call
  // afterwards. Storing the result in a plain variable copies the parameters, and changes to that
  // copy have no effect here.
  TIOParamsVals& IOParams() { return FIO->IOParams(); }
  TVXTWainParams& TWainParams() { return FIO->TWainParams(); }
  bool Aborting() const { return FIO->Aborting(); }
  void SetAborting(bool v) { FIO->SetAborting(v); }
  bool CanUndo() const { return FProc->CanUndo(); }

  // ---- processing
  VX_FORWARD(FProc, SaveUndo)
  VX_FORWARD(FProc, ClearUndo)
  VX_FORWARD(FProc, Undo)
  VX_FORWARD(FProc, Negative)
  VX_FORWARD(FProc, HSLvar)
  VX_FORWARD(FProc, HSVvar)
  VX_FORWARD(FProc, IntensityRGBall)
  VX_FORWARD(FProc, Contrast)
  VX_FORWARD(FProc, ApplyFilter)
  VX_FORWARD(FProc, ApplyFilterPreset)
  VX_FORWARD(FProc, ConvertToGray)
  VX_FORWARD(FProc, CastColorRange)
  VX_FORWARD(FProc, Rotate)
  VX_FORWARD(FProc, Flip)
  VX_FORWARD(FProc, ImageResize)
  VX_FORWARD(FProc, Resample)
  VX_FORWARD(FProc, DoPreviews)
  VX_FORWARD(FProc, Clear)
  VX_FORWARD(FProc, SelCopyToClip)
  VX_FORWARD(FProc, CopyToClipboard)
  VX_FORWARD(FProc, SelPasteFromClipStretch)
  VX_FORWARD(FProc, PasteFromClipboard)
  VX_FORWARD(FProc, SelCutToClip)
  VX_FORWARD(FProc, Merge)
  VX_FORWARD(FProc, Threshold)
  VX_FORWARD(FProc, HistEqualize)
  VX_FORWARD(FProc, HistAutoEqualize)
  VX_FORWARD(FProc, ClearSel)
  VX_FORWARD(FProc, ConvertTo)
  VX_FORWARD(FProc, CropSel)
  VX_FORWARD(FProc, BumpMapping)
  VX_FORWARD(FProc, GetHistogram)
  VX_FORWARD(FProc, CalcImagePalette)
  VX_FORWARD(FProc, CalcImageNumColors)
  VX_FORWARD(FProc, GetHSVChannel)
  VX_FORWARD(FProc, GetHSVChannelAll)
  VX_FORWARD(FProc, GetRGBChannel)
  VX_FORWARD(FProc, GetRGBChannelAll)
  VX_FORWARD(FProc, ConvertToBWOrdered)
  VX_FORWARD(FProc, ConvertToBWThreshold)
  VX_FORWARD(FProc, ConvertTo24Bit)
  VX_FORWARD(FProc, Lens)
  VX_FORWARD(FProc, Wave)
  VX_FORWARD(FProc, WriteHiddenText)
  VX_FORWARD(FProc, WriteHiddenData)
  VX_FORWARD(FProc, ReadHiddenText)
  VX_FORWARD(FProc, ReadHiddenData)
  VX_FORWARD(FProc, GetHiddenDataSpace)
  VX_FORWARD(FProc, FTCreateImage)
  VX_FORWARD(FProc, FTConvertFrom)
  VX_FORWARD(FProc, FTDisplayFrom)
  VX_FORWARD(FProc, Maximum)
  VX_FORWARD(FProc, Minimum)
  VX_FORWARD(FProc, Opening)
  VX_FORWARD(FProc, Closing)

  // ---- I/O
  VX_FORWARD(FIO, LoadFromFile)
  VX_FORWARD(FIO, SaveToFile)
  VX_FORWARD(FIO, LoadFromStream)
  VX_FORWARD(FIO, SaveToStream)
  VX_FORWARD(FIO, ParamsFromFile)
  VX_FORWARD(FIO, ParamsFromStream)
  VX_FORWARD(FIO, LoadFromFileBMP)
  VX_FORWARD(FIO, SaveToFileBMP)
  VX_FORWARD(FIO, LoadFromStreamBMP)
  VX_FORWARD(FIO, SaveToStreamBMP)
  VX_FORWARD(FIO, LoadFromFileICO)
  VX_FORWARD(FIO, LoadFromStreamICO)
  VX_FORWARD(FIO, LoadFromFileCUR)
  VX_FORWARD(FIO, LoadFromStreamCUR)
  VX_FORWARD(FIO, LoadFromFilePCX)
  VX_FORWARD(FIO, SaveToFilePCX)
  VX_FORWARD(FIO, LoadFromStreamPCX)
  VX_FORWARD(FIO, SaveToStreamPCX)
  VX_FORWARD(FIO, LoadFromFileGif)
  VX_FORWARD(FIO, SaveToFileGif)
  VX_FORWARD(FIO, InsertToFileGif)
  VX_FORWARD(FIO, LoadFromStreamGif)
  VX_FORWARD(FIO, SaveToStreamGif)
  VX_FORWARD(FIO, LoadFromFileTIFF)
  VX_FORWARD(FIO, SaveToFileTIFF)
  VX_FORWARD(FIO, InsertToFileTIFF)
  VX_FORWARD(FIO, LoadFromStreamTIFF)
  VX_FORWARD(FIO, SaveToStreamTIFF)
  VX_FORWARD(FIO, LoadFromFileJpeg)
  VX_FORWARD(FIO, SaveToFileJpeg)
  VX_FORWARD(FIO, LoadFromStreamJpeg)
  VX_FORWARD(FIO, SaveToStreamJpeg)
  VX_FORWARD(FIO, LoadFromFilePNG)
  VX_FORWARD(FIO, SaveToFilePNG)
  VX_FORWARD(FIO, LoadFromStreamPNG)
  VX_FORWARD(FIO, ImportMetafile)
  VX_FORWARD(FIO, Acquire)
  VX_FORWARD(FIO, SelectAcquireSource)

  // The lower-case first letter is the name applications know.
  void saveToStreamPNG(TStream* Stream) { FIO->SaveToStreamPNG(Stream); }
  // Needs a name of its own because DoPreviews already forwards to the processing component, and a
  // second forwarder with that name would redefine the same template.
  bool DoIOPreviews(TPreviewParams Params) { return FIO->DoPreviews(Params); }
  // X, Y are client coordinates; the pasted picture's top-left lands on the
  // bitmap point under them.
  void PointPasteFromClip(int X, int Y);
  // The I/O parameters first, then the picture and view settings.
  void Assign(TPersistent* Source) override;
  // From another TVexora or a TVexoraIO; anything else is ignored.
  void AssignIOParams(TPersistent* Source);

 private:
  // Null while the base-class constructor runs and again after deletion, so code reached at those
  // times must not use the forwarders.
  TVexoraProc* FProc = nullptr;
  // AssignIOParams copies parameters from the other control's component into this one and never
  // takes over the pointer, so each control keeps, and deletes, its own.
  TVexoraIO* FIO = nullptr;
};

#undef VX_FORWARD

}  // namespace vx
