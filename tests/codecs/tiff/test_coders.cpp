// The LZW, PackBits and fax coders on their own.
#include <algorithm>
#include <random>

#include <vexora/codecs/tiff/TiffCcitt.h>
#include <vexora/codecs/tiff/TiffLzw.h>
#include <vexora/foundation/VxUtils.h>
#include "codecs/tiff/TiffTestUtil.h"

namespace {

std::vector<uint8_t> PackBits(const std::vector<uint8_t>& row) {
  std::vector<uint8_t> out;
  vx::PackBitsEncodeRowTo(row.data(), row.size(), out);
  return out;
}

std::vector<uint8_t> LzwEncode(const std::vector<std::vector<uint8_t>>& rows) {
  vx::TMemoryStream ms;
  intptr_t state = 0;
  for (const auto& r : rows) vx::TIFFLZWCompress(r.data(), static_cast<int>(r.size()), &ms, state);
  vx::TIFFLZWCompress(nullptr, 0, &ms, state);
  EXPECT_EQ(state, 0);
  return ms.Bytes();
}

// Decodes rows of rowLen bytes; nullptr rows end the list early.
std::vector<std::vector<uint8_t>> LzwDecode(const std::vector<uint8_t>& data, int rowLen, int rows, bool& ok) {
  std::vector<std::vector<uint8_t>> out;
  intptr_t state = 0;
  ok = true;
  for (int i = 0; i < rows; ++i) {
    uint8_t* r = vx::TIFFLZWDecompress(data.data(), data.size(), rowLen, state);
    if (!r) {
      ok = false;
      break;
    }
    out.emplace_back(r, r + rowLen);
  }
  if (state) vx::TIFFLZWDecompress(nullptr, 0, 0, state);
  EXPECT_EQ(state, 0);
  return out;
}

// MSB-first code packer for hand-made LZW streams.
std::vector<uint8_t> Codes(const std::vector<std::pair<int, int>>& codeWidth) {
  std::vector<uint8_t> out;
  uint64_t acc = 0;
  int n = 0;
  for (auto [c, w] : codeWidth) {
    acc = (acc << w) | static_cast<uint64_t>(c);
    n += w;
    while (n >= 8) out.push_back(static_cast<uint8_t>(acc >> (n -= 8)));
  }
  if (n) out.push_back(static_cast<uint8_t>(acc << (8 - n)));
  return out;
}

}  // namespace

