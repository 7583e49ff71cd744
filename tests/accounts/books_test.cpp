// The money rules under load: threads book credits, debits in every mode,
// set-balances and transfers at random; afterwards the books must balance in
// memory, in the transaction record and in the files, after a clean stop and
// after the process was killed.

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

#include <gmock/gmock.h>

#include "accounts/acct_settings.h"
#include "accounts_fixture.h"
#include "core/helpers/amount.h"

namespace vl::testing {
namespace {

constexpr TCurrency kCurrencies[] = {TCurrency::Primary, TCurrency::Secondary};
constexpr THouseKind kKinds[] = {hkMaster, hkRing, hkRake, hkTourney, hkFee};

// Names in several scripts and letter cases; the registry folds them.
const std::vector<std::string> kNames = {"amy", "Bob", "carla", "Zoë", "ÉMILE", "dmitri", "Ünal", "li_wei", "x-9"};

// Collects rule breaks from any thread.
class TFaults {
 public:
  void Add(std::string text) {
    std::lock_guard lock(lock_);
    if (faults_.size() < 20) faults_.push_back(std::move(text));
  }
  std::vector<std::string> List() const {
    std::lock_guard lock(lock_);
    return faults_;
  }

 private:
  mutable std::mutex lock_;
  std::vector<std::string> faults_;
};

// Random bookings by one thread until keepGoing() says stop. Amounts carry
// sub-cent digits on purpose: every booking must round them first.
void RandomBookings(TAccountsManager& m, unsigned seed, const std::function<bool(int)>& keepGoing, TFaults& faults) {
  std::mt19937 rng(seed);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  auto amount = [&] { return static_cast<TAmount>(rng() % 3'000'000); };  // up to 300 chips
  for (int i = 0; keepGoing(i); ++i) {
    auto a = m.Accounts().GetKeyObject(kNames[static_cast<std::size_t>(pick(static_cast<int>(kNames.size())))]);
    const TCurrency cur = kCurrencies[pick(2)];
    const THouseKind kind = kKinds[pick(5)];
    const TAmount chips = amount();
    const TAmount rounded = RoundToCents(chips);
    const std::string text = FormatAmount(rounded);
    switch (pick(7)) {
      case 0:
      case 1:
        Credit(m, *a, cur, chips, "credit", kind);
        break;
      case 2:
      case 3: {
        static constexpr TAllowNegative kModes[] = {negAllow, negZero, negSkip};
        static constexpr const char* kModeNames[] = {"dallow ", "dzero ", "dskip "};
        const int mode = pick(3);
        const std::string source = kModeNames[mode] + text;
        const TAmount taken = Debit(m, *a, cur, chips, source, kModes[mode], kind);
        const bool ok = kModes[mode] == negAllow  ? taken == rounded
                        : kModes[mode] == negSkip ? taken == 0 || taken == rounded
                                                  : taken >= 0 && taken <= rounded;
        if (!ok) faults.Add(source + " took " + FormatAmount(taken));
        break;
      }
      case 4:
        SetBalance(m, *a, cur, chips * 2, "set", kind);
        break;
      case 5: {
        auto b = m.Accounts().GetKeyObject(kNames[static_cast<std::size_t>(pick(static_cast<int>(kNames.size())))]);
        const std::string out = "xout " + text;
        const TAmount moved = Transfer(m, *a, *b, cur, chips, out, "xin");
        if (moved != 0 && moved != rounded && a.get() != b.get()) faults.Add(out + " moved " + FormatAmount(moved));
        break;
      }
      case 6:
        // Bookings between house accounts, saves and hand numbers share the locks.
        HouseMove(m, kind, kKinds[pick(5)], cur, chips, "house move");
        a->SaveAccount();
        m.House().NextHandNumber();
        break;
    }
  }
}

void RunThreads(TAccountsManager& m, int threads, unsigned seed, const std::function<bool(int)>& keepGoing,
                TFaults& faults) {
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] { RandomBookings(m, seed + static_cast<unsigned>(t), keepGoing, faults); });
  }
  for (auto& th : pool) th.join();
}

void CreateAccounts(TAccountsManager& m) {
  for (const auto& name : kNames) ASSERT_TRUE(m.AddAccount(name)) << name;
}

// Everything a restart must find again.
struct TSnapshot {
  std::map<std::string, std::pair<TAmount, TAmount>> balances;  // folded name -> both balances
  THouseTotals totals[2];
  std::int64_t handNumber = 0;
  bool operator==(const TSnapshot&) const = default;

  std::string Text() const {
    std::ostringstream out;
    for (const auto& [name, b] : balances) out << name << ' ' << b.first << ' ' << b.second << '\n';
    for (const auto& t : totals) out << t.master << ' ' << t.ring << ' ' << t.rake << ' ' << t.tourney << ' ' << t.fee << ' ' << t.player << '\n';
    out << handNumber << '\n';
    return out.str();
  }
};

