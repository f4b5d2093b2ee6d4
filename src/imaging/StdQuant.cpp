// Median cut. The box splitting follows the classic variance-scored scheme on
// 32 × 32 × 32 cells. Palette entries are the rounded means of the real 8-bit
// colours counted in each box (per-cell channel sums are kept beside the
// counts), not the mean cell scaled by 8: that scaling turns white into 248
// and shifts every colour of a few-colour picture, while the means give back
// each colour exactly when the colours lie in distinct cells.
//
// A picture with no more distinct colours than the palette may hold never
// goes through the boxes at all: its palette is its colour list (sorted, so a
// grey picture gets its greys in ascending order). Merging cells there would
// change colours that fit as they are.
#include <vexora/imaging/StdQuant.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace vx {

namespace {

constexpr double kNoSplit = 17523.6;

struct TBox {
  double variance = 0;
  double mean[3] = {0, 0, 0};
  int64_t count = 0;
  int64_t hist[3][32] = {};
  int lo[3] = {0, 0, 0};
  int hi[3] = {32, 32, 32};
};

inline int CellOf(int r, int g, int b) { return ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3); }

constexpr uint32_t kNoKey = 0xFFFFFFFFu;  // no 24-bit key has the top byte set
constexpr size_t kSlots = 1024;           // ≥ 4 × (256 + 1): short probe chains
inline size_t SlotOf(uint32_t k) { return (k * 2654435761u) >> 22; }

inline uint32_t KeyOf(const uint8_t* bgr) {
  return static_cast<uint32_t>(bgr[2]) << 16 | static_cast<uint32_t>(bgr[1]) << 8 | bgr[0];
}

// The distinct colours of a 24-bit bitmap, as long as there are at most N of
// them (N ≤ 256); false as soon as there are more. Keys are r << 16 | g << 8 | b.
bool CollectColours(TBitmap* bmp, int N, std::vector<uint32_t>& out) {
  constexpr uint32_t kEmpty = kNoKey;
  std::array<uint32_t, kSlots> table;
  table.fill(kEmpty);
  out.clear();
  const int w = bmp->Width(), h = bmp->Height();
  uint32_t last = kEmpty;
  for (int y = 0; y < h; ++y) {
    const uint8_t* p = bmp->Scanline(y);
    for (int x = 0; x < w; ++x, p += 3) {
      const uint32_t k = KeyOf(p);
      if (k == last) continue;
      last = k;
      size_t i = SlotOf(k);
      while (table[i] != kEmpty && table[i] != k) i = (i + 1) & (kSlots - 1);
      if (table[i] == k) continue;
      if (static_cast<int>(out.size()) == N) return false;
      table[i] = k;
      out.push_back(k);
    }
  }
  std::sort(out.begin(), out.end());
  return true;
}

}  // namespace

struct TMedianCutState {
  std::vector<uint32_t> hist;      // 32768 cell counts
  std::vector<uint64_t> sums;      // 3 × 32768 channel sums (r, g, b) per cell
  std::vector<uint8_t> map;        // 32768 cell → box
  std::vector<TBox> boxes;         // up to 256
  int64_t pixels = 0;
  int produced = 0;
  std::vector<uint32_t> exact;     // the colour list when it fits: palette entry i is exact[i]
  std::vector<uint32_t> slotKey;   // open-addressing index of that list (1024 slots)
  std::vector<uint8_t> slotIndex;

  int64_t CellCount(int r, int g, int b) const { return hist[static_cast<size_t>((r << 10) | (g << 5) | b)]; }
  void Stats(TBox& b) const;
  bool Split(TBox& box, TBox& other) const;
  void Rebuild(TBox& first, TBox& second) const;
};

void TMedianCutState::Stats(TBox& b) const {
  if (b.count == 0) {
    b.variance = 0;
    return;
  }
  double total = 0;
  for (int a = 0; a < 3; ++a) {
    double s = 0, s2 = 0;
    for (int i = b.lo[a]; i < b.hi[a]; ++i) {
      double c = static_cast<double>(b.hist[a][i]);
      s += i * c;
      s2 += static_cast<double>(i) * i * c;
    }
    double m = s / static_cast<double>(b.count);
    b.mean[a] = m;
    total += s2 - m * m * static_cast<double>(b.count);
  }
  b.variance = pixels > 0 ? total / static_cast<double>(pixels) : 0;
}

