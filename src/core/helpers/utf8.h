#pragma once
// UTF-8 decoding and encoding for the helpers that work on characters
// rather than bytes.

#include <string>
#include <string_view>

namespace vl {

inline constexpr char32_t kReplacementChar = 0xFFFD;

// The code points of a UTF-8 text; each ill-formed sequence becomes U+FFFD.
std::u32string DecodeUtf8(std::string_view text);
// Appends one code point as UTF-8 (an invalid one as U+FFFD).
void AppendUtf8(std::string& out, char32_t cp);
std::string EncodeUtf8(std::u32string_view text);
// The text with each ill-formed sequence replaced by U+FFFD.
std::string SanitizeUtf8(std::string_view bytes);
// Number of code points.
std::size_t Utf8Length(std::string_view text);
// Text from outside, cut to at most maxChars code points before it is logged
// or kept: longer text keeps its first maxChars - 1 characters and ends in
// "…", so a reader can tell it was cut. Never splits a character.
std::string ClipText(std::string_view text, std::size_t maxChars);

// Simple (one-to-one) Unicode lower-casing and letter/digit test.
char32_t ToLowerChar(char32_t cp);
bool IsLetterOrDigitChar(char32_t cp);
std::u32string ToLowerChars(std::u32string_view text);

}  // namespace vl
