/*
 * Converts between double and the fixed-point record, with the raw 32-bit pattern as the middle
 * step of encoding. The signed Whole is the floor of the value: Whole -1 with Frac 32768 reads as
 * -0.5.
 */
#include <vexora/platform/backend/scan/TwainProtocol.h>

#include <cmath>
#include <cstring>

namespace vx {

double TwFix32ToDouble(TW_FIX32 f) { return static_cast<double>(f.Whole) + static_cast<double>(f.Frac) / 65536.0; }

TW_FIX32 TwDoubleToFix32(double x) {
  // Trunc(x × 65536 + 0.5), kept inside the 32 bits the record holds.
  double v = std::trunc(x * 65536.0 + 0.5);
  // Casting NaN to int32_t would be undefined, and only the negated comparison catches it.
  if (!(v >= -2147483648.0)) v = -2147483648.0;  // also NaN
  if (v > 2147483647.0) v = 2147483647.0;
  const auto bits = static_cast<uint32_t>(static_cast<int32_t>(v));
  return TwFix32FromBits(bits);
}

TW_UINT32 TwFix32Bits(TW_FIX32 f) {
  return (static_cast<uint32_t>(static_cast<uint16_t>(f.Whole)) << 16) | f.Frac;
}

TW_FIX32 TwFix32FromBits(TW_UINT32 bits) {
  TW_FIX32 f;
  f.Whole = static_cast<TW_INT16>(static_cast<uint16_t>(bits >> 16));
  f.Frac = static_cast<TW_UINT16>(bits & 0xffff);
  return f;
}

}  // namespace vx