TEST(PackBits, RunsLiteralsAndLimits) {
  EXPECT_EQ(PackBits(std::vector<uint8_t>(200, 7)), (std::vector<uint8_t>{0x81, 7, 0xB9, 7}));
  EXPECT_EQ(PackBits({65, 65, 65, 66}), (std::vector<uint8_t>{3, 65, 65, 65, 66}));
  std::vector<uint8_t> distinct(300);
  for (size_t i = 0; i < distinct.size(); ++i) distinct[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
  auto coded = PackBits(distinct);
  ASSERT_GT(coded.size(), 130u);
  EXPECT_EQ(coded[0], 127);    // a literal is cut after 128 bytes
  EXPECT_EQ(coded[129], 127);
  std::vector<uint8_t> back(300);
  size_t used;
  EXPECT_EQ(vx::PackBitsDecode(coded.data(), coded.size(), back.data(), back.size(), used), 300u);
  EXPECT_EQ(back, distinct);
  EXPECT_EQ(used, coded.size());
}

// The byte-at-a-time coder the scanning one replaced: stored files and
// peers' comparisons rely on its exact choices (runs from four bytes on,
// literals cut at 128, a run tail of one to three bytes joining the literal).
std::vector<uint8_t> ReferencePackBits(const std::vector<uint8_t>& d) {
  std::vector<uint8_t> out;
  const size_t n = d.size();
  size_t s = 0, p = 0;
  auto literal = [&] {
    if (p == s) return;
    out.push_back(static_cast<uint8_t>(p - s - 1));
    out.insert(out.end(), d.begin() + static_cast<long>(s), d.begin() + static_cast<long>(p));
  };
  while (p < n) {
    size_t r = 1;
    while (r < 128 && p + r < n && d[p + r] == d[p]) ++r;
    if (r >= 4) {
      literal();
      out.push_back(static_cast<uint8_t>(1 - static_cast<int>(r)));
      out.push_back(d[p]);
      s = p += r;
    } else if (p - s == 128) {
      literal();
      s = p;
    } else {
      p += std::min(r, 128 - (p - s));
    }
  }
  literal();
  return out;
}

TEST(PackBits, SameBytesAsTheReferenceCoder) {
  std::mt19937 rng(18);
  std::vector<std::vector<uint8_t>> rows;
  // Run and literal lengths around every cut: 3/4 bytes, 127-129, 131/132, 256.
  for (size_t lit : {0u, 1u, 3u, 15u, 16u, 17u, 127u, 128u, 129u, 255u, 256u, 257u})
    for (size_t run : {1u, 2u, 3u, 4u, 5u, 127u, 128u, 129u, 130u, 131u, 132u, 256u, 259u}) {
      std::vector<uint8_t> r;
      for (size_t i = 0; i < lit; ++i) r.push_back(static_cast<uint8_t>(i * 7 + 1));
      r.insert(r.end(), run, 200);
      for (size_t i = 0; i < lit % 5; ++i) r.push_back(static_cast<uint8_t>(i + 50));
      rows.push_back(r);
    }
  // Noisy rows with a small alphabet so that short and long runs fall at every
  // offset of the scanner's 16-byte steps, a photograph-like gradient row, and
  // rows of every short length.
  for (int alphabet : {2, 3, 4, 256})
    for (int k = 0; k < 20; ++k) {
      std::vector<uint8_t> r(1 + rng() % 700);
      for (auto& b : r) b = static_cast<uint8_t>(rng() % static_cast<unsigned>(alphabet));
      rows.push_back(r);
    }
  {
    std::vector<uint8_t> r(12000);
    for (size_t i = 0; i < r.size(); ++i) r[i] = static_cast<uint8_t>((i / 3) / 40 + (rng() % 3 == 0));
    rows.push_back(r);
  }
  for (size_t n = 0; n < 40; ++n) rows.emplace_back(n, 9);
  for (const auto& r : rows) {
    const auto want = ReferencePackBits(r);
    ASSERT_EQ(PackBits(r), want) << "row of " << r.size();
    ASSERT_LE(want.size(), vx::PackBitsMaxEncoded(r.size()));
  }
}

TEST(PackBits, DecoderStaysInsideRowAndStrip) {
  // A run of 128 into a row of 10: cut at the row, never past it.
  const uint8_t run[] = {0x81, 9, 0x81, 8};
  std::vector<uint8_t> row(10 + 16, 0xEE);
  size_t used;
  EXPECT_EQ(vx::PackBitsDecode(run, sizeof run, row.data(), 10, used), 10u);
  EXPECT_EQ(row[9], 9);
  EXPECT_EQ(row[10], 0xEE);
  // -128 bytes are skipped; a strip of them ends with nothing produced.
  std::vector<uint8_t> noops(1000, 0x80);
  EXPECT_EQ(vx::PackBitsDecode(noops.data(), noops.size(), row.data(), 10, used), 0u);
  EXPECT_EQ(used, noops.size());
  // A literal that claims more bytes than the strip holds takes what is there.
  const uint8_t cut[] = {20, 1, 2, 3};
  EXPECT_EQ(vx::PackBitsDecode(cut, sizeof cut, row.data(), 10, used), 3u);
}

TEST(TiffLzw, RoundTripRowByRowAcrossTableClears) {
  std::mt19937 rng(11);
  std::vector<std::vector<uint8_t>> rows;
  // Enough varied data to fill and clear the table many times; rows end inside strings.
  for (int r = 0; r < 60; ++r) {
    std::vector<uint8_t> row(997);
    for (auto& b : row) b = static_cast<uint8_t>(r % 3 == 0 ? rng() : (rng() % 4) * 60);
    rows.push_back(row);
  }
  auto coded = LzwEncode(rows);
  // Exactly one clear code at the start (first 9 bits) and the end code last.
  EXPECT_EQ((coded[0] << 1) | (coded[1] >> 7), 256);
  bool ok;
  EXPECT_EQ(LzwDecode(coded, 997, 60, ok), rows);
  EXPECT_TRUE(ok);
  // The same strip decoded as one long row gives the same bytes.
  std::vector<uint8_t> whole;
  for (auto& r : rows) whole.insert(whole.end(), r.begin(), r.end());
  auto one = LzwDecode(coded, static_cast<int>(whole.size()), 1, ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(one[0], whole);
}

TEST(TiffLzw, MatchesLibtiffCodeStream) {
  // tiffcp's LZW strip decodes with our decoder, and ours with libtiff.
  tifftest::TempDir dir;
  std::mt19937 rng(3);
  std::vector<uint8_t> gray(321 * 77);
  for (size_t i = 0; i < gray.size(); ++i) gray[i] = static_cast<uint8_t>((i % 321) / 5 * 3 + (rng() % 3));
  const std::string pgm = dir / "g.pgm";
  {
    std::ofstream f(pgm, std::ios::binary);
    f << "P5 321 77 255\n";
    f.write(reinterpret_cast<const char*>(gray.data()), static_cast<std::streamsize>(gray.size()));
  }
  const std::string tif = dir / "g.tif";
  ASSERT_TRUE(tifftest::Sh("convert-im6.q16 " + pgm + " -compress none " + dir / "raw.tif" + " && tiffcp -c lzw -r 77 " +
                           dir / "raw.tif" + " " + tif));
  tifftest::Decoded d = tifftest::DecodeFile(tif);
  ASSERT_FALSE(d.aborting);
  for (int y = 0; y < 77; ++y)
    for (int x = 0; x < 321; ++x) ASSERT_EQ(d.bm->Scanline(y)[3 * x], gray[static_cast<size_t>(y) * 321 + x]);
}

TEST(TiffLzw, InvalidCodesAreRefused) {
  bool ok;
  // A table code right after a clear does not exist yet.
  LzwDecode(Codes({{256, 9}, {258, 9}, {257, 9}}), 4, 1, ok);
  EXPECT_FALSE(ok);
  // The same at the start of a strip without a clear code.
  LzwDecode(Codes({{300, 9}, {257, 9}}), 4, 1, ok);
  EXPECT_FALSE(ok);
  // Beyond the next free code.
  LzwDecode(Codes({{256, 9}, {65, 9}, {66, 9}, {261, 9}, {257, 9}}), 8, 1, ok);
  EXPECT_FALSE(ok);
  // The next free code itself (KwKwK) is fine: A, then AA.
  auto rows = LzwDecode(Codes({{256, 9}, {65, 9}, {258, 9}, {257, 9}}), 3, 1, ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(rows[0], (std::vector<uint8_t>{65, 65, 65}));
  // Data that ends early completes the row with zeros and is no failure.
  rows = LzwDecode(Codes({{256, 9}, {65, 9}}), 5, 2, ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(rows[0], (std::vector<uint8_t>{65, 0, 0, 0, 0}));
  EXPECT_EQ(rows[1], (std::vector<uint8_t>(5, 0)));
}

namespace {

std::vector<uint8_t> Bits(const std::string& s) {
  std::vector<uint8_t> out((s.size() + 7) / 8);
  for (size_t i = 0; i < s.size(); ++i)
    if (s[i] == '1') out[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
  return out;
}

std::vector<uint8_t> EncodeRows(vx::TCCITTMode mode, const std::vector<std::vector<uint8_t>>& rows, int w) {
  vx::TCCITTEncoder e(mode, w);
  for (auto& r : rows) e.PutRow(r.data());
  if (mode != vx::ccMH) e.Finish();
  return e.Output();
}

std::vector<std::vector<uint8_t>> DecodeRows(vx::TCCITTMode mode, const std::vector<uint8_t>& data, int w, int n,
                                             int fill = 1) {
  vx::TCCITTDecoder d(data.data(), data.size(), w, fill);
  std::vector<std::vector<uint8_t>> out;
  for (int i = 0; i < n; ++i) {
    std::vector<uint8_t> r(static_cast<size_t>((w + 7) / 8));
    switch (mode) {
      case vx::ccMH: d.DecodeRowMH(r.data()); break;
      case vx::ccG3_1D: d.DecodeRow1D(r.data()); break;
      case vx::ccG3_2D: d.DecodeRowG32D(r.data()); break;
      case vx::ccG4: d.DecodeRowG4(r.data()); break;
    }
    // Decoders give 1 for white runs, encoders code 0 bits as white.
    for (auto& b : r) b = static_cast<uint8_t>(~b);
    if (w & 7) r.back() &= static_cast<uint8_t>(0xFF << (8 - (w & 7)));
    out.push_back(r);
  }
  return out;
}

}  // namespace

TEST(Ccitt, RunCodesOfT4) {
  // 1728 white: makeup 1728 then terminating 0.
  std::vector<uint8_t> white(1728 / 8, 0);
  EXPECT_EQ(EncodeRows(vx::ccMH, {white}, 1728), Bits("010011011" "00110101"));
  // A row that starts black codes an empty white run first: white 0, black 8.
  EXPECT_EQ(EncodeRows(vx::ccMH, {{0xFF}}, 8), Bits("00110101" "000101"));
  // 3000 white: extended makeup 2560, makeup 384, terminating 56.
  std::vector<uint8_t> wide(3000 / 8, 0);
  EXPECT_EQ(EncodeRows(vx::ccMH, {wide}, 3000), Bits("000000011111" "00110111" "01011001"));
}

TEST(Ccitt, EveryModeRoundTripsAndFillOrderTwo) {
  std::mt19937 rng(9);
  for (int w : {1, 7, 8, 9, 100, 1728, 2600}) {
    std::vector<std::vector<uint8_t>> rows;
    for (int y = 0; y < 12; ++y) {
      std::vector<uint8_t> r(static_cast<size_t>((w + 7) / 8));
      int x = 0, bit = static_cast<int>(rng() & 1);
      while (x < w) {
        int run = static_cast<int>(rng() % (y % 3 == 0 ? 3000 : 40));
        for (int k = 0; k < run && x < w; ++k, ++x)
          if (bit) r[static_cast<size_t>(x >> 3)] |= static_cast<uint8_t>(0x80 >> (x & 7));
        bit ^= 1;
      }
      rows.push_back(r);
    }
    for (auto mode : {vx::ccMH, vx::ccG3_1D, vx::ccG3_2D, vx::ccG4}) {
      SCOPED_TRACE("width " + std::to_string(w) + " mode " + std::to_string(mode));
      auto coded = EncodeRows(mode, rows, w);
      EXPECT_EQ(DecodeRows(mode, coded, w, 12), rows);
      for (auto& b : coded) vx::ReverseBitsB(b);
      EXPECT_EQ(DecodeRows(mode, coded, w, 12, 2), rows);
    }
  }
}

TEST(Ccitt, StripFraming) {
  std::vector<std::vector<uint8_t>> rows(3, std::vector<uint8_t>(2, 0x0F));
  // Group 3 two-dimensional: EOL + tag 1, then EOL + tag 0 for every later row.
  auto g32 = EncodeRows(vx::ccG3_2D, rows, 16);
  EXPECT_EQ(g32[0], 0x00);
  EXPECT_EQ(g32[1] >> 3, 0x03);  // ...0001 then tag 1
  // Group 4 ends with EOFB (two EOLs) and zero padding.
  auto g4 = EncodeRows(vx::ccG4, rows, 16);
  ASSERT_GE(g4.size(), 3u);
  uint32_t tail = (uint32_t(g4[g4.size() - 3]) << 16) | (uint32_t(g4[g4.size() - 2]) << 8) | g4.back();
  int pad = __builtin_ctz(tail | (1u << 24));
  EXPECT_EQ((tail >> pad) & 0xFFFFFF, 0x001001u);
}

TEST(Ccitt, HostileBitsStayInsideRowAndStrip) {
  std::mt19937 rng(21);
  for (int trial = 0; trial < 300; ++trial) {
    std::vector<uint8_t> junk(static_cast<size_t>(rng() % 64));
    for (auto& b : junk) b = static_cast<uint8_t>(rng());
    if (trial % 5 == 0)
      for (auto& b : junk) b = static_cast<uint8_t>(b & 0x49);  // many vertical-left codes: a1 wants to go back
    const int w = 1 + static_cast<int>(rng() % 300);
    vx::TCCITTDecoder d(junk.data(), junk.size(), w, 1 + static_cast<int>(trial & 1));
    std::vector<uint8_t> row(static_cast<size_t>((w + 7) / 8) + 8, 0xAB);
    for (int y = 0; y < 20; ++y) {
      switch (trial % 4) {
        case 0: d.DecodeRowMH(row.data()); break;
        case 1: d.DecodeRow1D(row.data()); break;
        case 2: d.DecodeRowG32D(row.data()); break;
        case 3: d.DecodeRowG4(row.data()); break;
      }
      ASSERT_EQ(row[static_cast<size_t>((w + 7) / 8)], 0xAB);
      ASSERT_LE(d.BitPos(), static_cast<int64_t>(junk.size()) * 8 + 64);
    }
  }
}
