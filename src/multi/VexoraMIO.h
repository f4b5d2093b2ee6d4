// The multi-image I/O component: fills a multi-image view from every frame
// of a GIF, every page of a TIFF or every frame of an AVI video, saves the
// view's pictures back, and keeps one parameter record per picture of the
// view, in step with the view's inserts and deletes.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include <vexora/codecs/IOParams.h>
#include <vexora/codecs/avi/VxVfw.h>
#include <vexora/foundation/VxAttach.h>
#include <vexora/foundation/VxDefs.h>
#include <vexora/io/VexoraIO.h>
#include <vexora/platform/core/Streams.h>
#include <vexora/platform/graphics/Graphics.h>

namespace vx {

class TVexoraMView;
class TVexoraMIO;

// The save-parameters form for one picture, installed by the dialogs:
// shows Params with a preview of Bitmap and returns whether the user
// confirmed. Without it DoPreviews reports the form as unsupported.
struct TVXMIOPreviewRequest {
  TVexoraMIO* Sender = nullptr;
  TIOParamsVals* Params = nullptr;
  TBitmap* Bitmap = nullptr;
  TPreviewParams Options = 0;
  TIOPreviewsParams PreviewsParams = 0;
  TMsgLanguage Language = msSystem;
  TFont* Font = nullptr;
};
using TVXMIOPreviewsHook = bool (*)(TVXMIOPreviewRequest& Request);
extern TVXMIOPreviewsHook vxgMIOPreviewsHook;

// What a multi-page acquisition is handed: for each delivered page it asks
// for the record to fill, then gives the page.
class TVXMultiPageSink {
 public:
  virtual ~TVXMultiPageSink() = default;
  // Inserts a picture at the insertion point; the record for the page.
  virtual TIOParamsVals* BeginPage() = 0;
  // Stores the page in the picture made by BeginPage and moves on.
  virtual void EndPage(TBitmap* Page) = 0;
};
// The scanner's multi-page acquisition, installed by the scanning work. It
// reports progress and polls the aborting flag through Progress; returns
// whether the acquisition succeeded.
using TVXMIOAcquireHook = bool (*)(TVexoraMIO* Sender, TVXMultiPageSink& Sink, TProgressRec& Progress);
extern TVXMIOAcquireHook vxgMIOAcquireHook;
// The source chooser of the scanning work; returns whether a source was chosen.
using TVXMIOSelectSourceHook = bool (*)(TVexoraMIO* Sender);
extern TVXMIOSelectSourceHook vxgMIOSelectSourceHook;

class TVexoraMIO : public TComponent {
 public:
  explicit TVexoraMIO(TComponent* AOwner = nullptr);
  ~TVexoraMIO() override;
  std::string ClassName() const override { return "TVexoraMIO"; }

  TVexoraMView* AttachedMView() const { return FView; }
  void SetAttachedMView(TVexoraMView* View);

  TProgressEvent OnProgress;
  TMsgLanguage MsgLanguage() const { return FMsgLanguage; }
  void SetMsgLanguage(TMsgLanguage v) { FMsgLanguage = v; }
  TIOPreviewsParams PreviewsParams() const { return FPreviewsParams; }
  void SetPreviewsParams(TIOPreviewsParams v) { FPreviewsParams = v; }
  TFont* PreviewFont() { return &FPreviewFont; }
  void SetPreviewFont(TFont* F) { FPreviewFont.Assign(F); }
  // Stands in for the compression-options dialog of AVI saves; nullptr (the
  // default) writes uncompressed frames without asking. Not owned.
  avi::TAviOptionsChooser* AviOptionsChooser() const { return FChooser; }
  void SetAviOptionsChooser(avi::TAviOptionsChooser* C) { FChooser = C; }

  // The record of picture Index, nullptr at or past the count.
  TIOParamsVals* Params(int Index) const;
  int ParamsCount() const { return static_cast<int>(FParams.size()); }
  bool Aborting() const { return FAborting; }
  void SetAborting(bool v) { FAborting = v; }
  // Why the last operation failed, empty when nothing said.
  const std::string& LastError() const { return FError; }

  void InsertIOParam(int Index);
  void RemoveIOParam(int Index);
  void Update();

  // By the lower-cased extension: .gif, .tif/.tiff, .avi; others do nothing.
  void LoadFromFile(const std::string& FileName);
  void SaveToFile(const std::string& FileName);
  void LoadFromFileGif(const std::string& FileName);
  void LoadFromFileTIFF(const std::string& FileName);
  void LoadFromFileAVI(const std::string& FileName);
  void SaveToFileGif(const std::string& FileName);
  void SaveToFileTIFF(const std::string& FileName);
  // A file that cannot be created raises avi::EInvalidGraphic.
  void SaveToFileAVI(const std::string& FileName);
  void LoadFromStreamGif(TStream* Stream);
  void LoadFromStreamTIFF(TStream* Stream);
  void SaveToStreamGif(TStream* Stream);
  void SaveToStreamTIFF(TStream* Stream);

  bool SelectAcquireSource();
  bool Acquire();
  bool DoPreviews(int Index, TPreviewParams Options);

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  class TAcquireSink;
  void ViewChanged(TObject* Sender);
  void Renumber(int From = 0);
  void Report(int Done, int Total);
  // Inserts a picture at Index in the view; its record (made by the view's
  // notification) or nullptr.
  TIOParamsVals* InsertPicture(int Index);
  bool Fail(const std::string& Why);

  TVXAttachment FLink;
  TVexoraMView* FView = nullptr;
  std::vector<std::unique_ptr<TIOParamsVals>> FParams;
  bool FAborting = false;
  std::string FError;
  TMsgLanguage FMsgLanguage = msSystem;
  TIOPreviewsParams FPreviewsParams = 0;
  TFont FPreviewFont;
  avi::TAviOptionsChooser* FChooser = nullptr;
  int FAcquireIndex = 0;
};

}  // namespace vx
