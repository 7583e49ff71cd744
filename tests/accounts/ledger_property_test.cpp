// The booking function alone: a table of its checks, and random bookings of
// every kind between players, house accounts and the outside, with accounts
// deleted and writes failing on the way. Chips are neither made nor lost
// except by what the outside grants the master account, and a restart finds
// in the files exactly what memory held (or, after a failed write, what it
// held before the first booking that could not be written).

#include <gmock/gmock.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "accounts/players_table.h"
#include "accounts_fixture.h"
#include "core/helpers/amount.h"

namespace vl::testing {
namespace {

// Each booking in the random run picks one of these two currencies, and Books() and CheckSums() go
// through both.
constexpr TCurrency kBoth[] = {TCurrency::Primary, TCurrency::Secondary};
constexpr THouseKind kKinds[] = {hkMaster, hkRing, hkRake, hkTourney, hkFee};

// Turns the table's text balances into amounts. With kChip at 10000 units, "28.99" is 289900,
// which is 30 chips less the 10100 taken in the rounding case.
TAmount Chips(std::string_view text) { return ParseAmount(text, -999); }

// The fixture behind every test in this file; it adds the one sum the table checks after each
// case.
class LedgerTest : public AccountsTest {
 protected:
  // The sum of every balance, players and house, in one currency.
  TAmount Sum(TCurrency c) {
    // The five house totals plus the player total. Shifting chips between players and house
    // accounts leaves this sum unchanged, so it stays 0 unless chips came from or went to the
    // outside.
    const THouseTotals t = House().Totals(c);
    return t.master + t.ring + t.rake + t.tourney + t.fee + t.player;
  }
};

// ---- The checks of one booking ----

TEST_F(LedgerTest, EachBookingIsCheckedBeforeAnythingMoves) {
  constexpr auto P = TCurrency::Primary;
  // A booking side. The house kind matters only when who is kHouse, and it defaults to the ring
  // account.
  struct Side {
    enum { kAmy, kBob, kHouse, kOutside } who;
    THouseKind house = hkRing;
  };
  // One row of the table. Fields left out mean a booked move of 0 chips, with amy still at 30 and
  // bob at 5 and nothing in the error log.
  struct Case {
    const char* name;
    Side from, to;
    TAmount amount;
    TAllowNegative rule = negAllow;
    TBookingMode mode = bmMove;
    TCurrency currency = P;
    bool deleteAmy = false;
    TBookingStatus status = bsBooked;
    TAmount moved = 0;
    const char* amyAfter = "30";  // amy starts with 30, bob with 5
    const char* bobAfter = "5";
    const char* logged = "";  // the refusal in the error log
  };
  // Amounts are in units of 1/10000 chip. 10050 rounds up to 10100 (amy 30 → 28.99) and 10049
  // rounds down to 10000 (amy 30 → 31). A set to 12 from 30 reports moved -18.
  const Case cases[] = {
      {.name = "credit",
       .from = {Side::kHouse},
       .to = {Side::kAmy},
       .amount = 20 * kChip,
       .moved = 20 * kChip,
       .amyAfter = "50"},
      {.name = "negative amount",
       .from = {Side::kHouse},
       .to = {Side::kAmy},
       .amount = -20 * kChip,
       .status = bsNegative},
      {.name = "negative below a cent",
       .from = {Side::kAmy},
       .to = {Side::kHouse},
       .amount = -40,
       .status = bsNegative},
      {.name = "rounded up to the cent",
       .from = {Side::kAmy},
       .to = {Side::kHouse},
       .amount = 10050,
       .moved = 10100,
       .amyAfter = "28.99"},
      {.name = "rounded down to the cent",
       .from = {Side::kHouse},
       .to = {Side::kAmy},
       .amount = 10049,
       .moved = 10000,
       .amyAfter = "31"},
      {.name = "negAllow overdraws",
       .from = {Side::kAmy},
       .to = {Side::kHouse},
       .amount = 50 * kChip,
       .rule = negAllow,
       .moved = 50 * kChip,
       .amyAfter = "-20"},
      {.name = "negZero takes what is there",
       .from = {Side::kAmy},
       .to = {Side::kHouse},
       .amount = 50 * kChip,
       .rule = negZero,
       .moved = 30 * kChip,
       .amyAfter = "0"},
      {.name = "negSkip takes nothing",
       .from = {Side::kAmy},
       .to = {Side::kHouse},
       .amount = 50 * kChip,
       .rule = negSkip,
       .moved = 0},
      {.name = "negSkip takes all",
       .from = {Side::kAmy},
       .to = {Side::kBob},
       .amount = 30 * kChip,
       .rule = negSkip,
       .moved = 30 * kChip,
       .amyAfter = "0",
       .bobAfter = "35"},
      {.name = "a house pays by the rule too",
       .from = {Side::kHouse, hkRake},
       .to = {Side::kHouse, hkFee},
       .amount = 5 * kChip,
       .rule = negSkip},
      {.name = "set to a lower balance",
       .from = {Side::kHouse},
       .to = {Side::kAmy},
       .amount = 12 * kChip,
       .mode = bmSetTo,
       .moved = -18 * kChip,
       .amyAfter = "12"},
      {.name = "set from a player",
       .from = {Side::kBob},
       .to = {Side::kAmy},
       .amount = 32 * kChip,
       .mode = bmSetTo,
       .moved = 2 * kChip,
       .amyAfter = "32",
       .bobAfter = "3"},
      {.name = "deleted account receives",
       .from = {Side::kBob},
       .to = {Side::kAmy},
       .amount = kChip,
       .deleteAmy = true,
       .status = bsRefused,
       .amyAfter = "0",
       .logged = "Booking refused for amy: the account was deleted"},
      {.name = "deleted account pays",
       .from = {Side::kAmy},
       .to = {Side::kHouse},
       .amount = kChip,
       .deleteAmy = true,
       .status = bsRefused,
       .amyAfter = "0",
       .logged = "Booking refused for amy: the account was deleted"},
      {.name = "same account on both sides",
       .from = {Side::kAmy},
       .to = {Side::kAmy},
       .amount = kChip,
       .status = bsSameSide},
      {.name = "same house account on both sides",
       .from = {Side::kHouse},
       .to = {Side::kHouse},
       .amount = kChip,
       .status = bsSameSide},
      {.name = "unknown currency",
       .from = {Side::kHouse},
       .to = {Side::kAmy},
       .amount = kChip,
       .currency = static_cast<TCurrency>(7),
       .status = bsRefused,
       .logged = "Booking refused for amy: unknown currency"},
      {.name = "player against the outside",
       .from = {Side::kOutside},
       .to = {Side::kAmy},
       .amount = kChip,
       .status = bsRefused,
       .logged = "Booking refused for amy: a player's booking needs a house account or a player on the other side"},
      {.name = "nothing on either side",
       .from = {Side::kOutside},
       .to = {Side::kOutside},
       .amount = kChip,
       .status = bsRefused,
       .logged = "Booking refused for the outside: no account on either side"},
      {.name = "the outside has no balance",
       .from = {Side::kHouse},
       .to = {Side::kOutside},
       .amount = kChip,
       .mode = bmSetTo,
       .status = bsRefused,
       .logged = "Booking refused for House Ring: the outside has no balance to set"},
  };
  // Counts the cases that reached the end of the loop, so the last check shows no case was
  // skipped.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts on a fresh manager with every account deleted, so no case sees balances
    // left by an earlier one.
    Reopen();
    for (const auto& a : Accounts().Accounts().Snapshot()) Accounts().DeleteAccount(a->Player(), "clean");
    auto amy = Add("amy");
    auto bob = Add("bob");
    // Funding comes from the master account, so it ends at -35 and Sum(P) is still 0 before the
    // booking under test.
    ASSERT_TRUE(Accounts().Book({hkMaster, *amy, P, 30 * kChip, "setup"}).Booked());
    ASSERT_TRUE(Accounts().Book({hkMaster, *bob, P, 5 * kChip, "setup"}).Booked());
    // Deleted after funding: the table expects amy's balance to read 0 afterwards.
    if (c.deleteAmy) ASSERT_TRUE(Accounts().DeleteAccount("amy", "close"));
    // Maps a table side to a ledger side. kOutside breaks out of the switch and falls through to
    // Outside().
    const auto side = [&](const Side& s) -> TLedgerSide {
      switch (s.who) {
        case Side::kAmy:
          return *amy;
        case Side::kBob:
          return *bob;
        case Side::kHouse:
          return s.house;
        case Side::kOutside:
          break;
      }
      return TLedgerSide::Outside();
    };
    // Kept so that a refused or skipped booking can be shown to have left every house total, in
    // both currencies, as it was.
    const THouseTotals before[] = {House().Totals(P), House().Totals(TCurrency::Secondary)};
    // Counts taken before the booking: a refusal must add exactly one error line and no
    // transaction row.
    const std::size_t errors = log_.ErrorLines().size();
    const std::size_t rows = Transactions().size();

    // The fields go in order: from, to, currency, amount, source, rule, mode. The case name
    // doubles as the source.
    const TBookingResult r = Accounts().Book({side(c.from), side(c.to), c.currency, c.amount, c.name, c.rule, c.mode});
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.moved, c.moved);
    EXPECT_EQ(amy->Balance(P), Chips(c.amyAfter));
    EXPECT_EQ(bob->Balance(P), Chips(c.bobAfter));
    // No case in the table is booked against the outside, so both currencies must still sum to 0.
    EXPECT_EQ(Sum(P), 0);
    EXPECT_EQ(Sum(TCurrency::Secondary), 0);
    // Covers refusals, negative amounts and same-side bookings alike: none of them may touch a
    // house total or write a row.
    if (c.status != bsBooked) {
      EXPECT_EQ(House().Totals(P), before[0]);
      EXPECT_EQ(House().Totals(TCurrency::Secondary), before[1]);
      EXPECT_EQ(Transactions().size(), rows);
    }
    if (*c.logged) {
      // Each case names itself as the source: the log drops repeated lines.
      const std::string logged = std::string(c.logged) + " (" + c.name + ")";
      // The result carries only the reason after ": ", for example "the account was deleted".
      EXPECT_EQ(r.refusal, std::string(c.logged).substr(std::string(c.logged).find(": ") + 2));
      ASSERT_EQ(log_.ErrorLines().size(), errors + 1);
      EXPECT_THAT(log_.ErrorLines().back(), ::testing::EndsWith(logged));
    } else {
      EXPECT_EQ(log_.ErrorLines().size(), errors);
    }
    ++n;
  }
  // Matches the count of the table only if every case ran through to its end.
  EXPECT_EQ(n, static_cast<int>(std::size(cases)));
}

