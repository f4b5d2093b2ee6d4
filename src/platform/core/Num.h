// Number rules used everywhere in the library: Round is half-to-even,
// Trunc truncates toward zero, integer division truncates toward zero
// (as C++ already does for / and %).
#pragma once
#include <cmath>
#include <cstdint>
#include <limits>

namespace vx {

// Round to nearest, halves to even. Values outside the int range saturate.
inline int Round(double v) {
  double r = std::nearbyint(v);  // default rounding mode: to nearest, ties to even
  if (!(r > -2147483649.0)) return std::numeric_limits<int>::min();
  if (!(r < 2147483648.0)) return std::numeric_limits<int>::max();
  return static_cast<int>(r);
}

inline int64_t Round64(double v) {
  double r = std::nearbyint(v);
  if (!(r > -9.2233720368547758e18)) return std::numeric_limits<int64_t>::min();
  if (!(r < 9.2233720368547758e18)) return std::numeric_limits<int64_t>::max();
  return static_cast<int64_t>(r);
}

inline int Trunc(double v) {
  if (!(v > -2147483649.0)) return std::numeric_limits<int>::min();
  if (!(v < 2147483648.0)) return std::numeric_limits<int>::max();
  return static_cast<int>(v);
}

// Pascal's div and mod, spelled out where the intent matters.
constexpr int Div(int a, int b) { return a / b; }
constexpr int Mod(int a, int b) { return a % b; }

// Progress as an exact integer: units × 100 div n, so the last unit is 100.
constexpr int PercentOf(int64_t units, int64_t n) {
  return n <= 0 ? 100 : static_cast<int>((units * 100) / n);
}

}  // namespace vx
