#pragma once
// The table state the clients draw — seats, stacks, bets, cards, the board
// and the pots — read from the seat book and the hand in progress. Every
// kind of table builds it here and adds its own marks: a ring table its
// password, straddle and run-it-twice flags, a tournament table its chop
// boxes and bounties.
//
// Cards: another seat's cards go face down (kHiddenCard) unless shown; in
// the stud family the third to sixth cards are dealt up and always show.
// A seat out of the hand has no cards. Between hands the seats show the
// book's stacks and the button stays where the last hand put it.
//
// Use: on the table's thread (it reads the book and the runner as they
// stand); `now` dates the sitting-out times.

#include <cstdint>

#include "protocol/table_messages.h"
#include "tables/hand_runner.h"
#include "tables/seat_book.h"

namespace vl {

TTableState SeatBookState(const TSeatBook& book, const THandRunner& runner, bool stud, int previousButton,
                          std::uint64_t now);

}  // namespace vl
