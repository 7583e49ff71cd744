// The seat book as a value: reservations, seats and their refusals, the
// waiting list and its invitations, expiry of reservations and sit-outs,
// the duplicate-address rule, the sit-out boxes, the counts, and the seats
// through a hand. Each case also checks the book's invariants.

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "core/helpers/strings.h"
#include "tables/seat_book.h"

namespace vl {
namespace {

// A player in at most one seat, the waiting list without seated players or
// duplicates, and no seat in the hand outside one.
void ExpectInvariants(const TSeatBook& book) {
  std::set<std::string> names;
  for (int seat = 1; seat <= book.Size(); ++seat) {
    const TBookSeat& s = book[seat];
    if (s.Empty()) {
      EXPECT_FALSE(s.inHand) << "seat " << seat;
      continue;
    }
    EXPECT_TRUE(names.insert(AsciiLower(s.e.player)).second) << s.e.player << " sits twice";
    if (s.inHand) { EXPECT_TRUE(book.HandActive() && s.Seated()) << "seat " << seat; }
  }
  std::set<std::string> waiting;
  for (const auto& w : book.Waiting()) {
    EXPECT_FALSE(names.contains(AsciiLower(w.player))) << w.player << " waits and sits";
    EXPECT_TRUE(waiting.insert(AsciiLower(w.player)).second) << w.player << " waits twice";
  }
}

// A book with players seated (chips > 0) or reserved (chips 0) in order.
TSeatBook Book(int seats, std::vector<std::pair<std::string, TAmount>> players) {
  TSeatBook book(seats);
  int seat = 0;
  for (const auto& [player, chips] : players) {
    ++seat;
    if (player.empty()) continue;
    EXPECT_TRUE(book.Reserve(seat, player, "10.0.0." + std::to_string(seat), 0, 1000).Ok());
    if (chips > 0) { EXPECT_TRUE(book.Take(seat, chips, 0).Ok()); }
  }
  return book;
}

TEST(SeatBook, ReservationsAndSeatsRefuseWhatBreaksTheBook) {
  enum Op { kReserve, kTake, kClear };
  struct Case {
    const char* what;
    Op op;
    int seat;
    const char* player;  // kReserve
    bool ok;
    TRingSeatStatus after;  // of that seat
  };
  // One book, the steps in order: ann reserves 1 and sits, bob reserves 2.
  const Case cases[] = {
      {"ann reserves seat 1", kReserve, 1, "ann", true, ssReserved},
      {"a reserved seat is not free", kReserve, 1, "bob", false, ssReserved},
      {"ann cannot hold a second seat", kReserve, 2, "ANN", false, ssEmpty},
      {"seat 0 does not exist", kReserve, 0, "bob", false, ssEmpty},
      {"seat 4 does not exist", kReserve, 4, "bob", false, ssEmpty},
      {"no player no reservation", kReserve, 3, "", false, ssEmpty},
      {"an empty seat cannot be taken", kTake, 2, "", false, ssEmpty},
      {"ann takes her reservation", kTake, 1, "", true, ssPlaying},
      {"a taken seat cannot be taken again", kTake, 1, "", false, ssPlaying},
      {"a taken seat is not free", kReserve, 1, "cat", false, ssPlaying},
      {"bob reserves seat 2", kReserve, 2, "bob", true, ssReserved},
      {"bob's reservation is cleared", kClear, 2, "", true, ssEmpty},
      {"the seat is free again", kReserve, 2, "cat", true, ssReserved},
      {"ann leaves", kClear, 1, "", true, ssEmpty},
      {"ann may come back", kReserve, 1, "ann", true, ssReserved},
  };
  TSeatBook book(3);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    bool ok = true;
    switch (c.op) {
      case kReserve: ok = book.Reserve(c.seat, c.player, "", 2, 500).Ok(); break;
      case kTake: ok = book.Take(c.seat, 100 * kChip, 7).Ok(); break;
      case kClear: ok = !book.Clear(c.seat).Empty(); break;
    }
    EXPECT_EQ(ok, c.ok);
    if (c.seat >= 1 && c.seat <= 3) { EXPECT_EQ(book[c.seat].e.status, c.after); }
    ExpectInvariants(book);
  }
  // What the last steps left: ann reserved at 1 with her language, cat at 2.
  EXPECT_EQ(book.Find("ANN"), 1);
  EXPECT_EQ(book.ReservedFor("cat"), 2);
  EXPECT_EQ(book[1].e.lang, 2);
  EXPECT_EQ(book[1].reservedUntil, 500u);
  EXPECT_EQ(book.FreeSeat(), 3);
}

TEST(SeatBook, ClearReturnsTheSeatAndTakeStartsTheSitting) {
  TSeatBook book(2);
  ASSERT_TRUE(book.Reserve(2, "ann", "1.2.3.4", 0, 100).Ok());
  ASSERT_TRUE(book.Take(2, 250 * kChip, 42).Ok());
  EXPECT_EQ(book[2].seatedAt, 42u);
  EXPECT_EQ(book[2].e.chips, 250 * kChip);
  const TBookSeat old = book.Clear(2);
  EXPECT_EQ(old.e.player, "ann");
  EXPECT_EQ(old.e.chips, 250 * kChip);
  EXPECT_EQ(old.ip, "1.2.3.4");
  EXPECT_TRUE(book[2].Empty());
  EXPECT_EQ(book[2].ip, "");
  EXPECT_TRUE(book.Clear(2).Empty());  // nothing left to clear
}

TEST(SeatBook, TheWaitingListKeepsItsOrderAndNeverHoldsASeatedPlayer) {
  TSeatBook book = Book(2, {{"ann", 100 * kChip}, {"bob", 0}});
  struct Case {
    const char* what;
    bool join;  // else leave
    const char* player;
    bool ok;
    std::vector<std::string> after;
  };
  const Case cases[] = {
      {"a seated player does not wait", true, "ANN", false, {}},
      {"a reserved player does not wait", true, "bob", false, {}},
      {"cat waits", true, "cat", true, {"cat"}},
      {"dan waits after her", true, "dan", true, {"cat", "dan"}},
      {"cat waits once", true, "Cat", false, {"cat", "dan"}},
      {"eve waits last", true, "eve", true, {"cat", "dan", "eve"}},
      {"dan leaves the list", false, "DAN", true, {"cat", "eve"}},
      {"dan is no longer waiting", false, "dan", false, {"cat", "eve"}},
      {"nobody's name", true, "", false, {"cat", "eve"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TStatus s = c.join ? book.Join({c.player, 1, "9.9.9.9"}) : book.Unwait(c.player);
    EXPECT_EQ(s.Ok(), c.ok);
    std::vector<std::string> names;
    for (const auto& w : book.Waiting()) names.push_back(w.player);
    EXPECT_EQ(names, c.after);
    ExpectInvariants(book);
  }
  EXPECT_EQ(book.WaitingPosition("EVE"), 2);
  EXPECT_EQ(book.WaitingPosition("ann"), 0);

  // No free seat, no invitation; a free seat invites the first in line.
  EXPECT_FALSE(book.NextInvite());
  (void)book.Clear(2);
  const auto next = book.NextInvite();
  ASSERT_TRUE(next);
  EXPECT_EQ(next->player, "cat");
  EXPECT_EQ(next->lang, 1);
  EXPECT_EQ(next->ip, "9.9.9.9");
  EXPECT_EQ(book.WaitingPosition("cat"), 0);
  // Closing takes everyone off.
  const auto rest = book.TakeWaiting();
  ASSERT_EQ(rest.size(), 1u);
  EXPECT_EQ(rest[0].player, "eve");
  EXPECT_TRUE(book.Waiting().empty());
}

TEST(SeatBook, AWaitingPlayerWhoTakesAFreeSeatLeavesTheListSoIsNeverSeatedTwice) {
  TSeatBook book = Book(3, {{"ann", 100 * kChip}, {"", 0}, {"", 0}});
  ASSERT_TRUE(book.Join({"bob", 0, ""}).Ok());
  ASSERT_TRUE(book.Join({"cat", 0, ""}).Ok());
  // bob asks for seat 2 himself instead of waiting for his turn.
  ASSERT_TRUE(book.Reserve(2, "bob", "", 0, 100).Ok());
  EXPECT_EQ(book.WaitingPosition("bob"), 0);
  // The next free seat goes to cat, not to bob a second time.
  const auto next = book.NextInvite();
  ASSERT_TRUE(next);
  EXPECT_EQ(next->player, "cat");
  ASSERT_TRUE(book.Reserve(3, next->player, "", 0, 100).Ok());
  EXPECT_FALSE(book.Reserve(3, "bob", "", 0, 100).Ok());
  ExpectInvariants(book);
}

TEST(SeatBook, ReservationsAndSitOutsExpireOnTime) {
  constexpr std::uint64_t kSitout = 600;
  struct Case {
    const char* what;
    std::uint64_t now;
    std::uint64_t sitoutMs;
    bool relaxed;
    bool waiter;
    std::vector<TSeatExpiry> expired;
  };
  // Seat 1 reserved until 1000; seat 2 sitting out since 500; seat 3
  // sitting out since 200 but dealt into the hand; seat 4 playing.
  const Case cases[] = {
      {"nothing yet", 999, kSitout, false, false, {}},
      {"the reservation at its end", 1000, kSitout, false, false, {{1, true}}},
      {"the sit-out time at its end", 1100, kSitout, false, false, {{1, true}, {2, false}}},
      {"no sit-out limit", 1100, 0, false, false, {{1, true}}},
      {"relaxed with nobody waiting", 1100, kSitout, true, false, {{1, true}}},
      {"relaxed with a waiting player", 1100, kSitout, true, true, {{1, true}, {2, false}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TSeatBook book = Book(4, {{"res", 0}, {"out", 0}, {"hand", 100 * kChip}, {"play", 100 * kChip}});
    book.SitOut(3, 200);
    (void)book.DealIn();  // a seat sitting out is dealt in when the table deals it
    ASSERT_TRUE(book.Take(2, 100 * kChip, 400).Ok());  // sat down during the hand
    book.SitOut(2, 500);
    if (c.waiter) { ASSERT_TRUE(book.Join({"w", 0, ""}).Ok()); }
    EXPECT_EQ(book.Expired(c.now, c.sitoutMs, c.relaxed), c.expired);
    EXPECT_EQ(book.NextExpiry(c.sitoutMs), c.sitoutMs ? 800u : 1000u);
  }
  EXPECT_EQ(TSeatBook(3).NextExpiry(kSitout), 0u);
}

TEST(SeatBook, OneSeatPerAddressExceptLoopbackAndNoAddress) {
  TSeatBook book(3);
  ASSERT_TRUE(book.Reserve(1, "ann", "10.1.1.1", 0, 100).Ok());
  ASSERT_TRUE(book.Take(1, 10 * kChip, 0).Ok());
  ASSERT_TRUE(book.Reserve(2, "bob", "127.0.0.1", 0, 100).Ok());  // a reservation counts too
  ASSERT_TRUE(book.Reserve(3, "cat", "", 0, 100).Ok());
  const struct {
    const char* ip;
    bool taken;
  } cases[] = {
      {"10.1.1.1", true}, {"10.1.1.2", false}, {"127.0.0.1", false},
      {"0:0:0:0:0:0:0:1", false}, {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(book.AddressTaken(c.ip), c.taken) << c.ip;
  (void)book.Clear(1);
  EXPECT_FALSE(book.AddressTaken("10.1.1.1"));
}

TEST(SeatBook, SitOutBoxesAndReadyMoveOnlyTakenSeats) {
  struct Case {
    const char* what;
    std::function<void(TSeatBook&)> act;
    TRingSeatStatus status;
    bool nextHand, nextBlind;
    std::uint64_t since;
  };
  // Seat 1 playing. Time 50.
  const Case cases[] = {
      {"sit out now", [](TSeatBook& b) { b.SitOut(1, 50); }, ssSitOut, false, false, 50},
      {"sitting out keeps its start", [](TSeatBook& b) { b.SitOut(1, 50), b.SitOut(1, 90); }, ssSitOut, false, false, 50},
      {"the hand box sits out now", [](TSeatBook& b) { b.SetBox(1, TSitOutBox::sbHand, true, 50); }, ssSitOut, true,
       false, 50},
      {"the blind box too", [](TSeatBook& b) { b.SetBox(1, TSitOutBox::sbBlind, true, 50); }, ssSitOut, false, true,
       50},
      {"unticking does not", [](TSeatBook& b) { b.SetBox(1, TSitOutBox::sbHand, false, 50); }, ssPlaying, false,
       false, 0},
      {"ready ends sitting out and the boxes",
       [](TSeatBook& b) { b.SetBox(1, TSitOutBox::sbHand, true, 50), b.Back(1, false); }, ssPlaying, false, false, 0},
      {"in the hand a box only marks", [](TSeatBook& b) { (void)b.DealIn(), b.SetBox(1, TSitOutBox::sbHand, true, 50); },
       ssPlaying, true, false, 0},
      {"marked seats sit out before the hand",
       [](TSeatBook& b) { b.SetBox(1, TSitOutBox::sbHand, false, 50), b.Play(1).sitoutNextHand = true, b.SitOutMarked(50); },
       ssSitOut, true, false, 50},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TSeatBook book = Book(2, {{"ann", 100 * kChip}, {"bob", 0}});
    c.act(book);
    EXPECT_EQ(book[1].e.status, c.status);
    EXPECT_EQ(book[1].e.sitoutNextHand, c.nextHand);
    EXPECT_EQ(book[1].e.sitoutNextBlind, c.nextBlind);
    EXPECT_EQ(book[1].sitoutSince, c.since);
    // A reservation is never turned into a seat sitting out with no chips.
    book.SitOut(2, 50);
    book.SetBox(2, TSitOutBox::sbHand, true, 50);
    book.Back(2, true);
    book.SetStraddle(2, true);
    EXPECT_TRUE(book[2].Reserved());
    EXPECT_FALSE(book[2].e.straddle);
    EXPECT_EQ(book.ReservedFor("bob"), 2);
  }
}

TEST(SeatBook, StartEndsTheWaitForTheBigBlindOwingIt) {
  TSeatBook book = Book(1, {{"ann", 100 * kChip}});
  book.Play(1).waitForBigBlind = true;
  book.Back(1, false);
  EXPECT_TRUE(book[1].e.waitForBigBlind);
  book.Back(1, true);
  EXPECT_FALSE(book[1].e.waitForBigBlind);
  EXPECT_TRUE(book[1].e.oweBB);
}

TEST(SeatBook, CountsTellWhoSitsWhoIsReadyAndWhoCanBeDealtIn) {
  struct Seat {
    TAmount chips;  // 0 with a name: reserved
    TRingSeatStatus status;
    bool nextHand, waitsBB;
  };
  struct Case {
    const char* what;
    std::vector<Seat> seats;
    int seated, ready, dealable, goingBut1;
    std::vector<int> shortOf50;
  };
  const Case cases[] = {
      {"empty", {}, 0, 0, 0, 0, {}},
      {"two ready", {{100, ssPlaying, false, false}, {100, ssPlaying, false, false}}, 2, 2, 2, 1, {}},
      {"reserved seats are not seated", {{0, ssReserved, false, false}, {100, ssPlaying, false, false}}, 1, 1, 1, 1, {}},
      {"sitting out: seated, not ready",
       {{100, ssSitOut, false, false}, {40, ssPlaying, false, false}}, 2, 1, 1, 1, {2}},
      {"marked to sit out: ready, not dealt in",
       {{100, ssPlaying, true, false}, {100, ssPlaying, false, true}}, 2, 2, 1, 0, {}},
      {"bust: seated only", {{100, ssPlaying, false, false}, {-1, ssPlaying, false, false}}, 2, 1, 1, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TSeatBook book(4);
    int seat = 0;
    for (const auto& s : c.seats) {
      ++seat;
      ASSERT_TRUE(book.Reserve(seat, "p" + std::to_string(seat), "", 0, 10).Ok());
      if (s.status == ssReserved) continue;
      ASSERT_TRUE(book.Take(seat, 1 * kChip, 0).Ok());
      book.Play(seat).chips = std::max<TAmount>(s.chips, 0) * kChip;
      if (s.status == ssSitOut) book.SitOut(seat, 1);
      book.Play(seat).sitoutNextHand = s.nextHand;
      book.Play(seat).waitForBigBlind = s.waitsBB;
    }
    EXPECT_EQ(book.Counts(), (TRingCounts{c.seated, c.ready}));
    EXPECT_EQ(book.Dealable(), c.dealable);
    EXPECT_EQ(book.Going(1), c.goingBut1);
    EXPECT_EQ(book.SitOutShort(50 * kChip, 9), c.shortOf50);
    for (int s : c.shortOf50) EXPECT_EQ(book[s].e.status, ssSitOut);
  }
}

TEST(SeatBook, AHandTakesTheEngineStacksKeepsTheBoxesAndHoldsItsStartUntilItEnds) {
  TSeatBook book = Book(4, {{"ann", 100 * kChip}, {"bob", 100 * kChip}, {"cat", 100 * kChip}, {"dan", 0}});
  const std::vector<TEngineSeat> dealt = book.DealIn();
  ASSERT_EQ(dealt.size(), 4u);
  EXPECT_EQ(dealt[0].player, "ann");
  EXPECT_EQ(dealt[3].player, "");  // a reservation is not dealt in
  EXPECT_TRUE(book.HandActive());
  EXPECT_TRUE(book[1].inHand && !book[4].inHand);

  // During the hand: bob leaves, cat ticks straddle and sit-out-next-hand.
  EXPECT_TRUE(book.MarkLeaving(2));
  EXPECT_FALSE(book.MarkLeaving(4));
  book.SetStraddle(3, true);
  book.SetBox(3, TSitOutBox::sbHand, true, 5);
  EXPECT_EQ(book[3].e.status, ssPlaying);  // the engine's until the hand ends

  // The engine's outcome: ann wins everything, bob and cat bust.
  std::vector<TEngineSeat> out = dealt;
  out[0].chips = 300 * kChip;
  out[1].chips = 0;
  out[2].chips = 0;
  for (auto& s : out) s.hands = 1;
  // While the hand runs the table would pay the stacks from its start.
  book.Play(1).chips = 1;  // what a live view might hold meanwhile
  EXPECT_EQ(book.Holdings(), (std::vector<std::pair<std::string, TAmount>>{
                                 {"ann", 100 * kChip}, {"bob", 100 * kChip}, {"cat", 100 * kChip}}));

  const THandEnd end = book.EndHand(out, false, /*bustPlays=*/0, 77);
  EXPECT_EQ(end.leavers, std::vector<int>{2});
  EXPECT_EQ(end.dealt, (std::vector<std::string>{"ann", "bob", "cat", ""}));
  EXPECT_FALSE(book.HandActive());
  EXPECT_EQ(book[1].e.chips, 300 * kChip);
  EXPECT_EQ(book[1].e.hands, 1);
  EXPECT_EQ(book[1].e.status, ssPlaying);
  EXPECT_EQ(book[2].e.status, ssPlaying);  // a leaver is the table's to pay, not sat out
  EXPECT_EQ(book[3].e.status, ssSitOut);   // bust without rebuy
  EXPECT_EQ(book[3].sitoutSince, 77u);
  EXPECT_TRUE(book[3].e.straddle);
  EXPECT_TRUE(book[3].e.sitoutNextHand);
  EXPECT_EQ(book.Holdings(), (std::vector<std::pair<std::string, TAmount>>{
                                 {"ann", 300 * kChip}, {"bob", 0}, {"cat", 0}}));
  ExpectInvariants(book);
}

TEST(SeatBook, ABustSeatWithRebuyPlaysOnAndACancelledHandForgivesTheBigBlindWait) {
  TSeatBook book = Book(3, {{"ann", 100 * kChip}, {"bob", 100 * kChip}, {"cat", 100 * kChip}});
  book.Play(3).waitForBigBlind = true;
  std::vector<TEngineSeat> out = book.DealIn();
  out[1].chips = 0;
  (void)book.EndHand(out, true, /*bustPlays=*/1u << 1, 5);
  EXPECT_EQ(book[2].e.status, ssPlaying);
  EXPECT_EQ(book[2].sitoutSince, 0u);
  EXPECT_FALSE(book[3].e.waitForBigBlind);
}

TEST(SeatBook, AHandGivenUpGivesBackTheStacksFromItsStart) {
  TSeatBook book = Book(2, {{"ann", 100 * kChip}, {"bob", 50 * kChip}});
  (void)book.DealIn();
  book.Play(1).chips = 10 * kChip;  // as the live hand might have left it
  book.UndoHand();
  EXPECT_FALSE(book.HandActive());
  EXPECT_EQ(book[1].e.chips, 100 * kChip);
  EXPECT_EQ(book[2].e.chips, 50 * kChip);
  EXPECT_FALSE(book[1].inHand);
  // Chips added between hands; not to a seat in a hand.
  book.SitOut(2, 3);
  book.AddChips(2, 5 * kChip);
  EXPECT_EQ(book[2].e.chips, 55 * kChip);
  EXPECT_EQ(book[2].e.status, ssPlaying);
  (void)book.DealIn();
  book.AddChips(1, 5 * kChip);
  EXPECT_EQ(book[1].e.chips, 100 * kChip);
}

}  // namespace
}  // namespace vl
