// Facsimile coding of bilevel rows: modified Huffman, Group 3 one- and
// two-dimensional (ITU-T T.4) and Group 4 (T.6).
//
// Decoders write 1 bits for white runs and 0 bits for black runs. Encoders
// code runs of 0 bits with the white codes and runs of 1 bits with the
// black codes; every row starts with a (possibly empty) white run. Encoded
// data is written most significant bit first; decoders read FillOrder 1
// most significant bit first and any other FillOrder least significant bit
// first. Every decoder stays inside the SrcLen bytes it is given.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include <vexora/platform/core/Streams.h>

namespace vx {

// Decoding state of one strip: bit position, fill order and the reference
// line of the two-dimensional codes (as changing elements).
class TCCITTDecoder {
 public:
  TCCITTDecoder(const uint8_t* Src, size_t SrcLen, int Width, int FillOrder);
  // Back to an all-white reference line.
  void ResetReference();
  int64_t BitPos() const { return pos_; }
  void SetBitPos(int64_t BitPos);
  bool Exhausted() const { return pos_ >= total_; }
  // One row into Dst (ceil(Width / 8) bytes). The one-dimensional row
  // becomes the reference line too, so that rows can mix.
  void DecodeRow1D(uint8_t* Dst);
  // Modified Huffman: the row, then on to the next byte boundary.
  void DecodeRowMH(uint8_t* Dst);
  // Group 3 two-dimensional row: EOL and tag bit choose the coding.
  void DecodeRowG32D(uint8_t* Dst);
  // Group 4 row.
  void DecodeRowG4(uint8_t* Dst);
  // Sets the reference line from a row of bits (1 = white).
  void SetReferenceBits(const uint8_t* Row);
  // Rows come out with 0 for white runs and 1 for black runs instead.
  void SetWhiteIsZero(bool On) { whiteZero_ = On; }

 private:
  inline uint32_t Peek(int n);
  inline void Skip(int n);
  void Refill();
  // The bit reader in locals: Load tops up to 56..63 bits (the count never reaches 64).
  struct TBits {
    uint64_t buf;
    int cnt;
  };
  inline void Load(uint64_t& buf, int& cnt);
  TBits LoadBytes(uint64_t buf, int cnt);
  // kCounted: tops up only when `left` (codes that may still be read) runs out.
  template <bool kCounted>
  inline int ReadRunIn(int colour, bool& eol, uint64_t& buf, int& cnt, int64_t& pos, int& left);
  int ReadRun(int colour, bool& eol);
  int CountZeros(int limit);
  void Decode1D();
  void Decode2D();
  void Fill(uint8_t* Dst) const;

  const uint8_t* src_;
  size_t len_;
  size_t next_ = 0;      // next byte to load
  uint64_t buf_ = 0;     // bits from pos_ on, most significant first
  int cnt_ = 0;          // valid bits in buf_
  int64_t pos_ = 0;
  int64_t total_;
  bool reverse_;
  int width_;
  std::vector<int> ref_, cur_;  // changing elements, ending with sentinels
  size_t ncur_ = 0;
  bool whiteZero_ = false;
};

// Spelled as the reader's row routines: they decode one row of Src
// (SrcLen bytes) into Dst with 1 for white.
// Modified Huffman row from the start of Src; returns the bytes used.
size_t CCITTHuffmanGetLine(uint8_t* Dst, const uint8_t* Src, size_t SrcLen, int Width, int FillOrder);
// Two-dimensional row at BitPos against RefLine (bits, 1 = white), which
// becomes the decoded row; returns the bit position after the row.
int64_t CCITT3_2D_GetLine(uint8_t* Dst, const uint8_t* Src, size_t SrcLen, int Width, int FillOrder, int64_t BitPos,
                          uint8_t* RefLine, bool Group4);

namespace algo {
// One-dimensional Group 3 row starting at BitPos; returns the bit position after it.
int64_t CCITTHuffmanGetLine(uint8_t* Dst, const uint8_t* Src, size_t SrcLen, int Width, int FillOrder,
                            int64_t BitPos);
}  // namespace algo

enum TCCITTMode { ccMH, ccG3_1D, ccG3_2D, ccG4 };

// Encoding state of one strip: pending bits and the reference line.
class TCCITTEncoder {
 public:
  TCCITTEncoder(TCCITTMode Mode, int Width);
  // Codes one row (bits, most significant first).
  void PutRow(const uint8_t* Row);
  // Ends the strip (G3 2D: an EOL; G4: EOFB) and pads to a byte.
  void Finish();
  // Coded bytes so far (complete bytes only until Finish).
  std::vector<uint8_t>& Output() { return out_; }

 private:
  void Put(uint32_t code, int len);
  void PutRun(int run, int colour);
  void Code1D();
  void Code2D();
  void Align();

  TCCITTMode mode_;
  int width_;
  uint64_t acc_ = 0;
  int accBits_ = 0;
  std::vector<uint8_t> out_;
  std::vector<int> ref_, cur_;
  size_t ncur_ = 0;
  bool first_ = true;
};

// The writer's row routines; State carries the pending bits and the
// reference line across rows; Row == nullptr finishes the strip. Bytes go
// to Stream as they are complete.
void CCITTHuffmanPutLine(const uint8_t* Row, int Width, TStream* Stream);
void CCITTHuffmanPutLineG3(const uint8_t* Row, int Width, TStream* Stream, intptr_t& State);
void CCITTHuffmanPutLineG32D(const uint8_t* Row, int Width, TStream* Stream, intptr_t& State);
void CCITTHuffmanPutLineG4(const uint8_t* Row, int Width, TStream* Stream, intptr_t& State);

}  // namespace vx
