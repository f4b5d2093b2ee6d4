#include <vexora/codecs/tiff/TiffLzw.h>

#include <bit>
#include <cstring>
#include <memory>
#include <vector>

namespace vx {
namespace {

constexpr int kClear = 256;
constexpr int kEnd = 257;
constexpr int kFirst = 258;
constexpr int kTableSize = 4096;

// Decoder: every entry knows its prefix, last byte, first byte and length,
// so a string is written back to front straight into the output buffer.
struct TLzwDecoder {
  const uint8_t* data = nullptr;
  size_t len = 0;
  size_t pos = 0;        // next byte to load into the bit buffer
  uint64_t bits = 0;     // pending bits from the top; below them the stream's next bits or zeros
  int nbits = 0;
  int rowLen = 0;
  int width = 9;
  int next = kFirst;
  int prev = -1;
  bool ended = false;
  // One aligned 16-byte record per code. Strings of up to 8 bytes are also
  // held whole, so that most codes (literals included) are one 8-byte copy
  // and long ones walk back only to their last 8 bytes.
  struct alignas(16) TCodeEntry {
    uint8_t head[8];
    uint16_t prefix;
    uint16_t length;
    uint8_t suffix;
    uint8_t first;
  };
  TCodeEntry tab[kTableSize];
  std::vector<uint8_t> out;  // row + longest string
  size_t fill = 0;           // bytes of out holding decoded data
  size_t given = 0;          // bytes of out handed out as the last row

  // false: invalid code stream. The loop keeps the coder's state in locals.
  bool DecodeRow() {
    // Bytes left over from the previous row move to the front.
    if (given) {
      std::memmove(out.data(), out.data() + given, fill - given);
      fill -= given;
      given = 0;
    }
    const size_t want = static_cast<size_t>(rowLen);
    uint8_t* const o = out.data();
    TCodeEntry* const t = tab;
    const uint8_t* const src = data;
    const size_t n = len;
    size_t f = fill;
    uint64_t bb = bits;
    int nb = nbits, w = width, nx = next, pv = prev;
    size_t ps = pos;
    bool ok = true;
    // Codes are at most 12 bits: a refill below that keeps at least 52 bits.
    auto refill = [&]() {
      if (ps + 8 <= n) {
        uint64_t v;
        std::memcpy(&v, src + ps, 8);
        v = __builtin_bswap64(v);
        // The bits below the new count are the stream's own next bits, so
        // loading them again later ORs in the same values.
        bb |= v >> nb;
        ps += static_cast<size_t>((63 - nb) >> 3);
        nb |= 56;
      } else {
        while (nb <= 56 && ps < n) {
          bb |= static_cast<uint64_t>(src[ps++]) << (56 - nb);
          nb += 8;
        }
      }
    };
    auto read = [&]() -> int {
      if (nb < 12) {
        refill();
        if (nb < w) return -1;
      }
      const int c = static_cast<int>(bb >> (64 - w));
      bb <<= w;
      nb -= w;
      return c;
    };
    auto put = [&](int code) {
      const TCodeEntry* e = &t[code];
      const size_t k = e->length;
      uint8_t* const base = o + f;
      f += k;
      if (k <= 8) {
        // The output buffer has slack for the whole 8-byte copy.
        std::memcpy(base, e->head, 8);
        return;
      }
      uint8_t* p = base + k;
      do {
        *--p = e->suffix;
        e = &t[e->prefix];
      } while (e->length > 8);
      std::memcpy(base, e->head, 8);
    };
    auto add = [&](int pre, uint8_t c) {
      if (nx >= kTableSize) return;  // full table: keep coding with what exists
      // The head is built in a register: a byte stored into a copied record
      // and read back whole would stall on store forwarding.
      const TCodeEntry& q = t[pre];
      TCodeEntry& e = t[nx];
      uint64_t h;
      std::memcpy(&h, q.head, 8);
      const unsigned ql = q.length;
      if (ql < 8) {
        const unsigned sh = 8 * ql;
        if constexpr (std::endian::native == std::endian::little) {
          h |= static_cast<uint64_t>(c) << sh;
        } else {
          h |= static_cast<uint64_t>(c) << (56 - sh);
        }
      }
      std::memcpy(e.head, &h, 8);
      e.prefix = static_cast<uint16_t>(pre);
      e.length = static_cast<uint16_t>(ql + 1);
      e.suffix = c;
      e.first = q.first;
      ++nx;
      if (nx >= (1 << w) - 1 && w < 12) ++w;
    };
    while (f < want && !ended) {
      int code = read();
      if (code >= 256 && code < kFirst) {
        if (code == kEnd) {
          ended = true;
          break;
        }
        w = 9, nx = kFirst, pv = -1;
        do {
          code = read();
        } while (code == kClear);
        if (code == kEnd) {
          ended = true;
          break;
        }
      }
      if (code < 0) {
        ended = true;
        break;
      }
      if (pv < 0) {
        // The first code after a clear (or of a strip without one) must be a
        // literal: table codes do not exist yet.
        if (code >= 256) {
          ok = false;
          break;
        }
        put(code);
        pv = code;
        continue;
      }
      if (code < nx) {
        put(code);
        add(pv, t[code].first);
      } else if (code == nx && nx < kTableSize) {
        add(pv, t[pv].first);
        put(code);
      } else {
        ok = false;  // refers to an entry that does not exist
        break;
      }
      pv = code;
    }
    fill = f, bits = bb, nbits = nb, width = w, next = nx, prev = pv, pos = ps;
    if (!ok) return false;
    if (fill < want) {
      std::memset(out.data() + fill, 0, want - fill);
      fill = want;
    }
    given = want;
    return true;
  }
};

std::unique_ptr<TLzwDecoder> NewDecoder(const uint8_t* data, size_t len, int rowLen) {
  auto d = std::make_unique<TLzwDecoder>();
  d->data = data;
  d->len = data ? len : 0;
  d->rowLen = rowLen;
  for (int i = 0; i < kTableSize; ++i) d->tab[i] = {{static_cast<uint8_t>(i)}, 0, 1, static_cast<uint8_t>(i), static_cast<uint8_t>(i)};
  d->out.resize(static_cast<size_t>(rowLen) + kTableSize + 16);
  return d;
}

// Encoder: open addressing over (prefix, byte) keys; the output is the same
// whatever the lookup structure, since LZW output depends only on the table.
constexpr int kHashBits = 13;
constexpr uint32_t kHashSize = 1u << kHashBits;
constexpr uint32_t kEmpty = 0xFFFFFFFFu;

struct TLzwEncoder {
  TStream* stream = nullptr;
  uint32_t slots[kHashSize];  // key (20 bits) << 12 | code
  int prefix = -1;
  int next = kFirst;
  int width = 9;
  uint64_t acc = 0;
  int accBits = 0;
  std::vector<uint8_t> buf;
  size_t bufFill = 0;

