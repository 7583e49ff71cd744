#pragma once
// The game rotation of a mixed ring table ("Mixed": the list in turn;
// "Mixed Choice": each block's game picked by the next playing seat). The
// table runs Plan before each hand, asks the chooser when told to, applies
// the pick with Select, and counts completed hands.
//
// Counting: a block is the mix cap's number of completed hands (MixedHands,
// or the seat count when that is 0 or less); the first hand of a block is
// where a new game is due. The count restarts when the table empties.
//
// Threading: none; the table thread owns it.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vl {

class TMixedGame {
 public:
  TMixedGame(std::string_view gameType, std::string_view mixedList, int mixedHands, int seats);

  bool Mixed() const { return mixed_; }
  bool Choice() const { return choice_; }
  const std::vector<std::string>& List() const { return list_; }

  struct TPlan {
    bool newGameDue = false;
    int defaultIndex = 0;  // the list index the hand plays unless the chooser picks another
    int chooser = 0;       // "Mixed Choice": the seat that picks (0 none)
  };
  // Before a hand; playing[i] tells whether seat i + 1 plays. Moves the
  // chooser on when a new game is due.
  TPlan Plan(std::span<const bool> playing);
  // The game for the coming hand: a pick outside the list takes the
  // default. True when the game changed.
  bool Select(int pick, int defaultIndex);

  std::string_view Game() const { return list_[static_cast<std::size_t>(index_)]; }
  int Index() const { return index_; }
  int Cap() const { return cap_; }
  int Position() const;  // the coming hand's place in its block, from 1
  void HandCompleted() { ++count_; }
  void Reset() { count_ = 0; }

 private:
  bool mixed_ = false;
  bool choice_ = false;
  std::vector<std::string> list_;
  int cap_ = 1;
  int index_ = 0;
  int count_ = 0;
  int chooser_ = 0;
};

}  // namespace vl