// A transfer writes both players' lines in the order of the booking, as one
// group, and names the other player on each side.
TEST_F(LedgerTest, ATransferRecordsBothLinesInOrder) {
  auto amy = Add("amy");
  auto bob = Add("bob");
  ASSERT_TRUE(Accounts().Book({hkMaster, *amy, TCurrency::Secondary, 9 * kChip, "setup"}).Booked());
  // Each side carries its own text, and that text, not the booking's source, ends up on that
  // player's row.
  const TBookingResult r =
      Accounts().Book({TLedgerSide(*amy, "Transfer to bob"), TLedgerSide(*bob, "Transfer from amy"),
                       TCurrency::Secondary, 4 * kChip, "Transfer", negSkip});
  ASSERT_TRUE(r.Booked());
  // 9 chips less the 4 transferred leaves 5 with amy, and bob goes from 0 to 4.
  EXPECT_EQ(r.fromBalance, 5 * kChip);
  EXPECT_EQ(r.toBalance, 4 * kChip);
  std::vector<std::string> lines;
  for (const TTxRow& row : Transactions()) {
    lines.push_back(row.player + " " + row.currency + " " + row.change + " " + row.balance + " " + row.source);
  }
  // Amounts are written in chips ("9", "-4"). Amy's debit row comes before bob's credit, after the
  // setup row.
  EXPECT_THAT(lines, ::testing::ElementsAre("amy Secondary 9 9 setup", "amy Secondary -4 5 Transfer to bob",
                                            "bob Secondary 4 4 Transfer from amy"));
}

