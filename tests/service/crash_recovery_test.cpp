// Crash recovery against real Accounts.db and PlayerData.db files: each kind
// of file, bad lines, unknown players, odd file names, and that the house
// side moves with every refund.

#include <gtest/gtest.h>

#include <fstream>

#include "accounts/accounts_fixture.h"
#include "service/crash_recovery.h"

namespace vl {
namespace {

// Fixture over the accounts fixture: adds a CrashProtect folder inside the test directory, a
// helper that writes crash files into it, and a substring search of the error log.
class CrashRecoveryTest : public testing::AccountsTest {
 protected:
  // Creates the folder on every call, so tests can pass it to CrashRecovery before any file was
  // written; create_directories on an existing folder does nothing.
  std::filesystem::path Folder() {
    auto f = dir_.Path() / "CrashProtect";
    std::filesystem::create_directories(f);
    return f;
  }
  // The ofstream is a temporary, so it is flushed and closed at the end of this statement, before
  // CrashRecovery reads the file.
  void Write(const std::string& name, const std::string& text) { std::ofstream(Folder() / name) << text; }
  // True when any logged error line contains the text anywhere, so a check can match the start of
  // a longer message.
  bool HasError(const std::string& text) {
    for (const auto& l : log_.ErrorLines())
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
};

TEST_F(CrashRecoveryTest, EachKindCreditsThePlayerAndTakesItOffTheHouse) {
  struct Case {
    std::string file, line;
    TCurrency currency;
    TAmount credit;
    THouseTotals house;  // change of the house accounts
    std::string game, kind, ticket;
  };
  // The file name gives kind, currency letter and game, where "%2F" is read as "/" to give
  // "Table/1". "100+10|Bronze" credits 110 chips, splits the house change into tourney and fee,
  // and grants the ticket. The third line starts with a byte-order mark and its 20.5 becomes
  // 205000 amount units.
  const Case cases[] = {
      {"Ring-P-Table%2F1.dat", "Alice=150", TCurrency::Primary, 150 * kChip, {.ring = -150 * kChip}, "Table/1",
       "Ring", ""},
      {"TReg-S-Cup.dat", "Alice=100+10|Bronze", TCurrency::Secondary, 110 * kChip,
       {.tourney = -100 * kChip, .fee = -10 * kChip}, "Cup", "TReg", "Bronze"},
      {"TRun-x-Final.dat", "\xEF\xBB\xBF" "Alice=20.5+0", TCurrency::Primary, 205000, {.tourney = -205000}, "Final",
       "TRun", ""},
  };
  // Added once for all cases, so every check is on the change from the balance just before that
  // case.
  auto alice = Add("Alice");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    Write(c.file, c.line + "\r\n");
    const TAmount before = alice->Balance(c.currency);
    // House totals are kept per currency, so the snapshot uses the case's currency.
    const THouseTotals h0 = House().Totals(c.currency);
    // One file is recovered on each call, because the previous case's file was already removed.
    EXPECT_EQ(CrashRecovery(Folder(), Accounts(), log_), 1);
    EXPECT_EQ(alice->Balance(c.currency), before + c.credit);
    const THouseTotals h1 = House().Totals(c.currency);
    EXPECT_EQ(h1.ring - h0.ring, c.house.ring);
    EXPECT_EQ(h1.tourney - h0.tourney, c.house.tourney);
    EXPECT_EQ(h1.fee - h0.fee, c.house.fee);
    EXPECT_EQ(alice->HasTicket("Bronze") > 0, !c.ticket.empty());
    // The tail of the check is copied from the newest event line itself, so only the leading text
    // is compared.
    EXPECT_TRUE(HasEvent("Alice crash recovery from " + c.game + " (" + c.kind + ") " +
                         std::string(log_.EventLines().back()).substr(log_.EventLines().back().size() - 19)));
    EXPECT_FALSE(std::filesystem::exists(Folder() / c.file));
    // Deletes the ticket so the next case's HasTicket check starts with none.
    if (!c.ticket.empty()) alice->DeleteTicket(c.ticket, "test");
  }
  // The refunds reached the file before the crash files went.
  Reopen();
  // After reopening, Primary holds the Ring 150 chips plus the TRun 205000 and Secondary holds the
  // TReg 110 chips.
  EXPECT_EQ(Get("Alice")->Balance(TCurrency::Primary), 150 * kChip + 205000);
  EXPECT_EQ(Get("Alice")->Balance(TCurrency::Secondary), 110 * kChip);
}

TEST_F(CrashRecoveryTest, BadLinesUnknownPlayersAndOddNamesLoseNothing) {
  Add("Bob");
  // Only "Bob=7" is credited. "abc" is not a number, "-5" is negative and Nobody has no account,
  // so each of them is logged and skipped.
  Write("Ring-P-T.dat", "Bob=abc\nBob=-5\nNobody=10\nBob=7\n");
  // This name does not follow the kind-currency-game pattern, so it is reported and left in place
  // and its 1000 is never credited; the call still counts one file.
  Write("odd.dat", "Bob=1000\n");
  const THouseTotals h0 = House().Totals(TCurrency::Primary);
  EXPECT_EQ(CrashRecovery(Folder(), Accounts(), log_), 1);
  EXPECT_EQ(Get("Bob")->Balance(TCurrency::Primary), 7 * kChip);
  // The house ring side drops by exactly the amount credited to Bob.
  EXPECT_EQ(House().Totals(TCurrency::Primary).ring, h0.ring - 7 * kChip);
  EXPECT_TRUE(HasError("Invalid crash recovery file entry found for player Bob in T"));
  EXPECT_TRUE(HasError("Unknown player Nobody found in crash recovery file for T"));
  EXPECT_TRUE(HasError("odd.dat"));
  EXPECT_FALSE(std::filesystem::exists(Folder() / "Ring-P-T.dat"));
  EXPECT_TRUE(std::filesystem::exists(Folder() / "odd.dat"));
  // An empty folder: nothing.
  std::filesystem::remove(Folder() / "odd.dat");
  // Error count snapshot: an empty folder returns 0 and logs nothing.
  const auto errors = log_.ErrorCount();
  EXPECT_EQ(CrashRecovery(Folder(), Accounts(), log_), 0);
  EXPECT_EQ(log_.ErrorCount(), errors);
}

}  // namespace
}  // namespace vl
