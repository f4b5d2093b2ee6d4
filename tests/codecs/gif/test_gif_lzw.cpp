// The GIF coders against giflib and ImageMagick, and the decoder's failure
// signal (stream position left where it was).
#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "GifTestUtil.h"
#include <vexora/codecs/gif/GifLzw.h>
#include <vexora/io/LzwCoders.h>
#include <vexora/platform/core/Streams.h>

using namespace vx;

namespace {

// Index data with runs, steps and noise, values below 2^bits.
std::vector<uint8_t> Indices(int w, int h, int bits, unsigned seed) {
  // About one value in five comes from the generator and the rest from a stepped pattern. With w =
  // 37, i = 40 gives x = 3, y = 1 and so the pattern value 3 / 4 + 1 = 1. The same seed gives the
  // same data, so a failure can be repeated.
  std::vector<uint8_t> v(size_t(w) * size_t(h));
  unsigned s = seed;
  const int n = 1 << bits;
  for (size_t i = 0; i < v.size(); ++i) {
    s = s * 1103515245u + 12345u;
    int x = int(i % size_t(w)), y = int(i / size_t(w));
    v[i] = uint8_t(((s >> 20) % 5 == 0 ? (s >> 8) : unsigned(x / 4 + y)) % unsigned(n));
  }
  return v;
}

// One colour per index, each with its own red value, so a wrongly decoded index shows up as a
// wrong colour. Index 40 gives (40, 215, 24), as 280 wraps to 24 in a byte.
std::vector<TRGB> Palette(int bits) {
  std::vector<TRGB> p;
  for (int i = 0; i < (1 << bits); ++i) p.push_back(CreateRGB(uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)));
  return p;
}

// Runs one coder into memory and returns its raw output: the code size byte and the sub-blocks,
// without any GIF header. The coders take the height before the width, the reverse of this helper.
std::vector<uint8_t> Encode(TGIFLZWCompFunc f, int w, int h, bool interlaced, const std::vector<uint8_t>& idx,
                            int bits) {
  TMemoryStream m;
  f(&m, h, w, interlaced, idx.data(), bits);
  return m.Bytes();
}

// A plain LZW encoder of the tests' own, to produce code streams that the
// library's encoders never write: no leading clear code, or a table that
// stays full without a clear code.
std::vector<uint8_t> RefEncode(const std::vector<uint8_t>& px, int cs, bool leadingClear, bool deferClear) {
  std::vector<uint8_t> bytes;
  uint32_t acc = 0;
  int nbits = 0;
  const int clear = 1 << cs, end = clear + 1;
  // With cs = 4, clear is 16, end is 17, the first free code is 18 and codes start 5 bits wide.
  int width = cs + 1, next = end + 1;
  std::map<std::pair<int, int>, int> dict;
  // Packs codes from the low bit up and moves full bytes out at once, so fewer than 8 bits stay in
  // acc between calls.
  auto emit = [&](int code) {
    acc |= uint32_t(code) << nbits;
    nbits += width;
    while (nbits >= 8) { bytes.push_back(uint8_t(acc)); acc >>= 8; nbits -= 8; }
    // Widens after the code is written and before the caller adds its new entry, because a
    // decoder's table runs one entry behind. With 5-bit codes the step to 6 comes once next is 32.
    // The width stops at 12 bits.
    if (next > (1 << width) - 1 && width < 12) ++width;
  };
  if (leadingClear) emit(clear);
  // The pixel list must not be empty, as the first pixel is taken as the starting string.
  int prefix = px[0];
  for (size_t i = 1; i < px.size(); ++i) {
    auto it = dict.find({prefix, px[i]});
    if (it != dict.end()) { prefix = it->second; continue; }
    emit(prefix);
    // While there is room, the string just written plus the next pixel becomes a new entry. At
    // 4096 entries the table is full: either a clear code goes out, still at the old width, and
    // the table starts again, or with deferClear the old entries simply stay in use.
    if (next < 4096) {
      dict[{prefix, px[i]}] = next++;
    } else if (!deferClear) {
      emit(clear);
      dict.clear();
      next = end + 1;
      width = cs + 1;
    }
    prefix = px[i];
  }
  emit(prefix);
  emit(end);
  // The last bits, fewer than 8, go out as one byte padded with zeros at the top.
  if (nbits > 0) bytes.push_back(uint8_t(acc));
  std::vector<uint8_t> out = {uint8_t(cs)};
  // Splits the codes into sub-blocks of at most 255 bytes, each after its length byte; 600 bytes
  // become 255, 255 and 90. The zero length added after the loop ends the data.
  for (size_t i = 0; i < bytes.size(); i += 255) {
    size_t n = std::min<size_t>(255, bytes.size() - i);
    out.push_back(uint8_t(n));
    out.insert(out.end(), bytes.begin() + long(i), bytes.begin() + long(i + n));
  }
  out.push_back(0);
  return out;
}