// ---- Random bookings ----

// Every balance a restart must find again.
struct TBooks {
  // Players are keyed by folded name. The house array is indexed by CurrencyIndex, as Books()
  // fills it.
  std::map<std::string, std::array<TAmount, 2>> players;  // folded name -> balances
  std::array<THouseTotals, 2> house{};
  // The defaulted comparison lets std::find match the stored books against each saved state.
  bool operator==(const TBooks&) const = default;

  std::string Text() const {
    std::ostringstream out;
    for (const auto& [name, b] : players) out << name << ' ' << b[0] << ' ' << b[1] << '\n';
    for (const auto& t : house) {
      out << t.master << ' ' << t.ring << ' ' << t.rake << ' ' << t.tourney << ' ' << t.fee << ' ' << t.player << '\n';
    }
    return out.str();
  }
};

// Reads the current books from a manager for comparison across a restart.
TBooks Books(TAccountsManager& m) {
  TBooks b;
  for (const auto& a : m.Accounts().Snapshot()) {
    b.players[FoldKey(a->Player())] = {a->Balance(TCurrency::Primary), a->Balance(TCurrency::Secondary)};
  }
  for (TCurrency c : kBoth) b.house[static_cast<std::size_t>(CurrencyIndex(c))] = m.House().Totals(c);
  return b;
}