TSnapshot Snapshot(TAccountsManager& m) {
  TSnapshot s;
  for (const auto& a : m.Accounts().Snapshot()) {
    s.balances[FoldKey(a->Player())] = {a->Balance(TCurrency::Primary), a->Balance(TCurrency::Secondary)};
  }
  s.totals[0] = m.House().Totals(TCurrency::Primary);
  s.totals[1] = m.House().Totals(TCurrency::Secondary);
  s.handNumber = m.House().HandNumber();
  return s;
}

// The player total is the sum of the balances, and no booking made or lost
// money: every house account plus the player total is still zero.
void ExpectBalancedBooks(TAccountsManager& m) {
  for (TCurrency cur : kCurrencies) {
    TAmount sum = 0;
    for (const auto& a : m.Accounts().Snapshot()) sum += a->Balance(cur);
    const THouseTotals t = m.House().Totals(cur);
    EXPECT_EQ(sum, t.player) << CurrencyName(cur);
    EXPECT_EQ(t.master + t.ring + t.rake + t.tourney + t.fee + t.player, 0) << CurrencyName(cur);
  }
}

// Each player's transactions, in order, run from 0 to the balance, and every
// debit kept to its rule.
void ExpectTransactionsExplainBalances(const std::vector<TTxRow>& rows, TAccountsManager& m) {
  std::map<std::pair<std::string, std::string>, TAmount> running;
  int checked = 0;
  for (const TTxRow& r : rows) {
    TAmount& balance = running[{FoldKey(r.player), r.currency}];
    const TAmount before = balance;
    const TAmount change = ParseAmount(r.change, -1);
    const TAmount after = ParseAmount(r.balance, -1);
    ASSERT_EQ(before + change, after) << r.player << " " << r.source;
    balance = after;
    const auto space = r.source.find(' ');
    const std::string kind = r.source.substr(0, space);
    const TAmount asked = space == std::string::npos ? 0 : ParseAmount(r.source.substr(space + 1), -1);
    if (kind == "dskip" || kind == "xout") {
      // All or nothing, and only from a balance that covers it.
      EXPECT_TRUE(change == 0 || (change == -asked && after >= 0)) << r.player << " " << r.source << " " << r.change;
      ++checked;
    } else if (kind == "dzero") {
      // Never more than the balance holds, never from a balance at or below 0.
      EXPECT_TRUE(change <= 0 && -change <= asked) << r.source << " " << r.change;
      if (before <= 0) {
        EXPECT_EQ(change, 0) << r.player << " " << r.source << " from " << before;
      } else {
        EXPECT_GE(after, 0) << r.player << " " << r.source;
      }
      ++checked;
    }
  }
  EXPECT_GT(checked, 100);
  for (const auto& a : m.Accounts().Snapshot()) {
    EXPECT_EQ((running[{FoldKey(a->Player()), "Primary"}]), a->Balance(TCurrency::Primary)) << a->Player();
    EXPECT_EQ((running[{FoldKey(a->Player()), "Secondary"}]), a->Balance(TCurrency::Secondary)) << a->Player();
  }
}

class BooksTest : public AccountsTest {};

TEST_F(BooksTest, RandomBookingsFromManyThreadsKeepTheBooksAndSurviveARestart) {
  CreateAccounts(Accounts());
  TFaults faults;
  RunThreads(Accounts(), 4, 1234, [](int i) { return i < 2500; }, faults);
  EXPECT_EQ(faults.List(), std::vector<std::string>{});
  ExpectBalancedBooks(Accounts());
  ExpectTransactionsExplainBalances(Transactions(), Accounts());

  // A clean stop writes everything; a fresh manager finds the same numbers.
  const TSnapshot before = Snapshot(Accounts());
  Reopen();
  EXPECT_EQ(Snapshot(Accounts()), before);
  ExpectBalancedBooks(Accounts());
  // Only the start-up notes about chips left on the ring and tournament accounts.
  EXPECT_THAT(log_.ErrorLines(), ::testing::Each(::testing::HasSubstr("|Unexpected balance (")));
}

// ---- Killed while running ----

// Runs fn in a child process that reports through a pipe; returns the child
// once it has written its first byte, or fails the test.
class TChild {
 public:
  explicit TChild(const std::function<void(int writeFd)>& fn) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      fn(fds[1]);
      _exit(0);
    }
    close(fds[1]);
    readFd_ = fds[0];
  }
  ~TChild() {
    Kill();
    close(readFd_);
  }
  // Waits for the child's signal byte.
  bool WaitReady(int timeoutMs = 120'000) {
    pollfd p{readFd_, POLLIN, 0};
    char c = 0;
    return poll(&p, 1, timeoutMs) == 1 && read(readFd_, &c, 1) == 1 && c == 'R';
  }
  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int readFd_ = -1;
};

