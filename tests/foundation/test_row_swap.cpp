#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include <vexora/foundation/VxRowSwap.h>

namespace {

// Every width up to several shuffle steps, apart and in place, at every
// start offset within a word, with guard bytes around the destination.
TEST(SwapRedBlue24, EveryWidthApartAndInPlace) {
  for (size_t n = 0; n <= 40; ++n)
    for (size_t off = 0; off < 4; ++off) {
      std::vector<uint8_t> src(3 * n + 8), dst(3 * n + 8, 0xEE), want(3 * n);
      for (size_t k = 0; k < src.size(); ++k) src[k] = static_cast<uint8_t>(k * 37 + n);
      const uint8_t* s = src.data() + off;
      for (size_t i = 0; i < n; ++i) {
        want[3 * i] = s[3 * i + 2];
        want[3 * i + 1] = s[3 * i + 1];
        want[3 * i + 2] = s[3 * i];
      }
      vx::SwapRedBlue24(s, dst.data() + off, n);
      for (size_t k = 0; k < dst.size(); ++k) {
        const bool inside = k >= off && k < off + 3 * n;
        ASSERT_EQ(dst[k], inside ? want[k - off] : 0xEE) << "width " << n << " offset " << off << " byte " << k;
      }
      std::vector<uint8_t> io(src);
      vx::SwapRedBlue24(io.data() + off, io.data() + off, n);
      for (size_t k = 0; k < io.size(); ++k) {
        const bool inside = k >= off && k < off + 3 * n;
        ASSERT_EQ(io[k], inside ? want[k - off] : src[k]) << "in place, width " << n << " offset " << off;
      }
    }
}

}  // namespace
