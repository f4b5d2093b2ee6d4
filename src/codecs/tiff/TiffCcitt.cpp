#include <vexora/codecs/tiff/TiffCcitt.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

#include <vexora/foundation/VxUtils.h>

namespace vx {
namespace {

// Run-length code words of T.4 as bit strings: terminating codes 0..63,
// then makeup codes 64..1728 in steps of 64.
const char* const kWhiteTerm[64] = {
    "00110101", "000111", "0111", "1000", "1011", "1100", "1110", "1111", "10011", "10100", "00111", "01000",
    "001000", "000011", "110100", "110101", "101010", "101011", "0100111", "0001100", "0001000", "0010111",
    "0000011", "0000100", "0101000", "0101011", "0010011", "0100100", "0011000", "00000010", "00000011",
    "00011010", "00011011", "00010010", "00010011", "00010100", "00010101", "00010110", "00010111", "00101000",
    "00101001", "00101010", "00101011", "00101100", "00101101", "00000100", "00000101", "00001010", "00001011",
    "01010010", "01010011", "01010100", "01010101", "00100100", "00100101", "01011000", "01011001", "01011010",
    "01011011", "01001010", "01001011", "00110010", "00110011", "00110100"};
const char* const kWhiteMakeup[27] = {
    "11011",     "10010",     "010111",    "0110111",   "00110110",  "00110111",  "01100100",
    "01100101",  "01101000",  "01100111",  "011001100", "011001101", "011010010", "011010011",
    "011010100", "011010101", "011010110", "011010111", "011011000", "011011001", "011011010",
    "011011011", "010011000", "010011001", "010011010", "011000",    "010011011"};
const char* const kBlackTerm[64] = {
    "0000110111",   "010",          "11",           "10",           "011",          "0011",
    "0010",         "00011",        "000101",       "000100",       "0000100",      "0000101",
    "0000111",      "00000100",     "00000111",     "000011000",    "0000010111",   "0000011000",
    "0000001000",   "00001100111",  "00001101000",  "00001101100",  "00000110111",  "00000101000",
    "00000010111",  "00000011000",  "000011001010", "000011001011", "000011001100", "000011001101",
    "000001101000", "000001101001", "000001101010", "000001101011", "000011010010", "000011010011",
    "000011010100", "000011010101", "000011010110", "000011010111", "000001101100", "000001101101",
    "000011011010", "000011011011", "000001010100", "000001010101", "000001010110", "000001010111",
    "000001100100", "000001100101", "000001010010", "000001010011", "000000100100", "000000110111",
    "000000111000", "000000100111", "000000101000", "000001011000", "000001011001", "000000101011",
    "000000101100", "000001011010", "000001100110", "000001100111"};
const char* const kBlackMakeup[27] = {
    "0000001111",    "000011001000",  "000011001001",  "000001011011",  "000000110011",  "000000110100",
    "000000110101",  "0000001101100", "0000001101101", "0000001001010", "0000001001011", "0000001001100",
    "0000001001101", "0000001110010", "0000001110011", "0000001110100", "0000001110101", "0000001110110",
    "0000001110111", "0000001010010", "0000001010011", "0000001010100", "0000001010101", "0000001011010",
    "0000001011011", "0000001100100", "0000001100101"};
// Makeup codes 1792..2560 shared by both colours.
const char* const kExtMakeup[13] = {"00000001000",  "00000001100",  "00000001101",  "000000010010", "000000010011",
                                    "000000010100", "000000010101", "000000010110", "000000010111", "000000011100",
                                    "000000011101", "000000011110", "000000011111"};

struct TCode {
  uint16_t code = 0;
  uint8_t len = 0;
};

// Lookup of the next 13 bits: run (or -1 for no match), code length, and
// whether it is a makeup code.
struct TRunEntry {
  int16_t run = -1;
  uint8_t len = 0;
  uint8_t makeup = 0;
};

constexpr int kPeek = 13;

struct TTables {
  TCode enc[2][2561 / 64 + 64 + 1];  // [colour][0..63 terminating, 64 + k: makeup (k + 1) × 64]
  TRunEntry dec[2][1 << kPeek];
  // The same for codes of up to 9 bits on 9 bits: a small table that stays
  // in cache; a miss falls back to the full one.
  TRunEntry dec9[2][512];
  TTables() {
    auto parse = [](const char* s) {
      TCode c;
      for (; *s; ++s) c.code = static_cast<uint16_t>((c.code << 1) | (*s == '1')), ++c.len;
      return c;
    };
    for (int col = 0; col < 2; ++col) {
      const char* const* term = col ? kBlackTerm : kWhiteTerm;
      const char* const* mk = col ? kBlackMakeup : kWhiteMakeup;
      auto add = [&](const char* s, int run, bool makeup, int slot) {
        TCode c = parse(s);
        enc[col][slot] = c;
        const int shift = kPeek - c.len;
        for (int i = 0; i < (1 << shift); ++i) {
          TRunEntry& e = dec[col][(c.code << shift) | i];
          e.run = static_cast<int16_t>(run);
          e.len = c.len;
          e.makeup = makeup;
        }
        if (c.len <= 9)
          for (int i = 0; i < (1 << (9 - c.len)); ++i) dec9[col][(c.code << (9 - c.len)) | i] = dec[col][c.code << shift];
      };
      for (int i = 0; i < 64; ++i) add(term[i], i, false, i);
      for (int i = 0; i < 27; ++i) add(mk[i], (i + 1) * 64, true, 64 + i);
      for (int i = 0; i < 13; ++i) add(kExtMakeup[i], (i + 28) * 64, true, 64 + 27 + i);
    }
  }
};

const TTables& Tables() {
  static const TTables t;
  return t;
}

// Two-dimensional mode codes, looked up on 7 bits.
enum TMode : uint8_t { mdNone, mdPass, mdHoriz, mdV0, mdVR1, mdVR2, mdVR3, mdVL1, mdVL2, mdVL3, mdExt };
struct TModeEntry {
  uint8_t mode = mdNone;
  uint8_t len = 0;
};
struct TModeTable {
  TModeEntry t[128];
  TModeTable() {
    struct {
      const char* s;
      TMode m;
    } codes[] = {{"1", mdV0},        {"011", mdVR1},      {"010", mdVL1},     {"001", mdHoriz},
                 {"0001", mdPass},   {"000011", mdVR2},   {"000010", mdVL2},  {"0000011", mdVR3},
                 {"0000010", mdVL3}, {"0000001", mdExt}};
    for (auto& c : codes) {
      int v = 0, n = 0;
      for (const char* s = c.s; *s; ++s) v = (v << 1) | (*s == '1'), ++n;
      for (int i = 0; i < (1 << (7 - n)); ++i) t[(v << (7 - n)) | i] = TModeEntry{static_cast<uint8_t>(c.m), static_cast<uint8_t>(n)};
    }
  }
};
const TModeTable& Modes() {
  static const TModeTable t;
  return t;
}

// Position of the first pixel at or after x whose bit differs from `bit`
// (0 or 1); Width when there is none.
int NextChange(const uint8_t* row, int width, int x, int bit) {
  if (x >= width) return width;
  const uint8_t flip = bit ? 0xFF : 0x00;
  int byte = x >> 3;
  // Bits of the first byte before x count as equal.
  uint8_t v = static_cast<uint8_t>((row[byte] ^ flip) & (0xFFu >> (x & 7)));
  const int nbytes = (width + 7) >> 3;
  while (v == 0) {
    if (++byte >= nbytes) return width;
    v = static_cast<uint8_t>(row[byte] ^ flip);
  }
  int r = (byte << 3) + (__builtin_clz(static_cast<unsigned>(v)) - 24);
  return r < width ? r : width;
}

// Changing elements of a row: positions where the colour changes, the
// first being a change away from 0 bits. Sentinels Width × 3 follow.
size_t RowChanges(const uint8_t* row, int width, std::vector<int>& ch) {
  size_t n = 0;
  int x = 0, bit = 0;
  for (;;) {
    x = NextChange(row, width, x, bit);
    if (x >= width) break;
    ch[n++] = x;
    bit ^= 1;
  }
  ch[n] = ch[n + 1] = ch[n + 2] = width;
  return n;
}

}  // namespace

// ------------------------------------------------------------------ decoder

TCCITTDecoder::TCCITTDecoder(const uint8_t* Src, size_t SrcLen, int Width, int FillOrder)
    : src_(Src), len_(Src ? SrcLen : 0), total_(static_cast<int64_t>(Src ? SrcLen : 0) * 8), reverse_(FillOrder != 1),
      width_(Width > 0 ? Width : 0) {
  ref_.assign(static_cast<size_t>(width_) + 8, width_);
  cur_.assign(static_cast<size_t>(width_) + 8, width_);
  Tables();
  Modes();
}

void TCCITTDecoder::ResetReference() { std::fill(ref_.begin(), ref_.begin() + 4, width_); }

void TCCITTDecoder::SetBitPos(int64_t BitPos) {
  if (BitPos < 0) BitPos = 0;
  if (BitPos > total_) BitPos = total_;
  pos_ = BitPos;
  next_ = static_cast<size_t>(BitPos >> 3);
  buf_ = 0;
  cnt_ = 0;
  Refill();
  Skip(static_cast<int>(BitPos & 7));
  pos_ = BitPos;
}

void TCCITTDecoder::SetReferenceBits(const uint8_t* Row) {
  // Reference rows come in with 1 = white; changes are taken on the inverse.
  std::vector<uint8_t> inv(static_cast<size_t>((width_ + 7) / 8));
  for (size_t i = 0; i < inv.size(); ++i) inv[i] = static_cast<uint8_t>(~Row[i]);
  RowChanges(inv.data(), width_, ref_);
}

// Byte by byte, with zeros past the end of the data. Bits already below the
// count are the data's own next bits, so ORing them in again changes nothing.
__attribute__((noinline)) TCCITTDecoder::TBits TCCITTDecoder::LoadBytes(uint64_t buf, int cnt) {
  // Stops below 64 bits, so that a count is always a valid shift.
  while (cnt <= 55) {
    uint64_t b = 0;
    if (next_ < len_) {
      b = src_[next_];
      if (reverse_) b = kReversedBits[b];
    }
    ++next_;
    buf |= b << (56 - cnt);
    cnt += 8;
  }
  return {buf, cnt};
}

inline void TCCITTDecoder::Load(uint64_t& buf, int& cnt) {
  if (next_ + 8 <= len_) [[likely]] {
    uint64_t v;
    std::memcpy(&v, src_ + next_, 8);
    if (reverse_) {
      v = ((v >> 1) & 0x5555555555555555ull) | ((v & 0x5555555555555555ull) << 1);
      v = ((v >> 2) & 0x3333333333333333ull) | ((v & 0x3333333333333333ull) << 2);
      v = ((v >> 4) & 0x0F0F0F0F0F0F0F0Full) | ((v & 0x0F0F0F0F0F0F0F0Full) << 4);
    }
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
    buf |= v >> cnt;
    next_ += static_cast<size_t>((63 - cnt) >> 3);
    cnt |= 56;
  } else {
    const TBits b = LoadBytes(buf, cnt);
    buf = b.buf;
    cnt = b.cnt;
  }
}

void TCCITTDecoder::Refill() {
  if (cnt_ > 55) return;
  Load(buf_, cnt_);
}

inline uint32_t TCCITTDecoder::Peek(int n) {
  if (cnt_ < n) Refill();
  return static_cast<uint32_t>(buf_ >> (64 - n));
}

inline void TCCITTDecoder::Skip(int n) {
  if (cnt_ < n) Refill();
  buf_ <<= n;
  cnt_ -= n;
  pos_ += n;
}

// Counts (and consumes) zero bits, at most `limit`, stopping at the end of the data.
int TCCITTDecoder::CountZeros(int limit) {
  int z = 0;
  while (z < limit && pos_ < total_) {
    uint32_t v = Peek(32);
    int k = v ? __builtin_clz(v) : 32;
    if (k > limit - z) k = limit - z;
    if (pos_ + k > total_) k = static_cast<int>(total_ - pos_);
    Skip(k);
    z += k;
    if (k < 32 && v) break;
  }
  return z;
}

// One run (makeup codes and the terminating code) of `colour`; -1 when
// the data ends. eol: an EOL pattern was met (left unread).
template <bool kCounted>
__attribute__((always_inline)) inline int TCCITTDecoder::ReadRunIn(int colour, bool& eol, uint64_t& buf, int& cnt,
                                                                   int64_t& pos, int& left) {
  const TTables& t = Tables();
  int run = 0;
  eol = false;
  const int64_t total = total_;
  while (pos < total) {
    // A top-up leaves at least 56 bits: four codes of up to 13 bits. Counting
    // codes keeps the branch regular and the refill off most codes' path.
    if (!kCounted) {
      Load(buf, cnt);
    } else {
      if (left == 0) {
        Load(buf, cnt);
        left = 4;
      }
      --left;
    }
    const uint32_t v = static_cast<uint32_t>(buf >> (64 - kPeek));
    if ((v >> (kPeek - 8)) == 0) {  // eight zeros: EOL or fill, never a run code
      eol = true;
      return run;
    }
    const TRunEntry* pe = &t.dec9[colour][v >> (kPeek - 9)];
    if (pe->run < 0) pe = &t.dec[colour][v];
    if (pe->run < 0) {  // no code of this colour: skip one bit, stay open
      buf <<= 1, --cnt, ++pos;
      continue;
    }
    buf <<= pe->len, cnt -= pe->len, pos += pe->len;
    run += pe->run;
    if (!pe->makeup || run > (1 << 24)) return run;
  }
  return run ? run : -1;
}

int TCCITTDecoder::ReadRun(int colour, bool& eol) {
  uint64_t buf = buf_;
  int cnt = cnt_;
  int64_t pos = pos_;
  int left = 0;
  const int r = ReadRunIn<false>(colour, eol, buf, cnt, pos, left);
  buf_ = buf, cnt_ = cnt, pos_ = pos;
  return r;
}

void TCCITTDecoder::Fill(uint8_t* Dst) const {
  const int nbytes = (width_ + 7) / 8;
  const int width = width_;
  // The decoded row's changes are the reference line now. White everywhere,
  // then the black runs [ref[2i], ref[2i + 1]) gathered 64 pixels at a time
  // in a register and stored as whole words, so the row is never read back.
  const uint8_t white = whiteZero_ ? 0x00 : 0xFF;
  std::memset(Dst, white, static_cast<size_t>(nbytes));
  const uint64_t sense = whiteZero_ ? 0 : ~uint64_t(0);
  auto store = [&](int word, uint64_t black) {
    uint64_t v = black ^ sense;  // pixel 0 of the word in the top bit
    const int at = word * 8;
    if (at + 8 <= nbytes) {
      if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
      std::memcpy(Dst + at, &v, 8);
    } else {
      for (int j = 0; at + j < nbytes; ++j) Dst[at + j] = static_cast<uint8_t>(v >> (56 - 8 * j));
    }
  };
  const uint64_t all = ~uint64_t(0);
  const int* const r = ref_.data();
  int word = -1, last = 0;
  uint64_t acc = 0;
  for (size_t i = 0; i < ncur_; i += 2) {
    int a = r[i];
    int b = i + 1 < ncur_ ? r[i + 1] : width;
    if (b > width) b = width;
    if (a < last) a = last;  // changes never move back; runs stay apart
    if (a >= b) continue;
    last = b;
    const int wa = a >> 6, wb = (b - 1) >> 6;
    if (wa != word) {
      if (word >= 0) store(word, acc);
      word = wa;
      acc = 0;
    }
    const int hb = b - wb * 64;  // 1..64: end of the run within its last word
    const uint64_t tail = hb == 64 ? all : ~(all >> hb);
    if (wb == wa) {
      acc |= (all >> (a & 63)) & tail;
      continue;
    }
    store(wa, acc | (all >> (a & 63)));
    for (int k = wa + 1; k < wb; ++k) store(k, all);
    word = wb;
    acc = tail;
  }
  if (word >= 0) store(word, acc);
}

void TCCITTDecoder::Decode1D() {
  int x = 0, colour = 0;
  // EOLs (and fill zeros) at the start of a row are consumed and ignored.
  while (pos_ < total_ && (Peek(kPeek) >> (kPeek - 8)) == 0) {
    CountZeros(64);
    if (pos_ < total_) Skip(1);
  }
  int* const c = cur_.data();
  const size_t cap = cur_.size() - 4;
  size_t n = 0;
  uint64_t buf = buf_;
  int cnt = cnt_;
  int64_t pos = pos_;
  const int64_t total = total_;
  const int width = width_;
  int left = 0;
  while (x < width && pos < total) {
    bool eol = false;
    const int run = ReadRunIn<true>(colour, eol, buf, cnt, pos, left);
    if (run < 0) break;
    if (eol && run == 0) break;  // a premature EOL ends the row, left for the next one
    x += run;
    if (x > width) x = width;
    if (eol) break;
    if (x < width && n < cap) c[n++] = x;
    colour ^= 1;
  }
  buf_ = buf, cnt_ = cnt, pos_ = pos;
  // The rest of the row keeps the current colour.
  ncur_ = n;
  std::swap(cur_, ref_);
  ref_[ncur_] = ref_[ncur_ + 1] = ref_[ncur_ + 2] = width_;
}

void TCCITTDecoder::Decode2D() {
  // Changes of the row go to a local list; a0 and a1 never move back.
  int* const cur = cur_.data();
  const size_t cap = cur_.size() - 4;
  size_t n = 0;
  const int* const ref = ref_.data();
  auto emit = [&](int x) {
    if (x > width_) x = width_;
    const int last = n ? cur[n - 1] : 0;
    if (x < last) x = last;
    if (n < cap) cur[n++] = x;
  };
  int a0 = -1, colour = 0;
  size_t k = 0;  // reference index, kept near b1
  const TModeTable& mt = Modes();
  // The bit reader lives in locals; the rare codes below use the members.
  uint64_t buf = buf_;
  int cnt = cnt_;
  int64_t pos = pos_;
  const int64_t total = total_;
  auto out = [&] { buf_ = buf, cnt_ = cnt, pos_ = pos; };
  auto in = [&] { buf = buf_, cnt = cnt_, pos = pos_; };
  auto skip = [&](int len) { buf <<= len, cnt -= len, pos += len; };
  while (a0 < width_ && pos < total) {
    // b1: first reference change right of a0 with the colour opposite to a0's.
    while (k > 0 && ref[k - 1] > a0) --k;
    while (ref[k] <= a0 && ref[k] < width_) ++k;
    if ((k & 1) != static_cast<size_t>(colour)) ++k;
    if (k + 1 >= ref_.size()) break;
    const int b1 = ref[k], b2 = ref[k + 1];
    if (cnt < 13) Load(buf, cnt);
    const uint32_t v = static_cast<uint32_t>(buf >> 57);
    const TModeEntry& m = mt.t[v];
    int a1;
    // Vertical modes are most codes: one well-predicted test before the jump table.
    if (m.mode >= mdV0 && m.mode <= mdVL3) [[likely]] {
      static const int kOff[] = {0, 0, 0, 0, 1, 2, 3, -1, -2, -3};
      skip(m.len);
      a1 = b1 + kOff[m.mode];
      // Bad data can put a1 before a0: it never moves back.
      if (a1 < (a0 < 0 ? 0 : a0)) a1 = a0 < 0 ? 0 : a0;
      if (a1 > width_) a1 = width_;
      emit(a1);
      a0 = a1;
      colour ^= 1;
      continue;
    }
    switch (m.mode) {
      case mdPass:
        skip(m.len);
        a0 = b2 < width_ ? b2 : width_;
        break;
      case mdHoriz: {
        skip(m.len);
        bool eol1 = false, eol2 = false;
        // Mode codes are short and leave the count irregular: top up on every code.
        int left = 0;
        const int r1 = ReadRunIn<false>(colour, eol1, buf, cnt, pos, left);
        const int r2 = r1 < 0 || eol1 ? -1 : ReadRunIn<false>(colour ^ 1, eol2, buf, cnt, pos, left);
        if (r2 < 0 || eol2) {
          out();
          goto done;
        }
        int start = a0 < 0 ? 0 : a0;
        a1 = std::min(width_, start + r1);
        int a2 = std::min(width_, a1 + r2);
        emit(a1);
        emit(a2);
        a0 = a2;
        break;
      }
      case mdExt: {
        // 0000001xxx: 111 enters uncompressed mode; other extensions are skipped.
        const uint32_t e = static_cast<uint32_t>(buf >> 54) & 7;
        skip(10);
        if (e != 7) break;
        out();
        int x = a0 < 0 ? 0 : a0;
        int col = colour;
        for (;;) {
          if (pos_ >= total_) goto done;
          int z = CountZeros(11);
          if (pos_ >= total_) goto done;
          Skip(1);
          int mlen = z + 1;
          auto run = [&](int n, int c) {
            if (n <= 0) return;
            if (c != col) {
              emit(x);
              col = c;
            }
            x = std::min(width_, x + n);
          };
          if (mlen <= 5) {
            run(mlen - 1, 0);
            run(1, 1);
          } else if (mlen == 6) {
            run(5, 0);
          } else {
            run(mlen - 7, 0);
            int tagc = static_cast<int>(Peek(1));
            Skip(1);
            if (tagc != col) {
              emit(x);
              col = tagc;
            }
            break;
          }
          if (x >= width_) break;
        }
        in();
        a0 = x;
        colour = col;
        break;
      }
      default: {
        // Zeros: an EOL belongs to the next row; anything else is skipped.
        out();
        if ((v & 0x7F) == 0) {
          if (Peek(12) == 1) goto done;
          int z = CountZeros(64);
          if (z >= 11) {
            // EOL preceded by fill bits: leave its closing 1 alone, let the next row take it.
            goto done;
          }
        } else {
          Skip(12);
        }
        in();
        break;
      }
    }
  }
  out();
done:
  while (n && cur[n - 1] >= width_) --n;
  ncur_ = n;
  std::swap(cur_, ref_);
  ref_[ncur_] = ref_[ncur_ + 1] = ref_[ncur_ + 2] = width_;
}

void TCCITTDecoder::DecodeRow1D(uint8_t* Dst) {
  Decode1D();
  Fill(Dst);
}

void TCCITTDecoder::DecodeRowMH(uint8_t* Dst) {
  Decode1D();
  Fill(Dst);
  if (pos_ & 7) Skip(static_cast<int>(8 - (pos_ & 7)));
}

void TCCITTDecoder::DecodeRowG32D(uint8_t* Dst) {
  // Fill zeros, then EOL and the tag bit; a row without EOL is taken as two-dimensional.
  bool oneD = false;
  if (pos_ < total_ && (Peek(kPeek) >> (kPeek - 8)) == 0) {
    int z = CountZeros(1 << 16);
    if (z >= 11 && pos_ < total_) {
      Skip(1);
      oneD = Peek(1) != 0;
      Skip(1);
    } else if (pos_ < total_) {
      Skip(1);
    }
  }
  if (oneD) Decode1D();
  else Decode2D();
  Fill(Dst);
}

void TCCITTDecoder::DecodeRowG4(uint8_t* Dst) {
  Decode2D();
  Fill(Dst);
}

size_t CCITTHuffmanGetLine(uint8_t* Dst, const uint8_t* Src, size_t SrcLen, int Width, int FillOrder) {
  TCCITTDecoder d(Src, SrcLen, Width, FillOrder);
  d.SetBitPos(0);
  d.DecodeRowMH(Dst);
  return static_cast<size_t>((d.BitPos() + 7) / 8);
}

int64_t CCITT3_2D_GetLine(uint8_t* Dst, const uint8_t* Src, size_t SrcLen, int Width, int FillOrder, int64_t BitPos,
                          uint8_t* RefLine, bool Group4) {
  TCCITTDecoder d(Src, SrcLen, Width, FillOrder);
  d.SetBitPos(BitPos);
  d.SetReferenceBits(RefLine);
  if (Group4) d.DecodeRowG4(Dst);
  else d.DecodeRowG32D(Dst);
  std::memcpy(RefLine, Dst, static_cast<size_t>((Width + 7) / 8));
  return d.BitPos();
}

namespace algo {
int64_t CCITTHuffmanGetLine(uint8_t* Dst, const uint8_t* Src, size_t SrcLen, int Width, int FillOrder,
                            int64_t BitPos) {
  TCCITTDecoder d(Src, SrcLen, Width, FillOrder);
  d.SetBitPos(BitPos);
  d.DecodeRow1D(Dst);
  return d.BitPos();
}
}  // namespace algo

// ------------------------------------------------------------------ encoder

TCCITTEncoder::TCCITTEncoder(TCCITTMode Mode, int Width) : mode_(Mode), width_(Width > 0 ? Width : 0) {
  ref_.assign(static_cast<size_t>(width_) + 8, width_);
  cur_.assign(static_cast<size_t>(width_) + 8, width_);
  Tables();
}

void TCCITTEncoder::Put(uint32_t code, int len) {
  acc_ = (acc_ << len) | code;
  accBits_ += len;
  while (accBits_ >= 8) {
    accBits_ -= 8;
    out_.push_back(static_cast<uint8_t>(acc_ >> accBits_));
  }
}

void TCCITTEncoder::Align() {
  if (accBits_ > 0) Put(0, 8 - accBits_);
}

void TCCITTEncoder::PutRun(int run, int colour) {
  const TTables& t = Tables();
  while (run > 2560) {
    const TCode& c = t.enc[colour][64 + 39];
    Put(c.code, c.len);
    run -= 2560;
  }
  if (run >= 64) {
    const TCode& c = t.enc[colour][64 + run / 64 - 1];
    Put(c.code, c.len);
    run %= 64;
  }
  const TCode& c = t.enc[colour][run];
  Put(c.code, c.len);
}

void TCCITTEncoder::Code1D() {
  int x = 0, colour = 0;
  for (size_t i = 0; i <= ncur_; ++i) {
    int e = i < ncur_ ? cur_[i] : width_;
    PutRun(e - x, colour);
    x = e;
    colour ^= 1;
    if (i == ncur_) break;
  }
}

void TCCITTEncoder::Code2D() {
  int a0 = -1, colour = 0;
  size_t ia = 0, k = 0;  // index of a1 in cur_, of b1 near ref_
  for (;;) {
    while (ia < ncur_ && cur_[ia] <= a0) ++ia;
    const int a1 = cur_[ia];  // sentinel width when none
    while (k > 0 && ref_[k - 1] > a0) --k;
    while (ref_[k] <= a0 && ref_[k] < width_) ++k;
    if ((k & 1) != static_cast<size_t>(colour)) ++k;
    const int b1 = ref_[k], b2 = ref_[k + 1];
    if (b2 < a1) {
      Put(0x1, 4);  // pass
      a0 = b2;
    } else if (a1 - b1 <= 3 && b1 - a1 <= 3) {
      static const uint32_t codes[7] = {0x02, 0x02, 0x2, 0x1, 0x3, 0x03, 0x03};
      static const int lens[7] = {7, 6, 3, 1, 3, 6, 7};
      const int d = a1 - b1 + 3;  // VL3 .. VR3
      Put(codes[d], lens[d]);
      a0 = a1;
      colour ^= 1;
    } else {
      const int a2 = cur_[ia + 1];
      Put(0x1, 3);  // horizontal
      const int start = a0 < 0 ? 0 : a0;
      PutRun(a1 - start, colour);
      PutRun(a2 - a1, colour ^ 1);
      a0 = a2;
    }
    if (a0 >= width_) break;
  }
}

void TCCITTEncoder::PutRow(const uint8_t* Row) {
  ncur_ = RowChanges(Row, width_, cur_);
  switch (mode_) {
    case ccMH:
      Code1D();
      Align();
      break;
    case ccG3_1D:
      Put(1, 12);  // EOL
      Code1D();
      break;
    case ccG3_2D:
      Put(1, 12);
      if (first_) {
        Put(1, 1);
        Code1D();
      } else {
        Put(0, 1);
        Code2D();
      }
      break;
    case ccG4:
      Code2D();
      break;
  }
  first_ = false;
  std::copy(cur_.begin(), cur_.begin() + static_cast<ptrdiff_t>(ncur_ + 3), ref_.begin());
}

void TCCITTEncoder::Finish() {
  if (mode_ == ccG3_2D) {
    Put(1, 12);
    Put(1, 1);
  } else if (mode_ == ccG4) {
    Put(1, 12);
    Put(1, 12);
  }
  Align();
}

// ------------------------------------------------------------ row routines

void CCITTHuffmanPutLine(const uint8_t* Row, int Width, TStream* Stream) {
  if (!Row) return;
  TCCITTEncoder e(ccMH, Width);
  e.PutRow(Row);
  Stream->WriteBuffer(e.Output().data(), static_cast<int64_t>(e.Output().size()));
}

namespace {
void PutLineWith(TCCITTMode mode, const uint8_t* Row, int Width, TStream* Stream, intptr_t& State) {
  auto* e = reinterpret_cast<TCCITTEncoder*>(State);
  if (!e) {
    if (!Row) return;
    e = new TCCITTEncoder(mode, Width);
    State = reinterpret_cast<intptr_t>(e);
  }
  std::unique_ptr<TCCITTEncoder> owner;
  if (Row) {
    e->PutRow(Row);
  } else {
    owner.reset(e);
    State = 0;
    e->Finish();
  }
  auto& out = e->Output();
  if (!out.empty()) Stream->WriteBuffer(out.data(), static_cast<int64_t>(out.size()));
  out.clear();
}
}  // namespace

void CCITTHuffmanPutLineG3(const uint8_t* Row, int Width, TStream* Stream, intptr_t& State) {
  PutLineWith(ccG3_1D, Row, Width, Stream, State);
}
void CCITTHuffmanPutLineG32D(const uint8_t* Row, int Width, TStream* Stream, intptr_t& State) {
  PutLineWith(ccG3_2D, Row, Width, Stream, State);
}
void CCITTHuffmanPutLineG4(const uint8_t* Row, int Width, TStream* Stream, intptr_t& State) {
  PutLineWith(ccG4, Row, Width, Stream, State);
}

}  // namespace vx
