/*
 * Implements a byte buffer that keeps spare room between its size and its capacity, and a stream
 * that only tracks a position and a size. In the buffer, changes of length go through SetSize,
 * which decides whether the block must be replaced. In the stream, the position never stays beyond
 * the size.
 */
#include <vexora/foundation/VxBuffers.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace vx {

// ---------------------------------------------------------------- byte array

TVXByteArray::TVXByteArray() { Reallocate(FBlockSize, 0); }

void TVXByteArray::Reallocate(int64_t capacity, int64_t keep) {
  std::vector<uint8_t> block(static_cast<size_t>(capacity));
  if (keep > 0) std::memcpy(block.data(), FData.data(), static_cast<size_t>(keep));
  FData.swap(block);
}

void TVXByteArray::SetSize(int64_t n) {
  if (n < 0) n = 0;
  int64_t cap = Capacity();
  // With 4096-byte blocks, growing from capacity 4096 to 4097 bytes allocates 8193. Shrinking back
  // to 4097 keeps that block, while 4096 falls below 8193 - 4096 and reallocates to 8192.
  bool fits = n >= FSize ? n <= cap : n >= cap - FBlockSize;
  if (!fits) Reallocate(n + FBlockSize, std::min(FSize, n));
  FSize = n;
}

void TVXByteArray::AddByte(uint8_t b) {
  SetSize(FSize + 1);
  FData[static_cast<size_t>(FSize - 1)] = b;
}

void TVXByteArray::Clear() {
  FData.clear();
  FSize = 0;
  Reallocate(FBlockSize, 0);
}

int64_t TVXByteArray::AppendFromStream(TStream* Stream, int64_t n) {
  if (!Stream || n <= 0) return 0;
  // The count usually comes from a file: grow only by what can arrive.
  n = std::min(n, Stream->Remaining());
  if (n <= 0) return 0;
  int64_t start = FSize;
  SetSize(start + n);
  int64_t got = Stream->Read(FData.data() + start, n);
  if (got < 0) got = 0;
  // A short read gives back the unused tail, so Size covers only bytes that arrived.
  SetSize(start + got);
  return got;
}

// ---------------------------------------------------------------- null stream

namespace {
int64_t SatAdd(int64_t a, int64_t b) {
  int64_t r;
  // Saturates instead of wrapping, so a huge count cannot turn the position negative.
  if (__builtin_add_overflow(a, b, &r)) return b > 0 ? std::numeric_limits<int64_t>::max() : 0;
  return r;
}
}  // namespace

void TNulStream::Advance(int64_t Count) {
  if (Count <= 0) return;
  FPosition = SatAdd(FPosition, Count);
  if (FPosition > FSize) FSize = FPosition;
}

int64_t TNulStream::Read(void*, int64_t Count) {
  if (Count <= 0) return 0;
  Advance(Count);
  return Count;
}

int64_t TNulStream::Write(const void*, int64_t Count) {
  if (Count <= 0) return 0;
  Advance(Count);
  return Count;
}

int64_t TNulStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  int64_t np = FPosition;
  switch (Origin) {
    case soBeginning:
      np = Offset;
      break;
    case soCurrent:
      np = SatAdd(FPosition, Offset);
      break;
    // As every other stream of the platform: the offset counts from the end
    // (Seek(-4, soEnd) stands four bytes before it).
    case soEnd:
      np = SatAdd(FSize, Offset);
      break;
  }
  if (np < 0) np = 0;
  FPosition = np;
  if (FPosition > FSize) FSize = FPosition;
  return FPosition;
}

void TNulStream::SetSize(int64_t NewSize) {
  FSize = NewSize < 0 ? 0 : NewSize;
  // Truncation pulls the position back to keep it within the size.
  if (FPosition > FSize) FPosition = FSize;
}

}  // namespace vx
