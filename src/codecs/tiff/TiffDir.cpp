/*
 * Parses the structure of classic TIFF and BigTIFF data on top of a seekable stream. Open has to
 * succeed first, because it fixes the base position, size, byte order and field widths that later
 * reads depend on. Chain follows the links from directory to directory through ReadIFD, which
 * hands out entries whose value fields are still in file byte order. Raw fetches the bytes behind
 * such an entry, and the typed readers decode them. ReadAt moves the stream's position and does
 * not restore it.
 */
#include <vexora/codecs/tiff/TiffDir.h>
#include <vexora/platform/core/ByteOrder.h>

#include <cstddef>
#include <cstring>
#include <unordered_set>

namespace vx::tiff {

// The 0 for unknown types makes Raw refuse the entry before it divides by the size. Ints steps
// through the bytes with the same widths, so the two must change together.
int TypeSize(uint16_t type) {
  switch (type) {
    case ttBYTE: case ttASCII: case ttSBYTE: case ttUNDEFINED: return 1;
    case ttSHORT: case ttSSHORT: return 2;
    case ttLONG: case ttSLONG: case ttFLOAT: case ttIFD: return 4;
    case ttRATIONAL: case ttSRATIONAL: case ttDOUBLE: case ttLONG8: case ttSLONG8: case ttIFD8: return 8;
    default: return 0;
  }
}

uint16_t TTiffFile::U16(const uint8_t* p) const {
  return be_ ? GetBE16(p) : GetLE16(p);
}
uint32_t TTiffFile::U32(const uint8_t* p) const {
  return be_ ? GetBE32(p) : GetLE32(p);
}
uint64_t TTiffFile::U64(const uint8_t* p) const {
  // U32 already fixes the byte order inside each half, so only the order of the halves differs:
  // high half first in big-endian files, low half first otherwise.
  return be_ ? (uint64_t(U32(p)) << 32) | U32(p + 4) : (uint64_t(U32(p + 4)) << 32) | U32(p);
}

bool TTiffFile::Open(TStream* Stream) {
  s_ = Stream;
  base_ = Stream->Position();
  const int64_t total = Stream->Size();
  // Also keeps the subtraction below from going negative before the cast to unsigned.
  if (total < base_ + 8) return false;
  size_ = static_cast<uint64_t>(total - base_);
  uint8_t h[16] = {};
  if (Stream->Read(h, 8) != 8) return false;
  if (h[0] == 'I' && h[1] == 'I') be_ = false;
  else if (h[0] == 'M' && h[1] == 'M') be_ = true;
  else return false;
  const uint16_t magic = U16(h + 2);
  if (magic == 43) {
    if (Stream->Read(h + 8, 8) != 8) return false;
    // BigTIFF states its offset width here, and only 8-byte offsets followed by a zero word are
    // accepted.
    if (U16(h + 4) != 8 || U16(h + 6) != 0) return false;
    big_ = true;
    first_ = U64(h + 8);
  } else {
    // Classic TIFF; the version number is not checked, as other readers do not either.
    big_ = false;
    first_ = U32(h + 4);
  }
  return true;
}

bool TTiffFile::ReadAt(uint64_t Offset, void* Buf, size_t n) {
  // Compares by subtraction because Offset + n could wrap. With a size of 100, offset 96 and n =
  // 8, 8 > 4 fails.
  if (Offset > size_ || n > size_ - Offset) return false;
  s_->SetPosition(base_ + static_cast<int64_t>(Offset));
  return s_->Read(Buf, static_cast<int64_t>(n)) == static_cast<int64_t>(n);
}

// Next and LinkPos are written only on success, but Entries may already be replaced when the link
// read fails.
bool TTiffFile::ReadIFD(uint64_t Offset, std::vector<TEntry>* Entries, uint64_t& Next, uint64_t* LinkPos) {
  uint8_t c[8];
  // An entry is tag (2), type (2), count and value: 12 bytes with 4-byte fields, 20 with 8-byte
  // ones.
  const size_t csize = big_ ? 8 : 2, esize = big_ ? 20 : 12, lsize = big_ ? 8 : 4;
  if (Offset < 8 || !ReadAt(Offset, c, csize)) return false;
  const uint64_t n = big_ ? U64(c) : U16(c);
  // The entries and the link must lie inside the stream.
  if (n > (size_ - Offset - csize) / esize) return false;
  // Cannot overflow, since n was bounded above. A classic directory at 8 with 3 entries has its
  // link at 8 + 2 + 36 = 46.
  const uint64_t link = Offset + csize + n * esize;
  if (link > size_ || size_ - link < lsize) return false;
  if (Entries) {
    std::vector<uint8_t> raw(static_cast<size_t>(n * esize));
    if (!raw.empty() && !ReadAt(Offset + csize, raw.data(), raw.size())) return false;
    Entries->clear();
    Entries->reserve(static_cast<size_t>(n));
    for (uint64_t i = 0; i < n; ++i) {
      const uint8_t* p = raw.data() + i * esize;
      TEntry e;
      e.tag = U16(p);
      e.type = U16(p + 2);
      e.count = big_ ? U64(p + 4) : U32(p + 4);
      std::memcpy(e.value, p + (big_ ? 12 : 8), lsize);
      Entries->push_back(e);
    }
  }
  uint8_t l[8];
  if (!ReadAt(link, l, lsize)) return false;
  Next = big_ ? U64(l) : U32(l);
  if (LinkPos) *LinkPos = link;
  return true;
}

std::vector<uint64_t> TTiffFile::Chain(size_t Limit, bool* Broken) {
  if (Broken) *Broken = false;
  std::vector<uint64_t> out;
  std::unordered_set<uint64_t> seen;
  uint64_t off = first_;
  while (off != 0 && out.size() < Limit) {
    // A chain 8, 200, 8 yields the pages 8 and 200 and is not reported as broken.
    if (!seen.insert(off).second) break;  // loops through one or several IFDs end here
    uint64_t next = 0;
    if (!ReadIFD(off, nullptr, next)) {
      if (Broken) *Broken = true;
      break;
    }
    out.push_back(off);
    off = next;
  }
  return out;
}

bool TTiffFile::Raw(const TEntry& e, std::vector<uint8_t>& out, uint64_t MaxBytes) {
  const int ts = TypeSize(e.type);
  if (ts == 0) return false;
  // Dividing the limit avoids overflow in count times size, which is computed only afterwards.
  if (e.count > MaxBytes / static_cast<uint64_t>(ts)) return false;
  const uint64_t n = e.count * static_cast<uint64_t>(ts);
  // Checked before the resize, so a corrupt count cannot request more memory than the stream has
  // bytes.
  if (n > size_) return false;
  out.resize(static_cast<size_t>(n));
  // In a classic file two SHORTs (4 bytes) sit in the value field itself, while three (6 bytes)
  // are stored at the offset it holds.
  if (n <= InlineBytes()) {
    if (n) std::memcpy(out.data(), e.value, static_cast<size_t>(n));
    return true;
  }
  return ReadAt(ValueOffset(e), out.data(), static_cast<size_t>(n));
}

bool TTiffFile::Ints(const TEntry& e, std::vector<uint64_t>& out, uint64_t MaxCount) {
  if (e.count > MaxCount) return false;
  std::vector<uint8_t> raw;
  if (!Raw(e, raw)) return false;
  const size_t n = static_cast<size_t>(e.count);
  out.resize(n);
  const uint8_t* p = raw.data();
  for (size_t i = 0; i < n; ++i) {
    uint64_t v = 0;
    switch (e.type) {
      case ttBYTE: case ttUNDEFINED: v = p[i]; break;
      // Signed kinds are sign-extended, so byte 0xFF becomes 64 one bits and reads as -1 once cast
      // to int64_t.
      case ttSBYTE: v = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int8_t>(p[i]))); break;
      case ttSHORT: v = U16(p + 2 * i); break;
      case ttSSHORT: v = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int16_t>(U16(p + 2 * i)))); break;
      case ttLONG: case ttIFD: v = U32(p + 4 * i); break;
      case ttSLONG: v = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(U32(p + 4 * i)))); break;
      case ttLONG8: case ttIFD8: case ttSLONG8: v = U64(p + 8 * i); break;
      case ttRATIONAL: {
        uint32_t num = U32(p + 8 * i), den = U32(p + 8 * i + 4);
        // 7/2 gives 3; a zero denominator yields the numerator instead of dividing by zero.
        v = den ? num / den : num;
        break;
      }
      default: return false;
    }
    out[i] = v;
  }
  return true;
}

