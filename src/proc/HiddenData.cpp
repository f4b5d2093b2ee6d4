/*
 * Stores bytes in the low bits of pixel bytes and reads them back. Writer and reader walk the
 * picture through the same TCarrier in the same bit order, so the two must change together.
 * GetHiddenDataSpace bounds both: the writer cuts its data to it, the reader rejects a longer
 * stored length.
 */
#include <vexora/proc/HiddenData.h>
#include <vexora/platform/core/ByteOrder.h>

#include <climits>
#include <vector>

#include <vexora/proc/ProcCommon.h>

namespace vx::algo {

namespace {
int64_t CarrierBytes(const TBitmap* b) { return (3 * static_cast<int64_t>(b->Width()) - 2) * b->Height(); }

// Walks the carrier bytes in order.
template <class Bmp>
class TCarrier {
 public:
  explicit TCarrier(Bmp* b) : FB(b), FPerRow(3 * b->Width() - 2) {}
  bool AtEnd() const { return FRow >= FB->Height(); }
  // Does not check for the end itself; callers first make sure that enough carrier bytes remain.
  auto* Next() {
    auto* p = FB->Scanline(FRow) + FCol;
    if (++FCol == FPerRow) {
      FCol = 0;
      ++FRow;
    }
    return p;
  }

 private:
  Bmp* FB;
  int FPerRow, FRow = 0, FCol = 0;
};
}  // namespace

int GetHiddenDataSpace(const TBitmap* b) {
  if (!Is24(b)) return 0;
  // A 10 × 10 picture has 28 × 10 = 280 carrier bytes: 280 / 8 − 8 = 27 data bytes.
  int64_t s = CarrierBytes(b) / 8 - 8;
  return s < 0 ? 0 : static_cast<int>(s > INT32_MAX ? INT32_MAX : s);
}

int WriteHiddenData(TBitmap* b, const void* buffer, int n) {
  if (!Is24(b) || n < 0 || (n > 0 && !buffer)) return 0;
  // The header states what is really stored, so a reader never takes
  // missing bytes for data.
  const int count = imin(n, GetHiddenDataSpace(b));
  if (CarrierBytes(b) < 64) return 0;
  // Zero-filled, which supplies the four leading zero bytes.
  std::vector<uint8_t> stream(8 + static_cast<size_t>(count));
  for (int i = 0; i < 4; ++i) stream[4 + i] = static_cast<uint8_t>(static_cast<uint32_t>(count) >> (8 * i));
  const uint8_t* d = static_cast<const uint8_t*>(buffer);
  for (int i = 0; i < count; ++i) stream[8 + i] = d[i];
  TCarrier<TBitmap> c(b);
  for (uint8_t byte : stream)
    for (int bit = 0; bit < 8; ++bit) {
      uint8_t* p = c.Next();
      bool one = (byte >> bit) & 1;
      if (one && !(*p & 1)) *p = static_cast<uint8_t>(*p + 1);
      else if (!one && (*p & 1)) *p = static_cast<uint8_t>(*p == 255 ? 254 : *p + 1);
    }
  return count;
}

int ReadHiddenData(const TBitmap* b, void* buffer, int max) {
  if (!Is24(b) || CarrierBytes(b) < 64) return 0;
  TCarrier<const TBitmap> c(b);
  auto readByte = [&] {
    uint8_t v = 0;
    for (int bit = 0; bit < 8; ++bit) v = static_cast<uint8_t>(v | ((*c.Next() & 1) << bit));
    return v;
  };
  uint8_t head[8];
  for (auto& h : head) h = readByte();
  int32_t n = GetLEi32(head + 4);
  if (n < 0 || n > GetHiddenDataSpace(b)) return 0;
  uint8_t* out = static_cast<uint8_t*>(buffer);
  const int take = buffer ? imin(imax(max, 0), n) : 0;
  for (int i = 0; i < take; ++i) out[i] = readByte();
  // The full stored length, even when fewer bytes were copied, so a null buffer serves as a size
  // query.
  return n;
}

std::string ReadHiddenText(const TBitmap* b) {
  int n = ReadHiddenData(b, nullptr, 0);
  std::string s(static_cast<size_t>(n), '\0');
  if (n > 0) ReadHiddenData(b, s.data(), n);
  return s;
}

int WriteHiddenText(TBitmap* b, const std::string& s) {
  if (s.size() > static_cast<size_t>(INT32_MAX)) return 0;
  return WriteHiddenData(b, s.data(), static_cast<int>(s.size()));
}

}  // namespace vx::algo
