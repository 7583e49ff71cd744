/*
 * Tracks a mixed table's game list, hand count and chooser. Plan asks the rotation helpers whether
 * a block starts, Select applies the pick, and completed hands advance the count.
 */
#include "tables/mixed_game.h"

#include "rules/game_types.h"

namespace vl {

// A non-mixed type becomes a one-entry list of itself, so Game() works for every table. The cap
// comes from MixedHands and the seat count.
TMixedGame::TMixedGame(std::string_view gameType, std::string_view mixedList, int mixedHands, int seats)
    : mixed_(IsMixedType(gameType)),
      choice_(mixed_ && gameType == "Mixed Choice"),
      list_(mixed_ ? SplitGameList(mixedList, gameType) : std::vector<std::string>{std::string(gameType)}),
      cap_(MixCap(mixedHands, seats)) {
  // A rotation with nothing playable in it falls back to hold'em rather
  // than dealing a hand of "Mixed".
  if (mixed_ && list_.size() == 1 && IsMixedType(list_[0])) list_[0] = "No Limit Hold'em";
}

TMixedGame::TPlan TMixedGame::Plan(std::span<const bool> playing) {
  TPlan plan;
  if (!mixed_) return plan;
  const TMixedStep step = MixedRotation(count_, cap_, index_, static_cast<int>(list_.size()));
  plan.newGameDue = step.newGameDue;
  plan.defaultIndex = step.nextIndex;
  if (step.newGameDue && choice_) {
    chooser_ = NextMixedChooser(chooser_, playing);
    plan.chooser = chooser_;
  }
  return plan;
}

bool TMixedGame::Select(int pick, int defaultIndex) {
  const int index = MixedChoiceIndex(pick, defaultIndex, static_cast<int>(list_.size()));
  // Reports false when the pick matches the current game, so only real changes get announced.
  if (index == index_) return false;
  index_ = index;
  return true;
}

int TMixedGame::Position() const { return MixedBlockPosition(count_, cap_); }

}  // namespace vl
