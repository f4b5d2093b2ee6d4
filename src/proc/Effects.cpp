/*
 * Geometric, lighting and morphological effects on 24-bit bitmaps, plus a flood selection that
 * writes a 1-bit mask. The effects change the bitmap in place, but take neighbouring pixels from a
 * copy or buffer made beforehand, so results don't depend on which pixels were already written.
 * MorphFilter picks a key width and runs one or two MorphPass calls; each packs grey and position
 * into TKeys values, slides TSlide along rows and then columns, and turns the winning key back
 * into a source pixel. MorphFilterPlain applies the same window rule by direct search.
 */
#include <vexora/proc/Effects.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <vexora/proc/ProcCommon.h>

namespace vx::algo {

void lens(TBitmap* b, int x, int y, int width, int height, double refraction, TProgressEvent ev, TObject* sender) {
  if (!Is24(b)) return;
  const int W = b->Width(), H = b->Height();
  // The box is clipped to the image first and the lens is then fitted to what is left, so a box
  // cut by the border gives a smaller lens, not part of a larger one. right and bottom are
  // exclusive: x = 50 and width = 20 cover columns 40..59.
  const int left = ilimit(x - width / 2, 0, W - 1), top = ilimit(y - height / 2, 0, H - 1);
  const int right = ilimit(x + width / 2, 0, W - 1), bottom = ilimit(y + height / 2, 0, H - 1);
  const int lw = right - left, lh = bottom - top;
  if (lw <= 0 || lh <= 0) return;
  const double a = lw / 2.0, bb = lh / 2.0, r = std::min(a, bb), n = std::max(refraction, 1.0);
  std::vector<TRGB> work(static_cast<size_t>(lw) * lh);
  // Refracts one axis at a time: u is the offset from the centre and z the lens height there. The
  // sine of the incidence angle is divided by n, and the ray is followed down to the picture. With
  // u = 3, z = 4, n = 2 the sines are 0.6 and 0.3 and the result is about 1.59, nearer the centre,
  // hence the magnification. With n = 1 both angles are equal and u comes back unchanged, which is
  // why refraction is held at 1 or more.
  auto bend = [&](double u, double z) {
    double alpha = std::acos(u / std::sqrt(u * u + z * z));
    double beta = std::asin(std::sin(M_PI / 2 - alpha) / n);
    return u - z * std::tan(M_PI / 2 - alpha - beta);
  };
  for (int c = 0; c < lw; ++c) {
    for (int i = 0; i < lh; ++i) {
      const double X = c - a + 0.5, Y = bb - i - 0.5;
      int sx = left + c, sy = top + i;
      // Inside the ellipse only. The strict test keeps the root below positive, so z > 0 and bend
      // never divides by zero, even at u = 0. Pixels outside keep their own coordinates and are
      // copied as they are.
      if (bb * bb - bb * bb * X * X / (a * a) > Y * Y) {
        double z = std::sqrt((1 - X * X / (a * a) - Y * Y / (bb * bb)) * r * r);
        double X2 = bend(X, z), Y2 = bend(Y, z);
        sx = ilimit(left + Trunc(X2 + a), 0, W - 1);
        sy = ilimit(top + Trunc(bb - Y2), 0, H - 1);
      }
      work[static_cast<size_t>(i) * lw + c] = Row24(b, sy)[sx];
    }
    if (ev) ev(sender, Trunc((c + 1) * 100 / (lw + 0.5)));
  }
  // Written back only now, because the loop above still reads unbent pixels from b.
  for (int i = 0; i < lh; ++i) std::memcpy(Row24(b, top + i) + left, &work[static_cast<size_t>(i) * lw], 3 * lw);
}

void wave(TBitmap* b, int amplitude, int wavelength, int phase, bool reflective, TProgressEvent ev, TObject* sender) {
  // A zero wavelength would divide by zero below. A zero amplitude must leave early too: in
  // reflective mode it would make every pixel sample the centre.
  if (!Is24(b) || amplitude == 0 || wavelength == 0) return;
  TBitmap copy;
  copy.Assign(b);
  const int W = b->Width(), H = b->Height();
  const double cx = (W - 1) / 2.0, cy = (H - 1) / 2.0;
  // The shorter axis is stretched to the length of the longer one, so the rings become ellipses
  // that follow the image's shape. For 200 × 100, ky = 2 and ys spans ±99, close to the ±99.5 of
  // xs.
  const double kx = W < H ? static_cast<double>(H) / W : 1, ky = W > H ? static_cast<double>(W) / H : 1;
  // A full sine period is twice wavelength, in stretched pixels; phase is in degrees.
  const double L = 2.0 * wavelength, phi = phase * M_PI / 180;
  auto px = [&](int xx, int yy, int ch) -> double {
    if (xx < 0 || yy < 0 || xx >= W || yy >= H) return 0;
    return copy.Scanline(yy)[3 * xx + ch];
  };
  for (int y = 0; y < H; ++y) {
    uint8_t* d = b->Scanline(y);
    for (int x = 0; x < W; ++x) {
      const double xs = (x - cx) * kx, ys = (y - cy) * ky, dd = std::sqrt(xs * xs + ys * ys);
      double sx, sy;
      // Reflective mode scales the offset from the centre by s, so s = 1 samples the pixel itself
      // and s = 0 the centre. The other mode adds the same s to both axes, a shift along the
      // diagonal.
      if (reflective) {
        double s = std::fabs(std::sin(dd / L * 2 * M_PI + phi)) * amplitude;
        sx = s * xs / kx + cx;
        sy = s * ys / ky + cy;
      } else {
        double s = std::sin(dd / L * 2 * M_PI + phi) * amplitude;
        sx = (s + xs) / kx + cx;
        sy = (s + ys) / ky + cy;
      }
      int ix = ilimit(Trunc(sx), 0, imax(W - 2, 0)), iy = ilimit(Trunc(sy), 0, imax(H - 2, 0));
      double fx = sx - std::trunc(sx), fy = sy - std::trunc(sy);
      // std::trunc rounds toward zero, so a coordinate of -0.25 has the fraction -0.25. Adding 1
      // makes it 0.75 and keeps the blending weights within 0..1.
      if (fx < 0) fx += 1;
      if (fy < 0) fy += 1;
      for (int ch = 0; ch < 3; ++ch) {
        double v = (1 - fy) * ((1 - fx) * px(ix, iy, ch) + fx * px(ix + 1, iy, ch)) +
                   fy * ((1 - fx) * px(ix, iy + 1, ch) + fx * px(ix + 1, iy + 1, ch));
        d[3 * x + ch] = blimit(Trunc(v));
      }
    }
    if (ev) ev(sender, Trunc(y * 100.0 / H));
  }
}

void BumpMapping(TBitmap* b, int left, int top, int width, int height, int percent, TRGB color, int x1, int y1,
                 int x2, int y2, TProgressEvent ev, TObject* sender) {
  if (!Is24(b) || width == 0 || height == 0 || !ClampRegion(b, x1, y1, x2, y2)) return;
  // A cone of light indexed by two slopes, each centred on 128: brightest at (128, 128) and 0 from
  // a distance of 128 on. For u = 192, v = 128 the distance is 0.5 and the entry 128. The peak
  // would be 256 and is cut to 255 to fit a byte.
  std::vector<uint8_t> light(256 * 256);
  for (int u = 0; u < 256; ++u)
    for (int v = 0; v < 256; ++v) {
      double du = (u - 128) / 128.0, dv = (v - 128) / 128.0, s = 1 - std::sqrt(du * du + dv * dv);
      if (s < 0) s = 0;
      light[u * 256 + v] = static_cast<uint8_t>(std::min(Trunc(s * 256), 255));
    }
  const int rw = x2 - x1 + 1, rh = y2 - y1 + 1;
  // Greys are taken before any pixel changes, since the slopes at row y need row y - 1, which the
  // main loop has already overwritten.
  std::vector<int> grey(static_cast<size_t>(rw) * rh);
  for (int y = 0; y < rh; ++y)
    for (int x = 0; x < rw; ++x) grey[static_cast<size_t>(y) * rw + x] = RGBToGray(Row24(b, y1 + y)[x1 + x]);
  auto G = [&](int x, int y) { return grey[static_cast<size_t>(y - y1) * rw + (x - x1)]; };
  TRowProgress pr(ev, sender, y1, y2);
  for (int y = y1; y <= y2; ++y) {
    TRGB* r = Row24(b, y);
    for (int x = x1; x <= x2; ++x) {
      int gx = G(imin(x + 1, x2), y) - G(imax(x - 1, x1), y);
      int gy = G(x, imin(y + 1, y2)) - G(x, imax(y - 1, y1));
      // The grey slope shifts the position relative to the light at (left, top). On flat ground
      // with x = left + width / 2 and y = top, u = 64 and v = 128, so the table gives 128.
      int u = blimit(gx - Trunc(static_cast<double>(x - left) / width * 128) + 128);
      int v = blimit(gy - Trunc(static_cast<double>(y - top) / height * 128) + 128);
      // percent is the weight of the picture and the rest goes to the light. With a table value of
      // 128 and percent = 40, l = 76.8; a red of 100 under color.r = 255 becomes 40 + 76.8,
      // rounded to 117.
      double l = light[u * 256 + v] * (100 - percent) / 100.0;
      r[x].r = blimit(Round(r[x].r * percent / 100.0 + l * color.r / 255));
      r[x].g = blimit(Round(r[x].g * percent / 100.0 + l * color.g / 255));
      r[x].b = blimit(Round(r[x].b * percent / 100.0 + l * color.b / 255));
    }
    pr.Row(y - y1 + 1);
  }
}

namespace {

// Window keys order candidates exactly as the window scan does: the grey
// level first, then (for equal greys) the earlier position in row-major
// order of the region. Maximum passes take the largest key, minimum passes
// the smallest. Regions up to 2^24 pixels fit a 32-bit key.
template <class Key, bool Max>
struct TKeys {
  static constexpr int kShift = sizeof(Key) == 4 ? 24 : 40;
  static constexpr uint64_t kMask = (uint64_t{1} << kShift) - 1;
  // For maximum passes the position is stored inverted, so of two equal greys the earlier pixel
  // has the larger key. Pos undoes the inversion.
  static Key Make(int grey, uint64_t pos) {
    return static_cast<Key>(static_cast<uint64_t>(grey) << kShift | (Max ? kMask - pos : pos));
  }
  static int Grey(Key k) { return static_cast<int>(static_cast<uint64_t>(k) >> kShift); }
  static uint64_t Pos(Key k) {
    uint64_t low = static_cast<uint64_t>(k) & kMask;
    return Max ? kMask - low : low;
  }
};

// Running extreme over windows of k = 2r + 1 elements of a sequence whose
// ends are replicated (so the window is clamped to the sequence), in O(1)
// per element whatever k is: block prefix and suffix extremes.
template <class Key, bool Max>
struct TSlide {
  std::vector<Key> pad, g, h;
  // pad[i..i + k - 1] is the window of out[i]. g holds extremes from each block's start up to i, h
  // from i to the block's end, and a window of k touches at most two blocks. With k = 3 and i = 1,
  // h[1] covers 1..2 and g[3] covers 3. len must be at least 1. The buffers stay in the object so
  // that later runs can reuse them.
  void Run(const Key* in, int len, int r, Key* out) {
    const int k = 2 * r + 1, plen = len + 2 * r;
    pad.resize(plen);
    g.resize(plen);
    h.resize(plen);
    for (int i = 0; i < plen; ++i) pad[i] = in[ilimit(i - r, 0, len - 1)];
    auto best = [](Key a, Key b) { return Max ? (a > b ? a : b) : (a < b ? a : b); };
    for (int i = 0; i < plen; ++i) g[i] = (i % k == 0) ? pad[i] : best(g[i - 1], pad[i]);
    for (int i = plen - 1; i >= 0; --i) h[i] = (i == plen - 1 || (i + 1) % k == 0) ? pad[i] : best(h[i + 1], pad[i]);
    for (int i = 0; i < len; ++i) out[i] = best(h[i], g[i + k - 1]);
  }
};

// The square window is split into a row pass and a column pass. That is exact because the extreme
// of the row extremes is the extreme of the square, and the position inside the key settles ties
// the same way in either order.
template <class Key, bool Max>
void MorphPass(TBitmap* b, int n, int x1, int y1, int rw, int rh, const TRowProgress& pr, int rowBase) {
  using K = TKeys<Key, Max>;
  std::vector<TRGB> snap(static_cast<size_t>(rw) * rh);
  std::vector<Key> key(snap.size()), hor(snap.size());
  ParallelBands(rh, [&](int lo, int hi) {
    std::vector<uint8_t> grey(static_cast<size_t>(rw));
    for (int i = lo; i < hi; ++i) {
      const TRGB* r = Row24(b, y1 + i) + x1;
      std::memcpy(&snap[static_cast<size_t>(i) * rw], r, 3 * static_cast<size_t>(rw));
      GreyLevels(reinterpret_cast<const uint8_t*>(r), rw, grey.data());
      const uint64_t base = static_cast<uint64_t>(i) * rw;
      Key* kr = &key[static_cast<size_t>(i) * rw];
      for (int j = 0; j < rw; ++j) kr[j] = K::Make(grey[j], base + j);
    }
  });
  // A radius of rw - 1 already reaches the whole row from any pixel, so a larger n gives the same
  // result. The cap bounds the padding and keeps 2r + 1 from overflowing.
  const int nx = imin(n, rw - 1), ny = imin(n, rh - 1);
  ParallelBands(rh, [&](int lo, int hi) {
    TSlide<Key, Max> slide;
    for (int i = lo; i < hi; ++i)
      slide.Run(&key[static_cast<size_t>(i) * rw], rw, nx, &hor[static_cast<size_t>(i) * rw]);
  });
  // Columns in strips so that the vertical pass reads memory row by row;
  // strips write disjoint columns, so they run side by side.
  constexpr int kStrip = 64;
  const int strips = (rw + kStrip - 1) / kStrip;
  ParallelBands(
      strips,
      [&](int s0, int s1) {
        TSlide<Key, Max> slide;
        std::vector<Key> col(static_cast<size_t>(rh) * kStrip), res(col.size());
        for (int j0 = s0 * kStrip; j0 < s1 * kStrip && j0 < rw; j0 += kStrip) {
          const int sw = imin(kStrip, rw - j0);
          // Each column is laid out contiguously in col, because TSlide::Run needs its input and
          // output as plain sequences.
          for (int i = 0; i < rh; ++i)
            for (int j = 0; j < sw; ++j)
              col[static_cast<size_t>(j) * rh + i] = hor[static_cast<size_t>(i) * rw + j0 + j];
          for (int j = 0; j < sw; ++j)
            slide.Run(&col[static_cast<size_t>(j) * rh], rh, ny, &res[static_cast<size_t>(j) * rh]);
          for (int i = 0; i < rh; ++i) {
            TRGB* d = Row24(b, y1 + i) + x1;
            for (int j = 0; j < sw; ++j) {
              const Key k = res[static_cast<size_t>(j) * rh + i];
              // Nothing beat the start value (0 for max, 255 for min): the centre stays.
              const uint64_t pos = K::Grey(k) == (Max ? 0 : 255) ? static_cast<uint64_t>(i) * rw + j0 + j : K::Pos(k);
              d[j0 + j] = snap[pos];
            }
          }
        }
      },
      1);
  // Progress is reported here, after the parallel work, so the event isn't raised from the bands.
  // rowBase lets a second pass carry on the count.
  for (int i = 0; i < rh; ++i) pr.Row(rowBase + i + 1);
}

// Kind 2 takes the minimum and then the maximum, which removes light specks smaller than the
// window; kind 3 does the reverse and removes dark ones. The second pass works on the first one's
// output, as MorphPass takes a new snapshot of b.
template <class Key>
void MorphKinds(TBitmap* b, int n, int kind, int x1, int y1, int rw, int rh, const TRowProgress& pr) {
  switch (kind) {
    case 0: MorphPass<Key, true>(b, n, x1, y1, rw, rh, pr, 0); break;
    case 1: MorphPass<Key, false>(b, n, x1, y1, rw, rh, pr, 0); break;
    case 2:
      MorphPass<Key, false>(b, n, x1, y1, rw, rh, pr, 0);
      MorphPass<Key, true>(b, n, x1, y1, rw, rh, pr, rh);
      break;
    default:
      MorphPass<Key, true>(b, n, x1, y1, rw, rh, pr, 0);
      MorphPass<Key, false>(b, n, x1, y1, rw, rh, pr, rh);
      break;
  }
}

}  // namespace

void MorphFilter(TBitmap* b, int n, int kind, int x1, int y1, int x2, int y2, TProgressEvent ev, TObject* sender) {
  if (!Is24(b) || !ClampRegion(b, x1, y1, x2, y2) || kind < 0 || kind > 3) return;
  if (n < 0) n = 0;
  const int rw = x2 - x1 + 1, rh = y2 - y1 + 1;
  // Progress over rh rows per pass: trunc(k × 100 / (rh − 0.5)), halved for two passes.
  TRowProgress pr(ev, sender, 0, rh - 1, kind >= 2 ? 0.5 : 1.0);
  // A 32-bit key has 24 bits for the position, so 4096 × 4096 pixels, positions 0..2^24 - 1, just
  // fit. Widening rw first keeps the product from overflowing.
  if (static_cast<uint64_t>(rw) * rh <= (uint64_t{1} << 24)) MorphKinds<uint32_t>(b, n, kind, x1, y1, rw, rh, pr);
  else MorphKinds<uint64_t>(b, n, kind, x1, y1, rw, rh, pr);
}

// Visits all (2n + 1)² neighbours of each pixel. The strict comparison keeps the first of equal
// greys in row-major order, the rule TKeys encodes, and keeps the centre when nothing beats the
// start value. A negative n skips the search and leaves the pixels as they are.
void MorphFilterPlain(TBitmap* b, int n, int kind, int x1, int y1, int x2, int y2) {
  if (!Is24(b) || !ClampRegion(b, x1, y1, x2, y2) || kind < 0 || kind > 3) return;
  const int rw = x2 - x1 + 1, rh = y2 - y1 + 1;
  auto pass = [&](bool mx) {
    std::vector<TRGB> snap(static_cast<size_t>(rw) * rh);
    std::vector<int> grey(snap.size());
    for (int i = 0; i < rh; ++i)
      for (int j = 0; j < rw; ++j) {
        snap[static_cast<size_t>(i) * rw + j] = Row24(b, y1 + i)[x1 + j];
        grey[static_cast<size_t>(i) * rw + j] = RGBToGray(snap[static_cast<size_t>(i) * rw + j]);
      }
    for (int i = 0; i < rh; ++i)
      for (int j = 0; j < rw; ++j) {
        int best = mx ? 0 : 255, bi = i, bj = j;
        for (int di = -n; di <= n; ++di)
          for (int dj = -n; dj <= n; ++dj) {
            int ii = ilimit(i + di, 0, rh - 1), jj = ilimit(j + dj, 0, rw - 1);
            int g = grey[static_cast<size_t>(ii) * rw + jj];
            if (mx ? g > best : g < best) {
              best = g;
              bi = ii;
              bj = jj;
            }
          }
        Row24(b, y1 + i)[x1 + j] = snap[static_cast<size_t>(bi) * rw + bj];
      }
  };
  if (kind == 0) pass(true);
  else if (kind == 1) pass(false);
  else if (kind == 2) { pass(false); pass(true); }
  else { pass(true); pass(false); }
}

void MakeMagicWandBitmap(TBitmap* Source, TBitmap* Mask, int x, int y, int tolerance) {
  if (!Is24(Source) || !Mask || x < 0 || y < 0 || x >= Source->Width() || y >= Source->Height()) return;
  const int W = Source->Width(), H = Source->Height();
  Mask->SetPixelFormat(pf1bit);
  Mask->SetSize(W, H);
  // The mask doubles as the record of visited pixels, so it must be empty before the fill starts.
  std::memset(Mask->Bits(), 0, Mask->ByteSize());
  const TRGB seed = Row24(Source, y)[x];
  // Compares with the seed, not with the neighbour, so the selection can't drift along a gradient.
  // A seed red of 100 and a tolerance of 10 accept 90..110, and green and blue must pass as well.
  auto match = [&](int xx, int yy) {
    const TRGB& c = Row24(Source, yy)[xx];
    return std::abs(c.r - seed.r) <= tolerance && std::abs(c.g - seed.g) <= tolerance &&
           std::abs(c.b - seed.b) <= tolerance;
  };
  auto marked = [&](int xx, int yy) { return (Mask->Scanline(yy)[xx >> 3] >> (7 - (xx & 7))) & 1; };
  auto mark = [&](int xx, int yy) { Mask->Scanline(yy)[xx >> 3] |= static_cast<uint8_t>(0x80 >> (xx & 7)); };
  // Spans to scan: a row and a column inside it; each pop fills the whole run
  // through that column and queues the rows above and below it.
  struct TSpan { int row, left, right; };
  std::vector<TSpan> stack;
  stack.reserve(2 * static_cast<size_t>(W));
  stack.push_back({y, x, x});
  while (!stack.empty()) {
    TSpan s = stack.back();
    stack.pop_back();
    for (int cx = s.left; cx <= s.right; ++cx) {
      // Skipping marked pixels is what ends the fill: spans may be queued repeatedly, but each
      // pixel is marked once.
      if (marked(cx, s.row) || !match(cx, s.row)) continue;
      // The run may grow past both ends of the span, which is how the fill gets around corners and
      // into hollows.
      int l = cx, r = cx;
      while (l > 0 && !marked(l - 1, s.row) && match(l - 1, s.row)) --l;
      while (r < W - 1 && !marked(r + 1, s.row) && match(r + 1, s.row)) ++r;
      for (int i = l; i <= r; ++i) mark(i, s.row);
      if (s.row > 0) stack.push_back({s.row - 1, l, r});
      if (s.row < H - 1) stack.push_back({s.row + 1, l, r});
      // Everything up to r is marked, and r + 1 is the border, already marked or no match, so the
      // scan can go on after it.
      cx = r;
    }
  }
}

}  // namespace vx::algo
