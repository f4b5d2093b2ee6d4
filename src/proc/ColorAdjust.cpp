/*
 * Changes or measures the colours of a bitmap, mostly 24-bit ones, by region or as a whole.
 * Adjustments that treat each channel on its own build 256-entry tables and run them through
 * ApplyTables; those that need the whole colour convert each pixel to HSL or HSV and back. Region
 * bounds are inclusive and pass through ClampRegion before pixels are touched. Unsuitable bitmaps
 * are left alone, or reported by a null pointer or a default value. Pixel bytes lie in the order
 * blue, green, red, which the byte-wise loops rely on.
 */
#include <vexora/proc/ColorAdjust.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include <vexora/proc/ProcCommon.h>

namespace vx::algo {

void RGB2BGR(TRGB* a, int count) {
  for (int i = 0; i < count; ++i) bswap(a[i].r, a[i].b);
}

// The two buffers must not be the same: red is overwritten before it is read for blue. RGB2BGR
// does the swap in place.
void CopyBGR_RGB(TRGB* target, const TRGB* source, int count) {
  for (int i = 0; i < count; ++i) {
    target[i].r = source[i].b;
    target[i].g = source[i].g;
    target[i].b = source[i].r;
  }
}

// Hue, saturation and lightness all come out in 0 to 1. Greys have no hue and return early with H
// and S at 0, which also keeps the divisions below from having a zero divisor.
void RGB2HSL(const TRGB& rgb, double& H, double& S, double& L) {
  double r = rgb.r / 255.0, g = rgb.g / 255.0, b = rgb.b / 255.0;
  double mx = std::max(r, std::max(g, b)), mn = std::min(r, std::min(g, b));
  L = (mx + mn) / 2;
  if (mx == mn) {
    S = 0;
    H = 0;
    return;
  }
  double d = mx - mn;
  S = L < 0.5 ? d / (mx + mn) : d / (2 - mx - mn);
  if (mx == r) H = (g - b) / d;
  else if (mx == g) H = (b - r) / d + 2;
  else H = (r - g) / d + 4;
  H /= 6;
  // Reds that lean to blue start out negative: (255, 0, 128) gives about -0.084, which wraps to
  // 0.916.
  if (H < 0) H += 1;
}

namespace {
// Gives one channel as a function of hue: it rises over the first sixth, stays at m2 up to one
// half, falls until two thirds and rests at m1. Callers pass h from -1/3 to 4/3, so one wrap is
// enough.
double HueToChannel(double m1, double m2, double h) {
  if (h < 0) h += 1;
  else if (h > 1) h -= 1;
  if (6 * h < 1) return m1 + (m2 - m1) * 6 * h;
  if (2 * h < 1) return m2;
  if (3 * h < 2) return m1 + (m2 - m1) * (2.0 / 3.0 - h) * 6;
  return m1;
}
}  // namespace

void HSL2RGB(TRGB& rgb, double H, double S, double L) {
  // Hue is clamped, not wrapped: 1.2 becomes 1, which is red, and not 0.2.
  H = H < 0 ? 0 : (H > 1 ? 1 : H);
  S = S < 0 ? 0 : (S > 1 ? 1 : S);
  L = L < 0 ? 0 : (L > 1 ? 1 : L);
  double r, g, b;
  if (S == 0) {
    r = g = b = L;
  } else {
    double m2 = L <= 0.5 ? L * (1 + S) : L + S - L * S;
    double m1 = 2 * L - m2;
    // Red and blue read the same curve as green, a third of the circle ahead and behind. For H =
    // 0, S = 1, L = 0.5, m2 is 1 and m1 is 0, so red gets 1 and green 0.
    r = HueToChannel(m1, m2, H + 1.0 / 3.0);
    g = HueToChannel(m1, m2, H);
    b = HueToChannel(m1, m2, H - 1.0 / 3.0);
  }
  rgb.r = blimit(Trunc(r * 255));
  rgb.g = blimit(Trunc(g * 255));
  rgb.b = blimit(Trunc(b * 255));
}

namespace {
// Round(v / 255 × 99) for every byte, computed once.
struct THsvQuant {
  uint8_t q[256];
  THsvQuant() {
    for (int v = 0; v < 256; ++v) q[v] = static_cast<uint8_t>(Round(v / 255.0 * 99));
  }
};
const THsvQuant& HsvQuant() {
  // Built on the first call and shared by later ones; the language guarantees that it is
  // initialised only once, even with several threads.
  static const THsvQuant t;
  return t;
}
}  // namespace

// Works on channels reduced to 0..99 and returns H in 0..359 and S and V in 0..99. For (255, 128,
// 0) the channels are 99, 50 and 0, so V = 99, S = 99 and H = 50 * 60 / 99 = 30.
void RGB2HSV(const TRGB& rgb, int& H, int& S, int& V) {
  const auto& q = HsvQuant().q;
  int r = q[rgb.r], g = q[rgb.g], b = q[rgb.b];
  int mx = imax(r, imax(g, b)), mn = imin(r, imin(g, b));
  V = mx;
  S = mx == 0 ? 0 : (mx - mn) * 99 / mx;
  // As mx is at most 99, a difference of even 1 gives S of at least 1. S is therefore 0 only for
  // greys, and d below cannot be 0.
  if (S == 0) {
    H = 0;
    return;
  }
  int d = mx - mn;
  if (r == mx) H = (g - b) * 60 / d;
  else if (g == mx) H = (b - r) * 60 / d + 120;
  else H = (r - g) * 60 / d + 240;
  if (H < 0) H += 360;
}

// Out-of-range input is clamped, so a hue of 400 becomes 359. The clamps also keep r, g and b
// within 0..99, as the index into back requires.
void HSV2RGB(TRGB& rgb, int H, int S, int V) {
  H = ilimit(H, 0, 359);
  S = ilimit(S, 0, 99);
  V = ilimit(V, 0, 99);
  int r, g, b;
  if (S == 0) {
    r = g = b = V;
  } else {
    // f is the place within one of six 60-degree sectors, and 5940 is 99 * 60, which brings S * V
    // * f back to 0..99. H = 30 with S = V = 99 gives t = 99 - 49 = 50, so the result is (255,
    // 129, 0): a trip through HSV can move a channel slightly.
    int f = H % 60, sector = H / 60;
    int p = V - S * V / 99;
    int q = V - S * V * f / 5940;
    int t = V - S * V * (60 - f) / 5940;
    switch (sector) {
      case 0: r = V; g = t; b = p; break;
      case 1: r = q; g = V; b = p; break;
      case 2: r = p; g = V; b = t; break;
      case 3: r = p; g = q; b = V; break;
      case 4: r = t; g = p; b = V; break;
      default: r = V; g = p; b = q; break;
    }
  }
  // Maps the 100 levels back to bytes, so at most 100 different values per channel can come out of
  // this function.
  static const auto back = [] {
    std::array<uint8_t, 100> t{};
    for (int c = 0; c < 100; ++c) t[c] = static_cast<uint8_t>(Round(c / 99.0 * 255));
    return t;
  }();
  rgb.r = back[r];
  rgb.g = back[g];
  rgb.b = back[b];
}

namespace {
// Runs f(pixel) over the region of a 24-bit bitmap with the row progress.
template <class F>
void ForRegion(TBitmap* b, int x1, int y1, int x2, int y2, TProgressEvent ev, TObject* sender, F&& f) {
  if (!Is24(b) || !ClampRegion(b, x1, y1, x2, y2)) return;
  TRowProgress pr(ev, sender, y1, y2);
  ForRows(y1, y2, pr, [&](int y) {
    TRGB* p = Row24(b, y);
    for (int x = x1; x <= x2; ++x) f(p[x]);
  });
}

// Applies one byte table per channel over the region.
void ApplyTables(TBitmap* b, const uint8_t* tr, const uint8_t* tg, const uint8_t* tb, int x1, int y1, int x2, int y2,
                 TProgressEvent ev, TObject* sender) {
  if (!Is24(b) || !ClampRegion(b, x1, y1, x2, y2)) return;
  TRowProgress pr(ev, sender, y1, y2);
  ForRows(y1, y2, pr, [&](int y) {
    // Both pointers come from the same row; e lies just past column x2, which still belongs to the
    // region.
    uint8_t* p = b->Scanline(y) + 3 * x1;
    uint8_t* e = b->Scanline(y) + 3 * (x2 + 1);
    for (; p < e; p += 3) {
      p[0] = tb[p[0]];
      p[1] = tg[p[1]];
      p[2] = tr[p[2]];
    }
  });
}
}  // namespace

void HSLvar(TBitmap* b, int hue, int sat, int lum, int x1, int y1, int x2, int y2, TProgressEvent ev, TObject* sender) {
  if (!Is24(b) || !ClampRegion(b, x1, y1, x2, y2)) return;
  // hue is in degrees, sat and lum in percent; all become fractions to match the 0 to 1 scale of
  // RGB2HSL. HSL2RGB clamps the sums.
  const double dh = hue / 360.0, ds = sat / 100.0, dl = lum / 100.0;
  // The shift is a pure function of the colour, and pictures repeat colours:
  // a direct-mapped cache of exact colours keeps the conversion off most
  // pixels without changing any answer. Each band has its own.
  constexpr size_t kCache = 1 << 15;
  TRowProgress pr(ev, sender, y1, y2);
  ForRowBands(y1, y2, pr, [&](int lo, int hi, const TRowTick& tick) {
    // A colour uses only 24 bits, so this start value can match none and the first look at each
    // slot is a miss.
    std::vector<uint32_t> key(kCache, 0xFFFFFFFFu);
    std::vector<TRGB> val(kCache);
    for (int y = lo; y < hi; ++y) {
      TRGB* p = Row24(b, y);
      for (int x = x1; x <= x2; ++x) {
        TRGB& c = p[x];
        const uint32_t k = static_cast<uint32_t>(c.r) << 16 | static_cast<uint32_t>(c.g) << 8 | c.b;
        // The product wraps at 32 bits and the shift keeps the top 15, one of 32768 slots. The
        // shift and kCache must change together, or the index could leave the tables.
        const size_t h = (k * 2654435761u) >> 17;
        // Two colours may share a slot; the full colour is compared, so a clash costs a new
        // conversion but cannot give a wrong result.
        if (key[h] != k) {
          double H, S, L;
          RGB2HSL(c, H, S, L);
          TRGB o;
          HSL2RGB(o, H + dh, S + ds, L + dl);
          key[h] = k;
          val[h] = o;
        }
        c = val[h];
      }
      // A true result from tick ends this band early; rows already done stay changed.
      if (tick()) return;
    }
  });
}

void HSVvar(TBitmap* b, int hue, int sat, int val, int x1, int y1, int x2, int y2, TProgressEvent ev, TObject* sender) {
  // The sums are clamped to 0..359 and 0..99 anyway; this keeps them in range.
  hue = ilimit(hue, -1000, 1000);
  sat = ilimit(sat, -1000, 1000);
  val = ilimit(val, -1000, 1000);
  ForRegion(b, x1, y1, x2, y2, ev, sender, [&](TRGB& c) {
    int H, S, V;
    RGB2HSV(c, H, S, V);
    HSV2RGB(c, H + hue, S + sat, V + val);
  });
}

bool GetMediaContrastRGB(const TBitmap* b, int& mr, int& mg, int& mb) {
  // Set before the test, so a caller who ignores the false result still gets middle grey.
  mr = mg = mb = 128;
  if (!Is24(b)) return false;
  uint64_t sr = 0, sg = 0, sb = 0;
  for (int y = 0; y < b->Height(); ++y) {
    const uint8_t* p = b->Scanline(y);
    // Row sums fit 32 bits for any row up to 16 million pixels.
    uint32_t rr = 0, rg = 0, rb = 0;
    for (int x = 0; x < b->Width(); ++x, p += 3) {
      rb += p[0];
      rg += p[1];
      rr += p[2];
    }
    sr += rr;
    sg += rg;
    sb += rb;
  }
  uint64_t n = static_cast<uint64_t>(b->Width()) * static_cast<uint64_t>(b->Height());
  mr = static_cast<int>(sr / n);
  mg = static_cast<int>(sg / n);
  mb = static_cast<int>(sb / n);
  return true;
}

// One mean over the bytes of all three channels, for use as the pivot in Contrast. Other formats
// give 0, an empty 24-bit bitmap 128.
int GetMediaContrast(const TBitmap* b) {
  if (!b || b->PixelFormat() != pf24bit) return 0;
  if (b->Empty()) return 128;
  uint64_t s = 0;
  for (int y = 0; y < b->Height(); ++y) {
    const uint8_t* p = b->Scanline(y);
    for (int x = 0; x < 3 * b->Width(); ++x) s += p[x];
  }
  return static_cast<int>(s / (3ull * b->Width() * b->Height()));
}

// Turns an amount into a multiplier: 0 gives 1, 10 gives 2, -25 gives 0.5 and -100 gives 0, which
// flattens everything to the mean.
double ContrastFactor(int amount) { return amount < 0 ? 1 - std::sqrt(-static_cast<double>(amount)) / 10 : 1 + amount / 10.0; }

namespace {
void ContrastTable(uint8_t* t, int m, double k) {
  // Distances from the mean m are scaled, so m itself stays put. With m = 128 and k = 2, 100
  // becomes 72, while 200 would be 272 and is cut to 255.
  for (int c = 0; c < 256; ++c) t[c] = blimit(m + Trunc((c - m) * k));
}
}  // namespace

// Each channel pivots on its own mean, such as those from GetMediaContrastRGB, whereas Contrast
// uses one mean for all three.
void ContrastRGB(TBitmap* b, int amount, int mr, int mg, int mb, int x1, int y1, int x2, int y2, TProgressEvent ev,
                 TObject* sender) {
  double k = ContrastFactor(amount);
  uint8_t tr[256], tg[256], tb[256];
  ContrastTable(tr, mr, k);
  ContrastTable(tg, mg, k);
  ContrastTable(tb, mb, k);
  ApplyTables(b, tr, tg, tb, x1, y1, x2, y2, ev, sender);
}

void Contrast(TBitmap* b, int amount, int mean, int x1, int y1, int x2, int y2, TProgressEvent ev, TObject* sender) {
  uint8_t t[256];
  ContrastTable(t, mean, ContrastFactor(amount));
  ApplyTables(b, t, t, t, x1, y1, x2, y2, ev, sender);
}

void IntensityRGBall(TBitmap* b, int r, int g, int bl, int x1, int y1, int x2, int y2, TProgressEvent ev,
                     TObject* sender) {
  // Offsets beyond ±255 give the same tables; clamping keeps the sums in range.
  r = ilimit(r, -255, 255);
  g = ilimit(g, -255, 255);
  bl = ilimit(bl, -255, 255);
  uint8_t tr[256], tg[256], tb[256];
  for (int c = 0; c < 256; ++c) {
    tr[c] = blimit(c + r);
    tg[c] = blimit(c + g);
    tb[c] = blimit(c + bl);
  }
  ApplyTables(b, tr, tg, tb, x1, y1, x2, y2, ev, sender);
}

void Negative(TBitmap* b, int x1, int y1, int x2, int y2, TProgressEvent ev, TObject* sender) {
  if (b && b->PixelFormat() == pf1bit) {
    if (!ClampRegion(b, x1, y1, x2, y2)) return;
    for (int y = y1; y <= y2; ++y) {
      uint8_t* row = b->Scanline(y);
      int x = x1;
      // Pixels are stored from the high bit down, so the edges go bit by bit and full bytes in
      // between at once. For columns 3 to 20 the loops handle 3..7, then byte 8..15, then 16..20,
      // and neighbours outside the region keep their bits.
      for (; x <= x2 && (x & 7); ++x) row[x >> 3] ^= static_cast<uint8_t>(0x80 >> (x & 7));
      for (; x + 7 <= x2; x += 8) row[x >> 3] = static_cast<uint8_t>(~row[x >> 3]);
      for (; x <= x2; ++x) row[x >> 3] ^= static_cast<uint8_t>(0x80 >> (x & 7));
    }
    return;
  }
  if (!Is24(b) || !ClampRegion(b, x1, y1, x2, y2)) return;
  TRowProgress pr(ev, sender, y1, y2);
  ForRows(y1, y2, pr, [&](int y) {
    uint8_t* p = b->Scanline(y) + 3 * x1;
    size_t n = 3 * static_cast<size_t>(x2 - x1 + 1), i = 0;
    // 255 − c is c with every bit flipped: eight bytes at a time.
    for (; i + 8 <= n; i += 8) {
      uint64_t v;
      // memcpy reads eight bytes from any address; a pointer cast could break alignment and
      // aliasing rules.
      std::memcpy(&v, p + i, 8);
      v = ~v;
      std::memcpy(p + i, &v, 8);
    }
    for (; i < n; ++i) p[i] = static_cast<uint8_t>(255 - p[i]);
  });
}

// Flips the entire pixel storage in one pass, without a region or progress.
void Negative1Bit(TBitmap* b) {
  if (!b || b->PixelFormat() != pf1bit) return;
  uint8_t* p = b->Bits();
  for (size_t i = 0; i < b->ByteSize(); ++i) p[i] = static_cast<uint8_t>(~p[i]);
}

void ConvertToGray(TBitmap* b, int x1, int y1, int x2, int y2, TProgressEvent ev, TObject* sender) {
  if (!Is24(b) || !ClampRegion(b, x1, y1, x2, y2)) return;
  const int n = x2 - x1 + 1;
  TRowProgress pr(ev, sender, y1, y2);
  ForRowBands(y1, y2, pr, [&](int lo, int hi, const TRowTick& tick) {
    std::vector<uint8_t> g(static_cast<size_t>(n));
    for (int y = lo; y < hi; ++y) {
      uint8_t* p = b->Scanline(y) + 3 * x1;
      // The levels go to a separate buffer first, then each one is written to all three bytes of
      // its pixel.
      GreyLevels(p, n, g.data());
      for (int x = 0; x < n; ++x) p[3 * x] = p[3 * x + 1] = p[3 * x + 2] = g[x];
      if (tick()) return;
    }
  });
}

void CastColorRange(TBitmap* b, TRGB BeginColor, TRGB EndColor, TRGB CastColor, int x1, int y1, int x2, int y2,
                    TProgressEvent ev, TObject* sender) {
  ForRegion(b, x1, y1, x2, y2, ev, sender, [&](TRGB& c) {
    // Both ends count as inside, and all three channels must match. If a channel's begin lies
    // above its end, no pixel matches.
    if (c.r >= BeginColor.r && c.r <= EndColor.r && c.g >= BeginColor.g && c.g <= EndColor.g &&
        c.b >= BeginColor.b && c.b <= EndColor.b)
      c = CastColor;
  });
}

void Threshold(TBitmap* b, TRGB DownLimit, TRGB UpLimit, TRGB DownVal, TRGB UpVal, int x1, int y1, int x2, int y2,
               TProgressEvent ev, TObject* sender) {
  // Limits that span the full range mean no threshold, and the bitmap stays untouched whatever the
  // replacement values are.
  if (DownLimit == CreateRGB(0, 0, 0) && UpLimit == CreateRGB(255, 255, 255)) return;
  auto table = [](uint8_t* t, int down, int up, int dv, int uv) {
    for (int c = 0; c < 256; ++c) {
      // With limits 50 and 200 and values 0 and 255, 30 becomes 0, 100 stays and 220 becomes 255.
      // The upper test looks at the result of the lower one, so the order matters.
      int v = c <= down ? dv : c;
      t[c] = static_cast<uint8_t>(v > up ? uv : v);
    }
  };
  uint8_t tr[256], tg[256], tb[256];
  table(tr, DownLimit.r, UpLimit.r, DownVal.r, UpVal.r);
  table(tg, DownLimit.g, UpLimit.g, DownVal.g, UpVal.g);
  table(tb, DownLimit.b, UpLimit.b, DownVal.b, UpVal.b);
  ApplyTables(b, tr, tg, tb, x1, y1, x2, y2, ev, sender);
}

// Stretches the whole of other over the region and blends it in; percent is the share kept from b.
// At 25, a 200 in b and a 100 in other give 50 + 75 = 125.
void Merge(TBitmap* b, TBitmap* other, int percent, int x1, int y1, int x2, int y2, TProgressEvent ev,
           TObject* sender) {
  if (!Is24(b) || !other || other->Empty() || !ClampRegion(b, x1, y1, x2, y2)) return;
  TBitmap src;
  // Working on a copy leaves the format of other unchanged, and lets it be the same bitmap as b
  // without reading pixels already blended.
  src.Assign(other);
  if (src.PixelFormat() != pf24bit) src.SetPixelFormat(pf24bit);
  int rw = x2 - x1 + 1, rh = y2 - y1 + 1;
  TRowProgress pr(ev, sender, y1, y2);
  for (int y = 0; y < rh; ++y) {
    const TRGB* s = Row24(&src, static_cast<int>(static_cast<int64_t>(y) * src.Height() / rh));
    TRGB* p = Row24(b, y1 + y) + x1;
    for (int x = 0; x < rw; ++x) {
      // Picks the nearest source pixel by proportion: over a region 100 wide, column 99 reads
      // column 49 of a source 50 wide.
      const TRGB& o = s[static_cast<int64_t>(x) * src.Width() / rw];
      auto mix = [&](int c, int sv) { return blimit(Round(c * percent / 100.0 + sv * (100 - percent) / 100.0)); };
      p[x].r = mix(p[x].r, o.r);
      p[x].g = mix(p[x].g, o.g);
      p[x].b = mix(p[x].b, o.b);
    }
    pr.Row(y + 1);
  }
}

namespace {
// Whatever the output bitmap held is replaced by the format and size of the source, so rows match
// one to one.
void Prepare(TBitmap* t, const TBitmap* b) {
  t->SetPixelFormat(pf24bit);
  t->SetSize(b->Width(), b->Height());
}
void WholeProgress(TProgressEvent ev, TObject* sender, int row, int h) {
  if (ev) ev(sender, Trunc(row * 100.0 / h));
}
}  // namespace

// Returns a new grey bitmap that the caller must delete, or null if the source does not qualify. A
// ch outside 0..2 falls back to hue.
TBitmap* GetHSVChannel(TBitmap* b, int ch, TProgressEvent ev, TObject* sender) {
  if (!Is24(b)) return nullptr;
  auto* t = new TBitmap(b->Width(), b->Height(), pf24bit);
  if (ch < 0 || ch > 2) ch = 0;
  double scale = ch == 0 ? 359 : 99;
  for (int y = 0; y < b->Height(); ++y) {
    const TRGB* s = Row24(b, y);
    TRGB* d = Row24(t, y);
    for (int x = 0; x < b->Width(); ++x) {
      int hsv[3];
      RGB2HSV(s[x], hsv[0], hsv[1], hsv[2]);
      // The channel's own maximum is the divisor, so it fills the byte range: hue 180 gives 127
      // and saturation 99 gives 255.
      uint8_t v = static_cast<uint8_t>(Trunc(hsv[ch] / scale * 255));
      d[x] = CreateRGB(v, v, v);
    }
    WholeProgress(ev, sender, y, b->Height());
  }
  return t;
}

TBitmap* GetRGBChannel(TBitmap* b, int ch, TProgressEvent ev, TObject* sender) {
  if (!Is24(b)) return nullptr;
  auto* t = new TBitmap(b->Width(), b->Height(), pf24bit);
  // ch picks a byte within the pixel, so 0 is blue, 1 green and 2 red. Here 7 is limited to 2,
  // unlike in GetHSVChannel. The caller owns the result.
  int k = ilimit(ch, 0, 2);
  for (int y = 0; y < b->Height(); ++y) {
    const uint8_t* s = b->Scanline(y);
    uint8_t* d = t->Scanline(y);
    for (int x = 0; x < b->Width(); ++x) d[3 * x] = d[3 * x + 1] = d[3 * x + 2] = s[3 * x + k];
    WholeProgress(ev, sender, y, b->Height());
  }
  return t;
}

void GetHSVChannelAll(TBitmap* b, TBitmap* bH, TBitmap* bS, TBitmap* bV, TProgressEvent ev, TObject* sender) {
  if (!Is24(b) || !bH || !bS || !bV) return;
  // The outputs are supplied and owned by the caller. They must be three different bitmaps, as
  // each receives its own channel.
  Prepare(bH, b);
  Prepare(bS, b);
  Prepare(bV, b);
  for (int y = 0; y < b->Height(); ++y) {
    const TRGB* s = Row24(b, y);
    TRGB *h = Row24(bH, y), *sa = Row24(bS, y), *v = Row24(bV, y);
    for (int x = 0; x < b->Width(); ++x) {
      int H, S, V;
      RGB2HSV(s[x], H, S, V);
      uint8_t a = static_cast<uint8_t>(Trunc(H / 359.0 * 255)), c = static_cast<uint8_t>(Trunc(S / 99.0 * 255)),
              d = static_cast<uint8_t>(Trunc(V / 99.0 * 255));
      h[x] = CreateRGB(a, a, a);
      sa[x] = CreateRGB(c, c, c);
      v[x] = CreateRGB(d, d, d);
    }
    WholeProgress(ev, sender, y, b->Height());
  }
}

void GetRGBChannelAll(TBitmap* b, TBitmap* bR, TBitmap* bG, TBitmap* bB, TProgressEvent ev, TObject* sender) {
  if (!Is24(b) || !bR || !bG || !bB) return;
  Prepare(bR, b);
  Prepare(bG, b);
  Prepare(bB, b);
  for (int y = 0; y < b->Height(); ++y) {
    const TRGB* s = Row24(b, y);
    TRGB *r = Row24(bR, y), *g = Row24(bG, y), *bl = Row24(bB, y);
    for (int x = 0; x < b->Width(); ++x) {
      // The outputs must also differ from b: writing red into b here would destroy the green and
      // blue that the next two lines read.
      r[x] = CreateRGB(s[x].r, s[x].r, s[x].r);
      g[x] = CreateRGB(s[x].g, s[x].g, s[x].g);
      bl[x] = CreateRGB(s[x].b, s[x].b, s[x].b);
    }
    WholeProgress(ev, sender, y, b->Height());
  }
}

}  // namespace vx::algo
