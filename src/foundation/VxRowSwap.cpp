#include <vexora/foundation/VxRowSwap.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VX_ROWSWAP_X86 1
#endif

namespace vx {

namespace {

void SwapPlain(const uint8_t* s, uint8_t* d, size_t from, size_t pixels) {
  for (size_t i = from; i < pixels; ++i) {
    const uint8_t b = s[3 * i], g = s[3 * i + 1], r = s[3 * i + 2];
    d[3 * i] = r;
    d[3 * i + 1] = g;
    d[3 * i + 2] = b;
  }
}

#ifdef VX_ROWSWAP_X86
// Five pixels per 16-byte load; the 16th byte goes back unchanged, so a
// store over the next pixel's first byte leaves it as it was (in place) or
// is overwritten by the next step (apart). Loads stop 16 bytes before the end.
__attribute__((target("ssse3"))) void SwapShuffle(const uint8_t* s, uint8_t* d, size_t pixels) {
  const __m128i mask = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
  size_t i = 0;
  for (; 3 * i + 16 <= 3 * pixels; i += 5) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 3 * i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 3 * i), _mm_shuffle_epi8(v, mask));
  }
  SwapPlain(s, d, i, pixels);
}

bool HaveShuffle() {
  static const bool have = __builtin_cpu_supports("ssse3");
  return have;
}
#endif

}  // namespace

void SwapRedBlue24(const uint8_t* src, uint8_t* dst, size_t pixels) {
#ifdef VX_ROWSWAP_X86
  if (HaveShuffle()) return SwapShuffle(src, dst, pixels);
#endif
  SwapPlain(src, dst, 0, pixels);
}

}  // namespace vx
