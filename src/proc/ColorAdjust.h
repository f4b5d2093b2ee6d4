// Colour models and the per-pixel adjustments of the processing region.
// Every adjustment takes the bitmap, its arguments, the region x1, y1, x2, y2
// (ordered and clamped to the bitmap), the progress event and the sender.
#pragma once
#include <vexora/foundation/VxDefs.h>

namespace vx::algo {

void RGB2BGR(TRGB* a, int count);
void CopyBGR_RGB(TRGB* target, const TRGB* source, int count);
// HSL as Doubles in 0..1 (hue 1 = a full turn).
void RGB2HSL(const TRGB& rgb, double& H, double& S, double& L);
void HSL2RGB(TRGB& rgb, double H, double S, double L);
// HSV as Integers: hue 0..359, saturation and value 0..99.
void RGB2HSV(const TRGB& rgb, int& H, int& S, int& V);
void HSV2RGB(TRGB& rgb, int H, int S, int V);

void HSLvar(TBitmap* b, int hue, int sat, int lum, int x1, int y1, int x2, int y2, TProgressEvent ev = nullptr,
            TObject* sender = nullptr);
void HSVvar(TBitmap* b, int hue, int sat, int val, int x1, int y1, int x2, int y2, TProgressEvent ev = nullptr,
            TObject* sender = nullptr);
// Per-channel means over the whole image (64-bit sums); false for an empty
// or non-24-bit bitmap (the means are then 128).
bool GetMediaContrastRGB(const TBitmap* b, int& mr, int& mg, int& mb);
int GetMediaContrast(const TBitmap* b);
// The contrast factor for an amount: 1 − √(−amount)/10 below 0, else 1 + amount/10.
double ContrastFactor(int amount);
void ContrastRGB(TBitmap* b, int amount, int mr, int mg, int mb, int x1, int y1, int x2, int y2,
                 TProgressEvent ev = nullptr, TObject* sender = nullptr);
void Contrast(TBitmap* b, int amount, int mean, int x1, int y1, int x2, int y2, TProgressEvent ev = nullptr,
              TObject* sender = nullptr);
void IntensityRGBall(TBitmap* b, int r, int g, int bl, int x1, int y1, int x2, int y2, TProgressEvent ev = nullptr,
                     TObject* sender = nullptr);
// 24-bit or 1-bit (bits of columns x1..x2 inverted).
void Negative(TBitmap* b, int x1, int y1, int x2, int y2, TProgressEvent ev = nullptr, TObject* sender = nullptr);
void Negative1Bit(TBitmap* b);
void ConvertToGray(TBitmap* b, int x1, int y1, int x2, int y2, TProgressEvent ev = nullptr, TObject* sender = nullptr);
void CastColorRange(TBitmap* b, TRGB BeginColor, TRGB EndColor, TRGB CastColor, int x1, int y1, int x2, int y2,
                    TProgressEvent ev = nullptr, TObject* sender = nullptr);
void Threshold(TBitmap* b, TRGB DownLimit, TRGB UpLimit, TRGB DownVal, TRGB UpVal, int x1, int y1, int x2, int y2,
               TProgressEvent ev = nullptr, TObject* sender = nullptr);
// Blends the other bitmap, stretched (nearest pixel) to the region, into it;
// percent is the weight of the picture being processed.
void Merge(TBitmap* b, TBitmap* other, int percent, int x1, int y1, int x2, int y2, TProgressEvent ev = nullptr,
           TObject* sender = nullptr);
// New 24-bit bitmaps (caller owns), nullptr without a 24-bit source.
TBitmap* GetHSVChannel(TBitmap* b, int ch, TProgressEvent ev = nullptr, TObject* sender = nullptr);
TBitmap* GetRGBChannel(TBitmap* b, int ch, TProgressEvent ev = nullptr, TObject* sender = nullptr);
void GetHSVChannelAll(TBitmap* b, TBitmap* bH, TBitmap* bS, TBitmap* bV, TProgressEvent ev = nullptr,
                      TObject* sender = nullptr);
void GetRGBChannelAll(TBitmap* b, TBitmap* bR, TBitmap* bG, TBitmap* bB, TProgressEvent ev = nullptr,
                      TObject* sender = nullptr);

}  // namespace vx::algo
