// The player's own account over the wire with the real server: transfers
// (refusals, confirmation, the move and both records), chip requests,
// suspension, the account form, notes, the search and the transaction list;
// and many players transferring to each other at once.

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

#include "core/helpers/hash.h"
#include "integration/player_client.h"

namespace vl::testing {
namespace {

// Each value is JSON-quoted, so the amount always reaches the server as a string, even when it
// looks like a number.
std::map<std::string, std::string> TransferArgs(const std::string& action, const std::string& amount,
                                                const std::string& to, const std::string& primary = "Yes") {
  return {{"Action", JsonQuote(action)},
          {"Amount", JsonQuote(amount)},
          {"Recipient", JsonQuote(to)},
          {"Primary", JsonQuote(primary)}};
}

// The helpers read the server's data files and event log directly, without asking through a
// client.
class AccountServicesIT : public ::testing::Test {
 protected:
  std::vector<std::string> Rows(const std::string& db, const std::string& sql) {
    // The database name is appended with no separator, so DataFolder() must already end in one.
    return QueryRows(server_.DataFolder() + db, sql);
  }
  // Polls for up to five seconds and compares only the first row, as one whole string, so a write
  // that lands after the client's answer still counts; an empty result counts as not yet stored.
  bool StoredAs(const std::string& db, const std::string& sql, const std::string& expected) {
    return WaitFor(
        [&] {
          const auto rows = Rows(db, sql);
          return !rows.empty() && rows.front() == expected;
        },
        5s);
  }
  // Substring match on the whole event log, polled like StoredAs.
  bool LogHas(const std::string& text) {
    return WaitFor([&] { return server_.EventLog().find(text) != std::string::npos; }, 5s);
  }
  ServerProcess server_;
};

TEST_F(AccountServicesIT, TransferRefusalsConfirmationAndTheMove) {
  StartOnlineWith(server_, {{"BalanceStarting", "1000"},
                            {"AllowTransfers", "Yes"},
                            {"ClientRealNames", "Yes"},
                            {"AllowDupeIPs", "Yes"},
                            {"AllowDupePCs", "Yes"}});
  TPlayer amy(server_), bob(server_);
  ASSERT_TRUE(amy.CreateAndLogin("Amy"));
  // Bob's second argument comes back as his real name in Amy's confirmation text, which is what
  // lets the escaping check below work.
  ASSERT_TRUE(bob.CreateAndLogin("Bob", "<b>Hi</b>"));

  struct Case {
    std::string amount, to, primary, text;
  };
  // Every row is tried once as Confirm and once as Finish: a sign, an exponent, a third decimal, a
  // blank or an overflowing amount all get the same refusal; "aMY" shows the self check ignores
  // case; "1000.01" is one cent over the starting balance.
  const Case refusals[] = {
      {"10", "Bob", "No", "Chip transfers are currently disabled"},
      {"10", "aMY", "Yes", "Cannot transfer chips to yourself"},
      {"-5", "Bob", "Yes", "Invalid amount specified"},
      {"0", "Bob", "Yes", "Invalid amount specified"},
      {"0.00", "Bob", "Yes", "Invalid amount specified"},
      {"abc", "Bob", "Yes", "Invalid amount specified"},
      {"", "Bob", "Yes", "Invalid amount specified"},
      {"1.005", "Bob", "Yes", "Invalid amount specified"},
      {"1e2", "Bob", "Yes", "Invalid amount specified"},
      {"+5", "Bob", "Yes", "Invalid amount specified"},
      {"99999999999999999999", "Bob", "Yes", "Invalid amount specified"},
      {"1000.01", "Bob", "Yes", "Specified amount exceeds your account balance"},
      {"10", "Nobody", "Yes", "Account not found for Nobody"},
      {"10", "<i>x", "Yes", "Account not found for &lt;i&gt;x"},
  };
  for (const auto& action : {"Confirm", "Finish"}) {
    for (const auto& c : refusals) {
      SCOPED_TRACE(std::string(action) + " " + c.amount + " to " + c.to);
      EXPECT_EQ(amy.Dialog("Transfer", TransferArgs(action, c.amount, c.to, c.primary)), c.text);
    }
  }
  // All 28 refusals left the balance untouched.
  EXPECT_EQ(amy.Available(), "1000");

  // The amount is sent padded and with one decimal, the name in lower case; the answer gives the
  // amount trimmed to two decimals and the recipient as typed.
  const TNameValues confirm = amy.Ask("Transfer", TransferArgs("Confirm", " 250.5 ", "bob"), {"Transfer", "Message"});
  EXPECT_EQ(confirm.Value("Command"), "Transfer");
  EXPECT_EQ(confirm.Value("Amount"), "250.50");
  EXPECT_EQ(confirm.Value("Primary"), "Yes");
  EXPECT_EQ(confirm.Value("Recipient"), "bob");
  // The recipient's own texts are escaped before the sender sees them.
  EXPECT_EQ(confirm.Value("Message"), "Transfer 250.50 chips from your account to bob (Real Name from &lt;b&gt;Hi&lt;/b&gt;) ?");

  EXPECT_EQ(amy.Dialog("Transfer", TransferArgs("Finish", "250.5", "bob")), "Transfer complete");
  EXPECT_EQ(bob.Await({"Message"}).Value("Text"), "Amy transferred 250.50 chips to your account");
  // 1000 - 250.50 = 749.50 for Amy and 1000 + 250.50 = 1250.50 for Bob.
  EXPECT_EQ(amy.Available(), "749.50");
  EXPECT_EQ(bob.Available(), "1250.50");
  EXPECT_TRUE(LogHas("Amy transfers 250.50 to bob"));
  EXPECT_TRUE(StoredAs("Accounts.db", "SELECT group_concat(Player || '=' || printf('%.2f', Balance)) FROM Players",
                       "Amy=749.50,Bob=1250.50"));

  // Both records, seen through each player's transaction list.
  const TNameValues mine = amy.Ask("Transactions", {{"Days", "\"abc\""}}, {"Transactions"});
  // An unreadable Days value still yields the list: the opening credit and the transfer.
  EXPECT_EQ(mine.Value("Count"), "2");
  EXPECT_EQ(mine.Value("Source"), R"(["New","Transfer to Bob"])");
  EXPECT_EQ(mine.Value("Change"), R"(["1000","-250.50"])");
  const TNameValues theirs = bob.Ask("Transactions", {{"Days", "\"20000\""}}, {"Transactions"});
  EXPECT_EQ(theirs.Value("Source"), R"(["New","Transfer from Amy"])");
  EXPECT_EQ(theirs.Value("Balance"), R"(["1000","1250.50"])");
}

TEST_F(AccountServicesIT, RequestsSuspensionFormNotesAndSearch) {
  StartOnlineWith(server_, {{"BalanceStarting", "1000"},
                            {"AllowBalanceResets", "Yes"},
                            {"BalanceReset", "1500"},
                            {"AllowSuspend", "Yes"},
                            {"AllowDupeTickets", "Yes"},
                            {"AllowTransfers", "Yes"},
                            {"AllowDupeIPs", "Yes"},
                            {"AllowDupePCs", "Yes"}});
  TPlayer amy(server_), bob(server_);
  ASSERT_TRUE(amy.CreateAndLogin("Amy"));
  ASSERT_TRUE(bob.CreateAndLogin("Bob"));

  // The wait describes the interval, not the time left.
  EXPECT_EQ(amy.Dialog("BalanceReset", {}), "Chip requests can only be made once every:<br><br>Days: 1<br>Hours: 1<br>Minutes: 0");
  // Primary "No" asks for the other currency, which is refused here even though AllowBalanceResets
  // is on.
  EXPECT_EQ(amy.Dialog("BalanceReset", {{"Primary", "\"No\""}}), "Balance resets are currently disabled");
  EXPECT_EQ(amy.Dialog("Transfer", TransferArgs("Finish", "400", "Bob")), "Transfer complete");
  EXPECT_EQ(bob.Await({"Message"}).Value("Text"), "Amy transferred 400 chips to your account");
  // Bob now holds 1400 and Amy 600, yet both get the interval text, so the interval is checked
  // before the balance.
  EXPECT_EQ(bob.Dialog("BalanceReset", {}), "Chip requests can only be made once every:<br><br>Days: 1<br>Hours: 1<br>Minutes: 0");

  struct Case {
    std::string response;
    std::map<std::string, std::string> members;
    std::string text;  // "" when no answer is due
  };
  const Case cases[] = {
      {"Suspend", {{"Minutes", "\"-5\""}}, ""},
      {"Suspend", {{"Minutes", "\"1000001\""}}, ""},
      {"Suspend", {{"Minutes", "\"x\""}}, ""},
      {"Suspend", {{"Minutes", "\"60\""}}, "Suspension enabled. Reset values to zero before logging out to cancel."},
      {"Suspend", {{"Minutes", "\"0\""}}, "Suspension cancelled"},
      {"Tickets", {}, "There are currently no tournament tickets assigned to your account"},
      {"Permissions", {}, "There are currently no permissions assigned to your account"},
      {"ChangeAccount", {{"Email", "\"\""}}, "Email address is invalid or incomplete"},
      {"ChangeAccount", {{"Email", "\"bob@example.com\""}},
       "Email address bob@example.com is already associated with another account."},
      {"ChangeAccount", {{"Email", "\"a@b.c\""}, {"Hash", "\"plain\""}}, "Invalid password"},
      {"ChangeAccount", {{"Email", "\"amy@new.example.com\""}, {"Location", "\" Far \""}},
       "Your account information has been updated and will take effect on your next login."},
      {"PlayerSearch", {{"Player", "\" \""}}, "No player name specified"},
      {"PlayerSearch", {{"Player", "\"bob\""}},
       "<b>bob is logged in</b><br><br><b>Ring Games</b><br>(none)<br><br><b>Tournaments</b><br>(none)<br>"},
      {"PlayerSearch", {{"Player", "\"<x>\""}},
       "<b>&lt;x&gt; is not logged in</b><br><br><b>Ring Games</b><br>(none)<br><br><b>Tournaments</b><br>(none)<br>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.response + " " + (c.members.empty() ? "" : c.members.begin()->second));
    EXPECT_EQ(amy.Dialog(c.response, c.members, c.text.empty() ? 700ms : 5s), c.text);
  }
  // The cancelled suspension reads as zeros, and the padded " Far " is stored trimmed.
  EXPECT_TRUE(StoredAs("Accounts.db", "SELECT Suspend || '|' || Email || '|' || Location FROM Players WHERE Player='Amy'",
                       "0000-00-00 00:00|amy@new.example.com|Far"));
  EXPECT_TRUE(LogHas("Amy self-suspends account to 0000-00-00 00:00"));
  // The form kept the password: the next login works with it.
  TPlayer again(server_);
  EXPECT_TRUE(again.Login("Amy", "pw"));

  // A balance below the start may be reset once the interval has passed;
  // one at the start may not, and keeps its interval.
  ASSERT_EQ(server_.Stop(), 0);
  // The server is stopped before its database is edited and started again after; moving LastReset
  // far back makes the reset interval already passed.
  ExecSql(server_.DataFolder() + "Accounts.db", "UPDATE Players SET LastReset='2000-01-01 00:00'");
  // Duplicate tickets are kept so that the Tickets answer has to group and count them.
  ExecSql(server_.DataFolder() + "Accounts.db", "UPDATE Players SET Tickets='SNG1,Main,SNG1,SNG1' WHERE Player='Amy'");
  ASSERT_TRUE(server_.Start()) << server_.Stderr();
  TPlayer amy2(server_), bob2(server_);
  ASSERT_TRUE(amy2.Login("Amy", "pw"));
  ASSERT_TRUE(bob2.Login("Bob", "pw"));
  // Bob at 1400 is above the starting 1000, so he is refused; Amy at 600 is reset.
  EXPECT_EQ(bob2.Dialog("BalanceReset", {}), "Your balance is not below the default starting balance of 1000.");
  EXPECT_EQ(amy2.Dialog("BalanceReset", {}), "Your balance has been reset to 1000.");
  EXPECT_EQ(amy2.Available(), "1000");
  // Names come sorted, with a count only where a ticket repeats: three SNG1 and one Main.
  EXPECT_EQ(amy2.Dialog("Tickets", {}), "Main, SNG1(3)");
  // A refused reset leaves LastReset as it was.
  EXPECT_TRUE(StoredAs("Accounts.db", "SELECT LastReset FROM Players WHERE Player='Bob'", "2000-01-01 00:00"));
  // -2400 is the 1000 given to each of the two new accounts plus the 400 Amy's reset added.
  EXPECT_TRUE(StoredAs("Accounts.db", "SELECT Value FROM House WHERE Name='MasterAccount'", "-2400"));
  EXPECT_TRUE(LogHas("Balance for Amy reset to 1000"));

  // Notes: colour outside 0-10 is 0, only "No" hides chat, unknown subjects
  // are ignored.
  amy2.Raw().Send("PlayerNote", {{"Subject", "\"bob\""}, {"Color", "\"11\""}, {"Chat", "\"no\""}, {"Note", "\"<b>x\""}});
  amy2.Raw().Send("PlayerNote", {{"Subject", "\"Nobody\""}, {"Color", "\"3\""}, {"Note", "\"y\""}});
  // No answer is read for notes, so only the stored row shows the result; the note about Nobody
  // leaves no row.
  EXPECT_TRUE(StoredAs("PlayerData.db", "SELECT group_concat(Author || '|' || Subject || '|' || Color || '|' || Chat) FROM Notes",
                       "Amy|Bob|0|Yes"));
}

// Players transfer to each other from their own connections at once, with
// refusals among them (too much, bad amounts, themselves). The chips of
// each currency add up as before, no balance goes below zero, and every
// completed transfer left both its records.
TEST_F(AccountServicesIT, ConcurrentTransfersKeepEveryChip) {
  constexpr int kPlayers = 6;
  constexpr int kTransfersEach = 40;
  // The starting balances make the totals checked at the end 6 × 100 = 600 and 6 × 50 = 300.
  StartOnlineWith(server_, {{"BalanceStarting", "100"},
                            {"BalanceStarting2", "50"},
                            {"SecondaryCurrency", "Yes"},
                            {"AllowTransfers", "Yes"},
                            {"AllowTransfers2", "Yes"},
                            {"AllowDupeIPs", "Yes"},
                            {"AllowDupePCs", "Yes"}});
  std::vector<std::unique_ptr<TPlayer>> players;
  for (int i = 0; i < kPlayers; ++i) {
    players.push_back(std::make_unique<TPlayer>(server_));
    ASSERT_TRUE(players.back()->CreateAndLogin("Pl" + std::to_string(i)));
  }
  // Atomic, since all six threads count into them.
  std::atomic<int> completed{0}, refused{0};
  std::vector<std::thread> threads;
  // A fresh seed each run; the trace puts it on any failure reported after the join.
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  for (int i = 0; i < kPlayers; ++i) {
    threads.emplace_back([&, i] {
      // Each thread seeds its own generator from the seed plus its index, so a seed repeats every
      // thread's choices, but not the order in which threads interleave.
      std::mt19937 rng(seed + i);
      for (int n = 0; n < kTransfersEach; ++n) {
        // The target may be the player itself, which gives a refusal, and the name is sent in
        // lower case.
        const int to = static_cast<int>(rng() % kPlayers);
        const bool primary = rng() % 3 != 0;
        // "-3" and "2.555" are never valid, and "150" is over the primary starting balance, so
        // refusals always stay possible.
        const char* amounts[] = {"1", "7.25", "33", "80", "150", "0.01", "-3", "2.555"};
        const std::string amount = amounts[rng() % 8];
        TPlayer& me = *players[i];
        me.Raw().Send("Transfer", TransferArgs("Finish", amount, "pl" + std::to_string(to), primary ? "Yes" : "No"));
        // Others' transfers to this player arrive in between.
        std::string text;
        // Notices of others' transfers end in "to your account" and are skipped; the first other
        // message is this player's own answer.
        do text = me.Await({"Message"}).Value("Text");
        while (text.ends_with("to your account"));
        if (text == "Transfer complete")
          ++completed;
        else if (!text.empty())
          ++refused;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_GT(completed.load(), 0);
  EXPECT_GT(refused.load(), 0);

  for (const char* column : {"Balance", "Balance2"}) {
    SCOPED_TRACE(column);
    // total() gives 0.0 rather than NULL on no rows, and printf rounds to cents so the sums
    // compare as text.
    const std::string sum = std::string("SELECT printf('%.2f', total(") + column + ")) FROM Players";
    EXPECT_TRUE(StoredAs("Accounts.db", sum, column == std::string("Balance") ? "600.00" : "300.00"));
    // No balance may have gone below zero in either currency.
    EXPECT_TRUE(StoredAs("Accounts.db", std::string("SELECT count(*) FROM Players WHERE ") + column + " < 0", "0"));
  }
  // Every debit that moved chips has its credit, amount for amount.
  const std::string pairs =
      "SELECT count(*) FROM Transactions o WHERE o.Source LIKE 'Transfer to %' AND o.Change <> '0'";
  const std::string credits = "SELECT count(*) FROM Transactions WHERE Source LIKE 'Transfer from %'";
  // Credits are written on their own schedule, so the count is polled until it matches the
  // completed transfers.
  EXPECT_TRUE(WaitFor([&] { return Rows("PlayerData.db", credits) == std::vector<std::string>{std::to_string(completed.load())}; }, 5s));
  // Only debits with a nonzero change are counted, so a refusal that left a zero record does not
  // count as a move.
  EXPECT_EQ(Rows("PlayerData.db", pairs), Rows("PlayerData.db", credits));
  // Every debit and its credit cancel, so all transfer changes sum to zero.
  EXPECT_EQ(Rows("PlayerData.db", "SELECT printf('%.2f', total(Change)) FROM Transactions WHERE Source LIKE 'Transfer %'"),
            std::vector<std::string>{"0.00"});
}

}  // namespace
}  // namespace vl::testing
