// The processing component: attaches to one picture holder (a view, a
// toolkit image control or a bare bitmap) and runs the pixel algorithms on
// its bitmap in place, restricted to the processing region, with one level
// of undo.
#pragma once
#include <string>
#include <vector>

#include <vexora/foundation/VxDefs.h>
#include <vexora/foundation/ViewLink.h>
#include <vexora/foundation/VxAttach.h>
#include <vexora/platform/graphics/Graphics.h>
#include <vexora/platform/core/Types.h>
#include <vexora/proc/ColorAdjust.h>
#include <vexora/proc/ColorDepth.h>
#include <vexora/proc/Convolution.h>
#include <vexora/proc/Effects.h>
#include <vexora/proc/Geometry.h>
#include <vexora/proc/HiddenData.h>
#include <vexora/proc/Histogram.h>
#include <vexora/proc/VxFft.h>

namespace vx {

class TForm;

enum TPRPreviewsParamsItems { prppDefaultLockPreview };
using TPRPreviewsParams = uint8_t;  // bit set of TPRPreviewsParamsItems
enum TPreviewEffect { peAll, peContrast, peHSV, peHSL, peRGB, peUserFilt, peEqualize, peBumpMap, peLens, peWave,
                      peMorph, peRotate, peFFT };
using TPreviewEffects = uint16_t;  // bit set of TPreviewEffect
using TVXPreviewEvent = TMethod<void(TObject* Sender, TForm* PreviewForm)>;

class TVexoraProc;
// The processing preview form, installed by the dialogs layer (processing
// never includes it).
using TVXProcPreviewsHook = bool (*)(TVexoraProc* Sender, TPreviewEffects Effects);
extern TVXProcPreviewsHook vxgProcPreviewsHook;

class TVexoraProc : public TComponent {
 public:
  explicit TVexoraProc(TComponent* AOwner = nullptr);
  ~TVexoraProc() override;
  std::string ClassName() const override { return "TVexoraProc"; }

  // Attachment.
  TVXViewLink* AttachedVexora() const { return FLink.View(); }
  void SetAttachedVexora(TVXViewLink* View);
  TVXImageLink* AttachedTImage() const { return FLink.Image(); }
  void SetAttachedTImage(TVXImageLink* Image);
  TBitmap* AttachedBitmap() const { return FLink.Bitmap(); }
  void SetAttachedBitmap(TBitmap* Bitmap);

  bool AutoUndo() const { return FAutoUndo; }
  void SetAutoUndo(bool v) { FAutoUndo = v; }
  TColor Background() const;
  void SetBackground(TColor c);
  TMsgLanguage MsgLanguage() const { return FMsgLanguage; }
  void SetMsgLanguage(TMsgLanguage l) { FMsgLanguage = l; }
  TPRPreviewsParams PreviewsParams() const { return FPreviewsParams; }
  void SetPreviewsParams(TPRPreviewsParams v) { FPreviewsParams = v; }
  // The component's own font; setting copies the given font into it.
  TFont* PreviewFont() { return &FPreviewFont; }
  void SetPreviewFont(TFont* Font);
  TProgressEvent OnProgress;
  TVXPreviewEvent OnPreview;

  bool CanUndo() const { return FUndo.Width() > 1 && FUndo.Height() > 1; }
  // The processing rectangle as the operations see it (whole picture without a selection).
  int SelX1();
  int SelY1();
  int SelX2();
  int SelY2();

  void Update();
  virtual void SaveUndo();
  virtual void Undo();
  void ClearUndo();
  void Select(int x1, int y1, int x2, int y2);
  void SelectAll();
  void Clear();
  void ClearSel();
  void CropSel();

  // Transfer through the clipboard as packed device-independent bitmaps.
  // A clipboard that cannot be opened leaves everything as it was.
  void CopyToClipboard();
  void SelCopyToClip();
  void SelCutToClip();
  void PasteFromClipboard();
  // Draws the pasted picture unscaled with its top-left corner at (x, y)
  // (view client coordinates when a view is attached); the bitmap keeps its size.
  void PointPasteFromClip(int x, int y);
  // Stretches the pasted picture over the selection's rectangle (nearest pixel).
  void SelPasteFromClipStretch();
  // Shows the processing preview form through the hook the dialogs install
  // (vxgProcPreviewsHook): true when the user applied an effect. Without the
  // hook, false and nothing changes.
  bool DoPreviews(TPreviewEffects Effects);

