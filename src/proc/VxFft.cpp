/*
 * Turns a 24-bit picture into a frequency spectrum that can be edited in place, and turns the
 * spectrum back into a picture. BuildFT pads the samples to a square and alternates their signs,
 * then Transform2D runs FFT1 over the rows and columns of each plane. The filters and the pointers
 * from GetComplexImage change the stored planes, while BuildBitmap inverts a copy so the spectrum
 * survives. FFT1 reads tables made for FN, so SetupTables has to run before a transform.
 */
#include <vexora/proc/VxFft.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include <vexora/proc/ProcCommon.h>

namespace vx {

// Swapping with a temporary releases the memory, where clear() would keep the capacity. Empty data
// is also how Planes and GetComplexImage recognise an absent channel.
void TVXFtImage::FreeAll() {
  for (TPlane* p : {&FRed, &FGreen, &FBlue, &FGray}) {
    std::vector<float>().swap(p->data);
    p->level = 1;
  }
}

std::vector<TVXFtImage::TPlane*> TVXFtImage::Planes() {
  std::vector<TPlane*> v;
  for (TPlane* p : {&FRed, &FGreen, &FBlue, &FGray})
    if (!p->data.empty()) v.push_back(p);
  return v;
}

void TVXFtImage::Assign(const TVXFtImage& Source) {
  // FreeAll below would wipe the source if an object were assigned to itself.
  if (&Source == this) return;
  FreeAll();
  FOffX = Source.FOffX;
  FOffY = Source.FOffY;
  FWidth = Source.FWidth;
  FHeight = Source.FHeight;
  FType = Source.FType;
  OnProgress = Source.OnProgress;
  ProgressSender = Source.ProgressSender;
  // The tables depend on N alone, so they are rebuilt rather than copied. FTotal and FCounter are
  // not copied because BuildFT and BuildBitmap set both before they transform.
  SetupTables(Source.FN);
  FRed = Source.FRed;
  FGreen = Source.FGreen;
  FBlue = Source.FBlue;
  FGray = Source.FGray;
}

void TVXFtImage::SetupTables(int n) {
  FN = n;
  if (n <= 0) return;
  // The 0.5 rounds to the nearest whole number; a quotient that came out just under 3 for N = 8
  // would otherwise be cut to 2.
  FLog2N = static_cast<int>(std::log(n) / std::log(2.0) + 0.5);
  // Cosines get a table of their own: reading them as sines a quarter turn
  // further does not work when N / 4 is not a whole index (N = 2).
  FSin.resize(n);
  FCos.resize(n);
  for (int k = 0; k < n; ++k) {
    FSin[k] = std::sin(2 * M_PI * k / n);
    FCos[k] = std::cos(2 * M_PI * k / n);
  }
  // Bit-reversed indices: for N = 8, index 3 (binary 011) maps to 6 (110), and 6 maps back to 3.
  FRev.resize(n);
  for (int k = 0; k < n; ++k) {
    int r = 0;
    for (int b = 0; b < FLog2N; ++b)
      if (k & (1 << b)) r |= 1 << (FLog2N - 1 - b);
    FRev[k] = r;
  }
  FPow.resize(FLog2N + 1);
  for (int k = 0; k <= FLog2N; ++k) FPow[k] = 1 << k;
}

// Radix-2 transform in place over FN values, which must be a power of two. A direction of -1 is
// the forward transform and +1 the inverse; it only flips the sign of the sine.
void TVXFtImage::FFT1(double* re, double* im, double direction) const {
  const int n = FN;
  // Reversal pairs indices with each other, so each pair is swapped only from its lower index;
  // swapping from both ends would restore the old order.
  for (int k = 0; k < n; ++k)
    if (FRev[k] > k) {
      std::swap(re[k], re[FRev[k]]);
      std::swap(im[k], im[FRev[k]]);
    }
  // Each round joins two transforms of half the length. With N = 8 and len = 4, step is 2, so the
  // round reads table entries 0 and 2, the angles 0 and 90 degrees.
  for (int len = 2; len <= n; len <<= 1) {
    const int half = len >> 1, step = n / len;
    for (int i = 0; i < n; i += len)
      for (int j = 0; j < half; ++j) {
        const double wr = FCos[j * step], wi = direction * FSin[j * step];
        const int a = i + j, b = a + half;
        // Both products are taken before any element is written, and element b is set while a
        // still holds its old value, which the difference needs.
        const double tr = re[b] * wr - im[b] * wi, ti = re[b] * wi + im[b] * wr;
        re[b] = re[a] - tr;
        im[b] = im[a] - ti;
        re[a] += tr;
        im[a] += ti;
      }
  }
  const double scale = 1 / std::sqrt(static_cast<double>(n));
  for (int k = 0; k < n; ++k) {
    re[k] *= scale;
    im[k] *= scale;
  }
}

// Rows first, then columns, in place. The work is done in double and stored back as float. Columns
// are copied into the buffers because FFT1 needs adjacent values.
void TVXFtImage::Transform2D(TPlane& p, double direction) {
  const int n = FN;
  std::vector<double> re(n), im(n);
  for (int y = 0; y < n; ++y) {
    float* row = p.Row(n, y);
    for (int x = 0; x < n; ++x) {
      re[x] = row[x];
      im[x] = row[n + x];
    }
    FFT1(re.data(), im.data(), direction);
    for (int x = 0; x < n; ++x) {
      row[x] = static_cast<float>(re[x]);
      row[n + x] = static_cast<float>(im[x]);
    }
  }
  // Percent per column, spread over all FTotal planes. With three planes and N = 256, column 128
  // of the second plane reports about 50. Row passes report nothing, and the last column stays
  // just below 100.
  const double pf = 100.0 / (static_cast<double>(FTotal) * n);
  for (int x = 0; x < n; ++x) {
    for (int y = 0; y < n; ++y) {
      const float* row = p.Row(n, y);
      re[y] = row[x];
      im[y] = row[n + x];
    }
    FFT1(re.data(), im.data(), direction);
    for (int y = 0; y < n; ++y) {
      float* row = p.Row(n, y);
      row[x] = static_cast<float>(re[y]);
      row[n + x] = static_cast<float>(im[y]);
    }
    if (OnProgress) OnProgress(ProgressSender, Trunc(pf * x + pf * FCounter * n));
  }
  ++FCounter;
}

bool TVXFtImage::BuildFT(TBitmap* Bitmap, TVXFtImageType Type) {
  FreeAll();
  FType = vxitUnknown;
  if (!algo::Is24(Bitmap)) return false;
  FWidth = Bitmap->Width();
  FHeight = Bitmap->Height();
  int n = 1;
  // A 640 × 480 picture gets N = 1024 and offsets 192 and 272. The limit is tested before
  // doubling, so a side of 16384 is accepted and 16385 refused.
  while (n < imax(FWidth, FHeight)) {
    if (n >= kMaxN) return false;
    n <<= 1;
  }
  const size_t planeFloats = static_cast<size_t>(n) * 2 * static_cast<size_t>(n);
  const int planes = Type == vxitRGB ? 3 : (Type == vxitGrayscale ? 1 : 0);
  // All planes are allocated before FType is set, so running out of memory here leaves the object
  // without planes and with type vxitUnknown.
  try {
    if (Type == vxitRGB) {
      FRed.data.assign(planeFloats, 0.f);
      FGreen.data.assign(planeFloats, 0.f);
      FBlue.data.assign(planeFloats, 0.f);
    } else if (Type == vxitGrayscale) {
      FGray.data.assign(planeFloats, 0.f);
    }
  } catch (const std::bad_alloc&) {
    FreeAll();
    return false;
  }
  SetupTables(n);
  FType = Type;
  FOffX = (n - FWidth) / 2;
  FOffY = (n - FHeight) / 2;
  FTotal = planes > 0 ? planes : 1;
  FCounter = 0;
  auto build = [&](TPlane& p, auto sample) {
    // Starting at 1 keeps the division below valid for an all-black channel. With a maximum of
    // 200, a sample of 50 is stored as 0.25 and level remembers the 200.
    int mx = 1;
    for (int y = 0; y < FHeight; ++y) {
      const TRGB* r = algo::Row24(Bitmap, y);
      for (int x = 0; x < FWidth; ++x) mx = imax(mx, sample(r[x]));
    }
    p.level = mx;
    for (int y = 0; y < FHeight; ++y) {
      const TRGB* r = algo::Row24(Bitmap, y);
      float* row = p.Row(n, y + FOffY);
      for (int x = 0; x < FWidth; ++x) {
        // Centring: (−1)^(x + y) moves the zero frequency to N div 2.
        float v = static_cast<float>(sample(r[x]) / static_cast<double>(mx));
        row[x + FOffX] = ((x + FOffX + y + FOffY) & 1) ? -v : v;
      }
    }
    Transform2D(p, -1);
  };
  if (Type == vxitRGB) {
    build(FRed, [](const TRGB& c) { return static_cast<int>(c.r); });
    build(FGreen, [](const TRGB& c) { return static_cast<int>(c.g); });
    build(FBlue, [](const TRGB& c) { return static_cast<int>(c.b); });
  } else if (Type == vxitGrayscale) {
    build(FGray, [](const TRGB& c) { return algo::RGBToGray(c); });
  }
  return true;
}

bool TVXFtImage::BuildBitmap(TBitmap* Bitmap) {
  if (!Bitmap) return false;
  Bitmap->SetPixelFormat(pf24bit);
  Bitmap->SetSize(FWidth, FHeight);
  // Without a transform the bitmap still gets its format and size, and the call counts as a
  // success.
  if (FType == vxitUnknown || FN == 0) return true;
  const int n = FN;
  FTotal = FType == vxitRGB ? 3 : 1;
  FCounter = 0;
  std::vector<uint8_t> chan[3];
  auto inverse = [&](TPlane& src, std::vector<uint8_t>& out) -> bool {
    // Transform2D overwrites its plane, so the inverse runs on a copy and the spectrum can be
    // filtered and shown again.
    TPlane p;
    try {
      p = src;
      out.assign(static_cast<size_t>(FWidth) * FHeight, 0);
    } catch (const std::bad_alloc&) {
      return false;
    }
    Transform2D(p, +1);
    float mn = INFINITY, mx = -INFINITY;
    for (int y = 0; y < n; ++y) {
      float* row = p.Row(n, y);
      for (int x = 0; x < n; ++x) {
        // The absolute value removes the alternating signs BuildFT put in. The range is taken over
        // the whole N × N square, so the padding around the picture takes part in the stretch.
        row[x] = std::fabs(row[x]);
        mn = std::min(mn, row[x]);
        mx = std::max(mx, row[x]);
      }
    }
    for (int y = 0; y < FHeight; ++y) {
      const float* row = p.Row(n, y + FOffY);
      for (int x = 0; x < FWidth; ++x) {
        float v = row[x + FOffX];
        // A flat plane has no range to stretch: it shows the level it stands for.
        int c = mx > mn ? Trunc(255.0 / (mx - mn) * (v - mn)) : Trunc(v * src.level);
        out[static_cast<size_t>(y) * FWidth + x] = blimit(c);
      }
    }
    return true;
  };
  bool ok = true;
  if (FType == vxitRGB) {
    // Scanline bytes run blue, green, red, hence red in chan[2]. The chain stops at the first
    // plane that cannot be copied.
    ok = inverse(FRed, chan[2]) && inverse(FGreen, chan[1]) && inverse(FBlue, chan[0]);
  } else {
    ok = inverse(FGray, chan[0]);
    chan[1] = chan[2] = chan[0];
  }
  if (!ok) return false;
  for (int y = 0; y < FHeight; ++y) {
    uint8_t* d = Bitmap->Scanline(y);
    for (int x = 0; x < FWidth; ++x) {
      size_t i = static_cast<size_t>(y) * FWidth + x;
      d[3 * x] = chan[0][i];
      d[3 * x + 1] = chan[1][i];
      d[3 * x + 2] = chan[2][i];
    }
  }
  return true;
}

bool TVXFtImage::GetFTImage(TBitmap* Bitmap) {
  if (!Bitmap) return false;
  Bitmap->SetPixelFormat(pf24bit);
  Bitmap->SetSize(FN, FN);
  if (FType == vxitUnknown || FN == 0) return true;
  const int n = FN;
  // A channel index of 0 to 2 writes one byte of the pixel; -1 writes the same grey to all three.
  auto paint = [&](TPlane& p, int ch) {
    std::vector<float> v(static_cast<size_t>(n) * n);
    float a = 1e20f, b = -1e20f;
    for (int y = 0; y < n; ++y) {
      const float* row = p.Row(n, y);
      for (int x = 0; x < n; ++x) {
        float m = std::sqrt(row[x] * row[x] + row[n + x] * row[n + x]);
        // A zero coefficient has no logarithm and is given 0, the same as magnitude 1. With logs
        // running from 0 to 2, a value of 1 is painted as 127.
        float l = m > 0 ? std::log(std::sqrt(m)) : 0.f;
        v[static_cast<size_t>(y) * n + x] = l;
        a = std::min(a, l);
        b = std::max(b, l);
      }
    }
    if (std::fabs(a) <= 1e-5f) a = 0;
    for (int y = 0; y < n; ++y) {
      uint8_t* d = Bitmap->Scanline(y);
      for (int x = 0; x < n; ++x) {
        // A flat spectrum has no range: it shows as black.
        int c = b > a ? Trunc(255.0 / (b - a) * (v[static_cast<size_t>(y) * n + x] - a)) : 0;
        uint8_t u = blimit(c);
        if (ch < 0) d[3 * x] = d[3 * x + 1] = d[3 * x + 2] = u;
        else d[3 * x + ch] = u;
      }
    }
  };
  if (FType == vxitRGB) {
    paint(FRed, 2);
    paint(FGreen, 1);
    paint(FBlue, 0);
  } else {
    paint(FGray, -1);
  }
  return true;
}

// The pointers lead straight into the planes, so writing through them edits the spectrum. They
// become invalid once the planes are freed or replaced. A position outside the square yields only
// null pointers.
TFtPixelRefs TVXFtImage::GetComplexImage(int x, int y) {
  TFtPixelRefs r;
  if (x < 0 || y < 0 || x >= FN || y >= FN) return r;
  auto at = [&](TPlane& p, float*& re, float*& im) {
    if (p.data.empty()) return;
    re = p.Row(FN, y) + x;
    im = p.Row(FN, y) + FN + x;
  };
  at(FRed, r.RedRe, r.RedIm);
  at(FGreen, r.GreenRe, r.GreenIm);
  at(FBlue, r.BlueRe, r.BlueIm);
  at(FGray, r.GrayRe, r.GrayIm);
  return r;
}

// Clears the coefficients around the centre, zero frequency included. The distance is truncated
// before the test, so at radius 5 an offset of (4, 4), 5.66 away, is cleared too.
void TVXFtImage::HiPass(int radius) {
  const int c = FN / 2;
  for (TPlane* p : Planes())
    for (int y = 0; y < FN; ++y) {
      float* row = p->Row(FN, y);
      for (int x = 0; x < FN; ++x)
        if (Trunc(std::sqrt(static_cast<double>((x - c) * (x - c) + (y - c) * (y - c)))) <= radius)
          row[x] = row[FN + x] = 0;
    }
}

// The exact complement of HiPass: with the same truncated distance and radius, each coefficient is
// cleared by one of the two and kept by the other.
void TVXFtImage::LoPass(int radius) {
  const int c = FN / 2;
  for (TPlane* p : Planes())
    for (int y = 0; y < FN; ++y) {
      float* row = p->Row(FN, y);
      for (int x = 0; x < FN; ++x)
        if (Trunc(std::sqrt(static_cast<double>((x - c) * (x - c) + (y - c) * (y - c)))) > radius)
          row[x] = row[FN + x] = 0;
    }
}

// Both corners are inclusive and are clipped to the square; a reversed or fully outside rectangle
// clears nothing. The conjugate partner at (N − x, N − y) is not touched, unlike in the round
// filters, which are symmetric about the centre.
void TVXFtImage::ClearZone(int x1, int y1, int x2, int y2) {
  if (x2 < x1 || FN == 0) return;
  x1 = imax(x1, 0);
  y1 = imax(y1, 0);
  x2 = imin(x2, FN - 1);
  y2 = imin(y2, FN - 1);
  for (TPlane* p : Planes())
    for (int y = y1; y <= y2; ++y) {
      float* row = p->Row(FN, y);
      for (int x = x1; x <= x2; ++x) row[x] = row[FN + x] = 0;
    }
}

}  // namespace vx
