/*
 * Finds code point boundaries in byte strings and encodes single code points. Next, Prev and Count
 * rest on SeqLen, which returns at least 1 inside the string, so loops over damaged text still
 * advance and end.
 */
#include <vexora/platform/ui/widgets/Utf8.h>

namespace vx::utf8 {

size_t SeqLen(const std::string& S, size_t i) {
  if (i >= S.size()) return 0;
  auto c = static_cast<unsigned char>(S[i]);
  // The lead byte's high bits give the length; 0 marks a stray continuation byte or an impossible
  // lead, which then counts as one byte.
  size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (n <= 1) return 1;
  if (i + n > S.size()) return 1;
  for (size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(S[i + k]) & 0xC0) != 0x80) return 1;
  return n;
}

size_t Next(const std::string& S, size_t i) { return i >= S.size() ? S.size() : i + SeqLen(S, i); }

size_t Prev(const std::string& S, size_t i) {
  if (i == 0) return 0;
  if (i > S.size()) i = S.size();
  // Walk back over continuation bytes (at most three), then check the sequence really ends here.
  size_t j = i - 1;
  for (int k = 0; k < 3 && j > 0 && (static_cast<unsigned char>(S[j]) & 0xC0) == 0x80; ++k) --j;
  // For the bytes 61 E2 82 AC, going back from 4 reaches E2 at 1, and 1 + 3 = 4 confirms it. If
  // the lengths disagree, only one byte is stepped over.
  return j + SeqLen(S, j) == i ? j : i - 1;
}

size_t Count(const std::string& S) {
  size_t n = 0;
  for (size_t i = 0; i < S.size(); i = Next(S, i)) ++n;
  return n;
}

size_t PrefixBytes(const std::string& S, size_t N) {
  size_t i = 0;
  for (size_t k = 0; k < N && i < S.size(); ++k) i = Next(S, i);
  return i;
}

void Append(std::string& S, uint32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  if (c < 0x80) {
    S += static_cast<char>(c);
  } else if (c < 0x800) {
    S += static_cast<char>(0xC0 | (c >> 6));
    S += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // U+20AC becomes E2 82 AC: the top 4 bits, then two groups of 6.
    S += static_cast<char>(0xE0 | (c >> 12));
    S += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    S += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    S += static_cast<char>(0xF0 | (c >> 18));
    S += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    S += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    S += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace vx::utf8