// Makes random bookings through one manager and checks each result against the balances read
// before and after it. granted_ holds what the outside has put in net, which Sum must always
// equal.
class TRandomLedger {
 public:
  // accounts gives the manager of the moment (a restart makes a new one).
  TRandomLedger(std::function<TAccountsManager&()> accounts, unsigned seed)
      : accounts_(std::move(accounts)), rng_(seed) {}

  // Asks the callback every time, so after a Reopen the steps reach the new manager and not a
  // destroyed one.
  TAccountsManager& M() { return accounts_(); }

  // New names come from next_, which only grows, so a deleted name is never added again.
  void FillTo(std::size_t count) {
    while (names_.size() < count) {
      const std::string name = "p" + std::to_string(next_++);
      auto a = M().AddAccount(name);
      ASSERT_TRUE(a);
      a->SaveAccount();
      names_.push_back(name);
    }
  }
  // After a restart the registry holds new objects.
  void Reload() {
    stale_.clear();
    names_.clear();
    for (const auto& a : M().Accounts().Snapshot()) names_.push_back(a->Player());
    for (TCurrency c : kBoth) granted_[Cur(c)] = Sum(c);
  }
  // Distinct step kinds seen. The twelve are the case labels of Step() plus "delete".
  int Kinds() const { return static_cast<int>(seen_.size()); }

