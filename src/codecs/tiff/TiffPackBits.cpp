#include <vexora/codecs/tiff/TiffPackBits.h>

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vx {

namespace {

// Index of the first i in [p, n - 3) where four equal bytes start, or n.
// Photographs rarely repeat a byte four times, so the scan, not the coding,
// is what costs: sixteen start positions per step where SSE2 is there.
size_t FindRun4(const uint8_t* d, size_t p, size_t n) {
#if defined(__SSE2__)
  while (p + 19 <= n) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + p + 1));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + p + 2));
    const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + p + 3));
    const __m128i eq = _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(a, b), _mm_cmpeq_epi8(a, c)), _mm_cmpeq_epi8(a, e));
    const unsigned m = static_cast<unsigned>(_mm_movemask_epi8(eq));
    if (m) return p + static_cast<size_t>(__builtin_ctz(m));
    p += 16;
  }
#endif
  for (; p + 4 <= n; ++p)
    if (d[p] == d[p + 1] && d[p] == d[p + 2] && d[p] == d[p + 3]) return p;
  return n;
}

uint8_t* PutLiteral(const uint8_t* s, size_t k, uint8_t* o) {
  while (k) {
    const size_t t = k < 128 ? k : 128;
    *o++ = static_cast<uint8_t>(t - 1);
    std::memcpy(o, s, t);
    o += t;
    s += t;
    k -= t;
  }
  return o;
}

}  // namespace

size_t PackBitsEncodeRowRaw(const uint8_t* Data, size_t n, uint8_t* Out) {
  // Bytes between runs of four or more form one literal, cut into pieces of
  // 128; a run is cut into pieces of 128 and a tail of one to three bytes
  // starts the next literal.
  uint8_t* o = Out;
  size_t s = 0;
  while (s < n) {
    const size_t r = FindRun4(Data, s, n);
    o = PutLiteral(Data + s, r - s, o);
    if (r == n) break;
    const uint8_t b = Data[r];
    size_t e = r + 4;
    while (e < n && Data[e] == b) ++e;
    size_t p = r;
    while (e - p >= 4) {
      const size_t k = e - p < 128 ? e - p : 128;
      *o++ = static_cast<uint8_t>(1 - static_cast<int>(k));
      *o++ = b;
      p += k;
    }
    s = p;
  }
  return static_cast<size_t>(o - Out);
}

void PackBitsEncodeRowTo(const uint8_t* Data, size_t n, std::vector<uint8_t>& Out) {
  const size_t at = Out.size();
  Out.resize(at + PackBitsMaxEncoded(n));
  Out.resize(at + PackBitsEncodeRowRaw(Data, n, Out.data() + at));
}

void PackBitsEncodeRow(const uint8_t* Data, int Length, TStream* Stream) {
  if (Length <= 0) return;
  std::vector<uint8_t> out;
  PackBitsEncodeRowTo(Data, static_cast<size_t>(Length), out);
  Stream->WriteBuffer(out.data(), static_cast<int64_t>(out.size()));
}
size_t PackBitsDecode(const uint8_t* Src, size_t SrcLen, uint8_t* Dst, size_t DstLen, size_t& Consumed) {
  size_t i = 0, o = 0;
  while (o < DstLen && i < SrcLen) {
    const int n = static_cast<int8_t>(Src[i++]);
    if (n >= 0) {
      size_t k = static_cast<size_t>(n) + 1;
      if (k > SrcLen - i) k = SrcLen - i;
      size_t put = k < DstLen - o ? k : DstLen - o;
      std::memcpy(Dst + o, Src + i, put);
      o += put;
      i += k;
    } else if (n != -128) {
      if (i >= SrcLen) break;
      size_t k = static_cast<size_t>(1 - n);
      if (k > DstLen - o) k = DstLen - o;
      std::memset(Dst + o, Src[i++], k);
      o += k;
    }
  }
  Consumed = i;
  return o;
}

}  // namespace vx
