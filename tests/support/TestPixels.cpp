/*
 * Brings pictures from peer programs and our own bitmaps to 8-bit red, green and blue values, so
 * that they can be compared channel by channel. The parser walks the header with a cursor, sizes
 * the samples and then fills them; ok is set last, so an early return leaves the picture marked as
 * not parsed. The comparisons return -1 when the sizes do not match, so a test that only checks an
 * upper bound would let that pass.
 */
#include "support/TestPixels.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>

#include "support/TestFiles.h"

namespace vxtest {

namespace {

// Keeps a reference to the bytes, so the vector must outlive the cursor. The position only moves
// forward.
struct Cursor {
  const std::vector<uint8_t>& d;
  size_t i = 0;
  void SkipSpace() {
    while (i < d.size()) {
      if (d[i] == '#') {
        while (i < d.size() && d[i] != '\n') ++i;
      } else if (std::isspace(d[i])) {
        ++i;
      } else {
        break;
      }
    }
  }
  // Gives 0 without moving past the current character when no digit follows.
  long Number() {
    SkipSpace();
    long v = 0;
    while (i < d.size() && std::isdigit(d[i])) v = v * 10 + (d[i++] - '0');
    return v;
  }
  std::string Word() {
    SkipSpace();
    std::string s;
    while (i < d.size() && !std::isspace(d[i])) s += static_cast<char>(d[i++]);
    return s;
  }
};

}  // namespace

Pnm ReadPnm(const std::string& file) { return ParsePnm(ReadBytes(file)); }

Pnm ParsePnm(const std::vector<uint8_t>& d) {
  Pnm p;
  if (d.size() < 3 || d[0] != 'P') return p;
  const char kind = static_cast<char>(d[1]);
  Cursor c{d, 2};
  if (kind == '7') {
    // A P7 header is a list of keys and values in free order. An empty word means that the data
    // ended before ENDHDR, and without that check the loop would not stop.
    for (;;) {
      std::string key = c.Word();
      if (key == "ENDHDR" || key.empty()) break;
      if (key == "WIDTH") p.width = static_cast<int>(c.Number());
      else if (key == "HEIGHT") p.height = static_cast<int>(c.Number());
      else if (key == "DEPTH") p.depth = static_cast<int>(c.Number());
      else if (key == "MAXVAL") p.maxval = static_cast<int>(c.Number());
      else if (key == "TUPLTYPE") c.Word();
    }
    // Exactly one whitespace byte ends the header. Skipping more could swallow samples whose
    // values look like spaces.
    ++c.i;
  } else {
    p.width = static_cast<int>(c.Number());
    p.height = static_cast<int>(c.Number());
    p.depth = (kind == '3' || kind == '6') ? 3 : 1;
    // P1 and P4 headers hold no maxval, so reading a number here would run into the pixels.
    p.maxval = (kind == '1' || kind == '4') ? 1 : static_cast<int>(c.Number());
    ++c.i;
  }
  const size_t n = size_t(p.width) * p.height * p.depth;
  p.samples.resize(n);
  if (kind == '4') {
    // Each row starts on a new byte: 10 pixels take 2 bytes.
    const size_t rowBytes = (size_t(p.width) + 7) / 8;
    if (c.i + rowBytes * p.height > d.size()) return p;
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x)  // PBM: 1 is black
        p.samples[size_t(y) * p.width + x] = (d[c.i + y * rowBytes + x / 8] & (0x80 >> (x & 7))) ? 0 : 1;
  } else if (kind == '5' || kind == '6' || kind == '7') {
    // Samples above 255 take two bytes, high byte first, so 0x12 0x34 is read as 0x1234.
    const int bps = p.maxval > 255 ? 2 : 1;
    if (c.i + n * bps > d.size()) return p;
    for (size_t k = 0; k < n; ++k)
      p.samples[k] = bps == 2 ? (d[c.i + 2 * k] << 8) | d[c.i + 2 * k + 1] : d[c.i + k];
  } else {
    for (size_t k = 0; k < n; ++k) p.samples[k] = static_cast<uint32_t>(c.Number());
    // Plain bitmaps also store black as 1. Flipping them makes 1 mean white, as in the packed
    // kind.
    if (kind == '1')
      for (auto& s : p.samples) s = 1 - s;
  }
  p.ok = true;
  return p;
}