  // One random step; returns the error text of a broken rule, "" when kept.
  std::string Step() {
    // Drops the accounts the previous step held on to.
    held_.clear();
    const TCurrency c = kBoth[Pick(2)];
    // Draws from [0, 2,000,000) units, below 200 chips. One draw in 50 is shifted down by
    // 1,000,000, so 300,000 becomes -700,000 to test refusal of negative amounts.
    const TAmount amount = static_cast<TAmount>(rng_() % 2'000'000) - (Pick(50) == 0 ? 1'000'000 : 0);
    const TAllowNegative rule = static_cast<TAllowNegative>(Pick(3));
    const THouseKind house = kKinds[Pick(5)];
    const std::string source = "s" + std::to_string(steps_++);
    // Twelve equally likely picks. Credit, debit and transfer take two each; the default pick, 11,
    // deletes an account.
    switch (Pick(12)) {
      case 0:
      case 1:
        return Check("credit", {house, Player(), c, amount, source});
      case 2:
      case 3:
        return Check("debit", {Player(), house, c, amount, source, rule});
      case 4:
        return Check("set", {house, Player(), c, amount, source, negAllow, bmSetTo});
      case 5:
      case 6:
        // Both players may be the same account; Check then accepts any status that is not booked,
        // as long as nothing changed.
        return Check("transfer", {Player(), Player(), c, amount, source, rule});
      case 7:
        return Check("house move", {house, kKinds[Pick(5)], c, amount, source, rule});
      case 8:
        return Check("house set", {hkMaster, house, c, amount, source, negAllow, bmSetTo});
      // Half of these picks are grants from the outside, three in four of them moves and one in
      // four sets. The other half take chips back to the outside.
      case 9:
        // The master account's grants, as an operator makes them.
        return Pick(2) ? Check("grant", {TLedgerSide::Outside(), hkMaster, c, amount, source, negAllow,
                                         Pick(4) ? bmMove : bmSetTo})
                       : Check("take back", {hkMaster, TLedgerSide::Outside(), c, amount, source});
      case 10:
        // Deleted accounts come into play only once one exists, and then in half of these picks.
        if (!stale_.empty() && Pick(2)) {
          auto& gone = stale_[static_cast<std::size_t>(Pick(static_cast<int>(stale_.size())))];
          return Pick(2) ? Check("to a deleted account", {Player(), TLedgerSide(*gone), c, amount, source})
                         : Check("from a deleted account", {TLedgerSide(*gone), house, c, amount, source});
        }
        // Either a player against the outside or a house account against itself in a currency that
        // is not valid.
        return Check("invalid", Pick(2) ? TBooking{TLedgerSide::Outside(), Player(), c, amount, source}
                                        : TBooking{house, house, static_cast<TCurrency>(2), amount, source});
      default:
        return Delete();
    }
  }

 private:
  static std::size_t Cur(TCurrency c) { return static_cast<std::size_t>(CurrencyIndex(c)); }
  int Pick(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }
  TAmount Sum(TCurrency c) {
    const THouseTotals t = M().House().Totals(c);
    return t.master + t.ring + t.rake + t.tourney + t.fee + t.player;
  }
  TLedgerSide Player() {
    // Picks any live name. Holding the account in held_ keeps the side's pointer valid for the
    // step.
    auto a = M().Accounts().GetKeyObject(names_[static_cast<std::size_t>(Pick(static_cast<int>(names_.size())))]);
    TAccountData& account = *a;
    held_.push_back(std::move(a));  // the side points into it until the step ends
    return account;
  }
  // Outside sides and invalid currencies read as 0, so the before/after checks still work for
  // them.
  TAmount BalanceOf(const TLedgerSide& s, TCurrency c) {
    if (!ValidCurrency(c)) return 0;
    if (s.kind == TLedgerSide::lsPlayer) return s.account->Balance(c);
    if (s.kind == TLedgerSide::lsHouse) return M().House().Balance(s.house, c);
    return 0;
  }