// First box's axis histograms from the cell counts; the second box keeps the
// parent's histograms minus those. Then both shrink to their non-empty bins.
void TMedianCutState::Rebuild(TBox& first, TBox& second) const {
  int64_t h[3][32] = {};
  for (int r = first.lo[0]; r < first.hi[0]; ++r)
    for (int g = first.lo[1]; g < first.hi[1]; ++g)
      for (int b = first.lo[2]; b < first.hi[2]; ++b) {
        int64_t c = CellCount(r, g, b);
        if (!c) continue;
        h[0][r] += c;
        h[1][g] += c;
        h[2][b] += c;
      }
  for (int a = 0; a < 3; ++a)
    for (int i = 0; i < 32; ++i) {
      second.hist[a][i] -= h[a][i];
      first.hist[a][i] = h[a][i];
    }
  for (TBox* bx : {&first, &second})
    for (int a = 0; a < 3; ++a) {
      int lo = bx->lo[a], hi = bx->hi[a];
      while (lo < hi && bx->hist[a][lo] == 0) ++lo;
      while (hi > lo && bx->hist[a][hi - 1] == 0) --hi;
      bx->lo[a] = lo;
      bx->hi[a] = hi;
    }
  Stats(first);
  Stats(second);
}

bool TMedianCutState::Split(TBox& box, TBox& other) const {
  if (box.variance == 0 || box.count == 0) return false;
  TBox cand[3][2];
  double score[3];
  for (int a = 0; a < 3; ++a) {
    score[a] = kNoSplit;
    int lo = box.lo[a], hi = box.hi[a];
    if (hi == lo + 1) continue;
    double mean = box.mean[a];
    int first = Round((lo + mean) * 0.5), last = Round((hi + mean) * 0.5);
    int64_t left = 0;
    for (int i = lo; i < first && i < 32; ++i) left += box.hist[a][i];
    double m = 0, best = -1;
    int fstar = first;
    int64_t chosen = box.count;
    for (int f = first; f <= last && f < 32; ++f) {
      left += box.hist[a][f];
      if (left == box.count) break;
      m += static_cast<double>(box.hist[a][f]) * f / static_cast<double>(box.count);
      double d = mean - m;
      double s = static_cast<double>(left) / static_cast<double>(box.count - left) * d * d;
      if (s > best) {
        fstar = f;
        chosen = left;
        best = s;
      }
    }
    if (chosen <= 0 || chosen >= box.count) continue;
    TBox& c1 = cand[a][0];
    TBox& c2 = cand[a][1];
    c1 = box;
    c2 = box;
    c1.hi[a] = fstar + 1;
    c1.count = chosen;
    c2.lo[a] = fstar + 1;
    c2.count = box.count - chosen;
    Rebuild(c1, c2);
    score[a] = c1.variance + c2.variance;
  }
  int pick = -1;
  if (score[0] < kNoSplit && score[0] <= score[1] && score[0] <= score[2]) pick = 0;
  else if (score[1] < kNoSplit && score[1] <= score[0] && score[1] <= score[2]) pick = 1;
  else if (score[2] < kNoSplit) pick = 2;
  if (pick < 0) return false;
  box = cand[pick][0];
  other = cand[pick][1];
  return true;
}

