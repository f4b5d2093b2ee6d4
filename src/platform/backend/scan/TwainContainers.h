// Capability containers as bytes: builders for the four container kinds and
// one checked reader. An item travels as its raw bytes widened to 32 bits
// (a fixed-point item keeps its whole-then-fraction byte order), so one
// representation serves integers, booleans and fixed-point values.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include <vexora/platform/backend/scan/TwainProtocol.h>

namespace vx {

// Largest item count a container may claim; more is treated as hostile.
constexpr uint32_t kTwMaxItems = 65536;

TW_UINT32 TwRawFix32(double x);
TW_UINT32 TwRawFix32(TW_FIX32 f);
// The value of a raw item of type t (fixed-point as whole + fraction / 65536,
// signed types sign-extended, booleans 0/1).
double TwRawToDouble(TW_UINT16 t, TW_UINT32 raw);
int32_t TwRawToInt(TW_UINT16 t, TW_UINT32 raw);

std::vector<uint8_t> TwOneValue(TW_UINT16 ItemType, TW_UINT32 Raw);
std::vector<uint8_t> TwArray(TW_UINT16 ItemType, const std::vector<TW_UINT32>& Raw);
std::vector<uint8_t> TwEnumeration(TW_UINT16 ItemType, const std::vector<TW_UINT32>& Raw, TW_UINT32 CurrentIndex,
                                   TW_UINT32 DefaultIndex);
std::vector<uint8_t> TwRange(TW_UINT16 ItemType, TW_UINT32 Min, TW_UINT32 Max, TW_UINT32 Step, TW_UINT32 Default,
                             TW_UINT32 Current);

struct TTwContainer {
  TW_UINT16 ConType = 0;
  TW_UINT16 ItemType = 0;
  std::vector<TW_UINT32> Items;  // array, enumeration, one value (one item)
  TW_UINT32 CurrentIndex = 0;    // enumeration
  TW_UINT32 DefaultIndex = 0;
  TW_UINT32 Min = 0, Max = 0, Step = 0, Default = 0, Current = 0;  // range
  // Enumeration: whether CurrentIndex names an item.
  bool CurrentValid() const { return CurrentIndex < Items.size(); }
};

// Reads a container of kind ConType from Size bytes at p. False when the
// kind or item type is unknown, or when the head or the items it announces
// do not fit in Size bytes (or exceed kTwMaxItems).
bool TwReadContainer(const void* p, size_t Size, TW_UINT16 ConType, TTwContainer& Out);

}  // namespace vx