  void ClearTable() {
    std::memset(slots, 0xFF, sizeof(slots));
    next = kFirst;
  }
  void Flush() {
    if (bufFill) stream->WriteBuffer(buf.data(), static_cast<int64_t>(bufFill));
    bufFill = 0;
  }
  void PutCode(int code) {
    acc = (acc << width) | static_cast<uint64_t>(code);
    accBits += width;
    while (accBits >= 8) {
      accBits -= 8;
      buf[bufFill++] = static_cast<uint8_t>(acc >> accBits);
    }
    if (bufFill + 8 > buf.size()) Flush();
  }
  // Emits the prefix and adds prefix + c under the early width change.
  void Emit(uint32_t key, uint32_t slot) {
    PutCode(prefix);
    slots[slot] = (key << 12) | static_cast<uint32_t>(next);
    ++next;
    if (next == 4094) {
      PutCode(kClear);
      ClearTable();
      width = 9;
    } else if (next > (1 << width) - 1 && width < 12) {
      ++width;
    }
  }
  void Code(const uint8_t* p, size_t n) {
    size_t i = 0;
    if (prefix < 0) {
      if (n == 0) return;
      prefix = p[0];
      i = 1;
    }
    int pre = prefix;
    for (; i < n; ++i) {
      const uint32_t c = p[i];
      const uint32_t key = (static_cast<uint32_t>(pre) << 8) | c;
      uint32_t h = (key * 2654435761u) >> (32 - kHashBits);
      for (;;) {
        const uint32_t s = slots[h];
        if (s == kEmpty) {
          prefix = pre;
          Emit(key, h);
          pre = static_cast<int>(c);
          break;
        }
        if ((s >> 12) == key) {
          pre = static_cast<int>(s & 0xFFF);
          break;
        }
        h = (h + 1) & (kHashSize - 1);
      }
    }
    prefix = pre;
  }
  void Finish() {
    if (prefix >= 0) PutCode(prefix);
    PutCode(kEnd);
    if (accBits > 0) {
      buf[bufFill++] = static_cast<uint8_t>(acc << (8 - accBits));
      accBits = 0;
    }
    Flush();
  }
};

}  // namespace

uint8_t* TIFFLZWDecompress(const uint8_t* Data, size_t DataLen, int RowLen, intptr_t& State) {
  auto* d = reinterpret_cast<TLzwDecoder*>(State);
  if (!d) {
    if (!Data || RowLen <= 0) return nullptr;
    d = NewDecoder(Data, DataLen, RowLen).release();
    State = reinterpret_cast<intptr_t>(d);
  } else if (!Data) {
    delete d;
    State = 0;
    return nullptr;
  }
  if (!d->DecodeRow()) return nullptr;
  return d->out.data();
}

void TIFFLZWCompress(const uint8_t* Data, int RowLen, TStream* Stream, intptr_t& State) {
  auto* e = reinterpret_cast<TLzwEncoder*>(State);
  if (!e) {
    if (!Data || !Stream) return;
    e = new TLzwEncoder;
    e->stream = Stream;
    e->buf.resize(1 << 15);
    e->ClearTable();
    State = reinterpret_cast<intptr_t>(e);
    e->PutCode(kClear);
  } else if (!Data) {
    std::unique_ptr<TLzwEncoder> owner(e);
    State = 0;
    e->Finish();
    return;
  }
  e->Code(Data, RowLen > 0 ? static_cast<size_t>(RowLen) : 0);
}

}  // namespace vx
