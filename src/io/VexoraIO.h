// The image I/O component: loads and saves the attached holder's bitmap by
// file extension or by content, frames JPEG/TIFF/PCX stream output in an
// optional 12-byte header, reads only the parameters of a file, and hands
// application formats to the registry's functions.
#pragma once
#include <cstdint>
#include <string>

#include <vexora/foundation/VxDefs.h>
#include <vexora/codecs/FormatRegistry.h>
#include <vexora/codecs/IOParams.h>
#include <vexora/foundation/ViewLink.h>
#include <vexora/foundation/VxAttach.h>
#include <vexora/io/Twain.h>
#include <vexora/platform/core/Classes.h>
#include <vexora/platform/core/Streams.h>
#include <vexora/platform/graphics/Graphics.h>

namespace vx {

enum TIOPreviewsParam { ioppDefaultLockPreview };
using TIOPreviewsParams = uint8_t;  // bit set of TIOPreviewsParam
enum TPreviewParam { ppALL, ppAUTO, ppJPEG, ppTIFF, ppGIF, ppBMP, ppPCX, ppPNG };
using TPreviewParams = uint16_t;  // bit set of TPreviewParam

// Fired with the save-parameters form before it is shown.
using TVXIOPreviewEvent = TMethod<void(TObject* Sender, TObject* PreviewForm)>;

class TVexoraIO;
// The save-parameters form, installed by the dialogs layer (the I/O
// component never includes it): true when the user confirmed.
using TVXIOPreviewsHook = bool (*)(TVexoraIO* Sender, TPreviewParams Pages);
extern TVXIOPreviewsHook vxgIOPreviewsHook;

class TVexoraIO : public TComponent, public TIOParamsOwner {
 public:
  explicit TVexoraIO(TComponent* AOwner = nullptr);
  ~TVexoraIO() override;
  std::string ClassName() const override { return "TVexoraIO"; }

  // ---- attachment
  TVXViewLink* AttachedVexora() const { return FLink.View(); }
  void SetAttachedVexora(TVXViewLink* View);
  TVXImageLink* AttachedTImage() const { return FLink.Image(); }
  void SetAttachedTImage(TVXImageLink* Image);
  void SetAttachedBitmap(TBitmap* Bitmap);
  // The bitmap loads and saves work on (never owned), or nullptr.
  TBitmap* Bitmap() const { return FLink.Bitmap(); }

  // ---- properties
  TColor Background() const;
  void SetBackground(TColor Value);
  TProgressEvent OnProgress;
  TVXIOPreviewEvent OnIOPreview;
  // The font of the save-parameters form; owned, setting copies the font.
  TFont* PreviewFont() { return &FPreviewFont; }
  void SetPreviewFont(TFont* Font);
  TMsgLanguage MsgLanguage() const { return FMsgLanguage; }
  void SetMsgLanguage(TMsgLanguage v) { FMsgLanguage = v; }
  TIOPreviewsParams PreviewsParams() const { return FPreviewsParams; }
  void SetPreviewsParams(TIOPreviewsParams v) { FPreviewsParams = v; }
  bool StreamHeaders() const { return FStreamHeaders; }
  void SetStreamHeaders(bool v) { FStreamHeaders = v; }
  TIOParamsVals& IOParams() { return *FParams; }
  bool Aborting() const { return FAborting; }
  void SetAborting(bool v) { FAborting = v; }
  // Why the last operation failed ("truncated", "not a BMP file" ...), empty
  // when the codec gave no reason.
  std::string LastError() const;
  // Damage the last load read past without failing (a truncated JPEG),
  // empty when there was none.
  std::string LastWarning() const;
  // Frames, pages or icon entries the last parameter-only read or
  // multi-image load found (0 when the format has a single picture).
  int PageCount() const { return FPageCount; }

  void Update();
  void Clear();
  // Copies the IOParams of another TVexoraIO, or a TIOParamsVals; anything else is ignored.
  void AssignParams(TObject* Source);

  // ---- loading
  void LoadFromFile(const std::string& FileName);
  void LoadFromFileJpeg(const std::string& FileName);
  void LoadFromFilePNG(const std::string& FileName);
  int LoadFromFileTIFF(const std::string& FileName);
  void LoadFromFilePCX(const std::string& FileName);
  int LoadFromFileGif(const std::string& FileName);
  void LoadFromFileBMP(const std::string& FileName);
  void LoadFromFileICO(const std::string& FileName);
  void LoadFromFileCUR(const std::string& FileName);

  void LoadFromStream(TStream* Stream);
  void LoadFromStreamJpeg(TStream* Stream);
  void LoadFromStreamPNG(TStream* Stream);
  int LoadFromStreamTIFF(TStream* Stream);
  void LoadFromStreamPCX(TStream* Stream);
  int LoadFromStreamGif(TStream* Stream);
  void LoadFromStreamBMP(TStream* Stream);
  void LoadFromStreamICO(TStream* Stream);
  void LoadFromStreamCUR(TStream* Stream);

