#include <vexora/codecs/gif/GifLzw.h>

#include <cstring>
#include <vector>

namespace vx {

namespace algo {
void GifRowOrder(int Height, bool Interlaced, int* Order) {
  if (Height <= 0) return;
  if (!Interlaced) {
    for (int y = 0; y < Height; ++y) Order[y] = y;
    return;
  }
  static constexpr int kStart[4] = {0, 4, 2, 1};
  static constexpr int kStep[4] = {8, 8, 4, 2};
  int k = 0;
  for (int pass = 0; pass < 4; ++pass)
    for (int y = kStart[pass]; y < Height; y += kStep[pass]) Order[k++] = y;
}
}  // namespace algo

namespace {

constexpr int kMaxCodes = 4096;  // codes are at most 12 bits wide

size_t PixelCount(int Height, int Width) {
  if (Height <= 0 || Width <= 0) return 0;
  return static_cast<size_t>(Height) * static_cast<size_t>(Width);
}

// ------------------------------------------------------------------ decoding

// Gathers the data sub-blocks that follow the code-size byte into one array
// and leaves the stream right after the zero-length terminator (or at the end
// of the stream). The stream is read in growing chunks rather than byte by
// byte; whatever was read beyond the terminator is given back by a seek.
void CollectSubBlocks(TStream* Stream, std::vector<uint8_t>& Data) {
  const int64_t start = Stream->Position();
  std::vector<uint8_t>& raw = Data;  // sub-block payloads are compacted in place
  raw.clear();
  size_t rp = 0;  // next unparsed byte of raw
  size_t wp = 0;  // end of the compacted payload
  size_t chunk = 4096;
  bool eof = false;
  auto need = [&](size_t k) {
    while (raw.size() - rp < k && !eof) {
      size_t old = raw.size();
      raw.resize(old + chunk);
      int64_t got = Stream->Read(raw.data() + old, static_cast<int64_t>(chunk));
      if (got <= 0) got = 0;
      raw.resize(old + static_cast<size_t>(got));
      if (got == 0) eof = true;
      if (chunk < (size_t(1) << 22)) chunk *= 2;
    }
    return raw.size() - rp >= k;
  };
  for (;;) {
    if (!need(1)) break;
    size_t len = raw[rp++];
    if (len == 0) break;
    bool whole = need(len);
    size_t take = whole ? len : raw.size() - rp;
    std::memmove(raw.data() + wp, raw.data() + rp, take);
    wp += take;
    rp += take;
    if (!whole) break;
  }
  Stream->SetPosition(start + static_cast<int64_t>(rp));
  raw.resize(wp);
}

// Copies L bytes forward; the regions may overlap when the source starts
// before the destination (a string that repeats its own first byte). With
// at least 8 bytes between them, 8-byte words copy forward correctly.
inline void CopyForward(uint8_t* dst, const uint8_t* src, size_t L) {
  const size_t dist = static_cast<size_t>(dst - src);
  if (dist >= L && L > 128) {
    std::memcpy(dst, src, L);
    return;
  }
  size_t i = 0;
  if (dist >= 8) {
    for (; i + 8 <= L; i += 8) {
      uint64_t v;
      std::memcpy(&v, src + i, 8);
      std::memcpy(dst + i, &v, 8);
    }
  }
  for (; i < L; ++i) dst[i] = src[i];
}

// Decodes the code stream in[0..n) into out[0..total) in stream order.
// Instead of a prefix/suffix table with a string stack, each table entry
// remembers where its string already sits in the output and how long it is
// (an entry is the previous code's string plus one byte, which lies right
// behind it), so a code is emitted as one forward copy. Returns false for an
// invalid code stream; Produced receives the number of pixels written.
bool DecodeCodes(const uint8_t* in, size_t n, int CodeSize, uint8_t* out, size_t total, size_t& Produced) {
  const int clear = 1 << CodeSize;
  const int end = clear + 1;
  uint32_t off[kMaxCodes];
  uint16_t len[kMaxCodes];

  size_t ip = 0;
  uint64_t acc = 0;
  int nb = 0;

  int width = CodeSize + 1;
  int next = end + 1;
  int limit = 1 << width;
  bool full = false;
  bool clearSeen = false;
  int prev = -1;  // no previous code: the start of the stream or right after a clear
  size_t prevStart = 0;
  size_t pos = 0;
  bool ok = true;

  while (pos < total) {
    if (nb < width) {
      if (ip + 8 <= n) {
        uint64_t w;
        std::memcpy(&w, in + ip, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        w = __builtin_bswap64(w);
#endif
        acc |= w << nb;
        ip += static_cast<size_t>((63 - nb) >> 3);
        nb |= 56;
      } else {
        while (nb <= 56 && ip < n) {
          acc |= static_cast<uint64_t>(in[ip++]) << nb;
          nb += 8;
        }
        // A code whose bits would run past the collected data is not read.
        if (nb < width) break;
      }
    }
    int code = static_cast<int>(acc & ((uint64_t(1) << width) - 1));
    acc >>= width;
    nb -= width;

    if (full) {
      // The table is full at 12 bits: only a clear code may follow.
      if (code != clear) { ok = false; break; }
      full = false;
    }
    if (code == clear) {
      width = CodeSize + 1;
      next = end + 1;
      limit = 1 << width;
      prev = -1;
      clearSeen = true;
      continue;
    }
    if (code == end) {
      if (prev < 0 && clearSeen) ok = false;  // a clear code followed by the end code
      break;
    }
    if (prev < 0) {
      // First code of a table: a single pixel, no entry added.
      if (code >= next) code = 0;
      prevStart = pos;
      out[pos++] = static_cast<uint8_t>(code);
      prev = code;
      continue;
    }
    if (code > next) { ok = false; break; }
    // New entry: the previous string plus the first byte of this one, which
    // is where this code's output begins.
    off[next] = static_cast<uint32_t>(prevStart);
    len[next] = static_cast<uint16_t>((prev < clear ? 1 : len[prev]) + 1);
    size_t start = pos;
    if (code < clear) {
      out[pos++] = static_cast<uint8_t>(code);
    } else {
      size_t L = len[code];
      if (L > total - pos) L = total - pos;
      CopyForward(out + pos, out + off[code], L);
      pos += L;
    }
    ++next;
    if (next == limit) {
      if (width < 12) {
        ++width;
        limit <<= 1;
      } else {
        full = true;
      }
    }
    prev = code;
    prevStart = start;
  }
  Produced = pos;
  return ok;
}

// ------------------------------------------------------------------ encoding

// Gathers output bytes into length-prefixed sub-blocks of a fixed size.
class TBlockWriter {
 public:
  explicit TBlockWriter(int BlockSize) : FBlockSize(BlockSize) { FOut.reserve(4096); }
  void Put(uint8_t b) {
    FBlock[FCount++] = b;
    if (FCount == FBlockSize) Flush();
  }
  void Flush() {
    if (FCount) {
      FOut.push_back(static_cast<uint8_t>(FCount));
      FOut.insert(FOut.end(), FBlock, FBlock + FCount);
      FCount = 0;
    }
  }
  // Flushes, adds the zero-length terminator and writes everything.
  void Finish(TStream* Stream) {
    Flush();
    FOut.push_back(0);
    Stream->WriteBuffer(FOut.data(), static_cast<int64_t>(FOut.size()));
  }

 private:
  std::vector<uint8_t> FOut;
  uint8_t FBlock[255];
  int FCount = 0;
  int FBlockSize;
};

// Codes packed least significant bit first.
class TBitPacker {
 public:
  explicit TBitPacker(TBlockWriter& W) : FW(W) {}
  void Put(int code, int width) {
    FAcc |= static_cast<uint32_t>(code) << FBits;
    FBits += width;
    while (FBits >= 8) {
      FW.Put(static_cast<uint8_t>(FAcc & 0xFF));
      FAcc >>= 8;
      FBits -= 8;
    }
  }
  void FlushBits() {
    while (FBits > 0) {
      FW.Put(static_cast<uint8_t>(FAcc & 0xFF));
      FAcc >>= 8;
      FBits = FBits > 8 ? FBits - 8 : 0;
    }
    FAcc = 0;
  }

 private:
  TBlockWriter& FW;
  uint32_t FAcc = 0;
  int FBits = 0;
};

int CodeSizeFor(int BitsPerPixel) {
  if (BitsPerPixel <= 1) return 2;
  if (BitsPerPixel > 8) return 8;
  return BitsPerPixel;
}

// Visits the pixels in code-stream row order.
template <class F>
void ForEachPixel(int Height, int Width, bool Interlaced, const uint8_t* Data, F&& f) {
  if (Height <= 0 || Width <= 0) return;
  std::vector<int> order(static_cast<size_t>(Height));
  algo::GifRowOrder(Height, Interlaced, order.data());
  for (int k = 0; k < Height; ++k) {
    const uint8_t* row = Data + static_cast<size_t>(order[static_cast<size_t>(k)]) * static_cast<size_t>(Width);
    for (int x = 0; x < Width; ++x) f(row[x]);
  }
}

constexpr int kHashSize = 5003;  // prime, about 80 % occupancy at 4096 codes

// ------------------------------------------------------------------ run-length coding

class TRunCoder {
 public:
  TRunCoder(int CodeSize, TBitPacker& Packer) : FPk(Packer) {
    c = CodeSize;
    w0 = c + 1;
    clear = 1 << c;
    endc = clear + 1;
    base = clear + 2;
    bumpStart = (1 << c) - 1;
    clearStart = w0 > 3 ? (1 << c) - 2 : 9;
    maxCodes = 4093 - (1 << c);
  }
  void Start() {
    Reset();
    FPk.Put(clear, width);
  }
  void Pixel(int p) {
    if (runCount > 0 && p != runPixel) FlushRun();
    if (runCount > 0 && p == runPixel) {
      ++runCount;
    } else {
      runPixel = p;
      runCount = 1;
    }
  }
  void Finish() {
    if (runCount > 0) FlushRun();
    FPk.Put(endc, width);
    FPk.FlushBits();
  }

 private:
  void Reset() {
    width = w0;
    bump = bumpStart;
    clearThreshold = clearStart;
    outCount = 0;
    tableMax = 0;
    justCleared = true;
  }
  void OutputClear() {
    FPk.Put(clear, width);
    Reset();
  }
  void Plain(int code) {
    justCleared = false;
    FPk.Put(code, width);
    ++outCount;
    if (outCount >= bump) {
      bump += 1 << width;
      ++width;
    }
    if (outCount >= clearThreshold) OutputClear();
  }
  static int64_t ISqrt(int64_t n) {
    if (n <= 1) return n;
    int64_t r = 1;
    for (int64_t v = n; v != 0; v >>= 2) r <<= 1;
    for (;;) {
      int64_t nr = (r + n / r) / 2;
      if (nr == r || nr == r + 1) return r;
      r = nr;
    }
  }
  // Codes needed for n pixels as growing runs after clears, r codes per table.
  static int64_t Triangle(int64_t n, int64_t r) {
    int64_t cost = 0;
    const int64_t per = r * (r + 1) / 2;
    while (n >= per) {
      cost += r;
      n -= per;
    }
    if (n > 0) {
      int64_t s = ISqrt(n);
      while (s > 0 && s * (s + 1) >= 2 * n) --s;
      while (s * (s + 1) < 2 * n) ++s;
      cost += s;
    }
    return cost;
  }
  void RestoreClearThreshold() {
    clearThreshold = clearStart;
    if (outCount >= clearThreshold) OutputClear();
  }
  void FlushFromClear(int64_t n) {
    clearThreshold = maxCodes;
    tablePixel = runPixel;
    int64_t k = 1;
    while (n > 0) {
      if (k == 1) {
        tableMax = 1;
        Plain(runPixel);
        n -= 1;
      } else if (n >= k) {
        tableMax = k;
        Plain(static_cast<int>(base + k - 2));
        n -= k;
      } else if (n == 1) {
        ++tableMax;
        Plain(runPixel);
        n = 0;
      } else {
        ++tableMax;
        Plain(static_cast<int>(base + n - 2));
        n = 0;
      }
      k = outCount == 0 ? 1 : k + 1;
    }
    RestoreClearThreshold();
  }
  void FlushRun() {
    int64_t n = runCount;
    runCount = 0;
    if (n == 1) {
      Plain(runPixel);
      return;
    }
    if (justCleared) {
      FlushFromClear(n);
      return;
    }
    if (tableMax < 2 || tablePixel != runPixel) {
      if (1 + Triangle(n, maxCodes) < n) {
        OutputClear();
        FlushFromClear(n);
      } else {
        for (int64_t i = 0; i < n; ++i) Plain(runPixel);
      }
      return;
    }
    int64_t repeats = n / tableMax;
    int64_t leftover = n % tableMax;
    int64_t extra = leftover ? 1 : 0;
    if (outCount + repeats + extra > maxCodes) {
      repeats = maxCodes - outCount;
      leftover = n - repeats * tableMax;
      extra = 1 + Triangle(leftover, maxCodes);
    }
    if (1 + Triangle(n, maxCodes) < repeats + extra) {
      OutputClear();
      FlushFromClear(n);
      return;
    }
    clearThreshold = maxCodes;
    for (int64_t i = 0; i < repeats; ++i) Plain(static_cast<int>(base + tableMax - 2));
    if (leftover > 0) {
      if (justCleared) {
        FlushFromClear(leftover);
      } else if (leftover == 1) {
        Plain(runPixel);
      } else {
        Plain(static_cast<int>(base + leftover - 2));
      }
    }
    RestoreClearThreshold();
  }

  TBitPacker& FPk;
  int c, w0, clear, endc, base, bumpStart, clearStart, maxCodes;
  int width = 0, bump = 0, clearThreshold = 0, outCount = 0;
  int runPixel = 0, tablePixel = 0;
  int64_t runCount = 0, tableMax = 0;
  bool justCleared = true;
};

}  // namespace

void GIFLZWDecompress(TStream* Stream, int Height, int Width, bool Interlaced, uint8_t* Data) {
  const int64_t P = Stream->Position();
  uint8_t cs = 0;
  if (Stream->Read(&cs, 1) != 1 || cs < 2 || cs > 9) {
    Stream->SetPosition(P);
    return;
  }
  std::vector<uint8_t> codes;
  CollectSubBlocks(Stream, codes);
  const size_t total = PixelCount(Height, Width);
  if (codes.empty() || total == 0) return;  // consumed: success with nothing to decode

  size_t produced = 0;
  bool ok;
  if (!Interlaced) {
    ok = DecodeCodes(codes.data(), codes.size(), cs, Data, total, produced);
  } else {
    std::vector<uint8_t> linear(total);
    ok = DecodeCodes(codes.data(), codes.size(), cs, linear.data(), total, produced);
    if (ok) {
      std::vector<int> order(static_cast<size_t>(Height));
      algo::GifRowOrder(Height, true, order.data());
      const size_t w = static_cast<size_t>(Width);
      for (size_t k = 0; k * w < produced; ++k) {
        size_t n = produced - k * w < w ? produced - k * w : w;
        std::memcpy(Data + static_cast<size_t>(order[k]) * w, linear.data() + k * w, n);
      }
    }
  }
  if (!ok) Stream->SetPosition(P);
}

void GIFLZWCompress(TStream* Stream, int Height, int Width, bool Interlaced, const uint8_t* Data, int BitsPerPixel) {
  const int cs = CodeSizeFor(BitsPerPixel);
  Stream->WriteByte(static_cast<uint8_t>(cs));
  const int clear = 1 << cs;
  const int endc = clear + 1;
  const int initWidth = cs + 1;
  const int mask = clear - 1;

  TBlockWriter blocks(254);
  TBitPacker pk(blocks);
  std::vector<int32_t> htab(kHashSize, -1);
  std::vector<uint16_t> codetab(kHashSize, 0);
  int width = initWidth;
  int maxcode = (1 << width) - 1;
  int freeEnt = clear + 2;
  bool clearFlag = false;

  auto output = [&](int code) {
    pk.Put(code, width);
    if (freeEnt > maxcode || clearFlag) {
      if (clearFlag) {
        width = initWidth;
        maxcode = (1 << width) - 1;
        clearFlag = false;
      } else {
        ++width;
        maxcode = width == 12 ? kMaxCodes : (1 << width) - 1;
      }
    }
  };

  output(clear);
  int ent = -1;
  ForEachPixel(Height, Width, Interlaced, Data, [&](uint8_t px) {
    const int p = px & mask;
    if (ent < 0) {
      ent = p;
      return;
    }
    const int32_t fcode = (p << 12) + ent;
    int i = (p << 4) ^ ent;
    if (htab[static_cast<size_t>(i)] == fcode) {
      ent = codetab[static_cast<size_t>(i)];
      return;
    }
    if (htab[static_cast<size_t>(i)] >= 0) {
      const int disp = i == 0 ? 1 : kHashSize - i;
      do {
        i -= disp;
        if (i < 0) i += kHashSize;
        if (htab[static_cast<size_t>(i)] == fcode) {
          ent = codetab[static_cast<size_t>(i)];
          return;
        }
      } while (htab[static_cast<size_t>(i)] >= 0);
    }
    output(ent);
    if (freeEnt < kMaxCodes) {
      codetab[static_cast<size_t>(i)] = static_cast<uint16_t>(freeEnt++);
      htab[static_cast<size_t>(i)] = fcode;
    } else {
      std::fill(htab.begin(), htab.end(), -1);
      freeEnt = clear + 2;
      clearFlag = true;
      output(clear);
    }
    ent = p;
  });
  if (ent >= 0) output(ent);
  output(endc);
  pk.FlushBits();
  blocks.Finish(Stream);
}

void GIFNONLZWCompress(TStream* Stream, int Height, int Width, bool Interlaced, const uint8_t* Data,
                       int BitsPerPixel) {
  const int cs = CodeSizeFor(BitsPerPixel);
  Stream->WriteByte(static_cast<uint8_t>(cs));
  const int mask = (1 << cs) - 1;
  TBlockWriter blocks(255);
  TBitPacker pk(blocks);
  TRunCoder rc(cs, pk);
  rc.Start();
  ForEachPixel(Height, Width, Interlaced, Data, [&](uint8_t px) { rc.Pixel(px & mask); });
  rc.Finish();
  blocks.Finish(Stream);
}

}  // namespace vx
