// Shared definitions: the RGB triple, the progress record and abort
// protocol, the job and language enumerations, and the screen globals.
#pragma once
#include <cstdint>

#include <vexora/platform/graphics/Bitmap.h>
#include <vexora/platform/graphics/Color.h>
#include <vexora/platform/core/Delegate.h>
#include <vexora/platform/core/Num.h>

namespace vx {

#pragma pack(push, 1)
// One 24-bit pixel: blue, green, red. Palettes are arrays of TRGB.
struct TRGB {
  uint8_t b = 0;
  uint8_t g = 0;
  uint8_t r = 0;
  friend bool operator==(const TRGB& x, const TRGB& y) { return x.b == y.b && x.g == y.g && x.r == y.r; }
};
#pragma pack(pop)
static_assert(sizeof(TRGB) == 3, "TRGB must be exactly one 24-bit pixel");
using PRGB = TRGB*;

enum TVXJob { vxjNOTHING, vxjGENERALPROCESSING, vxjVIDEOCAP_CONNECTING };
enum TResampleFilter { rfNone, rfTriangle, rfHermite, rfBell, rfBSpline, rfLanczos3, rfMitchell };
enum TMsgLanguage { msSystem, msEnglish, msItalian, msGerman, msSpanish, msFrench, msPortuguese, msGreek, msUser };

using TProgressEvent = TMethod<void(TObject* Sender, int per)>;
using TVXJobEvent = TMethod<void(TObject* Sender, TVXJob job, int per)>;

// Passed by reference to every codec and long algorithm. The caller fills
// ProgressEvent, Sender and Aborting; the worker fills PercentFactor and,
// when it reports over several calls, Counter.
struct TProgressRec {
  TProgressEvent ProgressEvent;
  TObject* Sender = nullptr;
  int32_t Counter = 0;
  int32_t Total = 0;
  double PercentFactor = 0;
  bool* Aborting = nullptr;

  // Worker side of the protocol: before the loop, Begin(n) with the number of
  // units; after each unit, Step(done) reports (done × 100) div n and returns
  // true when the worker must stop (the aborting flag is set).
  void Begin(int64_t units) {
    units_ = units > 0 ? units : 1;
    PercentFactor = 100.0 / static_cast<double>(units_);
  }
  bool Step(int64_t done) {
    if (ProgressEvent) ProgressEvent(Sender, PercentOf(done, units_));
    return Aborting && *Aborting;
  }
  bool IsAborting() const { return Aborting && *Aborting; }
  // Reports a failed read (or unsupported input) through the shared flag.
  void Fail() {
    if (Aborting) *Aborting = true;
  }

 private:
  int64_t units_ = 1;
};
using PProgressRec = TProgressRec*;

// Screen globals, written once at start-up (tests may change them):
// bits per pixel of the screen, the animation step of the selection outline,
// and the screen's logical resolution.
extern int gSystemColors;
extern int gAnimDim;
extern int gSystemDPIX;
extern int gSystemDPIY;

// ---------------------------------------------------------------- colour helpers

inline TRGB CreateRGB(uint8_t r, uint8_t g, uint8_t b) {
  TRGB c;
  c.r = r; c.g = g; c.b = b;
  return c;
}
inline TColor TRGB2TColor(const TRGB& c) { return c.r + c.g * 256 + c.b * 65536; }
inline TColor RGB2TColor(int r, int g, int b) { return r | (g << 8) | (b << 16); }
inline TRGB TColor2TRGB(TColor c) {
  c = ColorToRGB(c);
  return CreateRGB(static_cast<uint8_t>(c & 0xFF), static_cast<uint8_t>((c >> 8) & 0xFF), static_cast<uint8_t>((c >> 16) & 0xFF));
}
inline bool EqualRGB(const TRGB& a, const TRGB& b) { return a == b; }

inline int imin(int a, int b) { return a < b ? a : b; }
inline int imax(int a, int b) { return a > b ? a : b; }
inline double dmin(double a, double b) { return b < a ? b : a; }  // first argument on ties
inline double dmax(double a, double b) { return b > a ? b : a; }
inline int ilimit(int v, int lo, int hi) { return imin(imax(v, lo), hi); }
inline uint8_t blimit(int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }
inline void iswap(int& a, int& b) { int t = a; a = b; b = t; }
inline void bswap(uint8_t& a, uint8_t& b) { uint8_t t = a; a = b; b = t; }
inline void OrdCor(int& x1, int& y1, int& x2, int& y2) {
  if (x1 > x2) iswap(x1, x2);
  if (y1 > y2) iswap(y1, y2);
}

// Grey level of a pixel: (R × 21 + G × 71 + B × 7) div 100.
inline int GreyLevel(int r, int g, int b) { return (r * 21 + g * 71 + b * 7) / 100; }

}  // namespace vx
