#pragma once
// Hand values in words: full descriptions, category names and low hands,
// in a player's language. Texts come from language keys through a lookup
// that the language table installs; until then the English defaults serve.

#include <string>
#include <string_view>

#include "rules/evaluator.h"

namespace vl {

// key + language number -> text.
using LanguageLookup = std::string (*)(std::string_view key, int language);

// Installs the lookup (nullptr restores the built-in English texts).
void SetLanguageLookup(LanguageLookup lookup);
// The English default of a key these texts use ("" for any other key).
std::string_view DefaultHandText(std::string_view key);

// "a Full House, Kings full of Fours", "High Card Ace +KT94"; "?" for values
// below the first category.
std::string HandDescription(HandValue value, bool withKickers, bool sixPlus, int language);
// The category alone: "a Full House", "Two Pair".
std::string HandName(HandValue value, int language, bool sixPlus);
// A low as characters, highest first ("8642A"), or the text for no low.
std::string LowText(HandValue low, int language);

}  // namespace vl