TMedianCutState* CreateMedianCutQuantizer(TBitmap* Bitmap, TRGB* Palette, int /*HighIndex*/, int N) {
  auto st = std::make_unique<TMedianCutState>();
  if (N < 1) N = 1;
  if (N > 256) N = 256;
  std::unique_ptr<TBitmap> conv;
  TBitmap* bmp = Bitmap;
  if (bmp && bmp->PixelFormat() != pf24bit) {
    conv = std::make_unique<TBitmap>();
    conv->Assign(bmp);
    conv->SetPixelFormat(pf24bit);
    bmp = conv.get();
  }
  if (bmp && CollectColours(bmp, N, st->exact) && !st->exact.empty()) {
    st->produced = static_cast<int>(st->exact.size());
    st->slotKey.assign(kSlots, kNoKey);
    st->slotIndex.assign(kSlots, 0);
    for (size_t i = 0; i < st->exact.size(); ++i) {
      size_t j = SlotOf(st->exact[i]);
      while (st->slotKey[j] != kNoKey) j = (j + 1) & (kSlots - 1);
      st->slotKey[j] = st->exact[i];
      st->slotIndex[j] = static_cast<uint8_t>(i);
    }
    if (Palette)
      for (int i = 0; i < st->produced; ++i) {
        const uint32_t k = st->exact[static_cast<size_t>(i)];
        Palette[i] = CreateRGB(static_cast<uint8_t>(k >> 16), static_cast<uint8_t>(k >> 8), static_cast<uint8_t>(k));
      }
    return st.release();
  }
  st->exact.clear();
  st->hist.assign(32768, 0);
  st->sums.assign(3 * 32768, 0);
  st->map.assign(32768, 0);
  st->boxes.resize(static_cast<size_t>(N));

  TBox& b0 = st->boxes[0];
  if (bmp) {
    const int w = bmp->Width(), h = bmp->Height();
    st->pixels = static_cast<int64_t>(w) * h;
    uint32_t* hist = st->hist.data();
    uint64_t* sums = st->sums.data();
    for (int y = 0; y < h; ++y) {
      const uint8_t* p = bmp->Scanline(y);
      for (int x = 0; x < w; ++x, p += 3) {
        int c = CellOf(p[2], p[1], p[0]);
        ++hist[c];
        sums[3 * c] += p[2];
        sums[3 * c + 1] += p[1];
        sums[3 * c + 2] += p[0];
      }
    }
    // Axis histograms of box 0 from the cells (same totals as per pixel).
    for (int c = 0; c < 32768; ++c) {
      if (!hist[c]) continue;
      b0.hist[0][c >> 10] += hist[c];
      b0.hist[1][(c >> 5) & 31] += hist[c];
      b0.hist[2][c & 31] += hist[c];
    }
  }
  b0.count = st->pixels;
  st->Stats(b0);

  int k = 1;
  while (k < N) {
    int pick = -1;
    double best = 0;
    for (int i = 0; i < k; ++i)
      if (st->boxes[static_cast<size_t>(i)].variance > best) {
        best = st->boxes[static_cast<size_t>(i)].variance;
        pick = i;
      }
    if (pick < 0) break;
    TBox& bx = st->boxes[static_cast<size_t>(pick)];
    if (st->Split(bx, st->boxes[static_cast<size_t>(k)])) ++k;
    else bx.variance = 0;
  }
  st->produced = k;

  for (int i = 0; i < k; ++i) {
    const TBox& bx = st->boxes[static_cast<size_t>(i)];
    uint64_t s[3] = {0, 0, 0};
    uint64_t n = 0;
    for (int r = bx.lo[0]; r < bx.hi[0]; ++r)
      for (int g = bx.lo[1]; g < bx.hi[1]; ++g)
        for (int b = bx.lo[2]; b < bx.hi[2]; ++b) {
          size_t c = static_cast<size_t>((r << 10) | (g << 5) | b);
          st->map[c] = static_cast<uint8_t>(i);
          if (!st->hist[c]) continue;
          n += st->hist[c];
          for (int a = 0; a < 3; ++a) s[a] += st->sums[3 * c + static_cast<size_t>(a)];
        }
    TRGB e;
    if (n) {
      e.r = static_cast<uint8_t>(Round(static_cast<double>(s[0]) / static_cast<double>(n)));
      e.g = static_cast<uint8_t>(Round(static_cast<double>(s[1]) / static_cast<double>(n)));
      e.b = static_cast<uint8_t>(Round(static_cast<double>(s[2]) / static_cast<double>(n)));
    }
    if (Palette) Palette[i] = e;
  }
  // The per-cell sums are only needed for the palette.
  std::vector<uint64_t>().swap(st->sums);
  return st.release();
}

int MedianCutFindIndex(const TMedianCutState* State, const TRGB& c) {
  if (!State) return 0;
  if (State->exact.empty()) return State->map[static_cast<size_t>(CellOf(c.r, c.g, c.b))];
  const uint32_t k = static_cast<uint32_t>(c.r) << 16 | static_cast<uint32_t>(c.g) << 8 | c.b;
  for (size_t j = SlotOf(k); State->slotKey[j] != kNoKey; j = (j + 1) & (kSlots - 1))
    if (State->slotKey[j] == k) return State->slotIndex[j];
  // A colour the picture does not have (a background or transparent colour
  // asked for by a writer): the nearest entry, the first of equals.
  int best = 0;
  int bestD = 1 << 30;
  for (size_t i = 0; i < State->exact.size(); ++i) {
    const uint32_t e = State->exact[i];
    const int dr = static_cast<int>(e >> 16) - c.r, dg = static_cast<int>((e >> 8) & 255) - c.g,
              db = static_cast<int>(e & 255) - c.b;
    const int d = dr * dr + dg * dg + db * db;
    if (d < bestD) {
      bestD = d;
      best = static_cast<int>(i);
    }
  }
  return best;
}

int MedianCutColorCount(const TMedianCutState* State) { return State ? State->produced : 0; }

void FreeMedianCutQuantizer(TMedianCutState* State) { delete State; }

}  // namespace vx