void Pnm::RGB8(int x, int y, int& r, int& g, int& b) const {
  // Samples of one pixel lie together: for width 4 and depth 3, pixel 2,1 starts at (4 + 2) * 3 =
  // 18.
  const uint32_t* s = &samples[(size_t(y) * width + x) * depth];
  auto scale = [&](uint32_t v) {
    if (maxval == 255) return static_cast<int>(v);
    if (maxval == 65535) return static_cast<int>(v >> 8);
    // Rounds down: 7 of 15 gives 1785 / 15 = 119, and 1 of 1 gives 255.
    return static_cast<int>(v * 255 / maxval);
  };
  if (depth >= 3) {
    r = scale(s[0]), g = scale(s[1]), b = scale(s[2]);
  } else {
    // With a depth of 2, the second sample is left out.
    r = g = b = scale(s[0]);
  }
}

std::vector<uint8_t> PnmRGB(const Pnm& p) {
  std::vector<uint8_t> out;
  if (!p.ok) return out;
  out.reserve(static_cast<size_t>(p.width) * static_cast<size_t>(p.height) * 3);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      int r, g, b;
      p.RGB8(x, y, r, g, b);
      out.push_back(static_cast<uint8_t>(r));
      out.push_back(static_cast<uint8_t>(g));
      out.push_back(static_cast<uint8_t>(b));
    }
  return out;
}

std::vector<uint8_t> BitmapRGB(const vx::TBitmap& b) {
  std::vector<uint8_t> out;
  out.reserve(static_cast<size_t>(b.Width()) * static_cast<size_t>(b.Height()) * 3);
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) {
      const vx::TColor c = b.GetPixel(x, y);
      // A TColor holds red in its low byte, so 0x0080FF gives 255, 128, 0.
      out.push_back(static_cast<uint8_t>(c & 0xFF));
      out.push_back(static_cast<uint8_t>((c >> 8) & 0xFF));
      out.push_back(static_cast<uint8_t>((c >> 16) & 0xFF));
    }
  return out;
}

void WritePpm(const vx::TBitmap& b, const std::string& file) {
  const std::vector<uint8_t> rgb = BitmapRGB(b);
  const std::string head = "P6\n" + std::to_string(b.Width()) + " " + std::to_string(b.Height()) + "\n255\n";
  std::vector<uint8_t> out(head.begin(), head.end());
  out.insert(out.end(), rgb.begin(), rgb.end());
  WriteBytes(file, out);
}

int MaxDiff(const vx::TBitmap& b, const Pnm& p) {
  if (!p.ok || b.Width() != p.width || b.Height() != p.height) return -1;
  int worst = 0;
  for (int y = 0; y < p.height; ++y) {
    const uint8_t* row = b.Scanline(y);
    for (int x = 0; x < p.width; ++x) {
      int r, g, bl;
      p.RGB8(x, y, r, g, bl);
      int br, bg, bb;
      // The leftmost pixel is the highest bit: x = 10 is in byte 1 under the mask 0x20.
      if (b.PixelFormat() == vx::pf1bit) {
        br = bg = bb = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
      } else {
        // The row stores blue first, so pixel 5 has blue at byte 15 and red at byte 17.
        bb = row[3 * x], bg = row[3 * x + 1], br = row[3 * x + 2];
      }
      worst = std::max({worst, std::abs(br - r), std::abs(bg - g), std::abs(bb - bl)});
    }
  }
  return worst;
}

int MaxDiff(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  // A picture that did not parse gives an empty run, which yields -1 against pixels but 0 against
  // another empty run.
  if (a.size() != b.size()) return -1;
  int m = 0;
  for (size_t i = 0; i < a.size(); ++i) m = std::max(m, std::abs(int(a[i]) - int(b[i])));
  return m;
}

// Goes through GetPixel instead of the raw rows, so it does not depend on the bitmap's pixel
// layout.
int MaxDiff(const vx::TBitmap& b, const std::vector<uint8_t>& rgb) { return MaxDiff(BitmapRGB(b), rgb); }

}  // namespace vxtest
