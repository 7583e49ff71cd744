#pragma once
// Chat and name filters, permission tokens and yes/no texts.

#include <string>
#include <string_view>

namespace vl {

// The built-in emoticon list: hexadecimal code point "=" emoticon, one a line.
inline constexpr std::string_view kDefaultChatEmoticons =
    "2639=:(\n1F604=:D\n1F609=;)\n1F60A=:)\n1F60E=8)\n1F610=:|\n1F616=:?\n1F61D=:P\n1F620=:x\n"
    "1F632=:o\n";

// Replaces every emoticon that stands between blanks (or at either end) with
// its character, then trims the text. The list is the ChatEmoticons setting
// unless given.
std::string ApplyEmoticonsWith(std::string_view emoticons, std::string_view text);
std::string ApplyEmoticons(std::string_view text);

// Collapses runs of blanks to one, then hides every occurrence of a filter
// term (any letter case) behind as many "*" as it has characters. The terms
// are the lines of the ChatFilter setting unless given.
std::string FilterProfanityWith(std::string_view filter, std::string_view text);
std::string FilterProfanity(std::string_view text);

// True when the lower-cased text contains any term of the filter.
bool ContainsFilteredTermWith(std::string_view filter, std::string_view text);
bool ContainsFilteredTerm(std::string_view text);

// Empty, or at most 15 letters or digits, optionally after one "-" when
// negation is allowed ("-" alone is not a token).
bool IsPermissionToken(std::string_view text, bool allowNegation);

inline std::string YesNo(bool b) { return b ? "Yes" : "No"; }
// true for "yes", false for "no" (any letter case), otherwise the default.
bool ParseYesNo(std::string_view text, bool fallback);

}  // namespace vl
