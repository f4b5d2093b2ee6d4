// UTF-8 steps for text controls: caret positions are byte offsets that
// always sit on a code point boundary; invalid bytes count as one
// character each.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace vx::utf8 {

// Length of the code point starting at i (1 for an invalid or truncated sequence).
size_t SeqLen(const std::string& S, size_t i);
// Offset of the next / previous boundary (clamped to 0 … size).
size_t Next(const std::string& S, size_t i);
size_t Prev(const std::string& S, size_t i);
// Number of characters.
size_t Count(const std::string& S);
// The longest prefix holding at most N characters, in bytes.
size_t PrefixBytes(const std::string& S, size_t N);
// Appends a code point (invalid ones and surrogates become U+FFFD).
void Append(std::string& S, uint32_t CodePoint);

}  // namespace vx::utf8
