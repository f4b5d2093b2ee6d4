// Strips of a memory transfer into the page bitmap.
#include <cstring>

#include <vexora/io/Twain.h>

namespace vx::algo {

// Copies a strip of Rows by Columns pixels to its offset in the page. All checks come before the
// first write, so a false result leaves the bitmap untouched.
bool TwainCopyStrip(TBitmap* Bitmap, int BitsPerPixel, int SamplesPerPixel, const uint8_t* Data, size_t Size,
                    uint32_t BytesPerRow, uint32_t Columns, uint32_t Rows, uint32_t XOffset, uint32_t YOffset) {
  if (!Bitmap || !Data || Columns == 0 || Rows == 0) return false;
  const bool oneBit = BitsPerPixel == 1 && SamplesPerPixel == 1;
  const bool known = oneBit || (SamplesPerPixel == 1 && (BitsPerPixel == 8 || BitsPerPixel == 16)) ||
                     (SamplesPerPixel == 3 && (BitsPerPixel == 24 || BitsPerPixel == 48));
  if (!known) return false;
  if (Bitmap->PixelFormat() != (oneBit ? pf1bit : pf24bit)) return false;
  const uint64_t w = static_cast<uint64_t>(Bitmap->Width()), h = static_cast<uint64_t>(Bitmap->Height());
  // Added in 64 bits, since a huge offset plus the columns could wrap around in 32 and appear to
  // fit.
  if (uint64_t(XOffset) + Columns > w || uint64_t(YOffset) + Rows > h) return false;
  // Bytes one row really uses, rounded up: 10 one-bit columns need 2.
  const uint64_t need = (uint64_t(Columns) * static_cast<uint64_t>(BitsPerPixel) + 7) / 8;
  if (need > BytesPerRow) return false;
  // The last row need not be padded: 3 rows of 90 bytes at a stride of 100 require 290, not 300.
  if ((uint64_t(Rows) - 1) * BytesPerRow + need > Size) return false;

  for (uint32_t r = 0; r < Rows; ++r) {
    const uint8_t* s = Data + uint64_t(r) * BytesPerRow;
    uint8_t* d = Bitmap->Scanline(static_cast<int>(YOffset + r));
    switch (BitsPerPixel) {
      case 1:
        if (XOffset % 8 == 0) {
          uint8_t* t = d + XOffset / 8;
          const uint32_t whole = Columns / 8, rest = Columns % 8;
          std::memcpy(t, s, whole);
          if (rest) {
            // Keeps the page's bits to the right of the strip. With 3 columns left the mask is
            // 0xe0, the top three bits.
            const uint8_t mask = static_cast<uint8_t>(0xff00 >> rest);
            t[whole] = static_cast<uint8_t>((t[whole] & ~mask) | (s[whole] & mask));
          }
        } else {
          // Off a byte boundary each bit is moved singly: at offset 3 the strip's first bit, 0x80,
          // lands on 0x10.
          for (uint32_t i = 0; i < Columns; ++i) {
            const uint32_t x = XOffset + i;
            const uint8_t bit = static_cast<uint8_t>(0x80 >> (x % 8));
            if (s[i / 8] & (0x80 >> (i % 8))) d[x / 8] |= bit;
            else d[x / 8] &= static_cast<uint8_t>(~bit);
          }
        }
        break;
      case 8: {
        uint8_t* t = d + uint64_t(XOffset) * 3;
        for (uint32_t i = 0; i < Columns; ++i, t += 3) t[0] = t[1] = t[2] = s[i];
        break;
      }
      case 16: {  // samples in this platform's byte order: the high byte second
        uint8_t* t = d + uint64_t(XOffset) * 3;
        for (uint32_t i = 0; i < Columns; ++i, t += 3) t[0] = t[1] = t[2] = s[2 * i + 1];
        break;
      }
      case 24: {
        uint8_t* t = d + uint64_t(XOffset) * 3;
        // The strip holds red, green, blue; the bitmap stores blue first.
        for (uint32_t i = 0; i < Columns; ++i, t += 3, s += 3) {
          t[0] = s[2];
          t[1] = s[1];
          t[2] = s[0];
        }
        break;
      }
      case 48: {
        uint8_t* t = d + uint64_t(XOffset) * 3;
        for (uint32_t i = 0; i < Columns; ++i, t += 3, s += 6) {
          // The high bytes of blue, green and red, again in reversed order.
          t[0] = s[5];
          t[1] = s[3];
          t[2] = s[1];
        }
        break;
      }
    }
  }
  return true;
}

}  // namespace vx::algo
