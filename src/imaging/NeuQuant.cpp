// Colour quantizer front end and the neural-network (self-organising map)
// method used for palettes above 256 colours. Neuron channels carry 4
// fraction bits; every division truncates toward zero.
#include <vexora/imaging/NeuQuant.h>

#include <cstdlib>
#include <vector>

#include <vexora/imaging/StdQuant.h>

namespace vx {

namespace {

// Picks a palette for a bitmap and then finds the nearest palette entry for a colour. TVXQuantizer
// hands counts up to 256 to the median-cut code and trains a TNeuralNet for larger ones. Training
// runs in a fixed order: the constructor sizes the arrays, Learn pulls the neurons towards sampled
// pixels, the constructor reduces them to bytes and numbers them, and BuildIndex sorts them by
// green. Search depends on that sorted order and on netindex, so it works only after all of these
// steps.
struct TNeuralNet {
  int n = 0;
  std::vector<int> net;  // n × {b, g, r, index}
  // One bias and freq per neuron; radpower holds the pull on neighbours by distance from the
  // winner.
  std::vector<int> bias, freq, radpower;
  // For each green value, the position in the sorted net where Search starts.
  int netindex[256] = {};

  int* Neuron(int i) { return net.data() + 4 * static_cast<size_t>(i); }
  const int* Neuron(int i) const { return net.data() + 4 * static_cast<size_t>(i); }

