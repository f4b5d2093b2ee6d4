// A growable byte buffer that grows and shrinks in blocks, and a stream that
// keeps no data and only counts (used to learn how large an encoded image
// would be without storing it).
#pragma once
#include <cstdint>
#include <vector>

#include <vexora/platform/core/Streams.h>

namespace vx {

class TVXByteArray : public TObject {
 public:
  TVXByteArray();
  std::string ClassName() const override { return "TVXByteArray"; }

  int64_t Size() const { return FSize; }
  int64_t Capacity() const { return static_cast<int64_t>(FData.size()); }
  int64_t BlockSize() const { return FBlockSize; }
  uint8_t* Data() { return FData.data(); }
  const uint8_t* Data() const { return FData.data(); }

  // Growing within the capacity (or shrinking by less than a block) only
  // moves Size; otherwise the capacity becomes n + BlockSize and the first
  // min(Size, n) bytes move to the new block. Negative n counts as 0.
  void SetSize(int64_t n);
  void AddByte(uint8_t b);
  void Clear();
  // Reads up to n bytes from the stream's position onto the end; returns
  // how many arrived. Never grows beyond what the stream still holds.
  int64_t AppendFromStream(TStream* Stream, int64_t n);

 private:
  void Reallocate(int64_t capacity, int64_t keep);
  std::vector<uint8_t> FData;  // its size is the capacity
  int64_t FSize = 0;
  int64_t FBlockSize = 4096;
};

// Read and Write move the position by the whole count and raise the size to
// it; no bytes are kept (Read leaves the buffer untouched). Seeking from the
// beginning or the current position raises the size when it passes it.
class TNulStream : public TStream {
 public:
  std::string ClassName() const override { return "TNulStream"; }
  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  int64_t Size() override { return FSize; }
  void SetSize(int64_t NewSize) override;

 private:
  void Advance(int64_t Count);
  int64_t FPosition = 0;
  int64_t FSize = 0;
};

}  // namespace vx
