// Shared by the TIFF reader, writer and page editor: the header, the IFD
// chain and the typed values of entries, every offset and count checked
// against the bytes the stream holds.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <vexora/platform/core/Streams.h>

namespace vx::tiff {

enum : uint16_t {
  ttBYTE = 1, ttASCII = 2, ttSHORT = 3, ttLONG = 4, ttRATIONAL = 5, ttSBYTE = 6, ttUNDEFINED = 7, ttSSHORT = 8,
  ttSLONG = 9, ttSRATIONAL = 10, ttFLOAT = 11, ttDOUBLE = 12, ttIFD = 13, ttLONG8 = 16, ttSLONG8 = 17, ttIFD8 = 18
};
// Bytes of one value of a field type; 0 for unknown types.
int TypeSize(uint16_t type);

struct TEntry {
  uint16_t tag = 0;
  uint16_t type = 0;
  uint64_t count = 0;
  uint8_t value[8] = {};  // the value field as stored (4 bytes, 8 in BigTIFF)
};

// A TIFF held in a stream, starting at the stream position given.
class TTiffFile {
 public:
  // false when the header is not a TIFF (or BigTIFF) header.
  bool Open(TStream* Stream);
  bool BigEndian() const { return be_; }
  bool Big() const { return big_; }
  int64_t Base() const { return base_; }
  uint64_t Size() const { return size_; }
  uint64_t FirstIFD() const { return first_; }
  // Offset of the first IFD's link field (4 in a classic TIFF).
  uint64_t FirstLinkPos() const { return big_ ? 8 : 4; }

  // Reads the IFD at Offset; false when it does not fit in the stream.
  // With Entries == nullptr the entries are skipped.
  bool ReadIFD(uint64_t Offset, std::vector<TEntry>* Entries, uint64_t& Next, uint64_t* LinkPos = nullptr);
  // Offsets of the IFDs in chain order; a loop ends the chain.
  // Broken (optional) tells whether the chain ended at an IFD that does not
  // fit in the stream rather than at 0 or a loop.
  std::vector<uint64_t> Chain(size_t Limit = 1u << 20, bool* Broken = nullptr);

  // Bytes of an entry's values (count × type size), checked; false when
  // they do not fit in the stream or exceed MaxBytes.
  bool Raw(const TEntry& e, std::vector<uint8_t>& out, uint64_t MaxBytes = 1ull << 31);
  // Integer values (BYTE, SHORT, LONG, LONG8, IFD and signed kinds;
  // rationals as their truncated quotient); at most MaxCount.
  bool Ints(const TEntry& e, std::vector<uint64_t>& out, uint64_t MaxCount = 1ull << 28);
  bool Int(const TEntry& e, uint64_t& v);
  // First value as a number (RATIONAL, FLOAT, DOUBLE or an integer).
  bool Real(const TEntry& e, double& v);
  std::string Ascii(const TEntry& e);

  bool ReadAt(uint64_t Offset, void* Buf, size_t n);
  uint16_t U16(const uint8_t* p) const;
  uint32_t U32(const uint8_t* p) const;
  uint64_t U64(const uint8_t* p) const;
  // The value field as an offset.
  uint64_t ValueOffset(const TEntry& e) const { return big_ ? U64(e.value) : U32(e.value); }
  size_t InlineBytes() const { return big_ ? 8 : 4; }

 private:
  TStream* s_ = nullptr;
  int64_t base_ = 0;
  uint64_t size_ = 0;
  uint64_t first_ = 0;
  bool be_ = false;
  bool big_ = false;
};

const TEntry* Find(const std::vector<TEntry>& entries, uint16_t tag);

}  // namespace vx::tiff
