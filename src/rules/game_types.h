#pragma once
// Game types and limits: the closed list of game names and everything read
// from a name (variant, hole cards, hi/lo, betting structure), the short
// codes sent to clients, display names, the list tests used by definition
// validation, rotation lists, the blind/bet/ante rules and the mixed-game
// rotation. Pure functions: no locks, no settings.

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/helpers/amount.h"

namespace vl {

inline constexpr int kGameCount = 44;
inline constexpr int kPlayableGameCount = 42;  // all but "Mixed" and "Mixed Choice"

// Every game name in its order (the position is the game's index).
std::span<const std::string_view> GameNames();
// The playable names: the first kPlayableGameCount of GameNames().
std::span<const std::string_view> PlayableGameNames();
// The index of a name, ignoring letter case; -1 when unknown.
int GameIndex(std::string_view name);
// The name at an index; "" out of range.
std::string_view GameName(int index);

// Questions about a game name: substring tests, letter case as written.
bool IsHoldemGame(std::string_view game);      // "Hold'em", 6+ included
bool IsSixPlusGame(std::string_view game);     // "6+"
bool IsOmahaGame(std::string_view game);       // "Omaha" or "Courchevel"
bool IsCourchevelGame(std::string_view game);  // "Courchevel"
// Hole cards of an omaha-family game: 6, 5 (Omaha-5, Courchevel) or 4.
int OmahaHoleCards(std::string_view game);
bool IsStudGame(std::string_view game);  // the seven-card stud family: "Stud" or "Razz"
bool IsRazzGame(std::string_view game);
bool IsHiLoGame(std::string_view game);
bool IsFixedLimitGame(std::string_view game);  // begins with "Limit"
bool IsPotLimitGame(std::string_view game);    // begins with "Pot Limit"
bool IsNoLimitGame(std::string_view game);     // begins with "No Limit"
bool IsCapLimitGame(std::string_view game);    // begins with "Cap Limit"
// A game type played from a rotation list ("Mixed", "Mixed Choice").
bool IsMixedType(std::string_view gameType);

// The game being played: the list entry at the index on a mixed table,
// otherwise the game type.
std::string_view CurrentGame(std::string_view gameType, std::span<const std::string> gameList, int gameListIndex);

// "holdem", "omaha", "omaha5", "omaha6", "razz", "stud" or "error" (also for
// "Mixed": a mixed table reports its current game).
std::string_view ShortType(std::string_view currentGame);
// "fixed", "pot", "no", "cap" or "".
std::string_view ShortLimit(std::string_view currentGame);
// One letter per list entry ("h", "o", "r", "s") for a mixed table; "" otherwise.
std::string ShortMix(bool mixedTable, std::span<const std::string> gameList);
bool StraddleOk(bool allowStraddle, std::string_view currentGame);

// Display names. The language key of a game ("GameNoLimitOmaha5HiLo",
// "GameMixed"); "" for an unknown name.
std::string GameLangKey(std::string_view game);
// The built-in English display name ("NL Hold'em", "Limit Omaha-5 Hi-Lo");
// "?" for an unknown name.
std::string GameEnglishName(std::string_view game);
// Looks up a language string by key; the language library supplies it. An
// empty lookup means the English defaults.
using TGameTextLookup = std::function<std::string(std::string_view key, int language)>;
// The display name in a language; "?" for an unknown name.
std::string GameDisplayName(std::string_view game, int language, const TGameTextLookup& lookup = {});
// A JSON array of the display names.
std::string GameListJson(std::span<const std::string> games, int language, const TGameTextLookup& lookup = {});

// Tests on a text of comma-separated game names, used by validation.
// Entries: commas plus one, 0 for a blank text.
int GameListCount(std::string_view list);
bool ListHasCapLimit(std::string_view list);
bool ListHasFixedLimit(std::string_view list);
bool ListHasPotLimit(std::string_view list);
bool ListHasNoLimit(std::string_view list);
// Every entry is fixed limit.
bool ListAllFixedLimit(std::string_view list);
// Any flop game: "hold", "omaha" or "courchevel" (letter case ignored, as in
// the tests below).
bool ListHasFlopGame(std::string_view list);
bool ListHasSixPlusHoldem(std::string_view list);  // "6+hold"
bool ListHasSixPlus(std::string_view list);        // "6+"
bool ListHasOmaha5(std::string_view list);
bool ListHasOmaha6(std::string_view list);
bool ListHasCourchevel(std::string_view list);
bool ListHasStudOrRazz(std::string_view list);

// A rotation list with each entry trimmed and matched among the playable
// names ignoring case; unknown entries are dropped and the known ones
// written in their listed spelling, joined by ", ".
std::string NormalizeGameList(std::string_view list);
// A table's game list: the normalised entries, or the game type alone when
// there are none.
std::vector<std::string> SplitGameList(std::string_view list, std::string_view gameType);

// The stakes settings of a table.
struct TStakes {
  TAmount smallBlind = 0;
  TAmount bigBlind = 0;
  TAmount smallBet = 0;
  TAmount bigBet = 0;
  TAmount ante = 0;
  TAmount bringIn = 0;
  TAmount smallestChip = 0;
  bool anteAll = false;
};

// The smallest chip to count in: a chip of 0 or less (a hand-edited file)
// counts as one cent.
TAmount EffectiveSmallestChip(TAmount smallestChip);
// 0 in 6+ hold'em; the small bet in fixed limit; otherwise the big blind.
TAmount CurrentBigBlind(std::string_view game, const TStakes& stakes);
// 0 in 6+ hold'em; in fixed limit half the small bet in whole smallest chips
// (at least one chip); otherwise the small blind.
TAmount CurrentSmallBlind(std::string_view game, const TStakes& stakes);
// The ante with "Ante all", in the stud family and in 6+ hold'em; else 0.
TAmount CurrentAnte(std::string_view game, const TStakes& stakes);
// The fixed-limit bet of a betting round counted from 0 (pre-flop, flop,
// turn, river; or third to seventh street): the small bet in rounds 0 and 1,
// the big bet from round 2 on.
TAmount FixedLimitBet(std::string_view game, int round, const TStakes& stakes);
// On fourth street (round 1) of plain stud, a player may bet the big bet
// when a pair or better shows on board.
bool BigBetAllowedOnFourth(std::string_view game, int round, bool pairShowing);
// The least a player needs to be dealt in.
TAmount MinimumStack(std::string_view game, bool mixedTable, const TStakes& stakes);

// Mixed rotation, run before each hand. The mix cap is MixedHands, or the
// seat count when that is 0 or less.
int MixCap(int mixedHands, int seats);
struct TMixedStep {
  bool newGameDue = false;  // the hand count is a multiple of the mix cap
  int nextIndex = 0;        // the game list index for the hand (the default pick for "Mixed Choice")
};
TMixedStep MixedRotation(int mixedHandCount, int mixCap, int gameListIndex, int listLength);
// The chooser seat of "Mixed Choice" moves to the next playing seat after
// the current one, wrapping to seat 1; playing[i] is seat i + 1. Unchanged
// when nobody plays.
int NextMixedChooser(int chooserSeat, std::span<const bool> playing);
// The chooser's pick, or the default when there is none or it lies outside
// the list.
int MixedChoiceIndex(int pick, int defaultIndex, int listLength);
// The hand's place within its block of the rotation, from 1.
int MixedBlockPosition(int mixedHandCount, int mixCap);

}  // namespace vl