// Decodes a code stream; returns false when the decoder signalled failure.
bool Decode(const std::vector<uint8_t>& data, int w, int h, bool interlaced, std::vector<uint8_t>& out,
            int64_t* consumed = nullptr) {
  TReadOnlyMemoryStream s(data.data(), data.size());
  // The 0xEE fill marks pixels that the decoder never wrote, which the cut-data test relies on.
  out.assign(size_t(w) * size_t(h), 0xEE);
  GIFLZWDecompress(&s, h, w, interlaced, out.data());
  if (consumed) *consumed = s.Position();
  // The stream starts at 0, so a position still at 0 is the failure signal. The consumed value is
  // set before this, on failure too.
  return s.Position() != 0;
}

}  // namespace

TEST(GifLzw, EncodersAreReadByGiflibAtEveryDepth) {
  // 37 × 23: rows not a multiple of 8, so every interlace pass is partial.
  const int w = 37, h = 23;
  int n = 0;
  for (auto enc : {GIFLZWCompress, GIFNONLZWCompress})
    for (int bits = 1; bits <= 8; ++bits)
      for (bool interlaced : {false, true}) {
        SCOPED_TRACE(testing::Message() << (enc == GIFLZWCompress ? "lzw" : "runs") << " bits " << bits
                                        << (interlaced ? " interlaced" : ""));
        // The seed differs for each depth and interlace setting but is the same for both encoders,
        // so they code the same pixels.
        auto idx = Indices(w, h, bits, unsigned(bits * 31 + interlaced));
        auto data = Encode(enc, w, h, interlaced, idx, bits);
        ASSERT_EQ(data[0], bits == 1 ? 2 : bits);  // code size, 1 raised to 2
        std::string path = gt::TempPath("enc" + std::to_string(n++) + ".gif");
        gt::WriteFileBytes(path, gt::GifContainer(w, h, bits, Palette(bits), interlaced, data));
        gt::Dump d = gt::GiflibDump(path);
        ASSERT_TRUE(d.ok);
        ASSERT_EQ(d.frames.size(), 1u);
        EXPECT_EQ(d.frames[0].interlaced, interlaced);
        // The indices handed to the encoder are in picture order, so the interlaced case also
        // checks that rows return to their places.
        EXPECT_EQ(d.frames[0].index, idx);
        std::vector<uint8_t> back;
        ASSERT_TRUE(Decode(data, w, h, interlaced, back));
        EXPECT_EQ(back, idx);
      }
}

TEST(GifLzw, EncodersAreReadByImageMagick) {
  const int w = 61, h = 19, bits = 8;
  auto idx = Indices(w, h, bits, 7);
  auto pal = Palette(bits);
  int n = 0;
  for (auto enc : {GIFLZWCompress, GIFNONLZWCompress})
    for (bool interlaced : {false, true}) {
      std::string path = gt::TempPath("im" + std::to_string(n++) + ".gif");
      gt::WriteFileBytes(path, gt::GifContainer(w, h, bits, pal, interlaced, Encode(enc, w, h, interlaced, idx, bits)));
      gt::Picture p = gt::MagickFrame(path, 0);
      // The size is checked first because the loop reads three bytes for every index.
      ASSERT_EQ(p.rgb.size(), idx.size() * 3);
      for (size_t i = 0; i < idx.size(); ++i) {
        ASSERT_EQ(p.rgb[i * 3], pal[idx[i]].r) << i;
        ASSERT_EQ(p.rgb[i * 3 + 1], pal[idx[i]].g) << i;
        ASSERT_EQ(p.rgb[i * 3 + 2], pal[idx[i]].b) << i;
      }
    }
}

TEST(GifLzw, LargePicturesFillAndClearTheTable) {
  // Enough distinct strings to fill the 12-bit table several times.
  const int w = 300, h = 200;
  // Depths 2 and 8 start with 3-bit and 9-bit codes, so both a long and a short climb to 12 bits
  // are covered.
  for (int bits : {2, 8}) {
    auto idx = Indices(w, h, bits, 99);
    for (auto enc : {GIFLZWCompress, GIFNONLZWCompress}) {
      std::vector<uint8_t> back;
      ASSERT_TRUE(Decode(Encode(enc, w, h, false, idx, bits), w, h, false, back));
      EXPECT_EQ(back, idx);
    }
  }
}

TEST(GifLzw, RunCoderCodesOneColourCompactly) {
  std::vector<uint8_t> idx(100 * 100, 3);
  auto data = Encode(GIFNONLZWCompress, 100, 100, false, idx, 4);
  // Strings can grow by one pixel per code, so an ideal coder needs about 141 codes here (141 ×
  // 142 / 2 = 10011 pixels). The limit leaves room above that but fails a coder that writes one
  // code per pixel.
  EXPECT_LT(data.size(), 600u);  // far fewer codes than the 10000 pixels
  std::vector<uint8_t> back;
  ASSERT_TRUE(Decode(data, 100, 100, false, back));
  EXPECT_EQ(back, idx);
}

