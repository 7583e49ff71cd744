/*
 * Builds the drawn table state from the seat book, taking live figures from the hand engine when
 * the runner has one. Without an engine only the book's stored seat data and the previous button
 * are used. Each book seat fills the state seat of the same index, and a seat in the hand reads
 * the engine's seat at that index.
 */
#include "tables/table_state.h"

#include <optional>

#include "core/helpers/amount.h"

namespace vl {

TTableState SeatBookState(const TSeatBook& book, const THandRunner& runner, bool stud, int previousButton,
                          std::uint64_t now) {
  TTableState st;
  std::optional<THandView> view;
  const THandEngine* engine = runner.Engine();
  // The view stays empty without an engine, which leaves bets, cards and the board unset below.
  if (engine) view = engine->View();
  const std::vector<TEngineSeat>* live = engine ? &engine->Seats() : nullptr;
  if (view) {
    st.dealer = view->dealer;
    st.turn = view->turn;
    st.straddle = view->straddleLive;
    st.pots = view->pots;
    st.total = view->total;
    // Only the dealt cards of the first board are copied, capped at five; the second board is
    // copied whole.
    for (int i = 0; i < view->boardDealt && i < 5; ++i)
      st.board[static_cast<std::size_t>(i)] = view->board[0][static_cast<std::size_t>(i)];
    for (std::size_t i = 0; i < 5; ++i) st.board2[i] = view->board[1][i];
  } else {
    st.dealer = previousButton;
  }
  const auto& seats = book.All();
  st.seats.resize(seats.size());
  for (std::size_t i = 0; i < seats.size(); ++i) {
    const TBookSeat& seat = seats[i];
    TTableSeatState& o = st.seats[i];
    if (seat.Empty()) continue;
    // A seat in the hand reads the engine's copy for action, chips and cards; otherwise the book's
    // own engine seat. The player name always comes from the book.
    const TEngineSeat& e = live && seat.inHand ? (*live)[i] : seat.e;
    o.occupied = true;
    o.player = seat.e.player;
    o.avatar = e.avatar;
    o.avatarCrc = e.avatarCrc;
    o.title = seat.profile.title;
    o.level = seat.profile.level;
    o.custom = seat.profile.custom;
    o.realName = seat.profile.realName;
    o.gender = seat.profile.gender;
    o.location = seat.profile.location;
    o.action = e.action;
    o.chips = e.chips;
    o.time = e.timeBank;
    // A zero start, or one later than now, leaves the away text empty and keeps the unsigned
    // subtraction from wrapping.
    if (seat.sitoutSince && now >= seat.sitoutSince)
      o.away = FormatMinSec(static_cast<std::int64_t>((now - seat.sitoutSince) / 60000));
    o.twice = e.runTwice;
    if (view && seat.inHand) {
      o.bet = view->bets[i];
      const bool shown = view->shown[i];
      for (std::size_t c = 0; c < 7; ++c) {
        const int code = e.cards[c];
        // In stud, card indices 2 to 5 always face up; e.g. index 4 holding code 37 shows 37,
        // while index 0 shows kHiddenCard unless the hand was shown. Code 0 stays 0.
        const bool faceUp = shown || (stud && c >= 2 && c <= 5);
        o.cards[c] = code == 0 ? 0 : faceUp ? code : kHiddenCard;
      }
      // A seat the view no longer counts in the hand shows no cards at all, even shown ones.
      if (!view->inHand[i]) o.cards = {};
    }
  }
  return st;
}

}  // namespace vl