bool TTiffFile::Int(const TEntry& e, uint64_t& v) {
  if (e.count < 1) return false;
  TEntry one = e;
  one.count = 1;
  std::vector<uint64_t> t;
  if (!Ints(one, t) || t.empty()) return false;
  v = t[0];
  return true;
}

bool TTiffFile::Real(const TEntry& e, double& v) {
  if (e.count < 1) return false;
  TEntry one = e;
  one.count = 1;
  std::vector<uint8_t> raw;
  if (!Raw(one, raw)) return false;
  switch (e.type) {
    case ttRATIONAL: {
      uint32_t num = U32(raw.data()), den = U32(raw.data() + 4);
      v = static_cast<double>(num) / (den ? den : 1);
      return true;
    }
    case ttSRATIONAL: {
      int32_t num = static_cast<int32_t>(U32(raw.data())), den = static_cast<int32_t>(U32(raw.data() + 4));
      v = static_cast<double>(num) / (den ? den : 1);
      return true;
    }
    case ttFLOAT: {
      uint32_t b = U32(raw.data());
      float f;
      // U32 has put the bits in host order, so copying them reinterprets the pattern without a
      // numeric conversion.
      std::memcpy(&f, &b, 4);
      v = f;
      return true;
    }
    case ttDOUBLE: {
      uint64_t b = U64(raw.data());
      std::memcpy(&v, &b, 8);
      return true;
    }
    default: {
      uint64_t i;
      if (!Int(e, i)) return false;
      v = static_cast<double>(i);
      return true;
    }
  }
}

// Stops at the first NUL or at the end of the data, so a missing terminator is harmless. Other
// types, unreadable values and more than 16 MiB give an empty string.
std::string TTiffFile::Ascii(const TEntry& e) {
  std::vector<uint8_t> raw;
  if (e.type != ttASCII && e.type != ttBYTE && e.type != ttUNDEFINED) return {};
  if (!Raw(e, raw, 1u << 24)) return {};
  size_t n = 0;
  while (n < raw.size() && raw[n]) ++n;
  return std::string(raw.begin(), raw.begin() + static_cast<ptrdiff_t>(n));
}

// The first match wins when a tag is repeated. The pointer refers into the vector and dangles once
// that is refilled, for instance by ReadIFD.
const TEntry* Find(const std::vector<TEntry>& entries, uint16_t tag) {
  for (const TEntry& e : entries)
    if (e.tag == tag) return &e;
  return nullptr;
}

}  // namespace vx::tiff