  void Learn(TBitmap* bmp, int quality);
  void BuildIndex();
  int Search(int b, int g, int r) const;
};

// Returns s, meaning about one pixel in s is sampled. Automatic mode gives 2 at 2000 pixels and 15
// at 150,000. Otherwise quality 100 gives 1, 50 gives 15 and 0 gives 30; values outside that range
// are clamped.
int SamplingFactor(int64_t pixels, int quality) {
  if (quality == -1) {
    if (pixels < 2000) return 1;
    int s = Round(static_cast<double>(pixels - 2000) * 13.0 / 148000.0 + 2.0);
    return s < 1 ? 1 : (s > 30 ? 30 : s);
  }
  int s = Trunc((100.0 - quality) / 100.0 * 29.0) + 1;
  return s < 1 ? 1 : (s > 30 ? 30 : s);
}

void FillRadpower(std::vector<int>& radpower, int rad, int alpha) {
  // The pull falls off as a parabola. With rad 4 and alpha 1024, distance 0 gets 262144 and
  // distance 2 gets 196608, three quarters of it. With rad 0 the loop does not run, so nothing is
  // divided by zero.
  const int64_t rad2 = static_cast<int64_t>(rad) * rad;
  for (int j = 0; j < rad; ++j)
    radpower[static_cast<size_t>(j)] = static_cast<int>(alpha * (((rad2 - static_cast<int64_t>(j) * j) * 256) / rad2));
}

void TNeuralNet::Learn(TBitmap* bmp, int quality) {
  const int w = bmp ? bmp->Width() : 0, h = bmp ? bmp->Height() : 0;
  const int64_t pixels = static_cast<int64_t>(w) * h;
  for (int i = 0; i < n; ++i) {
    int* p = Neuron(i);
    // Neurons start evenly spread along the grey diagonal: with n = 512, neuron 256 starts at
    // 2048, which is grey 128 with 4 fraction bits.
    p[0] = p[1] = p[2] = static_cast<int>((static_cast<int64_t>(i) << 12) / n);
    freq[static_cast<size_t>(i)] = 65536 / n;
    bias[static_cast<size_t>(i)] = 0;
  }
  // Without pixels the starting grey ramp becomes the palette.
  if (pixels <= 0) return;
  const int s = SamplingFactor(pixels, quality);
  const int64_t length = pixels * 3;
  const int64_t samples = length / (3 * static_cast<int64_t>(s));
  int64_t delta = samples / 100;
  // Keeps the modulo below from dividing by zero when there are fewer than 100 samples.
  if (delta < 1) delta = 1;
  int alpha = 1024;
  const int alphadec = 30 + (s - 1) / 3;
  // radius carries 6 fraction bits, so it can shrink by less than one neuron at a time.
  int radius = (n / 8) * 64;
  int rad = radius / 64;
  if (rad <= 1) rad = 0;
  FillRadpower(radpower, rad, alpha);
  int64_t step;
  // A prime step that does not divide the pixel count visits every pixel before repeating one.
  // 4990 pixels are divisible by 499, so 491 is used there.
  if (length % 499) step = 499;
  else if (length % 491) step = 491;
  else if (length % 487) step = 487;
  else step = 503;
  // The step is taken modulo the pixel count, so pictures smaller than the
  // step stay inside the bitmap.
  step %= pixels;
  int64_t pos = 0;

  for (int64_t i = 0; i < samples;) {
    const uint8_t* px = bmp->Scanline(static_cast<int>(pos / w)) + 3 * (pos % w);
    const int b = px[0] << 4, g = px[1] << 4, r = px[2] << 4;

    // Two neurons are tracked: bestpos is the nearest by plain distance and only has its
    // statistics updated, while winner is the nearest after bias and is the one moved.
    int bestd = 0x7FFFFFFF, bestbiasd = 0x7FFFFFFF, bestpos = 0, winner = 0;
    for (int k = 0; k < n; ++k) {
      int* p = Neuron(k);
      int dist = std::abs(p[0] - b) + std::abs(p[1] - g) + std::abs(p[2] - r);
      if (dist < bestd) {
        bestd = dist;
        bestpos = k;
      }
      // The shift brings bias to the 4 fraction bits of dist. A high bias makes a rarely chosen
      // neuron look closer.
      int biasdist = dist - (bias[static_cast<size_t>(k)] >> 12);
      if (biasdist < bestbiasd) {
        bestbiasd = biasdist;
        winner = k;
      }
      // Every neuron loses 1/1024 of its frequency and gains bias for it. t stays 0 until freq
      // reaches 1024.
      int t = freq[static_cast<size_t>(k)] >> 10;
      freq[static_cast<size_t>(k)] -= t;
      bias[static_cast<size_t>(k)] += t * 1024;
    }
    freq[static_cast<size_t>(bestpos)] += 64;
    // Makes this neuron look one full colour level farther away next time, since 65536 >> 12 is
    // 16.
    bias[static_cast<size_t>(bestpos)] -= 65536;

    int* p = Neuron(winner);
    // At the starting alpha of 1024 the winner lands exactly on the pixel; later moves cover only
    // part of the distance.
    p[0] -= (p[0] - b) * alpha / 1024;
    p[1] -= (p[1] - g) * alpha / 1024;
    p[2] -= (p[2] - r) * alpha / 1024;
    if (rad > 0) {
      for (int d = 1; d < rad; ++d) {
        const int a = radpower[static_cast<size_t>(d)];
        for (int j : {winner + d, winner - d}) {
          if (j < 0 || j >= n) continue;
          int* q = Neuron(j);
          q[0] -= static_cast<int>(static_cast<int64_t>(q[0] - b) * a / 262144);
          q[1] -= static_cast<int>(static_cast<int64_t>(q[1] - g) * a / 262144);
          q[2] -= static_cast<int>(static_cast<int64_t>(q[2] - r) * a / 262144);
        }
      }
    }

    pos = (pos + step) % pixels;
    ++i;
    // Learning rate and radius shrink after each delta samples, about 100 times in all, so early
    // samples arrange the net and later ones refine it.
    if (i % delta == 0) {
      alpha -= alpha / alphadec;
      radius -= radius / 30;
      rad = radius / 64;
      if (rad <= 1) rad = 0;
      FillRadpower(radpower, rad, alpha);
    }
  }
}

// Selection sort by green that fills netindex on the way. Sorted greens 0, 0, 5, 5, 5 give
// netindex[0] = 1, entries 1 to 4 = 2, entry 5 = 3 and the rest 4. Greens must already lie in 0 to
// 255, as they index the array.
void TNeuralNet::BuildIndex() {
  int previous = 0, start = 0;
  for (int i = 0; i < n; ++i) {
    int* p = Neuron(i);
    int small = i, smallval = p[1];
    for (int j = i + 1; j < n; ++j)
      if (Neuron(j)[1] < smallval) {
        small = j;
        smallval = Neuron(j)[1];
      }
    if (small != i) {
      int* q = Neuron(small);
      // All four values move together, so the palette number stays with its colour.
      for (int c = 0; c < 4; ++c) std::swap(p[c], q[c]);
    }
    if (smallval != previous) {
      netindex[previous] = (start + i) >> 1;
      for (int j = previous + 1; j < smallval; ++j) netindex[j] = i;
      previous = smallval;
      start = i;
    }
  }
  netindex[previous] = (start + n - 1) >> 1;
  for (int j = previous + 1; j < 256; ++j) netindex[j] = n - 1;
}

int TNeuralNet::Search(int b, int g, int r) const {
  // Above the largest possible distance, 3 × 255 = 765, so some neuron is always accepted.
  int bestd = 1000, best = 0;
  // i climbs and j descends from the starting point. As the net is sorted by green, a direction
  // ends once the green difference alone reaches the best distance.
  int i = netindex[g], j = i - 1;
  while (i < n || j >= 0) {
    if (i < n) {
      const int* p = Neuron(i);
      int dist = p[1] - g;
      if (dist >= bestd) i = n;
      else {
        ++i;
        dist = std::abs(dist) + std::abs(p[0] - b);
        if (dist < bestd) {
          dist += std::abs(p[2] - r);
          if (dist < bestd) {
            bestd = dist;
            // Returns the stored palette number, not the position in the sorted net.
            best = p[3];
          }
        }
      }
    }
    if (j >= 0) {
      const int* p = Neuron(j);
      int dist = g - p[1];
      if (dist >= bestd) j = -1;
      else {
        --j;
        dist = std::abs(dist) + std::abs(p[0] - b);
        if (dist < bestd) {
          dist += std::abs(p[2] - r);
          if (dist < bestd) {
            bestd = dist;
            best = p[3];
          }
        }
      }
    }
  }
  return best;
}

}  // namespace

struct TVXQuantizer::State {
  int method = 1;  // 0 neural network, 1 median cut
  TMedianCutState* mc = nullptr;
  TNeuralNet nn;
  int count = 0;
  // mc is owned here: the constructor creates it and this releases it.
  ~State() { FreeMedianCutQuantizer(mc); }
};

TVXQuantizer::TVXQuantizer(TBitmap* Bitmap, TRGB* Palette, int HighIndex, int N, int Quality, int /*Method*/)
    : FState(std::make_unique<State>()) {
  if (N < 1) N = 1;
  if (N <= 256) {
    FState->method = 1;
    FState->mc = CreateMedianCutQuantizer(Bitmap, Palette, HighIndex, N);
    FState->count = MedianCutColorCount(FState->mc);
    return;
  }
  FState->method = 0;
  std::unique_ptr<TBitmap> conv;
  TBitmap* bmp = Bitmap;
  // Learn reads three bytes per pixel, so other formats are converted in a private copy and the
  // caller's bitmap stays unchanged.
  if (bmp && bmp->PixelFormat() != pf24bit) {
    conv = std::make_unique<TBitmap>();
    conv->Assign(bmp);
    conv->SetPixelFormat(pf24bit);
    bmp = conv.get();
  }
  TNeuralNet& nn = FState->nn;
  nn.n = N;
  nn.net.assign(4 * static_cast<size_t>(N), 0);
  nn.bias.assign(static_cast<size_t>(N), 0);
  nn.freq.assign(static_cast<size_t>(N), 0);
  // The radius starts at N / 8 and only shrinks, so this size covers each index used.
  nn.radpower.assign(static_cast<size_t>(N / 8 + 1), 0);
  nn.Learn(bmp, Quality);
  for (int i = 0; i < N; ++i) {
    int* p = nn.Neuron(i);
    for (int c = 0; c < 3; ++c) {
      // Drops the 4 fraction bits. The clamp keeps green usable as an index in BuildIndex.
      p[c] /= 16;
      if (p[c] < 0) p[c] = 0;
      if (p[c] > 255) p[c] = 255;
    }
    // Must be set before BuildIndex reorders the neurons, because Palette is filled in the present
    // order.
    p[3] = i;
    if (Palette) Palette[i] = CreateRGB(static_cast<uint8_t>(p[2]), static_cast<uint8_t>(p[1]), static_cast<uint8_t>(p[0]));
  }
  nn.BuildIndex();
  FState->count = N;
}

// Defined here because unique_ptr needs the complete State type to delete it.
TVXQuantizer::~TVXQuantizer() = default;

int TVXQuantizer::GetRGBIndex(const TRGB& c) const {
  if (FState->method == 1) return MedianCutFindIndex(FState->mc, c);
  return FState->nn.Search(c.b, c.g, c.r);
}

int TVXQuantizer::ColorCount() const { return FState->count; }

}  // namespace vx
