// The two-dimensional discrete Fourier transform of a picture: one complex
// plane per colour channel, or one for the grey level, of size N × N (N the
// smallest power of two holding the picture, which sits centred in it).
// Forward and inverse transforms are unitary (1/√N per one-dimensional
// pass); the spectrum is centred (zero frequency at N div 2).
//
// Memory: each plane takes 8 × N² bytes (single-precision real and imaginary
// parts); an RGB transform keeps three planes and BuildBitmap/GetFTImage
// need one more while they run. See docs/FFT.md.
#pragma once
#include <cstdint>
#include <vector>

#include <vexora/foundation/VxDefs.h>

namespace vx {

enum TVXFtImageType { vxitUnknown, vxitRGB, vxitGrayscale };

// References into the spectrum at one position; nullptr for absent planes.
struct TFtPixelRefs {
  float* RedRe = nullptr;
  float* RedIm = nullptr;
  float* BlueRe = nullptr;
  float* BlueIm = nullptr;
  float* GreenRe = nullptr;
  float* GreenIm = nullptr;
  float* GrayIm = nullptr;
  float* GrayRe = nullptr;
};

class TVXFtImage : public TObject {
 public:
  // Largest transform side accepted (a plane of 16384² takes 2 GiB).
  static constexpr int kMaxN = 16384;

  TVXFtImage() = default;
  ~TVXFtImage() override = default;
  std::string ClassName() const override { return "TVXFtImage"; }

  void FreeAll();
  void Assign(const TVXFtImage& Source);
  // Forward transform of a 24-bit bitmap. False (and an empty object) when
  // the bitmap is not 24-bit, or the planes would exceed kMaxN or cannot be
  // allocated.
  bool BuildFT(TBitmap* Bitmap, TVXFtImageType Type);
  // Inverse transform into Bitmap (24-bit, the source picture's size), each
  // channel stretched to 0..255; a flat result gives a flat picture of the
  // level it stands for.
  bool BuildBitmap(TBitmap* Bitmap);
  // Log-magnitude picture of the spectrum, N × N, 24-bit.
  bool GetFTImage(TBitmap* Bitmap);
  TFtPixelRefs GetComplexImage(int x, int y);
  void HiPass(int radius);
  void LoPass(int radius);
  void ClearZone(int x1, int y1, int x2, int y2);

  int N() const { return FN; }
  int OffsetX() const { return FOffX; }
  int OffsetY() const { return FOffY; }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  TVXFtImageType ImageType() const { return FType; }
  TProgressEvent OnProgress;
  TObject* ProgressSender = nullptr;

 private:
  // Row y: N real parts then N imaginary parts.
  struct TPlane {
    std::vector<float> data;
    double level = 1;  // sample value that 1.0 stands for (the normalisation)
    float* Row(int n, int y) { return data.data() + static_cast<size_t>(y) * 2 * n; }
  };
  void SetupTables(int n);
  void FFT1(double* re, double* im, double direction) const;
  void Transform2D(TPlane& p, double direction);
  std::vector<TPlane*> Planes();

  int FN = 0, FLog2N = 0;
  std::vector<double> FSin, FCos;
  std::vector<int> FRev;
  std::vector<int> FPow;
  TPlane FRed, FGreen, FBlue, FGray;
  int FOffX = 0, FOffY = 0, FWidth = 0, FHeight = 0;
  TVXFtImageType FType = vxitUnknown;
  int FTotal = 1, FCounter = 0;
};

}  // namespace vx