  // ---- saving
  void SaveToFile(const std::string& FileName);
  void SaveToFileJpeg(const std::string& FileName);
  void SaveToFilePCX(const std::string& FileName);
  void SaveToFileGif(const std::string& FileName);
  void SaveToFileTIFF(const std::string& FileName);
  void SaveToFilePNG(const std::string& FileName);
  void SaveToFileBMP(const std::string& FileName);

  void SaveToStream(TStream* Stream, int FileType);
  void SaveToStreamJpeg(TStream* Stream);
  void SaveToStreamTIFF(TStream* Stream);
  void SaveToStreamPCX(TStream* Stream);
  void SaveToStreamGif(TStream* Stream);
  void SaveToStreamBMP(TStream* Stream);
  void SaveToStreamPNG(TStream* Stream);

  // ---- multi-frame GIF files
  // Inserts the bitmap as frame IOParams.GIF_ImageIndex (a save: Aborting is
  // cleared, a bitmap is needed); the logical screen grows to hold the frame
  // and never shrinks; when that did not fail the file loops for ever.
  // Returns the number of frames counted, the new one included, or 0.
  int InsertToFileGif(const std::string& FileName);
  // Deletes frame Index; returns the frames kept. A file that ends inside a
  // block sets Aborting and is left as it was.
  int DeleteGifIm(const std::string& FileName, int Index);
  // Number of frames; 0 when the file cannot be read.
  int EnumGifIm(const std::string& FileName);
  // Whether the file starts with the looping extension; false when it cannot be read.
  bool CheckAniGif(const std::string& FileName);
  // ---- multi-page TIFF files
  // Inserts the bitmap as a page before page TIFF_ImageIndex (last when the
  // index is past the end); returns the page count afterwards (0 when the
  // file is not a little-endian TIFF). Counts as a save.
  int InsertToFileTIFF(const std::string& FileName);
  // Deletes page Index; returns the number of pages the file had (0 when it
  // is no TIFF or its pages cannot be copied safely; the file is then unchanged).
  int DeleteTIFFIm(const std::string& FileName, int Index);
  // Number of pages of the TIFF file.
  int EnumTIFFIm(const std::string& FileName);

  // ---- other operations
  // Metafile drawing needs the canvas layer; until it exists the import
  // reports failure through Aborting (nothing when Width or Height is 0).
  void ImportMetafile(const std::string& FileName, int Width, int Height);
  void ParamsFromFile(const std::string& FileName);
  void ParamsFromStream(TStream* Stream);
  // Shows the save-parameters form through the hook the dialogs install
  // (vxgIOPreviewsHook); without it, reports "unsupported" through Aborting
  // and returns false.
  bool DoPreviews(TPreviewParams Pages);
  // One page from the selected scanner source into the bitmap (false
  // without a bitmap); the view gets the page's resolution.
  bool Acquire();
  // The source manager's selection dialog; the chosen source is selected in TWainParams.
  bool SelectAcquireSource();
  TVXTWainParams& TWainParams() { return *FTWainParams; }

  // TIOParamsOwner
  TBitmap* ParamsOwnerBitmap() override { return FLink.Bitmap(); }
  bool ParamsOwnerDPI(int& DpiX, int& DpiY) override;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  // Clears Aborting and the failure reason; false (and nothing else) when
  // no bitmap is attached.
  bool BeginOp();
  bool BeginSave();
  TProgressRec MakeProgress();
  void SetViewDPI();
  // After a codec filled the bitmap: FileName, FileType, the view's
  // resolution and Update.
  void FinishFileLoad(const std::string& FileName, int FileType);
  // The frame every per-format file load and save shares: reset the flag,
  // open or create the file, run the codec, finish.
  void LoadFileWith(const std::string& FileName, int FileType, TVXReadImageStream Read);
  void SaveFileWith(const std::string& FileName, TVXWriteImageStream Write);
  void FinishStreamLoad(int FileType, bool SetDPI);
  bool ReadRegistryStream(TStream* Stream, PVXFileFormatInfo Info, bool Preview);

  TIOParamsVals* FParams = nullptr;
  TVXAttachment FLink;
  TVXTWainParams* FTWainParams = nullptr;
  TColor FBackground = clBlack;
  TMsgLanguage FMsgLanguage = msSystem;
  TIOPreviewsParams FPreviewsParams = 0;
  TFont FPreviewFont;
  bool FStreamHeaders = false;
  bool FAborting = false;
  int FPageCount = 0;
};

// Content detection: the FileType of the stream's picture (0 when nothing
// matches); the stream position is unchanged afterwards.
int FindStreamFormat(TStream* Stream);
// Opens the file and runs FindStreamFormat (0 when it cannot be opened).
// With Verify the result stands only when the registry entry for the name's
// extension has the same identifier.
int FindFileFormat(const std::string& FileName, bool Verify);

}  // namespace vx