  std::string Check(const std::string& kind, const TBooking& b) {
    seen_[kind]++;
    // Read before the booking, to check that a refused booking changed nothing and a booked one
    // changed each side by exactly r.moved.
    const TAmount fromBefore = BalanceOf(b.from, b.currency), toBefore = BalanceOf(b.to, b.currency);
    const TBookingResult r = M().Book(b);
    const std::string what = kind + " " + b.source + " of " + FormatAmount(b.amount) + ": ";
    const bool deleted = (b.from.kind == TLedgerSide::lsPlayer && b.from.account->Deleted()) ||
                         (b.to.kind == TLedgerSide::lsPlayer && b.to.account->Deleted());
    const bool outside = b.from.kind == TLedgerSide::lsOutside || b.to.kind == TLedgerSide::lsOutside;
    const bool player = b.from.kind == TLedgerSide::lsPlayer || b.to.kind == TLedgerSide::lsPlayer;
    // A player booked against the outside is invalid, while a house account against the outside is
    // a grant or take-back.
    const bool invalid = !ValidCurrency(b.currency) || (outside && player);
    // The sign and a side met twice are looked at first: nothing moves either way.
    if ((deleted || invalid) && r.status == bsBooked) return what + "not refused";
    // Only an unexplained refusal is a fault. Other non-booked statuses, such as negative or
    // same-side, pass on to the no-change check.
    if (r.status == bsRefused && !deleted && !invalid) return what + "refused: " + r.refusal;
    if (r.status != bsBooked) {
      if (BalanceOf(b.from, b.currency) != fromBefore || BalanceOf(b.to, b.currency) != toBefore)
        return what + "changed a balance without booking";
      return CheckSums(what);
    }
    // Rounded as the booking does, so 10050 is compared as 10100.
    const TAmount amount = RoundToCents(b.amount);
    // negSkip moves all or nothing, negZero between 0 and the amount, negAllow the full amount.
    // The rule check is skipped when the outside pays.
    if (b.mode == bmMove) {
      const bool ok = b.negativeRule == negSkip   ? r.moved == 0 || r.moved == amount
                      : b.negativeRule == negZero ? r.moved >= 0 && r.moved <= amount
                                                  : r.moved == amount;
      if (!ok && b.from.kind != TLedgerSide::lsOutside) return what + "moved " + FormatAmount(r.moved);
    } else if (toBefore + r.moved != amount) {
      return what + "did not set the balance";
    }
    if (b.from.kind != TLedgerSide::lsOutside && BalanceOf(b.from, b.currency) != fromBefore - r.moved)
      return what + "paying side changed by the wrong amount";
    if (b.to.kind != TLedgerSide::lsOutside && BalanceOf(b.to, b.currency) != toBefore + r.moved)
      return what + "receiving side changed by the wrong amount";
    // The outside has no balance, so what it pays or receives is counted here instead, keeping
    // CheckSums exact.
    if (b.from.kind == TLedgerSide::lsOutside) granted_[Cur(b.currency)] += r.moved;
    if (b.to.kind == TLedgerSide::lsOutside) granted_[Cur(b.currency)] -= r.moved;
    return CheckSums(what);
  }

  // After every step, each currency's sum must equal what the outside has granted in net.
  std::string CheckSums(const std::string& what) {
    for (TCurrency c : kBoth) {
      if (Sum(c) != granted_[Cur(c)]) return what + "the books are off by " + FormatAmount(Sum(c) - granted_[Cur(c)]);
    }
    return {};
  }

  // The deleted object is kept in stale_ so that later steps can try bookings against it.
  // Refilling to 50 keeps Player() from running out of names.
  std::string Delete() {
    seen_["delete"]++;
    const std::size_t i = static_cast<std::size_t>(Pick(static_cast<int>(names_.size())));
    auto a = M().Accounts().GetKeyObject(names_[i]);
    if (!M().DeleteAccount(names_[i], "close")) return "delete of " + names_[i] + " failed";
    stale_.push_back(std::move(a));
    names_.erase(names_.begin() + static_cast<std::ptrdiff_t>(i));
    FillTo(50);
    return CheckSums("delete: ");
  }

  std::function<TAccountsManager&()> accounts_;
  std::mt19937 rng_;
  std::vector<std::string> names_;
  // Kept alive after the delete only to test bookings to and from deleted accounts.
  std::vector<VLRef<TAccountData>> stale_;  // deleted, still referenced
  std::vector<VLRef<TAccountData>> held_;
  // Net chips the outside has put in, per CurrencyIndex.
  std::array<TAmount, 2> granted_{};
  // Counts per kind of step; only the number of distinct keys is checked.
  std::map<std::string, int> seen_;
  int next_ = 0;
  int steps_ = 0;
};