TEST(GifLzw, StreamWithoutLeadingClearDecodes) {
  const int w = 50, h = 40;
  auto idx = Indices(w, h, 4, 5);
  // Without the leading clear, the decoder must start with its table already set up for code size
  // 4.
  auto data = RefEncode(idx, 4, false, false);
  std::string path = gt::TempPath("noclear.gif");
  gt::WriteFileBytes(path, gt::GifContainer(w, h, 4, Palette(4), false, data));
  ASSERT_EQ(gt::GiflibDump(path).frames.at(0).index, idx);  // the stream is valid
  std::vector<uint8_t> back;
  ASSERT_TRUE(Decode(data, w, h, false, back));
  EXPECT_EQ(back, idx);
}

TEST(GifLzw, DecoderFailuresLeaveTheStreamWhereItWas) {
  const int w = 8, h = 8;
  std::vector<uint8_t> out;
  // The bytes 0xCC 0x01 split into the 3-bit codes 4, 1 and 7. After a clear and one pixel the
  // next free code is 6, which a decoder can still resolve, so 7 is the first code that has no
  // meaning.
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
  };
  // Code size 2: clear 4, end 5, first free 6; 3-bit codes, LSB first.
  std::vector<Case> cases = {
      {"code size 1", {1, 1, 0x00, 0}},
      {"code size 10", {10, 1, 0x00, 0}},
      {"code above the next free code", {2, 2, 0xCC, 0x01, 0}},  // clear, 1, 7
      {"clear followed by end", {2, 1, 0x04 | (5 << 3), 0}},
  };
  for (const auto& c : cases) {
    int64_t pos = -1;
    EXPECT_FALSE(Decode(c.data, w, h, false, out, &pos)) << c.what;
    EXPECT_EQ(pos, 0) << c.what;
  }
  // A table that stays full without a clear code is refused as well.
  auto idx = Indices(256, 256, 8, 3);
  // The same pixels with clear codes must decode first. That shows the refusal below is due to the
  // full table alone and not to the picture or its size.
  ASSERT_TRUE(Decode(RefEncode(idx, 8, true, false), 256, 256, false, out));
  EXPECT_EQ(out, idx);
  EXPECT_FALSE(Decode(RefEncode(idx, 8, true, true), 256, 256, false, out));
}

TEST(GifLzw, DataThatEndsMidCodeDecodesWhatIsThere) {
  const int w = 40, h = 30;
  auto idx = Indices(w, h, 8, 11);
  auto data = Encode(GIFLZWCompress, w, h, false, idx, 8);
  // Cut inside the first sub-block: 1 code-size byte, a length byte, 100 payload bytes.
  std::vector<uint8_t> cut(data.begin(), data.begin() + 2 + 100);
  // The length byte must match the shortened payload. 100 bytes are 800 bits, which hold 88 codes
  // of 9 bits and 8 bits of another, so the data really ends inside a code.
  cut[1] = 100;
  std::vector<uint8_t> out;
  int64_t pos = 0;
  ASSERT_TRUE(Decode(cut, w, h, false, out, &pos));
  // Running out of data counts as success, with all 102 bytes consumed.
  EXPECT_EQ(pos, int64_t(cut.size()));
  size_t same = 0;
  while (same < out.size() && out[same] == idx[same]) ++same;
  // Each code after the clear stands for at least one pixel, so well over 50 pixels should match.
  EXPECT_GT(same, 50u);
  for (size_t i = same; i < out.size(); ++i) ASSERT_EQ(out[i], 0xEE) << "untouched beyond the decoded part";
}

TEST(GifLzw, InterlacedOrderIsTheSameForEncodersAndDecoder) {
  // The heights leave different passes empty. With 1 row only the first pass has work, with 3 the
  // second pass (from row 4) has none, with 5 each pass has a row, and 9 and 17 give the first
  // pass a second and a third row.
  for (int h : {1, 2, 3, 5, 8, 9, 17}) {
    auto idx = Indices(5, h, 3, unsigned(h));
    for (auto enc : {GIFLZWCompress, GIFNONLZWCompress}) {
      std::vector<uint8_t> back;
      ASSERT_TRUE(Decode(Encode(enc, 5, h, true, idx, 3), 5, h, true, back));
      EXPECT_EQ(back, idx) << h;
    }
  }
}

TEST(GifLzw, InstallAssignsAllHooks) {
  // The hooks are globals shared by the whole test program. Clearing them first proves that the
  // install call sets them, and the test leaves them installed for others.
  VXRemoveLzwCoders();
  EXPECT_EQ(DefGIF_LZWDECOMPFUNC, nullptr);
  VXInstallLzwCoders();
  EXPECT_EQ(DefGIF_LZWDECOMPFUNC, &GIFLZWDecompress);
  EXPECT_EQ(DefGIF_LZWCOMPFUNC, &GIFLZWCompress);
  EXPECT_NE(DefTIFF_LZWDECOMPFUNC, nullptr);
  EXPECT_NE(DefTIFF_LZWCOMPFUNC, nullptr);
}
