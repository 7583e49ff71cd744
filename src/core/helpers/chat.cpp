/*
 * Chat text helpers: emoticon replacement on a blank-padded copy, profanity masking and term
 * detection on decoded code points, and checks for permission tokens and yes/no words. The
 * emoticon and filter lists are newline-separated texts that Lines splits. The With variants take
 * that text, while the others read it through SettingText. Matching lower-cases both the text and
 * each term with ToLowerChars.
 */
#include "core/helpers/chat.h"

#include <charconv>
#include <vector>

#include "core/helpers/settings_view.h"
#include "core/helpers/utf8.h"

namespace vl {

namespace {

// The lines of a list setting, without their line-break characters.
std::vector<std::string_view> Lines(std::string_view list) {
  std::vector<std::string_view> lines;
  while (!list.empty()) {
    const std::size_t nl = list.find('\n');
    std::string_view line = list.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    // A trailing newline adds no empty last line ("a\nb\n" gives "a", "b"), while empty lines in
    // the middle are kept.
    if (nl == std::string_view::npos) break;
    list.remove_prefix(nl + 1);
  }
  return lines;
}

bool IsBlankLine(std::string_view line) {
  // An empty line also counts as blank.
  return line.find_first_not_of(" \t") == std::string_view::npos;
}

// Trims blanks and control characters from both ends.
std::string_view TrimControls(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

// Replaces " emoticon " with " character "; the closing blank stays
// available to the next match so that neighbouring emoticons all change.
std::string ReplaceBetweenBlanks(std::string_view padded, std::string_view emoticon,
                                 std::string_view replacement) {
  std::string out;
  out.reserve(padded.size() + 8);
  std::size_t i = 0;
  while (i < padded.size()) {
    if (padded[i] == ' ' && padded.substr(i + 1, emoticon.size()) == emoticon &&
        i + 1 + emoticon.size() < padded.size() && padded[i + 1 + emoticon.size()] == ' ') {
      out.push_back(' ');
      out.append(replacement);
      // Only the opening blank and the emoticon are consumed, so " :) :) " replaces both.
      i += 1 + emoticon.size();
    } else {
      out.push_back(padded[i++]);
    }
  }
  return out;
}

bool Contains(const std::u32string& haystack, const std::u32string& needle) {
  return haystack.find(needle) != std::u32string::npos;
}

}  // namespace

std::string ApplyEmoticonsWith(std::string_view emoticons, std::string_view text) {
  std::string padded;
  padded.reserve(text.size() + 2);
  padded.push_back(' ');
  padded.append(text);
  padded.push_back(' ');
  for (std::string_view line : Lines(emoticons)) {
    const std::size_t eq = line.find('=');
    // Both the hex part and the emoticon must be nonempty, or the line is skipped.
    if (eq == std::string_view::npos || eq == 0 || eq + 1 >= line.size()) continue;
    std::uint32_t cp = 0;
    const std::string_view hex = line.substr(0, eq);
    auto [end, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), cp, 16);
    // The whole hex part must parse; from_chars does not accept a "0x" prefix.
    if (ec != std::errc() || end != hex.data() + hex.size()) continue;
    // Zero, values beyond Unicode and surrogates have no valid UTF-8 form.
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) continue;
    std::string replacement;
    AppendUtf8(replacement, cp);
    const std::string_view emoticon = line.substr(eq + 1);
    // This quick test avoids rebuilding the text for emoticons that do not appear; the lines are
    // applied in list order.
    if (padded.find(emoticon) == std::string::npos) continue;
    padded = ReplaceBetweenBlanks(padded, emoticon, replacement);
  }
  // Besides the padding, this also drops blanks and control characters at the ends of the text
  // itself.
  return std::string(TrimControls(padded));
}

std::string ApplyEmoticons(std::string_view text) {
  return ApplyEmoticonsWith(SettingText("ChatEmoticons", kDefaultChatEmoticons), text);
}

std::string FilterProfanityWith(std::string_view filter, std::string_view text) {
  std::u32string chars;
  chars.reserve(text.size());
  for (char32_t c : DecodeUtf8(text)) {
    // Only spaces are collapsed; tabs and other blanks stay as they are.
    if (c == U' ' && !chars.empty() && chars.back() == U' ') continue;
    chars.push_back(c);
  }
  const std::u32string lower = ToLowerChars(chars);
  for (std::string_view line : Lines(filter)) {
    // An empty term would be found at every position without the search ever advancing, and a
    // blank term would mask spaces.
    if (IsBlankLine(line)) continue;
    const std::u32string term = ToLowerChars(DecodeUtf8(line));
    // Simple lower-casing maps one character to one, so positions agree.
    for (std::size_t pos = lower.find(term); pos != std::u32string::npos;
         pos = lower.find(term, pos + term.size())) {
      for (std::size_t k = 0; k < term.size(); ++k) chars[pos + k] = U'*';
    }
  }
  return EncodeUtf8(chars);
}

std::string FilterProfanity(std::string_view text) {
  return FilterProfanityWith(SettingText("ChatFilter"), text);
}

bool ContainsFilteredTermWith(std::string_view filter, std::string_view text) {
  // Unlike FilterProfanity, blanks are not collapsed first, so a term with one space misses text
  // that has two.
  const std::u32string lower = ToLowerChars(DecodeUtf8(text));
  for (std::string_view line : Lines(filter)) {
    if (IsBlankLine(line)) continue;
    if (Contains(lower, ToLowerChars(DecodeUtf8(line)))) return true;
  }
  return false;
}

bool ContainsFilteredTerm(std::string_view text) {
  return ContainsFilteredTermWith(SettingText("ChatFilter"), text);
}

bool IsPermissionToken(std::string_view text, bool allowNegation) {
  if (text.empty()) return true;
  // After the "-" is removed, "-" alone is empty and fails the next check.
  if (allowNegation && text.front() == '-') text.remove_prefix(1);
  const std::u32string chars = DecodeUtf8(text);
  // The limit counts code points, not bytes.
  if (chars.empty() || chars.size() > 15) return false;
  for (char32_t c : chars) {
    if (!IsLetterOrDigitChar(c)) return false;
  }
  return true;
}

bool ParseYesNo(std::string_view text, bool fallback) {
  auto is = [&](std::string_view word) {
    if (text.size() != word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
      char c = text[i];
      // Case folding covers ASCII letters only; there is no trimming, so " yes" gives the default.
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != word[i]) return false;
    }
    return true;
  };
  if (is("yes")) return true;
  if (is("no")) return false;
  return fallback;
}

}  // namespace vl
