// Data hidden in the least significant bits of a 24-bit picture. Carrier
// bytes: rows from the top, the first 3 × W − 2 bytes of each row. Stream:
// four zero bytes, the data length (signed 32-bit little-endian), the data;
// each byte least significant bit first, one bit per carrier byte.
#pragma once
#include <cstdint>
#include <string>

#include <vexora/foundation/VxDefs.h>

namespace vx::algo {

// Data bytes that really fit after the 8-byte header; 0 when not 24-bit.
int GetHiddenDataSpace(const TBitmap* b);
// Writes as many of the n bytes as fit and records that count in the header;
// returns the count written (0 when not 24-bit or n < 0).
int WriteHiddenData(TBitmap* b, const void* buffer, int n);
// Returns the stored length and copies up to max bytes into buffer. A stored
// length that is negative or beyond the space means no hidden data: 0 is
// returned and nothing is copied.
int ReadHiddenData(const TBitmap* b, void* buffer, int max);
std::string ReadHiddenText(const TBitmap* b);
int WriteHiddenText(TBitmap* b, const std::string& s);

}  // namespace vx::algo
