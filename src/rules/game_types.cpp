/*
 * Answers every rules question that depends on a game: name lookups, variant and betting-structure
 * tests, short client codes, language keys and English names, tests on comma lists of names, blind
 * and ante amounts, and the mixed-game rotation. Display keys and English names are built once, on
 * first use, by splitting each playable name into a structure prefix from kLimitCodes and a
 * variant from kVariantCodes, so the three tables must agree. Most tests read a name's wording,
 * case-sensitively, while ShortType and Displays rely on index positions. The rotation helpers
 * keep no state: the caller stores the hand count, list index and chooser seat between hands.
 */
#include "core/helpers/strings.h"
#include "rules/game_types.h"

#include <array>
#include <cstddef>

#include "core/helpers/json.h"

namespace vl {

namespace {

// Order is part of the contract: ShortType maps index ranges to codes, Displays writes indices 42
// and 43 directly, and kPlayableGameCount assumes the two mixed types come last.
constexpr std::array<std::string_view, kGameCount> kGameNames = {
    "Limit Hold'em",
    "Pot Limit Hold'em",
    "No Limit Hold'em",
    "Cap Limit Hold'em",
    "Pot Limit 6+Hold'em",
    "No Limit 6+Hold'em",
    "Cap Limit 6+Hold'em",
    "Limit Omaha",
    "Pot Limit Omaha",
    "No Limit Omaha",
    "Cap Limit Omaha",
    "Limit Omaha Hi-Lo",
    "Pot Limit Omaha Hi-Lo",
    "No Limit Omaha Hi-Lo",
    "Cap Limit Omaha Hi-Lo",
    "Limit Omaha-5",
    "Pot Limit Omaha-5",
    "No Limit Omaha-5",
    "Cap Limit Omaha-5",
    "Limit Omaha-5 Hi-Lo",
    "Pot Limit Omaha-5 Hi-Lo",
    "No Limit Omaha-5 Hi-Lo",
    "Cap Limit Omaha-5 Hi-Lo",
    "Limit Omaha-6",
    "Pot Limit Omaha-6",
    "No Limit Omaha-6",
    "Cap Limit Omaha-6",
    "Limit Omaha-6 Hi-Lo",
    "Pot Limit Omaha-6 Hi-Lo",
    "No Limit Omaha-6 Hi-Lo",
    "Cap Limit Omaha-6 Hi-Lo",
    "Limit Courchevel",
    "Pot Limit Courchevel",
    "No Limit Courchevel",
    "Cap Limit Courchevel",
    "Limit Courchevel Hi-Lo",
    "Pot Limit Courchevel Hi-Lo",
    "No Limit Courchevel Hi-Lo",
    "Cap Limit Courchevel Hi-Lo",
    "Limit Razz",
    "Limit Stud",
    "Limit Stud Hi-Lo",
    "Mixed",
    "Mixed Choice",
};

// The structure prefixes of a game name, with their key code and the short
// form the English display name uses ("" keeps the full name).
struct TLimitCode {
  std::string_view prefix;
  std::string_view keyCode;
  std::string_view shortForm;
};
// Each prefix ends in a space, so "Pot Limit Omaha" matches only "Pot Limit ", never "Limit ", and
// the rest of the name is exactly the variant text.
constexpr TLimitCode kLimitCodes[] = {
    {"Limit ", "Limit", ""},
    {"Pot Limit ", "PotLimit", "PL "},
    {"No Limit ", "NoLimit", "NL "},
    {"Cap Limit ", "CapLimit", "CL "},
};

struct TVariantCode {
  std::string_view text;
  std::string_view keyCode;
};
// Matched by whole-text equality, so "Omaha" and "Omaha Hi-Lo" cannot be confused.
constexpr TVariantCode kVariantCodes[] = {
    {"Hold'em", "Holdem"},
    {"6+Hold'em", "Holdem6"},
    {"Omaha", "Omaha"},
    {"Omaha Hi-Lo", "OmahaHiLo"},
    {"Omaha-5", "Omaha5"},
    {"Omaha-5 Hi-Lo", "Omaha5HiLo"},
    {"Omaha-6", "Omaha6"},
    {"Omaha-6 Hi-Lo", "Omaha6HiLo"},
    {"Courchevel", "Courchevel"},
    {"Courchevel Hi-Lo", "CourchevelHiLo"},
    {"Razz", "Razz"},
    {"Stud", "Stud"},
    {"Stud Hi-Lo", "StudHiLo"},
};

struct TDisplay {
  std::string key;
  std::string english;
};

// Key and English default of every game, by index.
const std::array<TDisplay, kGameCount>& Displays() {
  // A function-local static built by a lambda on the first call. Example: "No Limit Omaha-5 Hi-Lo"
  // strips "No Limit " to "Omaha-5 Hi-Lo", giving key "GameNoLimitOmaha5HiLo" and English "NL
  // Omaha-5 Hi-Lo"; "Limit Hold'em" has an empty short form and keeps its full name.
  static const std::array<TDisplay, kGameCount> table = [] {
    std::array<TDisplay, kGameCount> out;
    // A playable name with no matching prefix and variant would keep an empty key and English
    // name.
    for (int i = 0; i < kPlayableGameCount; ++i) {
      const std::string_view name = kGameNames[i];
      for (const auto& limit : kLimitCodes) {
        if (!name.starts_with(limit.prefix)) continue;
        const std::string_view variant = name.substr(limit.prefix.size());
        for (const auto& v : kVariantCodes) {
          if (v.text != variant) continue;
          out[i].key = "Game" + std::string(limit.keyCode) + std::string(v.keyCode);
          out[i].english = limit.shortForm.empty() ? std::string(name) : std::string(limit.shortForm) + std::string(variant);
        }
      }
    }
    out[42] = {"GameMixed", "Mixed"};
    out[43] = {"GameMixedChoice", "Mixed Choice"};
    return out;
  }();
  return table;
}

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Always yields at least one entry: "" gives one empty view and "a,,b" gives "a", "", "b". The
// views point into list, which must outlive them.
std::vector<std::string_view> SplitCommas(std::string_view list) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = list.find(',', start);
    out.push_back(list.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return out;
}

// The list with blanks removed, lower-cased, a comma in front: each entry's
// structure then follows a comma.
bool ListHasPrefix(std::string_view list, std::string_view marker) {
  // "Limit Hold'em, Pot Limit Omaha" packs to ",limithold'em,potlimitomaha", so ",limit" matches
  // the first entry but not the "limit" inside "potlimit".
  std::string packed = ",";
  for (char c : list) {
    if (c != ' ') packed += AsciiLower(c);
  }
  return Contains(packed, marker);
}

// Only the list is lower-cased, so part must already be lower case.
bool ListContains(std::string_view list, std::string_view part) { return Contains(AsciiLower(list), part); }

}  // namespace

std::span<const std::string_view> GameNames() { return kGameNames; }

std::span<const std::string_view> PlayableGameNames() {
  return std::span<const std::string_view>(kGameNames).first(kPlayableGameCount);
}

// Linear scan; a case-insensitive match returns the first equal name.
int GameIndex(std::string_view name) {
  for (int i = 0; i < kGameCount; ++i) {
    if (AsciiEqualsNoCase(kGameNames[i], name)) return i;
  }
  return -1;
}

std::string_view GameName(int index) {
  return (index >= 0 && index < kGameCount) ? kGameNames[index] : std::string_view{};
}

bool IsHoldemGame(std::string_view game) { return Contains(game, "Hold'em"); }
bool IsSixPlusGame(std::string_view game) { return Contains(game, "6+"); }
bool IsOmahaGame(std::string_view game) { return Contains(game, "Omaha") || Contains(game, "Courchevel"); }
bool IsCourchevelGame(std::string_view game) { return Contains(game, "Courchevel"); }

// Omaha-6 is tested first; every other name, hold'em included, falls through to 4.
int OmahaHoleCards(std::string_view game) {
  if (Contains(game, "Omaha-6")) return 6;
  if (Contains(game, "Omaha-5") || Contains(game, "Courchevel")) return 5;
  return 4;
}

bool IsStudGame(std::string_view game) { return Contains(game, "Stud") || Contains(game, "Razz"); }
bool IsRazzGame(std::string_view game) { return Contains(game, "Razz"); }
bool IsHiLoGame(std::string_view game) { return Contains(game, "Hi-Lo"); }
bool IsFixedLimitGame(std::string_view game) { return game.starts_with("Limit"); }
bool IsPotLimitGame(std::string_view game) { return game.starts_with("Pot Limit"); }
bool IsNoLimitGame(std::string_view game) { return game.starts_with("No Limit"); }
bool IsCapLimitGame(std::string_view game) { return game.starts_with("Cap Limit"); }
bool IsMixedType(std::string_view gameType) { return gameType.starts_with("Mixed"); }

// On a mixed table the result views a gameList string, so it is valid only while that list lives;
// an index outside the list falls back to the game type.
std::string_view CurrentGame(std::string_view gameType, std::span<const std::string> gameList, int gameListIndex) {
  if (!IsMixedType(gameType)) return gameType;
  if (gameListIndex < 0 || static_cast<std::size_t>(gameListIndex) >= gameList.size()) return gameType;
  return gameList[static_cast<std::size_t>(gameListIndex)];
}

// Ranges follow kGameNames: 0-6 hold'em incl. 6+, 7-14 Omaha and its Hi-Lo, 15-22 Omaha-5, 23-30
// Omaha-6, 31-38 Courchevel (reported as omaha5), 39 Razz, 40-41 stud, 42-43 the mixed types.
std::string_view ShortType(std::string_view currentGame) {
  const int i = GameIndex(currentGame);
  if (i < 0) return "error";
  if (i <= 6) return "holdem";
  if (i <= 14) return "omaha";
  if (i <= 22) return "omaha5";
  if (i <= 30) return "omaha6";
  if (i <= 38) return "omaha5";
  if (i == 39) return "razz";
  if (i <= 41) return "stud";
  return "error";
}

std::string_view ShortLimit(std::string_view currentGame) {
  if (currentGame.starts_with("Limit")) return "fixed";
  if (currentGame.starts_with("Pot")) return "pot";
  if (currentGame.starts_with("No")) return "no";
  if (currentGame.starts_with("Cap")) return "cap";
  return {};
}

// Tests run in order and an entry matching none adds no letter, so the result can be shorter than
// the list; "6+Hold'em" contains "hold" and gives 'h'.
std::string ShortMix(bool mixedTable, std::span<const std::string> gameList) {
  std::string out;
  if (!mixedTable) return out;
  for (const auto& entry : gameList) {
    const std::string e = AsciiLower(entry);
    if (Contains(e, "hold")) {
      out += 'h';
    } else if (Contains(e, "omaha") || Contains(e, "courchevel")) {
      out += 'o';
    } else if (Contains(e, "razz")) {
      out += 'r';
    } else if (Contains(e, "stud")) {
      out += 's';
    }
  }
  return out;
}

bool StraddleOk(bool allowStraddle, std::string_view currentGame) {
  return allowStraddle && !IsStudGame(currentGame);
}

std::string GameLangKey(std::string_view game) {
  const int i = GameIndex(game);
  return i < 0 ? std::string() : Displays()[i].key;
}

std::string GameEnglishName(std::string_view game) {
  const int i = GameIndex(game);
  return i < 0 ? std::string("?") : Displays()[i].english;
}

// Without a lookup the built-in English name is used; otherwise the lookup gets the language key,
// e.g. "GameMixed", and its result is returned as is.
std::string GameDisplayName(std::string_view game, int language, const TGameTextLookup& lookup) {
  const int i = GameIndex(game);
  if (i < 0) return "?";
  if (!lookup) return Displays()[i].english;
  return lookup(Displays()[i].key, language);
}

std::string GameListJson(std::span<const std::string> games, int language, const TGameTextLookup& lookup) {
  std::vector<std::string> names;
  names.reserve(games.size());
  for (const auto& g : games) names.push_back(GameDisplayName(g, language, lookup));
  return JsonArray(std::span<const std::string>(names), true);
}

// Counts commas, not valid names: "a,,b" gives 3 and " , " gives 2.
int GameListCount(std::string_view list) {
  if (Trim(list).empty()) return 0;
  int commas = 0;
  for (char c : list) commas += c == ',';
  return commas + 1;
}

bool ListHasCapLimit(std::string_view list) { return ListHasPrefix(list, ",caplimit"); }
bool ListHasFixedLimit(std::string_view list) { return ListHasPrefix(list, ",limit"); }
bool ListHasPotLimit(std::string_view list) { return ListHasPrefix(list, ",potlimit"); }
bool ListHasNoLimit(std::string_view list) { return ListHasPrefix(list, ",nolimit"); }

// SplitCommas never returns an empty vector, so a blank list yields one empty entry and the result
// false.
bool ListAllFixedLimit(std::string_view list) {
  for (std::string_view entry : SplitCommas(list)) {
    if (!AsciiLower(Trim(entry)).starts_with("limit")) return false;
  }
  return true;
}

bool ListHasFlopGame(std::string_view list) {
  const std::string l = AsciiLower(list);
  return Contains(l, "hold") || Contains(l, "omaha") || Contains(l, "courchevel");
}

// Spaces are kept here, so "6+ Hold'em" written with a space does not match "6+hold".
bool ListHasSixPlusHoldem(std::string_view list) { return ListContains(list, "6+hold"); }
bool ListHasSixPlus(std::string_view list) { return ListContains(list, "6+"); }
bool ListHasOmaha5(std::string_view list) { return ListContains(list, "omaha-5"); }
bool ListHasOmaha6(std::string_view list) { return ListContains(list, "omaha-6"); }
bool ListHasCourchevel(std::string_view list) { return ListContains(list, "courchevel"); }

bool ListHasStudOrRazz(std::string_view list) {
  const std::string l = AsciiLower(list);
  return Contains(l, "stud") || Contains(l, "razz");
}

// Mixed types (index from kPlayableGameCount) and unknown entries are dropped, duplicates kept.
// Example: " pot limit omaha ,Mixed, bogus" becomes "Pot Limit Omaha".
std::string NormalizeGameList(std::string_view list) {
  std::string out;
  for (std::string_view entry : SplitCommas(list)) {
    const int i = GameIndex(Trim(entry));
    if (i < 0 || i >= kPlayableGameCount) continue;
    if (!out.empty()) out += ", ";
    out += kGameNames[i];
  }
  return out;
}

std::vector<std::string> SplitGameList(std::string_view list, std::string_view gameType) {
  std::vector<std::string> out;
  const std::string normal = NormalizeGameList(list);
  if (!normal.empty()) {
    // No game name contains a comma, so splitting the normalised text returns its entries; Trim
    // removes the space after each comma.
    for (std::string_view entry : SplitCommas(normal)) out.emplace_back(Trim(entry));
  }
  // The fallback may itself be "Mixed" when no list entry is known.
  if (out.empty()) out.emplace_back(gameType);
  return out;
}

TAmount EffectiveSmallestChip(TAmount smallestChip) { return smallestChip > 0 ? smallestChip : kChip / 100; }

TAmount CurrentBigBlind(std::string_view game, const TStakes& stakes) {
  if (IsSixPlusGame(game)) return 0;
  if (IsFixedLimitGame(game)) return stakes.smallBet;
  return stakes.bigBlind;
}

TAmount CurrentSmallBlind(std::string_view game, const TStakes& stakes) {
  if (IsSixPlusGame(game)) return 0;
  if (!IsFixedLimitGame(game)) return stakes.smallBlind;
  const TAmount chip = EffectiveSmallestChip(stakes.smallestChip);
  // The small bet in whole chips, rounded to the nearest chip.
  const TAmount chips = stakes.smallBet >= 0 ? (stakes.smallBet + chip / 2) / chip : (stakes.smallBet - chip / 2) / chip;
  const TAmount half = chips / 2;
  // Half rounds down in chips (5 chips become 2), and a result of 0 chips becomes one chip, so the
  // small blind is never 0 here.
  return half == 0 ? chip : half * chip;
}

TAmount CurrentAnte(std::string_view game, const TStakes& stakes) {
  // anteAll adds the ante to hold'em and Omaha hands; stud and 6+ take it regardless.
  if (stakes.anteAll || IsStudGame(game) || IsSixPlusGame(game)) return stakes.ante;
  return 0;
}

TAmount FixedLimitBet(std::string_view, int round, const TStakes& stakes) {
  return round < 2 ? stakes.smallBet : stakes.bigBet;
}

// True only on round 1 of non-razz, non-Hi-Lo stud with a pair showing.
bool BigBetAllowedOnFourth(std::string_view game, int round, bool pairShowing) {
  return round == 1 && pairShowing && IsStudGame(game) && !IsRazzGame(game) && !IsHiLoGame(game);
}

// A stud game on a mixed table takes the last path: for "Limit Stud" that is the ante plus the
// small bet, from CurrentBigBlind.
TAmount MinimumStack(std::string_view game, bool mixedTable, const TStakes& stakes) {
  if (IsSixPlusGame(game)) return 2 * stakes.ante;
  if (IsStudGame(game) && !mixedTable) return stakes.ante + stakes.bringIn;
  return CurrentAnte(game, stakes) + CurrentBigBlind(game, stakes);
}

// Never below 1, so callers can use the result as a divisor.
int MixCap(int mixedHands, int seats) {
  const int cap = mixedHands > 0 ? mixedHands : seats;
  return cap > 0 ? cap : 1;
}

// Example with mix cap 3 and a list of 2: count 0 starts at index 0; counts 1 and 2 keep the
// index; count 3 moves 0 to 1; count 6 wraps 1 to 0.
TMixedStep MixedRotation(int mixedHandCount, int mixCap, int gameListIndex, int listLength) {
  TMixedStep step;
  step.nextIndex = gameListIndex;
  if (mixCap <= 0) mixCap = 1;
  if (mixedHandCount % mixCap != 0) return step;
  step.newGameDue = true;
  if (mixedHandCount == 0 || listLength <= 0) {
    step.nextIndex = 0;
  } else {
    step.nextIndex = (gameListIndex + 1) % listLength;
  }
  return step;
}

// An out-of-range chooser starts the search from seat 1. The loop checks each seat once, the
// current chooser last, so a lone player keeps the choice.
int NextMixedChooser(int chooserSeat, std::span<const bool> playing) {
  const int seats = static_cast<int>(playing.size());
  if (seats == 0) return chooserSeat;
  int seat = (chooserSeat >= 1 && chooserSeat <= seats) ? chooserSeat : 0;
  for (int n = 0; n < seats; ++n) {
    seat = seat % seats + 1;
    if (playing[static_cast<std::size_t>(seat - 1)]) return seat;
  }
  return chooserSeat;
}

// The default index is returned without a range check.
int MixedChoiceIndex(int pick, int defaultIndex, int listLength) {
  return (pick >= 0 && pick < listLength) ? pick : defaultIndex;
}

// Count 6 with cap 3 gives 1, the hand on which MixedRotation reports a new game; count 7 gives 2.
int MixedBlockPosition(int mixedHandCount, int mixCap) {
  if (mixCap <= 0) mixCap = 1;
  return mixedHandCount % mixCap + 1;
}

}  // namespace vl
