// The orientation tag of JPEG files: read from EXIF blocks written by an
// independent writer, and damaged blocks that must be ignored safely.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Peers.h"
#include <vexora/codecs/jpeg/JpegExif.h>

using vxtest::TempDir;

namespace {

// An EXIF APP1 body: "Exif\0\0", a TIFF header in the given byte order and
// one IFD with the entries given as (tag, type, count, value).
struct Entry {
  uint16_t tag, type;
  uint32_t count, value;
};
std::vector<uint8_t> Exif(bool le, const std::vector<Entry>& es, uint32_t ifd = 8, int declared = -1) {
  std::vector<uint8_t> b = {'E', 'x', 'i', 'f', 0, 0};
  auto u16 = [&](uint32_t v) {
    if (le) b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8));
    else b.push_back(uint8_t(v >> 8)), b.push_back(uint8_t(v));
  };
  auto u32 = [&](uint32_t v) {
    if (le) for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
    else for (int i = 3; i >= 0; --i) b.push_back(uint8_t(v >> (8 * i)));
  };
  b.push_back(le ? 'I' : 'M');
  b.push_back(le ? 'I' : 'M');
  u16(42);
  u32(ifd);
  u16(declared >= 0 ? uint32_t(declared) : uint32_t(es.size()));
  for (const Entry& e : es) {
    u16(e.tag);
    u16(e.type);
    u32(e.count);
    if (e.type == 3) u16(e.value), u16(0);  // a SHORT sits in the first two bytes
    else u32(e.value);
  }
  u32(0);
  return b;
}

}  // namespace

TEST(ExifOrientation, WellFormedAndDamagedBlocks) {
  const Entry other{0x010F, 2, 4, 0}, orient6{0x0112, 3, 1, 6};
  struct Case {
    const char* what;
    std::vector<uint8_t> block;
    int want;
  };
  std::vector<Case> cases = {
      {"little-endian", Exif(true, {other, orient6}), 6},
      {"big-endian", Exif(false, {{0x0112, 3, 1, 8}}), 8},
      {"no orientation entry", Exif(true, {other}), 0},
      {"value 0", Exif(true, {{0x0112, 3, 1, 0}}), 0},
      {"value 9", Exif(true, {{0x0112, 3, 1, 9}}), 0},
      {"not a SHORT", Exif(true, {{0x0112, 4, 1, 6}}), 0},
      {"count 0", Exif(true, {{0x0112, 3, 0, 6}}), 0},
      {"IFD offset past the end", Exif(true, {orient6}, 4000), 0},
      {"IFD offset inside the header", Exif(true, {orient6}, 2), 0},
      {"IFD offset near 4 GiB", Exif(true, {orient6}, 0xFFFFFFF0u), 0},
      {"entry count far beyond the block", Exif(true, {other}, 8, 65535), 0},
  };
  // The orientation entry cut off by the end of the block.
  std::vector<uint8_t> cut = Exif(true, {other, orient6});
  cut.resize(cut.size() - 10);
  cases.push_back({"entry cut off", cut, 0});
  std::vector<uint8_t> notExif = Exif(true, {orient6});
  notExif[0] = 'X';
  cases.push_back({"no Exif signature", notExif, 0});
  std::vector<uint8_t> badOrder = Exif(true, {orient6});
  badOrder[6] = 'I', badOrder[7] = 'M';
  cases.push_back({"mixed byte-order mark", badOrder, 0});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(vx::ExifOrientation(c.block.data(), c.block.size()), c.want);
    // Every shorter prefix is safe too (ASan watches the reads).
    for (size_t n = 0; n < c.block.size(); ++n) {
      std::vector<uint8_t> prefix(c.block.begin(), c.block.begin() + static_cast<std::ptrdiff_t>(n));
      const int o = vx::ExifOrientation(prefix.data(), prefix.size());
      ASSERT_TRUE(o == 0 || o == c.want) << n;
    }
  }
  EXPECT_EQ(vx::ExifOrientation(nullptr, 100), 0);
}

TEST(ExifOrientation, JpegReaderTakesThePeersTag) {
  TempDir d;
  for (int o : {1, 3, 6, 8}) {
    SCOPED_TRACE(o);
    const std::string f = d / ("o" + std::to_string(o) + ".jpg");
    ASSERT_EQ(vxtest::Run("/usr/bin/python3 -c \"from PIL import Image; e = Image.Exif(); e[0x0112] = " +
                          std::to_string(o) + "; Image.new('RGB', (16, 8), (9, 99, 199)).save('" + f +
                          "', exif=e.tobytes())\""),
              0);
    vxtest::Decoded dec;
    vxtest::ReadJpegFile(f, dec);
    ASSERT_FALSE(dec.aborting);
    EXPECT_EQ(dec.params.Orientation, o);
    EXPECT_EQ(dec.bitmap.Width(), 16);  // the reader itself does not turn the picture
  }
  // Without EXIF: 1, also after a file that had a tag.
  const std::string plain = d / "plain.jpg";
  ASSERT_EQ(vxtest::Run("convert-im6.q16 -size 8x8 xc:red " + plain), 0);
  vxtest::Decoded dec;
  dec.params.Orientation = 6;
  vxtest::ReadJpegFile(plain, dec);
  EXPECT_EQ(dec.params.Orientation, 1);
}
