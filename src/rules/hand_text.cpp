/*
 * Turns hand values into display text in a player's language. Every text is fetched by key through
 * a lookup held in an atomic function pointer, which defaults to the English table below. Rank
 * names come from the singular and plural key tables, and kickers appear as one character per
 * rank. Fill puts them into the %1%..%3% slots of the fetched template. HandDescription and
 * HandName share the same category dispatch, with full house and flush resolved through the
 * six-plus-dependent category functions.
 */
#include "rules/hand_text.h"

#include <array>
#include <atomic>
#include <initializer_list>
#include <utility>

namespace vl {
namespace {

// Key and English text pairs, searched linearly by DefaultHandText. If a key appeared twice, the
// first entry would win.
constexpr std::pair<std::string_view, std::string_view> kDefaults[] = {
    {"CardsAce", "Ace"},          {"CardsAces", "Aces"},
    {"CardsDeuce", "Deuce"},      {"CardsDeuces", "Deuces"},
    {"CardsThree", "Three"},      {"CardsThrees", "Threes"},
    {"CardsFour", "Four"},        {"CardsFours", "Fours"},
    {"CardsFive", "Five"},        {"CardsFives", "Fives"},
    {"CardsSix", "Six"},          {"CardsSixes", "Sixes"},
    {"CardsSeven", "Seven"},      {"CardsSevens", "Sevens"},
    {"CardsEight", "Eight"},      {"CardsEights", "Eights"},
    {"CardsNine", "Nine"},        {"CardsNines", "Nines"},
    {"CardsTen", "Ten"},          {"CardsTens", "Tens"},
    {"CardsJack", "Jack"},        {"CardsJacks", "Jacks"},
    {"CardsQueen", "Queen"},      {"CardsQueens", "Queens"},
    {"CardsKing", "King"},        {"CardsKings", "Kings"},
    {"HandRoyalFlush", "a Royal Flush"},
    {"HandStraightFlushLong", "a Straight Flush, %1% to %2%"},
    {"HandFourOfAKindLong", "Four of a Kind, %1% +%2%"},
    {"HandFullHouseLong", "a Full House, %1% full of %2%"},
    {"HandFlushLong", "a Flush, %1% high +%2%"},
    {"HandStraightLong", "a Straight, %1% to %2%"},
    {"HandThreeOfAKindLong", "Three of a Kind, %1% +%2%"},
    {"HandTwoPairLong", "Two Pair, %1% and %2% +%3%"},
    {"HandPairShort", "a Pair of %1%"},
    {"HandPairLong", "a Pair of %1% +%2%"},
    {"HandHighCardShort", "High Card %1%"},
    {"HandHighCardLong", "High Card %1% +%2%"},
    {"HandStraightFlush", "a Straight Flush"},
    {"HandFourOfAKind", "Four of a Kind"},
    {"HandFullHouse", "a Full House"},
    {"HandFlush", "a Flush"},
    {"HandStraight", "a Straight"},
    {"HandThreeOfAKind", "Three of a Kind"},
    {"HandTwoPair", "Two Pair"},
    {"HandPair", "a Pair"},
    {"HandHighCard", "High Card"},
    {"GameNone", "None"},
};

// The language is ignored: the defaults exist in English only.
std::string DefaultLookup(std::string_view key, int /*language*/) { return std::string(DefaultHandText(key)); }

// Atomic so that SetLanguageLookup can swap the function while other threads are formatting. Each
// Text call loads the pointer once.
std::atomic<LanguageLookup> gLookup{&DefaultLookup};

std::string Text(std::string_view key, int language) { return gLookup.load()(key, language); }

// Names by rank 2..14; ranks 1 and 14 are both the ace.
constexpr std::array<std::string_view, 13> kSingular = {
    "CardsDeuce", "CardsThree", "CardsFour", "CardsFive", "CardsSix", "CardsSeven", "CardsEight",
    "CardsNine",  "CardsTen",   "CardsJack", "CardsQueen", "CardsKing", "CardsAce"};
constexpr std::array<std::string_view, 13> kPlural = {
    "CardsDeuces", "CardsThrees", "CardsFours", "CardsFives", "CardsSixes", "CardsSevens", "CardsEights",
    "CardsNines",  "CardsTens",   "CardsJacks", "CardsQueens", "CardsKings", "CardsAces"};

// Rank 1 is treated as the ace. The table index is rank - 2, so Queen (12) reads index 10. Ranks
// outside 2..14 give "?" instead of indexing past the table.
std::string RankName(int rank, bool plural, int language) {
  if (rank == 1) rank = 14;
  if (rank < 2 || rank > 14) return "?";
  return Text((plural ? kPlural : kSingular)[rank - 2], language);
}

// Kicker characters run together; missing cards (rank 0) add nothing.
std::string Kickers(HandValue v, std::initializer_list<int> digits) {
  // Indexed by rank directly: 0 is '?', and 1 and 14 are both 'A'. For example, digits 13,10,9,4
  // give "KT94". Ranks of 15 and above give '?'.
  static constexpr std::string_view kChars = "?A23456789TJQKA";
  std::string out;
  for (int i : digits) {
    const int r = HandDigit(v, i);
    if (r != 0) out += r < static_cast<int>(kChars.size()) ? kChars[r] : '?';
  }
  return out;
}

// "%1%", "%2%", "%3%" replaced in one pass, so replaced text is never
// scanned again.
std::string Fill(std::string_view text, std::initializer_list<std::string> values) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A placeholder counts only if its digit selects a supplied value. With three values, "%4%"
    // and a lone '%' are copied literally. The i += 2 step skips past the closing '%'.
    if (text[i] == '%' && i + 2 < text.size() && text[i + 2] == '%' && text[i + 1] >= '1' &&
        static_cast<std::size_t>(text[i + 1] - '1') < values.size()) {
      out += values.begin()[text[i + 1] - '1'];
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The lowest card of a straight: the ace when it plays low (written 1, or 5
// in the 6+ nine-high straight).
int StraightLow(HandValue v, bool sixPlus) {
  // Digit 4 is the lowest card of the straight. In six-plus, the 9-high straight ending in 5 has
  // the ace playing low, so 14 is returned and the ace gets named.
  const int low = HandDigit(v, 4);
  if (sixPlus && HandDigit(v, 0) == 9 && low == 5) return 14;
  return low;
}

}  // namespace

// A null pointer reinstalls DefaultLookup, so Text always has a function to call.
void SetLanguageLookup(LanguageLookup lookup) { gLookup.store(lookup ? lookup : &DefaultLookup); }

std::string_view DefaultHandText(std::string_view key) {
  for (const auto& [k, text] : kDefaults) {
    if (k == key) return text;
  }
  // The returned view points into the static table, so it stays valid. An unknown key gives an
  // empty view.
  return {};
}

std::string HandDescription(HandValue v, bool withKickers, bool sixPlus, int language) {
  // The royal flush is one exact value, so it is checked before the category is read.
  if (v == kRoyalFlush) return Text("HandRoyalFlush", language);
  const int category = HandCategory(v);
  const auto name = [&](int digit, bool plural) { return RankName(HandDigit(v, digit), plural, language); };
  // The template gets the low card as %1% and the high card as %2%. For example, digits 5,4,3,2,1
  // read "a Straight, Ace to Five".
  const auto straight = [&](std::string_view key) {
    return Fill(Text(key, language),
                {RankName(StraightLow(v, sixPlus), false, language), name(0, false)});
  };
  // This check follows the royal flush test, and every category branch below relies on it.
  if (v < kCategoryUnit) return "?";
  if (category == hcStraightFlush) return straight("HandStraightFlushLong");
  // Four of a kind uses the plural set rank plus digit 4 as the kicker.
  if (category == hcFourOfAKind) return Fill(Text("HandFourOfAKindLong", language), {name(0, true), Kickers(v, {4})});
  if (category == FullHouseCategory(sixPlus)) {
    // Digit 3 holds the rank of the pair, named in the plural: "Kings full of Fours".
    return Fill(Text("HandFullHouseLong", language), {name(0, true), name(3, true)});
  }
  if (category == FlushCategory(sixPlus)) {
    // The flush is named by its top card, with the other four digits as kicker characters.
    return Fill(Text("HandFlushLong", language), {name(0, false), Kickers(v, {1, 2, 3, 4})});
  }
  if (category == hcStraight) return straight("HandStraightLong");
  if (category == hcThreeOfAKind) {
    return Fill(Text("HandThreeOfAKindLong", language), {name(0, true), Kickers(v, {3, 4})});
  }
  if (category == hcTwoPair) {
    return Fill(Text("HandTwoPairLong", language), {name(0, true), name(2, true), Kickers(v, {4})});
  }
  if (category == hcPair) {
    // withKickers matters only for pairs and high cards. Every other category always gives its
    // long form.
    if (!withKickers) return Fill(Text("HandPairShort", language), {name(0, true)});
    return Fill(Text("HandPairLong", language), {name(0, true), Kickers(v, {2, 3, 4})});
  }
  if (category == hcHighCard) {
    if (!withKickers) return Fill(Text("HandHighCardShort", language), {name(0, false)});
    return Fill(Text("HandHighCardLong", language), {name(0, false), Kickers(v, {1, 2, 3, 4})});
  }
  return "?";
}

std::string HandName(HandValue v, int language, bool sixPlus) {
  if (v == kRoyalFlush) return Text("HandRoyalFlush", language);
  // Royal flush and the too-low check come first, as in HandDescription, so the category dispatch
  // sees only real hands.
  if (v < kCategoryUnit) return "?";
  const int category = HandCategory(v);
  if (category == hcStraightFlush) return Text("HandStraightFlush", language);
  if (category == hcFourOfAKind) return Text("HandFourOfAKind", language);
  if (category == FullHouseCategory(sixPlus)) return Text("HandFullHouse", language);
  if (category == FlushCategory(sixPlus)) return Text("HandFlush", language);
  if (category == hcStraight) return Text("HandStraight", language);
  if (category == hcThreeOfAKind) return Text("HandThreeOfAKind", language);
  if (category == hcTwoPair) return Text("HandTwoPair", language);
  if (category == hcPair) return Text("HandPair", language);
  if (category == hcHighCard) return Text("HandHighCard", language);
  return "?";
}

std::string LowText(HandValue low, int language) {
  // kNoLow reads as the language's "GameNone" text.
  if (low == kNoLow) return Text("GameNone", language);
  static constexpr std::string_view kChars = "?A23456789TJQK";
  std::string out;
  for (int i = 0; i < 5; ++i) {
    const int r = HandDigit(low, i);
    // Each of the five digits becomes one character, with 1 read as 'A'. For example, 8,6,4,2,1
    // gives "8642A". Digits outside 1..13 give '?'.
    out += r >= 1 && r <= 13 ? kChars[r] : '?';
  }
  return out;
}

}  // namespace vl
