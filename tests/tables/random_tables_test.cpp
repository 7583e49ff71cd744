// Several tables on their own threads booking through real accounts, many
// players sending random requests (sit with good and bad buy-ins, act, leave,
// add chips, sit out, come back, join and leave the waiting list) from
// several threads, while a controller pauses, closes now, closes after the
// hand, restarts tables and lets turn clocks run out. At every quiet point
// the money of both currencies is all there: player balances + house
// accounts never change, and each ring account holds exactly the chips its
// tables would pay on closing.

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>

#include "accounts/accounts_fixture.h"
#include "platform/clock.h"
#include "tables/accounts_ledger.h"
#include "tables/ring_table.h"

namespace vl {
namespace {

// Adds nothing to AccountsTest: the accounts, house totals and log_ that the test books against
// and checks all come from that fixture.
class RandomTablesTest : public testing::AccountsTest {};

TEST_F(RandomTablesTest, MoneyIsConservedAtEveryQuietPoint) {
  // Time moves only when the controller advances this clock, and each table sees the move only
  // after its Nudge.
  ManualClock clock;
  ScopedClock scoped(clock);
  TAccountsLedger primary(Accounts(), TCurrency::Primary), secondary(Accounts(), TCurrency::Secondary);
  // The tables send to this outbox and history, but the test never reads what they receive.
  ITableOutbox outbox;
  IHandHistory history;
  const int kTables = 4, kPlayers = 14;
  std::vector<std::unique_ptr<TRingTable>> tables;
  // The four tables differ. Seats run from 4 to 7. Only table 1 caps the rake, at 3 chips. Table 2
  // plays Pot Limit Omaha. Table 3 has a smallest chip of a hundredth. The rathole time is t
  // minutes.
  for (int t = 0; t < kTables; ++t) {
    TRingDefinition def;
    def.FGameID = "T" + std::to_string(t);
    def.FPrimaryCurrency = t % 2 == 0;
    def.FSeats = 4 + t;
    def.FRakePercent.fill(5 * kChip);
    def.FRakeCap.fill(t == 1 ? 3 * kChip : 0);
    def.FSmallestChip = t == 3 ? kChip / 100 : kChip;
    def.FSitoutMinutes = 2;
    def.FRatholeMinutes = t;
    def.FGameType = t == 2 ? "Pot Limit Omaha" : "No Limit Hold'em";
    // Both branches are cast to ITableLedger& so the conditional has one type.
    tables.push_back(std::make_unique<TRingTable>(def, def.FPrimaryCurrency ? static_cast<ITableLedger&>(primary)
                                                                            : static_cast<ITableLedger&>(secondary),
                                                  outbox, history, log_,
                                                  TRingTableOptions{.inviteSeconds = 20, .handGapMs = 0}));
    ASSERT_TRUE(tables.back()->StartGame("test"));
  }
  std::vector<std::string> players;
  for (int p = 0; p < kPlayers; ++p) {
    players.push_back("player" + std::to_string(p));
    auto a = Add(players.back());
    // Each player's primary balance differs by p * 1234, so the players do not all hold the same
    // sum.
    SetBalance(*a, TCurrency::Primary, 4000 * kChip + p * 1234, "test", hkMaster);
    SetBalance(*a, TCurrency::Secondary, 3000 * kChip, "test", hkMaster);
  }
  // The calm players only play at the end, on table 0, which is a primary table.
  for (int p = 0; p < 3; ++p) {
    SetBalance(*Add("calm" + std::to_string(p)), TCurrency::Primary, 2000 * kChip, "test", hkMaster);
  }
  // The five house totals hold all the money of a currency, so their sum must stay at the value
  // taken before play.
  auto sum = [&](TCurrency c) {
    const THouseTotals h = House().Totals(c);
    return h.player + h.ring + h.rake + h.tourney + h.fee;
  };
  const TAmount total[2] = {sum(TCurrency::Primary), sum(TCurrency::Secondary)};

  // Each table is paused and waited quiet, so no hand moves chips while the totals and
  // ChipsOnTable are read. The tables resume afterwards.
  auto quietCheck = [&](int round) {
    for (auto& t : tables) {
      t->Pause(false);
      ASSERT_TRUE(t->WaitQuiet()) << t->Name();
    }
    TAmount onTables[2] = {0, 0};
    for (int i = 0; i < kTables; ++i) onTables[i % 2] += tables[i]->ChipsOnTable();
    SCOPED_TRACE("round " + std::to_string(round));
    EXPECT_EQ(sum(TCurrency::Primary), total[0]);
    EXPECT_EQ(sum(TCurrency::Secondary), total[1]);
    EXPECT_EQ(House().Totals(TCurrency::Primary).ring, onTables[0]);
    EXPECT_EQ(House().Totals(TCurrency::Secondary).ring, onTables[1]);
    for (auto& t : tables) t->Resume();
  };

  // Each round starts fresh threads and state. Four workers send 250 requests each, so the
  // controller acts about 20 times per round.
  for (int round = 0; round < 12; ++round) {
    std::mutex progressLock;
    std::condition_variable progress;
    bool stop = false;
    int requests = 0;
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w) {
      workers.emplace_back([&, w] {
        // Each worker's choices are fixed by its seed, but how the threads interleave is not.
        std::mt19937 rng(round * 100 + w);
        // Returns a value from 0 to n - 1.
        auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        for (int op = 0; op < 250; ++op) {
          auto& table = *tables[pick(kTables)];
          const std::string& p = players[pick(kPlayers)];
          TTableRequest r;
          r.player = p;
          // The weights are 2 in 10 for seating, 1 in 10 each for leave, add chips, sit out and
          // the waiting list, and 4 in 10 for a button.
          switch (pick(10)) {
            case 0:
            case 1: {
              r.command = TTableCommand::tcSeatRequest;
              // Seat indexes go up to 7, which is beyond the seats of the smaller tables.
              r.seat = pick(8);
              table.Request(r);
              static const char* kBuyIns[] = {"1000", "50", "-5", "abc", "2500.55", "1e9", "0.001", "700|IP=1"};
              // Bad buy-in text reaches the table as whatever ParseChipAmount makes of it. The
              // table must refuse it without moving money.
              table.Request({.command = TTableCommand::tcSeatPlayer, .player = p, .buyIn = ParseChipAmount(kBuyIns[pick(8)]),
                             .autoRebuy = pick(2) == 0});
              break;
            }
            case 2: r.command = TTableCommand::tcUnseatPlayer; table.Request(r); break;
            case 3: {
              static const TAddKind kKinds[] = {TAddKind::akMin, TAddKind::akMax, TAddKind::akLast, TAddKind::akAmount};
              static const char* kAmounts[] = {"100", "1500", "-20", "x", "99999"};
              r.command = TTableCommand::tcAddChips;
              r.add = kKinds[pick(4)];
              // An unparsable amount is sent as -1.
              r.amount = ParseChipAmount(kAmounts[pick(5)]).value_or(-1);
              r.autoRebuy = pick(2) == 0;
              table.Request(r);
              break;
            }
            case 4: {
              r.command = TTableCommand::tcSitOut;
              r.box = pick(2) ? TSitOutBox::sbHand : TSitOutBox::sbBlind;
              r.checked = pick(2) == 0;
              table.Request(r);
              break;
            }
            case 5: {
              r.command = pick(2) ? TTableCommand::tcRegister : TTableCommand::tcUnregister;
              table.Request(r);
              break;
            }
            default: {
              // The player whose turn it is acts (or somebody out of turn).
              auto [who, buttons] = table.Deciding();
              r.command = TTableCommand::tcButtonClick;
              // Four times in five the seat to act sends the click, otherwise a random player
              // sends it out of turn.
              if (!who.empty() && pick(5) != 0) r.player = who;
              static const char* kOther[] = {"Ready", "Sitout", "Leave", "Fold", "Raise"};
              // Three times in four, when buttons are offered, one of them is clicked; otherwise a
              // button from kOther, which may not be on offer.
              r.button = ParseTableButton(!buttons.empty() && pick(4) != 0 ? buttons[pick(static_cast<int>(buttons.size()))]
                                                                            : kOther[pick(5)]);
              // Mostly calm play, so hands reach their showdowns and rake.
              for (const auto& b : buttons)
                if ((b == "Call" || b == "Check") && pick(3) != 0) r.button = ParseTableButton(b);
              // Two times in three the amount is -1, otherwise 0 to 2999 chips.
              r.amount = pick(3) ? -1 : pick(3000) * kChip;
              table.Request(r);
            }
          }
          // The table plays what it was sent before the next request.
          EXPECT_TRUE(table.WaitQuiet()) << table.Name();
          {
            std::lock_guard lock(progressLock);
            ++requests;
          }
          // Notifying after the lock is released means the controller wakes to a free mutex.
          progress.notify_all();
        }
      });
    }
    std::thread controller([&] {
      std::mt19937 rng(round);
      int seen = 0;
      while (true) {
        // A control call after every few requests the players sent.
        {
          std::unique_lock lock(progressLock);
          // Wakes after every 50 further requests, or when stop is set.
          progress.wait(lock, [&] { return stop || requests >= seen + 50; });
          if (stop) break;
          seen = requests;
        }
        auto& t = *tables[rng() % kTables];
        // Five of the eight values name a control call; the other three advance the clock.
        switch (rng() % 8) {
          case 0: t.Pause(rng() % 2 == 0); break;
          case 1: t.Resume(); break;
          case 2:
            t.StopGameNow("test");
            // Join comes between the close and StartGame because the table's run must end before
            // it restarts.
            t.Join();
            t.StartGame("test");
            break;
          case 3:
            t.StopGameAfterHand("test");
            break;
          case 4:
            if (t.Status() == rsClosed) {
              t.Join();
              t.StartGame("test");
            }
            break;
          default:
            // Up to 40 seconds at once, enough to run out the 20-second invitations and turn
            // clocks. Several steps in a row pass the two-minute sit-out limit.
            clock.Advance(static_cast<std::int64_t>(rng() % 40000));
            for (auto& x : tables) x->Nudge();
        }
      }
    });
    for (auto& w : workers) w.join();
    {
      std::lock_guard lock(progressLock);
      // Set under the lock, so the controller cannot check the predicate and miss the flag before
      // it waits.
      stop = true;
    }
    progress.notify_all();
    controller.join();
    for (auto& t : tables) {
      // Tables left closing after the hand, or already closed, are restarted, so every table is
      // open and can be paused in quietCheck.
      if (t->Status() == rsCloseHand || t->Status() == rsClosed) {
        t->StopGameNow("test");
        t->Join();
        t->StartGame("test");
      }
    }
    quietCheck(round);
    // Stops at the first failing round rather than piling on errors.
    if (HasFailure()) break;
  }
  // A calm finish, so raked hands are surely among what was booked.
  auto& calm = *tables[0];
  calm.StopGameNow("test");
  calm.Join();
  // The restarted table 0 takes the three calm players, who check or call so that hands reach a
  // showdown.
  ASSERT_TRUE(calm.StartGame("test"));
  for (int p = 0; p < 3; ++p) {
    const std::string name = "calm" + std::to_string(p);
    calm.Request({.command = TTableCommand::tcSeatRequest, .player = name});
    calm.Request({.command = TTableCommand::tcSeatPlayer, .player = name, .buyIn = 1000 * kChip});
  }
  // Skipped entirely if the random rounds have already booked primary rake. Otherwise it ends at
  // the first rake, or after 2000 steps.
  for (int i = 0; i < 2000 && House().Totals(TCurrency::Primary).rake == 0; ++i) {
    ASSERT_TRUE(calm.WaitQuiet());
    auto [who, buttons] = calm.Deciding();
    if (who.empty()) {
      // No one is deciding during a deal or a showdown, so the clock is moved on.
      clock.Advance(3000);
      calm.Nudge();
      continue;
    }
    const bool check = std::find(buttons.begin(), buttons.end(), "Check") != buttons.end();
    calm.Request({.command = TTableCommand::tcButtonClick, .player = who, .button = check ? TTableButton::tbCheck : TTableButton::tbCall});
  }
  // 99 marks this check apart from the numbered rounds.
  quietCheck(99);
  for (auto& t : tables) {
    t->StopGameNow("test");
    t->Join();
  }
  // After every table closes, each ring account must be empty, because closing pays out every
  // stack.
  EXPECT_EQ(House().Totals(TCurrency::Primary).ring, 0);
  EXPECT_EQ(House().Totals(TCurrency::Secondary).ring, 0);
  EXPECT_EQ(sum(TCurrency::Primary), total[0]);
  EXPECT_EQ(sum(TCurrency::Secondary), total[1]);
  EXPECT_GT(House().Totals(TCurrency::Primary).rake, 0);
  // The message after << is evaluated only when the check fails, so front() is only called on a
  // non-empty list.
  EXPECT_TRUE(log_.ErrorLines().empty()) << log_.ErrorLines().front();
}

}  // namespace
}  // namespace vl
