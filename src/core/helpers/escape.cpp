/*
 * Escapes and unescapes text for script strings, XML, URLs and file names, each in one pass over
 * the bytes with a table or switch choosing what to replace. The percent decoders share
 * PercentByte. UrlDecode and DecodeWebPath pass their decoded bytes through the UTF-8 sanitiser.
 */
#include "core/helpers/escape.h"

#include <algorithm>
#include <array>

#include "core/helpers/strings.h"
#include "core/helpers/utf8.h"

namespace vl {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

void AppendPercent(std::string& out, unsigned char c) {
  out.push_back('%');
  out.push_back(kHex[c >> 4]);
  out.push_back(kHex[c & 0xF]);
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The byte of "%HH" at text[i], or -1 when the pair is missing or invalid.
int PercentByte(std::string_view text, std::size_t i) {
  // Both hex digits must lie inside the text, so a "%4" at the end gives -1.
  if (i + 2 >= text.size()) return -1;
  const int hi = HexValue(text[i + 1]);
  const int lo = HexValue(text[i + 2]);
  return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
}

constexpr std::array<bool, 256> MakeUrlSafe() {
  std::array<bool, 256> safe{};
  for (int c = '0'; c <= '9'; ++c) safe[c] = true;
  for (int c = 'A'; c <= 'Z'; ++c) safe[c] = true;
  for (int c = 'a'; c <= 'z'; ++c) safe[c] = true;
  // These are the unreserved characters plus ! ' ( ) *; every other byte, including each byte of
  // multi-byte UTF-8, is percent-encoded.
  for (char c : std::string_view("!'()*-._~")) safe[static_cast<unsigned char>(c)] = true;
  return safe;
}
constexpr std::array<bool, 256> kUrlSafe = MakeUrlSafe();

}  // namespace

std::string ScriptEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Bytes of 0x80 and above pass through, so UTF-8 text stays whole; '<' becomes \x3C.
    if (c < 0x20 || c == '<' || c == '>' || c == '&' || c == '"' || c == '\'' || c == '\\') {
      out.append("\\x");
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    } else if (c == 0xE2 && i + 2 < text.size() && text[i + 1] == '\x80' &&
               (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
      // Line and paragraph separators end a string literal in older scripts.
      out.append(text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029");
      // Skips the two continuation bytes that were just replaced.
      i += 2;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

std::string XmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (char c : text) {
    switch (c) {
      case '<': out.append("&lt;"); break;
      case '>': out.append("&gt;"); break;
      case '&': out.append("&amp;"); break;
      case '"': out.append("&quot;"); break;
      case '\n': out.append("&#10;"); break;
      case '\r': out.append("&#13;"); break;
      default: out.push_back(c);
    }
  }
  return out;
}

std::string XmlUnescape(std::string_view text) {
  static constexpr std::pair<std::string_view, char> kEntities[] = {
      {"&lt;", '<'},  {"&gt;", '>'},    {"&amp;", '&'}, {"&quot;", '"'},
      {"&apos;", '\''}, {"&#10;", '\n'}, {"&#13;", '\r'},
  };
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    bool replaced = false;
    if (text[i] == '&') {
      for (const auto& [entity, c] : kEntities) {
        if (AsciiEqualsNoCase(text.substr(i, entity.size()), entity)) {
          out.push_back(c);
          // Decoding is one pass with no re-scan, so "&amp;lt;" becomes "&lt;", not "<"; near the
          // end, substr is shorter than the entity and cannot match.
          i += entity.size() - 1;
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out.push_back(text[i]);
  }
  return out;
}

std::string UrlEncode(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 3 / 2 + 4);
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (kUrlSafe[c]) {
      out.push_back(ch);
    } else {
      // Each UTF-8 byte is encoded on its own, so "é" becomes "%C3%A9".
      AppendPercent(out, c);
    }
  }
  return out;
}

std::string UrlDecode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      bytes.push_back(' ');
    } else if (c == '%') {
      const int b = PercentByte(text, i);
      bytes.push_back(b < 0 ? '?' : static_cast<char>(b));
      // Skips up to two following characters even when the pair is invalid: "%zz" gives one "?"
      // and consumes both z, and a final "%4" consumes the 4.
      i += std::min<std::size_t>(2, text.size() - 1 - i);
    } else {
      bytes.push_back(c);
    }
  }
  return SanitizeUtf8(bytes);
}

std::string PercentDecodeBytes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int b = text[i] == '%' ? PercentByte(text, i) : -1;
    if (b < 0) {
      out.push_back(text[i]);
    } else {
      // The byte is taken as a code point, so "%E9" adds two UTF-8 bytes; the ASCII escapes that
      // FileNameEscape writes come back as single bytes.
      AppendUtf8(out, static_cast<char32_t>(b));
      i += 2;
    }
  }
  return out;
}

std::optional<std::string> DecodeWebPath(std::string_view path) {
  std::string bytes;
  bytes.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    const int b = path[i] == '%' ? PercentByte(path, i) : -1;
    if (b < 0) {
      bytes.push_back(path[i]);
    } else {
      // The raw byte is kept, so a percent-encoded multi-byte UTF-8 sequence is rebuilt before the
      // checks below.
      bytes.push_back(static_cast<char>(b));
      i += 2;
    }
  }
  // File names are UTF-8; a path that is not, or that holds a control
  // character, names nothing here and must not reach a page or a log.
  if (SanitizeUtf8(bytes) != bytes) return std::nullopt;
  for (const char32_t cp : DecodeUtf8(bytes))
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return std::nullopt;
  return bytes;
}

std::string FileNameEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (char c : text) {
    switch (c) {
      case '/': case '\\': case '?': case '*': case ':':
      case '|': case '"': case '<': case '>': case '%':
        // '%' is escaped too, so "50%" becomes "50%25" and PercentDecodeBytes cannot mistake a
        // literal percent for an escape.
        AppendPercent(out, static_cast<unsigned char>(c));
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

}  // namespace vl