void SignalReady(int fd) {
  const char c = 'R';
  [[maybe_unused]] auto n = write(fd, &c, 1);
}

// Two transfers from one account at the same moment, each for more than
// half of it: exactly one moves its chips, the other moves nothing, and the
// balance never goes below zero.
TEST_F(BooksTest, TwoRacingTransfersFromOneAccountNeverOverdrawIt) {
  auto from = Add("amy");
  auto left = Add("bob");
  auto right = Add("carla");
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    SetBalance(*from, TCurrency::Primary, 100 * kChip, "set", hkMaster);
    std::atomic<int> ready{0};
    TAmount moved[2] = {0, 0};
    std::thread racers[2];
    for (int i = 0; i < 2; ++i) {
      racers[i] = std::thread([&, i] {
        ++ready;
        while (ready.load() < 2) {
        }
        moved[i] = Transfer(*from, i == 0 ? *left : *right, TCurrency::Primary, 60 * kChip, "out", "in");
      });
    }
    for (auto& t : racers) t.join();
    EXPECT_EQ(moved[0] + moved[1], 60 * kChip);
    EXPECT_EQ(from->Balance(TCurrency::Primary), 40 * kChip);
  }
  ExpectBalancedBooks(Accounts());
}

TEST(BooksKilled, FilesHoldWhatWasWrittenBeforeTheKill) {
  TempFolder dir;
  const auto expectedFile = dir / "expected.txt";
  TChild child([&](int fd) {
    TLogData log({}, false);
    TGUIUpdate updates;
    TStores stores(dir.Path(), log, updates);
    CreateAccounts(stores.accounts);
    TFaults faults;
    RunThreads(stores.accounts, 3, 77, [](int i) { return i < 800; }, faults);
    // Once the writers have had their passes, the kill may come any time.
    stores.accounts.Flush();
    stores.playerData.Flush();
    std::ofstream(expectedFile) << Snapshot(stores.accounts).Text();
    SignalReady(fd);
    pause();
  });
  ASSERT_TRUE(child.WaitReady());
  child.Kill();

  TLogData log({}, false);
  TGUIUpdate updates;
  TStores stores(dir.Path(), log, updates);
  ASSERT_EQ(stores.accountsMessage, "");
  EXPECT_EQ(Snapshot(stores.accounts).Text(), ReadFileBytes(expectedFile));
  ExpectBalancedBooks(stores.accounts);

  std::vector<TTxRow> rows;
  {
    TDatabase db(dir / "PlayerData.db", TDatabase::OpenMode::kExisting);
    TStatement st = db.Prepare("SELECT Player, Currency, Change, Balance, Source FROM Transactions ORDER BY rowid");
    while (st.NextRow()) {
      rows.push_back({st.ColumnText(0), st.ColumnText(1), st.ColumnText(2), st.ColumnText(3), st.ColumnText(4)});
    }
  }
  ExpectTransactionsExplainBalances(rows, stores.accounts);
}

TEST(BooksKilled, AKillInTheMiddleOfBookingsNeverLeavesHalfABooking) {
  TempFolder dir;
  TChild child([&](int fd) {
    TLogData log({}, false);
    TGUIUpdate updates;
    TStores stores(dir.Path(), log, updates);
    CreateAccounts(stores.accounts);
    TFaults faults;
    // Books for ever; the first thread signals once three writer passes
    // have committed while the others went on booking, and goes on: the kill
    // falls wherever the writer's own cycle then is.
    std::thread first([&] {
      RandomBookings(stores.accounts, 5, [&](int i) {
        if (i == 300 || i == 600 || i == 900) stores.accounts.Flush();
        if (i == 1200) SignalReady(fd);
        return true;
      }, faults);
    });
    RunThreads(stores.accounts, 2, 9, [](int) { return true; }, faults);
    first.join();
  });
  ASSERT_TRUE(child.WaitReady());
  child.Kill();

  TLogData log({}, false);
  TGUIUpdate updates;
  TStores stores(dir.Path(), log, updates);
  ASSERT_EQ(stores.accountsMessage, "");
  ExpectBalancedBooks(stores.accounts);
  TAmount moved = 0;
  for (const auto& a : stores.accounts.Accounts().Snapshot()) {
    moved += a->Balance(TCurrency::Primary) != 0 || a->Balance(TCurrency::Secondary) != 0;
  }
  EXPECT_GT(moved, 0) << "nothing reached the file";
}

}  // namespace
}  // namespace vl::testing
