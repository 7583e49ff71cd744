/*
 * Decodes, encodes, checks and cuts UTF-8 text. Every reader steps through DecodeOne, so decoding,
 * sanitising, length and clipping all agree on where characters begin. DecodeOne rejects overlong
 * forms, surrogates and values above U+10FFFF, and turns each ill-formed piece into one U+FFFD.
 * Case and letter tests beyond ASCII use a fixed C.UTF-8 locale.
 */
#include "core/helpers/utf8.h"

#include <cwctype>
#include <locale.h>

namespace vl {

namespace {

// Continuation bytes have the form 10xxxxxx.
bool IsCont(unsigned char c) { return (c & 0xC0) == 0x80; }

// Decodes one sequence at text[i]; returns its length, or the length of the
// ill-formed part to skip (cp = U+FFFD).
std::size_t DecodeOne(std::string_view text, std::size_t i, char32_t& cp) {
  const auto b0 = static_cast<unsigned char>(text[i]);
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  std::size_t len;
  // These bounds on the second byte reject overlong and out-of-range forms. For example, E0 80 80
  // fails because E0 needs A0..BF, and F4 90 would pass U+10FFFF.
  char32_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  // C0, C1, F5..FF and a stray continuation byte all fall into the else branch and cost one byte
  // each.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    cp = kReplacementChar;
    return 1;
  }
  for (std::size_t k = 1; k < len; ++k) {
    // A sequence cut off by the end of the text consumes what it had: "E2 82" at the end is two
    // bytes and one U+FFFD.
    if (i + k >= text.size()) {
      cp = kReplacementChar;
      return k;
    }
    const auto b = static_cast<unsigned char>(text[i + k]);
    const bool ok = k == 1 ? (b >= lo && b <= hi) : IsCont(b);
    // The bad byte is not consumed and is read again as the start of the next character, so "E2
    // 41" gives U+FFFD then "A".
    if (!ok) {
      cp = kReplacementChar;
      return k;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  return len;
}

// A fixed UTF-8 locale for character classes, independent of the machine's.
locale_t Utf8Locale() {
  // This is created once. If newlocale gives 0, ToLowerChar returns its input unchanged and
  // IsLetterOrDigitChar answers false beyond ASCII.
  static const locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return loc;
}

}  // namespace

std::u32string DecodeUtf8(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp;
    i += DecodeOne(text, i, cp);
    out.push_back(cp);
  }
  return out;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacementChar;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string EncodeUtf8(std::u32string_view text) {
  std::string out;
  // The byte reserve is only a lower bound, since a character can take up to four bytes.
  out.reserve(text.size());
  for (char32_t cp : text) AppendUtf8(out, cp);
  return out;
}

std::string SanitizeUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    char32_t cp;
    const std::size_t n = DecodeOne(bytes, i, cp);
    // Valid sequences are copied byte for byte. A U+FFFD already in the input encodes to the same
    // bytes it had.
    if (cp == kReplacementChar) {
      AppendUtf8(out, kReplacementChar);
    } else {
      out.append(bytes.substr(i, n));
    }
    i += n;
  }
  return out;
}

std::size_t Utf8Length(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp;
    i += DecodeOne(text, i, cp);
    ++n;
  }
  return n;
}

std::string ClipText(std::string_view text, std::size_t maxChars) {
  // A text never has more code points than bytes, so a short text needs no decoding.
  if (text.size() <= maxChars) return std::string(text);  // fewer bytes than the limit
  std::size_t chars = 0, i = 0;
  std::size_t cut = 0;  // end of the first maxChars - 1 characters
  while (i < text.size()) {
    // Marks where the maxChars-th character starts. For maxChars 3 and "abcdé", cut is 2, and the
    // result is "ab" plus the ellipsis, three code points.
    if (chars + 1 == maxChars) cut = i;
    char32_t cp;
    i += DecodeOne(text, i, cp);
    if (++chars > maxChars) break;
  }
  // A text with more bytes than maxChars but no more characters than that is kept whole.
  if (chars <= maxChars) return std::string(text);
  // With maxChars 0 the result is empty and has no ellipsis; with 1 it is the ellipsis alone.
  if (maxChars == 0) return {};
  std::string out(text.substr(0, cut));
  out += "\xE2\x80\xA6";
  return out;
}

char32_t ToLowerChar(char32_t cp) {
  // ASCII is handled directly, so its results never depend on the locale.
  if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + ('a' - 'A') : cp;
  if (locale_t loc = Utf8Locale()) return static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp), loc));
  return cp;
}

bool IsLetterOrDigitChar(char32_t cp) {
  if (cp < 0x80) {
    return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9');
  }
  if (locale_t loc = Utf8Locale()) return iswalnum_l(static_cast<wint_t>(cp), loc) != 0;
  return false;
}

std::u32string ToLowerChars(std::u32string_view text) {
  std::u32string out(text);
  for (char32_t& c : out) c = ToLowerChar(c);
  return out;
}

}  // namespace vl