TEST_F(LedgerTest, RandomBookingsKeepTheBooksThroughDeletesFailedWritesAndRestarts) {
  constexpr int kRounds = 50;
  constexpr int kSteps = 2000;  // 100,000 bookings in all
  TRandomLedger ledger([this]() -> TAccountsManager& { return Accounts(); }, 20260101);
  // A separate generator for the failure plan, so choosing when to fail leaves the ledger's own
  // sequence unchanged.
  std::mt19937 rng(7);
  ledger.FillTo(50);
  int failedWrites = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Every fifth round a write fails part-way: from some step on, every
    // write of one house row is refused, and with it the rest of the run.
    const bool fail = round % 5 == 2;
    // Below 1500, so at least 500 steps run while the writes fail.
    const int failFrom = fail ? static_cast<int>(rng() % 1500) : -1;
    std::vector<TBooks> states;  // before each step
    for (int step = 0; step < kSteps; ++step) {
      if (step == failFrom) {
        FlushAll();  // the writer is idle: nothing else is queued
        // Picks one of the ten house rows, two currencies by five kinds; from now on every insert
        // of that row aborts.
        const std::string row(kHouseRows[rng() % 2][rng() % 5]);
        TDatabase(dir_ / "Accounts.db", TDatabase::OpenMode::kExisting)
            .Exec("CREATE TRIGGER NoWrites BEFORE INSERT ON House WHEN NEW.Name = '" + row +
                  "' BEGIN SELECT RAISE(ABORT, 'disk says no'); END");
      }
      // The books before each step. With the final memory added later, they list every state the
      // file may end up holding.
      if (fail) states.push_back(Books(Accounts()));
      const std::string broken = ledger.Step();
      ASSERT_EQ(broken, "") << "step " << step;
    }
    // The player total is the sum of the accounts.
    const TBooks memory = Books(Accounts());
    for (std::size_t c = 0; c < 2; ++c) {
      TAmount sum = 0;
      for (const auto& [name, b] : memory.players) sum += b[c];
      EXPECT_EQ(sum, memory.house[c].player);
    }
    // Restarts only the failing rounds and rounds 3, 7, 11, …; the other rounds carry the same
    // manager forward.
    if (!fail && round % 4 != 3) continue;

    stores_.reset();  // a clean stop writes whatever the writer still can
    if (fail) {
      // Removed before reopening, so the next round's writes are no longer blocked.
      TDatabase(dir_ / "Accounts.db", TDatabase::OpenMode::kExisting).Exec("DROP TRIGGER NoWrites");
      ++failedWrites;
    }
    Reopen();
    const TBooks stored = Books(Accounts());
    if (!fail) {
      EXPECT_EQ(stored.Text(), memory.Text());
    } else {
      // The file holds the books as they were before some step: never half a
      // booking, never a booking without those before it.
      states.push_back(memory);
      // The stored books must equal exactly one whole state, either from before some step or the
      // final memory.
      const auto at = std::find(states.begin(), states.end(), stored);
      ASSERT_NE(at, states.end()) << stored.Text();
      // The last entry is the final memory; matching it would mean the blocked write lost nothing.
      EXPECT_NE(at, states.end() - 1) << "nothing failed";
      EXPECT_THAT(log_.ErrorLines(), ::testing::Contains(::testing::HasSubstr("FATAL DATABASE ERROR")));
    }
    // The restart made new account objects, and the stored sums may differ from memory, so the
    // ledger starts again from what was read.
    ledger.Reload();
    ledger.FillTo(50);
  }
  EXPECT_EQ(failedWrites, 10);
  // Twelve distinct kinds, so across the run every branch of Step(), deletes included, was taken
  // at least once.
  EXPECT_EQ(ledger.Kinds(), 12);
}

}  // namespace
}  // namespace vl::testing
