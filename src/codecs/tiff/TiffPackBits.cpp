#include <vexora/codecs/tiff/TiffPackBits.h>

#include <cstring>

namespace vx {

void PackBitsEncodeRowTo(const uint8_t* Data, size_t n, std::vector<uint8_t>& Out) {
  size_t s = 0, p = 0;
  auto literal = [&] {
    size_t k = p - s;
    if (k == 0) return;
    Out.push_back(static_cast<uint8_t>(k - 1));
    Out.insert(Out.end(), Data + s, Data + p);
  };
  while (p < n) {
    const uint8_t b = Data[p];
    size_t r = 1;
    while (r < 128 && p + r < n && Data[p + r] == b) ++r;
    if (r >= 4) {
      literal();
      Out.push_back(static_cast<uint8_t>(1 - static_cast<int>(r)));
      Out.push_back(b);
      p += r;
      s = p;
    } else if (p - s == 128) {
      literal();
      s = p;
    } else {
      // Bytes of a short run join the literal together.
      size_t take = r;
      if (p - s + take > 128) take = 128 - (p - s);
      p += take;
    }
  }
  literal();
}

void PackBitsEncodeRow(const uint8_t* Data, int Length, TStream* Stream) {
  if (Length <= 0) return;
  std::vector<uint8_t> out;
  out.reserve(static_cast<size_t>(Length) + static_cast<size_t>(Length) / 128 + 2);
  PackBitsEncodeRowTo(Data, static_cast<size_t>(Length), out);
  Stream->WriteBuffer(out.data(), static_cast<int64_t>(out.size()));
}

size_t PackBitsDecode(const uint8_t* Src, size_t SrcLen, uint8_t* Dst, size_t DstLen, size_t& Consumed) {
  size_t i = 0, o = 0;
  while (o < DstLen && i < SrcLen) {
    const int n = static_cast<int8_t>(Src[i++]);
    if (n >= 0) {
      size_t k = static_cast<size_t>(n) + 1;
      if (k > SrcLen - i) k = SrcLen - i;
      size_t put = k < DstLen - o ? k : DstLen - o;
      std::memcpy(Dst + o, Src + i, put);
      o += put;
      i += k;
    } else if (n != -128) {
      if (i >= SrcLen) break;
      size_t k = static_cast<size_t>(1 - n);
      if (k > DstLen - o) k = DstLen - o;
      std::memset(Dst + o, Src[i++], k);
      o += k;
    }
  }
  Consumed = i;
  return o;
}

}  // namespace vx
