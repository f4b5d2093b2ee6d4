/*
 * Converts capability values to packed little-endian containers and back. The builders write the
 * item type first, then 32-bit fields, and give array and enumeration items their own width. The
 * reader checks sizes before touching the bytes and widens items without extending the sign.
 * Meaning is applied later, when TwRawToInt or TwRawToDouble is given the item type along with the
 * raw value.
 */
#include <vexora/platform/backend/scan/TwainContainers.h>

#include <cstring>

namespace vx {

namespace {

void PutU16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void PutU32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// Items of up to four bytes are written in their own size; wider items
// (frames, strings) are not built by the library.
void PutItem(std::vector<uint8_t>& b, TW_UINT16 t, TW_UINT32 raw) {
  const size_t n = TwItemSize(t);
  // Bytes past the fourth are zero, as shifting a 32-bit value by 32 or more is undefined.
  for (size_t i = 0; i < n; ++i) b.push_back(i < 4 ? static_cast<uint8_t>(raw >> (8 * i)) : 0);
}
uint32_t GetLE(const uint8_t* p, size_t n) {
  uint32_t v = 0;
  for (size_t i = 0; i < n && i < 4; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
  return v;
}

}  // namespace

// Copies the structure's bytes instead of computing a number: on a little-endian host 1.5 has
// Whole 1 and fraction 32768, giving 0x80000001.
TW_UINT32 TwRawFix32(TW_FIX32 f) {
  TW_UINT32 r = 0;
  std::memcpy(&r, &f, sizeof f);
  return r;
}
TW_UINT32 TwRawFix32(double x) { return TwRawFix32(TwDoubleToFix32(x)); }

double TwRawToDouble(TW_UINT16 t, TW_UINT32 raw) {
  if (t == TWTY_FIX32) {
    TW_FIX32 f;
    std::memcpy(&f, &raw, sizeof f);
    return TwFix32ToDouble(f);
  }
  return static_cast<double>(TwRawToInt(t, raw));
}

// The type decides the sign: raw 0xFFFE is -2 as TWTY_INT16 but 65534 as TWTY_UINT16.
int32_t TwRawToInt(TW_UINT16 t, TW_UINT32 raw) {
  switch (t) {
    case TWTY_INT8: return static_cast<int8_t>(raw & 0xff);
    case TWTY_UINT8: return static_cast<int32_t>(raw & 0xff);
    case TWTY_INT16: return static_cast<int16_t>(raw & 0xffff);
    case TWTY_UINT16: return static_cast<int32_t>(raw & 0xffff);
    case TWTY_BOOL: return (raw & 0xffff) != 0 ? 1 : 0;
    case TWTY_INT32: return static_cast<int32_t>(raw);
    // Values above the signed range are clamped, so 0xFFFFFFFF yields 2147483647 and not -1.
    case TWTY_UINT32: return raw > 0x7fffffffu ? 0x7fffffff : static_cast<int32_t>(raw);
    case TWTY_FIX32: {
      TW_FIX32 f;
      std::memcpy(&f, &raw, sizeof f);
      // The fraction is dropped, which rounds down: -0.5, held as Whole -1 plus 32768/65536, gives
      // -1.
      return f.Whole;
    }
    default: return 0;
  }
}

std::vector<uint8_t> TwOneValue(TW_UINT16 ItemType, TW_UINT32 Raw) {
  // The item field is four bytes whatever the item type.
  std::vector<uint8_t> b;
  PutU16(b, ItemType);
  PutU32(b, Raw);
  return b;
}

std::vector<uint8_t> TwArray(TW_UINT16 ItemType, const std::vector<TW_UINT32>& Raw) {
  std::vector<uint8_t> b;
  PutU16(b, ItemType);
  PutU32(b, static_cast<uint32_t>(Raw.size()));
  for (TW_UINT32 r : Raw) PutItem(b, ItemType, r);
  return b;
}

// The indices are zero-based and written as given, without a check against the item count.
std::vector<uint8_t> TwEnumeration(TW_UINT16 ItemType, const std::vector<TW_UINT32>& Raw, TW_UINT32 CurrentIndex,
                                   TW_UINT32 DefaultIndex) {
  std::vector<uint8_t> b;
  PutU16(b, ItemType);
  PutU32(b, static_cast<uint32_t>(Raw.size()));
  PutU32(b, CurrentIndex);
  PutU32(b, DefaultIndex);
  for (TW_UINT32 r : Raw) PutItem(b, ItemType, r);
  return b;
}

std::vector<uint8_t> TwRange(TW_UINT16 ItemType, TW_UINT32 Min, TW_UINT32 Max, TW_UINT32 Step, TW_UINT32 Default,
                             TW_UINT32 Current) {
  std::vector<uint8_t> b;
  PutU16(b, ItemType);
  // Default precedes Current here, the reverse of an enumeration's index order; TwReadContainer
  // relies on these positions.
  for (TW_UINT32 v : {Min, Max, Step, Default, Current}) PutU32(b, v);
  return b;
}

bool TwReadContainer(const void* p, size_t Size, TW_UINT16 ConType, TTwContainer& Out) {
  // Clearing first keeps a reused Out from retaining old items, though a failed read can still
  // leave some fields filled.
  Out = TTwContainer();
  if (!p || Size < 2) return false;
  const auto* b = static_cast<const uint8_t*>(p);
  Out.ConType = ConType;
  Out.ItemType = static_cast<TW_UINT16>(GetLE(b, 2));
  const size_t isz = TwItemSize(Out.ItemType);
  // This also protects the division by isz below.
  if (isz == 0) return false;
  auto items = [&](size_t head, uint32_t n) {
    if (n > kTwMaxItems) return false;
    // The head test comes first so the subtraction cannot wrap, and dividing avoids overflow in n
    // * isz. With Size 12, head 6 and two-byte items, three fit and a count of four is refused
    // before anything is reserved.
    if (Size < head || (Size - head) / isz < n) return false;
    Out.Items.reserve(n);
    for (uint32_t i = 0; i < n; ++i) Out.Items.push_back(GetLE(b + head + i * isz, isz));
    return true;
  };
  switch (ConType) {
    case TWON_ONEVALUE:
      if (Size < sizeof(TW_ONEVALUE)) return false;
      Out.Items.push_back(GetLE(b + 2, isz < 4 ? isz : 4));
      return true;
    case TWON_ARRAY:
      if (Size < sizeof(TW_ARRAY_HEAD)) return false;
      return items(sizeof(TW_ARRAY_HEAD), GetLE(b + 2, 4));
    case TWON_ENUMERATION:
      if (Size < sizeof(TW_ENUMERATION_HEAD)) return false;
      // The index is stored even when out of range, so callers need CurrentValid before using it
      // on Items.
      Out.CurrentIndex = GetLE(b + 6, 4);
      Out.DefaultIndex = GetLE(b + 10, 4);
      return items(sizeof(TW_ENUMERATION_HEAD), GetLE(b + 2, 4));
    case TWON_RANGE:
      if (Size < sizeof(TW_RANGE)) return false;
      Out.Min = GetLE(b + 2, 4);
      Out.Max = GetLE(b + 6, 4);
      Out.Step = GetLE(b + 10, 4);
      Out.Default = GetLE(b + 14, 4);
      Out.Current = GetLE(b + 18, 4);
      return true;
    default: return false;
  }
}

}  // namespace vx