  void HSLvar(int hue, int sat, int lum);
  void HSVvar(int hue, int sat, int val);
  void Contrast(int amount);
  void IntensityRGBall(int r, int g, int b);
  void Negative();
  void ConvertToGray();
  void CastColorRange(TRGB BeginColor, TRGB EndColor, TRGB CastColor);
  void Threshold(TRGB DownLimit, TRGB UpLimit, TRGB DownVal, TRGB UpVal);
  void Merge(TBitmap* Other, int percent);
  TBitmap* GetHSVChannel(int ch);
  TBitmap* GetRGBChannel(int ch);
  void GetHSVChannelAll(TBitmap* bH, TBitmap* bS, TBitmap* bV);
  void GetRGBChannelAll(TBitmap* bR, TBitmap* bG, TBitmap* bB);
  void ApplyFilter(const TGraphFilter& Filter);
  void ApplyFilterPreset(TVXFilterPresets Preset);
  void Resample(int width, int height, TResampleFilter filter);
  void ImageResize(int width, int height);
  void Rotate(int angle, bool antialias);
  void Flip(TFlipDir dir);
  void ConvertTo(int n);
  void ConvertToPalette(int n, TRGB* Palette);
  void ConvertToBWOrdered();
  void ConvertToBWThreshold(int t);
  void ConvertTo24Bit();
  void CalcImagePalette(TRGB* Palette, int n);
  int CalcImageNumColors();
  void GetHistogram(THistogramItem* items);
  void HistEqualize(TRGB dark, TRGB light);
  void HistAutoEqualize();
  void Lens(int x, int y, int width, int height, double refraction);
  void Wave(int amplitude, int wavelength, int phase, bool reflective);
  void BumpMapping(int left, int top, int width, int height, int percent, TRGB color);
  void Maximum(int n);
  void Minimum(int n);
  void Opening(int n);
  void Closing(int n);
  int WriteHiddenData(const void* buffer, int n);
  int WriteHiddenText(const std::string& s);
  int ReadHiddenData(void* buffer, int max);
  std::string ReadHiddenText();
  int GetHiddenDataSpace();
  // A new transform of the picture (caller owns it); nullptr without a
  // 24-bit bitmap or when the transform cannot be held in memory.
  TVXFtImage* FTCreateImage(TVXFtImageType type, int width, int height);
  void FTConvertFrom(TVXFtImage* ft);
  void FTDisplayFrom(TVXFtImage* ft);

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  struct TRegion {
    int x1 = 0, y1 = 0, x2 = -1, y2 = -1;
    std::vector<TPoint> poly;
    bool selected = false;
    bool empty() const { return x2 < x1 || y2 < y1; }
  };
  // The processing region, ordered and clamped to the bitmap on all sides.
  TRegion GetReSel();
  TVXSelectionLink* ViewSelection() const;
  bool Has24() const;
  // The operation frame: undo, region, in place or through the polygon clip, Update.
  // op(bitmap, x1, y1, x2, y2) runs the algorithm; polyAlways skips the rectangle test.
  template <class Op>
  void Frame(Op op, bool allow1bit = false, bool polyAlways = false);
  TProgressRec Progress();
  // Empties the open clipboard and hands it the block of the region (or of
  // the whole bitmap); the caller opens and closes. False when no block was made.
  bool PutRegion(const TRegion& r, bool whole);
  // Decodes the clipboard's picture into b; false when there is none or the
  // clipboard cannot be opened.
  bool ReadClipboard(TBitmap& b);

  bool FAutoUndo = true;
  TVXAttachment FLink;
  int FSelX1 = -1, FSelY1 = -1, FSelX2 = -1, FSelY2 = -1;
  TColor FBackground = 0;
  TMsgLanguage FMsgLanguage = msSystem;
  TPRPreviewsParams FPreviewsParams = 0;
  TFont FPreviewFont;
  TBitmap FUndo;
};

// True when the polygon is exactly four points forming an axis-parallel rectangle.
bool IsRectPolygon(const TPoint* p, int count);

}  // namespace vx
