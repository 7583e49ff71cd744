// Player accounts and house accounts: each booking's arithmetic, its event,
// transaction, console refresh and callback; tokens; loading and saving
// Accounts.db; version and write failures.

#include <gmock/gmock.h>

#include <array>
#include <functional>
#include <stdexcept>

#include "accounts/account_hooks.h"
#include "accounts/accounts_part.h"
#include "accounts/acct_settings.h"
#include "accounts_fixture.h"
#include "core/helpers/amount.h"
#include "core/helpers/datetime.h"
#include "core/settings/global_var.h"
#include "platform/clock.h"
#include "rules/random.h"

namespace vl::testing {
namespace {

using ::testing::ElementsAre;

// Reads an amount text into the units that bookings and balances use, so each expectation can be
// written as the text the events print.
TAmount Chips(std::string_view text) { return ParseAmount(text, -999); }

// Records what the accounts hand to the subsystems above them.
class TRecordingHooks final : public IAccountHooks {
 public:
  // Installs itself as the manager's hooks for its own lifetime; the destructor clears them, so
  // the manager is not left pointing at a destroyed recorder.
  explicit TRecordingHooks(TAccountsManager& accounts) : accounts_(accounts) { accounts_.SetHooks(this); }
  ~TRecordingHooks() override { accounts_.SetHooks(nullptr); }
  // Flattens each callback into one comparable line: "Event=<name>" followed by "|name=value" for
  // each field, in the order the fields arrive.
  void QueueCallback(const std::string& event, const TNameValues& fields) override {
    std::string text = "Event=" + event;
    for (const auto& [name, value] : fields) text += "|" + name + "=" + value;
    callbacks.push_back(text);
  }
  void AccountDeleted(const std::string& player) override { deleted.push_back(player); }
  // Fixed answers: 250000 chips in play in the primary currency, none in the secondary, and a
  // session ID of "S-" followed by the player name.
  TAmount ChipsInPlay(const std::string&, TCurrency c) override { return c == TCurrency::Primary ? 250000 : 0; }
  std::string SessionID(const std::string& player) override { return "S-" + player; }
  std::vector<std::string> callbacks, deleted;

 private:
  TAccountsManager& accounts_;
};

// Empties the console update queue and returns each entry as "<command> <key>", such as "Ref amy";
// tests also call it just to discard earlier refreshes.
std::vector<std::string> DrainUpdates(TGUIUpdate& updates) {
  std::vector<std::string> lines;
  while (auto line = updates.QueueNext()) lines.push_back(line->command + " " + line->key);
  return lines;
}

class AccountOpsTest : public AccountsTest {
 protected:
  // An account holding the balance, paid out of the master account.
  VLRef<TAccountData> WithBalance(const std::string& name, TAmount balance) {
    // The master account pays the setup balance, so the books still sum to zero and the setup is
    // the account's first transaction row.
    auto a = Add(name);
    SetBalance(*a, TCurrency::Primary, balance, "setup", hkMaster);
    return a;
  }
};

TEST_F(AccountOpsTest, DebitTakesWhatItsRuleAllowsAndBooksItToTheHouse) {
  // balance, taken and after are amount texts as the events print them; amount is in raw units, so
  // that amounts below a cent can be tried.
  struct Case {
    const char* balance;
    TAmount amount;
    TAllowNegative rule;
    const char* taken;
    const char* after;
  };
  // The first three share balance 30 and ask for 50: negAllow takes all 50 and leaves -20, negZero
  // takes only the 30 there is and leaves 0, and negSkip takes nothing because the whole 50 is not
  // there.
  const Case cases[] = {
      {"30", 50 * kChip, negAllow, "50", "-20"},
      {"30", 50 * kChip, negZero, "30", "0"},
      {"30", 50 * kChip, negSkip, "0", "30"},
      {"50", 50 * kChip, negSkip, "50", "0"},
      // From a negative balance a capped debit takes nothing; it never credits.
      {"-10", 5 * kChip, negZero, "0", "-10"},
      {"-10", 5 * kChip, negSkip, "0", "-10"},
      // Sub-cent amounts are rounded as amount texts are read.
      {"10", 10050, negAllow, "1.01", "8.99"},
      {"10", 10049, negZero, "1", "9"},
  };
  // A new player per case, so each case starts from its own setup balance; the shared house and
  // transaction checks use differences or the last row.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.balance) + " - " + std::to_string(c.amount));
    const std::string name = "p" + std::to_string(++n);
    auto a = WithBalance(name, Chips(c.balance));
    // The rake account is shared by every case, so only its change during this case is compared
    // with what was taken.
    const TAmount rakeBefore = House().Balance(hkRake, TCurrency::Primary);
    EXPECT_EQ(Debit(*a, TCurrency::Primary, c.amount, "Buy-in", c.rule, hkRake), Chips(c.taken));
    EXPECT_EQ(a->Balance(TCurrency::Primary), Chips(c.after));
    EXPECT_EQ(House().Balance(hkRake, TCurrency::Primary) - rakeBefore, Chips(c.taken));
    // The event prints what was taken with a minus sign and the balance after, for the first case
    // "|Account|p1 -50 balance -20 (Buy-in)".
    EXPECT_TRUE(HasEvent("|Account|" + name + " -" + c.taken + " balance " + c.after + " (Buy-in)"));
    // Recorded even when nothing was taken.
    const TTxRow last = Transactions().back();
    // The last row's fields are joined into one line; a change of nothing is stored as "0", never
    // as "-0".
    EXPECT_EQ(last.player + " " + last.change + " " + last.balance + " " + last.source,
              name + " " + (std::string(c.taken) == "0" ? "0" : std::string("-") + c.taken) + " " + c.after + " Buy-in");
  }
  // PlayerBalance keeps a running total of every player's balance; after all eight cases it must
  // equal a fresh sum over the registry snapshot.
  EXPECT_EQ(House().PlayerBalance(TCurrency::Primary), [&] {
    TAmount sum = 0;
    for (const auto& a : Accounts().Accounts().Snapshot()) sum += a->Balance(TCurrency::Primary);
    return sum;
  }());
}

TEST_F(AccountOpsTest, CreditAndSetBalanceLogRecordAndRefresh) {
  auto a = Add("amy");
  // Discards the refresh that adding the account produced, so the later checks see only those
  // caused by bookings.
  DrainUpdates(updates_);
  // 12.345 rounds to 12.35; the ring account pays it, so ring goes to -12.35 while the player
  // total rises to 12.35.
  Credit(*a, TCurrency::Primary, Chips("12.345"), "Cash out", hkRing);
  EXPECT_EQ(a->Balance(TCurrency::Primary), Chips("12.35"));
  EXPECT_EQ(House().Balance(hkRing, TCurrency::Primary), Chips("-12.35"));
  EXPECT_EQ(House().PlayerBalance(TCurrency::Primary), Chips("12.35"));
  EXPECT_TRUE(HasEvent("|Account|amy +12.35 balance 12.35 (Cash out)"));
  EXPECT_TRUE(HasEvent("|House|Ring -12.35 balance -12.35 (Cash out)"));

  Credit(*a, TCurrency::Primary, -5 * kChip, "ignored", hkRing);  // negative amounts do nothing
  EXPECT_EQ(a->Balance(TCurrency::Primary), Chips("12.35"));

  // The secondary currency speaks of balance2; the house side may name its own source.
  EXPECT_EQ(SetBalance(*a, TCurrency::Secondary, Chips("40"), "Reset", {hkMaster, "Reset amy"}), Chips("40"));
  // Setting the secondary balance from 0 to 40 is a net +40, and the house side logs its own
  // source text "Reset amy".
  EXPECT_TRUE(HasEvent("|Account|amy set balance2 40 net +40 (Reset)"));
  EXPECT_TRUE(HasEvent("|House|Master2 -40 balance -40 (Reset amy)"));
  // Going from 40 to 25 is a net change of -15, which SetBalance returns.
  EXPECT_EQ(SetBalance(*a, TCurrency::Secondary, Chips("25"), "Reset", hkMaster), Chips("-15"));
  EXPECT_TRUE(HasEvent("|Account|amy set balance2 25 net -15 (Reset)"));

  // Setting the balance it already has: no event, no transaction, no refresh.
  const auto events = Events().size();
  // Transactions() flushes first, so this count is read from the file and the unchanged set below
  // must add no row there.
  const auto rows = Transactions().size();
  DrainUpdates(updates_);
  // The account already holds 12.35, so the set returns a net 0.
  EXPECT_EQ(SetBalance(*a, TCurrency::Primary, Chips("12.35"), "same", hkMaster), 0);
  EXPECT_EQ(Events().size(), events);
  EXPECT_EQ(Transactions().size(), rows);
  EXPECT_TRUE(DrainUpdates(updates_).empty());

  Credit(*a, TCurrency::Secondary, Chips("1"), "x", hkFee);
  // A single booking produces exactly one "Ref" refresh for its account.
  EXPECT_THAT(DrainUpdates(updates_), ElementsAre("Ref amy"));
  const auto tx = Transactions();
  // Four rows: the first credit, the two sets and this last credit; the negative credit and the
  // unchanged set added none.
  ASSERT_EQ(tx.size(), 4u);
  EXPECT_EQ(tx[0].currency + " " + tx[0].change + " " + tx[0].balance, "Primary 12.35 12.35");
  EXPECT_EQ(tx[2].currency + " " + tx[2].change + " " + tx[2].balance, "Secondary -15 25");
  EXPECT_EQ(tx[3].currency + " " + tx[3].change + " " + tx[3].balance, "Secondary 1 26");
}

TEST_F(AccountOpsTest, ABalanceChangeAloneReachesTheFileWithItsHouseRow) {
  auto a = Add("amy");
  Credit(*a, TCurrency::Primary, Chips("75"), "Cash out", hkRing);
  // The flush that follows then finds both the player row and the ring account's house row in
  // Accounts.db.
  EXPECT_FALSE(a->Modified());  // the booking saved the row itself
  FlushAll();
  EXPECT_THAT(Query("Accounts.db", "SELECT Player, Balance FROM Players"), ElementsAre("amy|75"));
  // The ring account, which paid the cash out, is stored as the House row RingAccount with -75.
  EXPECT_THAT(Query("Accounts.db", "SELECT Value FROM House WHERE Name = 'RingAccount'"), ElementsAre("-75"));
}

TEST_F(AccountOpsTest, TransfersMoveAllOrNothing) {
  auto a = WithBalance("amy", Chips("100"));
  auto b = Add("Bob");
  EXPECT_EQ(Transfer(*a, *b, TCurrency::Primary, Chips("60"), "Transfer to Bob", "Transfer from amy"), Chips("60"));
  // amy has only 40 left, so asking for 50 moves nothing at all; the player total stays at the 100
  // paid in at setup.
  EXPECT_EQ(Transfer(*a, *b, TCurrency::Primary, Chips("50"), "Transfer to Bob", "Transfer from amy"), 0);
  EXPECT_EQ(a->Balance(TCurrency::Primary), Chips("40"));
  EXPECT_EQ(b->Balance(TCurrency::Primary), Chips("60"));
  EXPECT_EQ(House().PlayerBalance(TCurrency::Primary), Chips("100"));
  const auto tx = Transactions();
  ASSERT_EQ(tx.size(), 4u);  // setup, out, in, and the refused attempt
  EXPECT_EQ(tx[1].player + " " + tx[1].change + " " + tx[2].player + " " + tx[2].change, "amy -60 Bob 60");
  // The refused attempt still leaves one row, for amy only, with change 0 and her unchanged
  // balance 40.
  EXPECT_EQ(tx[3].player + " " + tx[3].change + " " + tx[3].balance, "amy 0 40");
}

TEST_F(AccountOpsTest, BalanceCallbacksOnlyWhileOnlineAndEnabled) {
  TRecordingHooks hooks(Accounts());
  ScopedSettings settings;
  auto a = Add("amy");
  Credit(*a, TCurrency::Primary, Chips("5"), "Bonus", hkMaster);
  EXPECT_TRUE(hooks.callbacks.empty());  // callbacks off by default

  settings.Set(vtCallbackEnable, "Yes");
  settings.Set(vtCallbackBalance, "Yes");
  // Callbacks also need the server marked running; it is set back to false before the last credit,
  // which must stay silent.
  GlobalVar().SetRunning(true);
  Credit(*a, TCurrency::Primary, Chips("5"), "Bonus", hkMaster);
  Debit(*a, TCurrency::Primary, Chips("20"), "Buy-in", negSkip, hkRing);  // nothing taken: no callback
  Debit(*a, TCurrency::Primary, Chips("2.5"), "Buy-in", negSkip, hkRing);
  Credit(*a, TCurrency::Secondary, Chips("1"), "Bonus", hkMaster);  // Balance2 not enabled
  GlobalVar().SetRunning(false);
  Credit(*a, TCurrency::Primary, Chips("5"), "Bonus", hkMaster);
  // Only two callbacks: the first enabled bonus (5 to 10) and the 2.50 debit (10 to 7.50); the 20
  // debit took nothing under negSkip and the secondary credit needs a setting of its own.
  EXPECT_THAT(hooks.callbacks,
              ElementsAre("Event=Balance|Player=amy|Change=5|Balance=10|Source=Bonus",
                          "Event=Balance|Player=amy|Change=-2.50|Balance=7.50|Source=Buy-in"));
}

TEST_F(AccountOpsTest, PermissionsAndTickets) {
  ScopedSettings settings;
  auto a = Add("amy");
  // A sixteen-letter name, names with a space or a dash, an empty name and a blank name are each
  // refused both as a permission and as a ticket.
  for (const char* bad : {"ABCDEFGHIJKLMNOP", "a b", "a-b", "", "  "}) {
    EXPECT_FALSE(a->AddPermission(bad, "Admin")) << bad;
    EXPECT_FALSE(a->AddTicket(bad, "Admin")) << bad;
  }
  // Surrounding blanks are trimmed before storing, so the following add of "VIP" is a duplicate
  // and fails.
  EXPECT_TRUE(a->AddPermission(" VIP ", "Admin"));
  EXPECT_FALSE(a->AddPermission("VIP", "Admin"));
  EXPECT_TRUE(a->AddPermission("Club7", "Admin"));
  // Permissions are listed sorted and joined with ", ".
  EXPECT_EQ(a->Permissions(), "Club7, VIP");
  EXPECT_TRUE(HasEvent("|Account|Permission VIP added to amy (Admin)"));
  EXPECT_TRUE(a->HasPermission("VIP"));
  EXPECT_FALSE(a->HasPermission("vip"));  // case matters
  // An empty requirement is met, and "-Name" asks that the account lack Name: true for Banned,
  // which amy lacks, false for VIP, which she holds.
  EXPECT_TRUE(a->HasPermission(""));
  EXPECT_TRUE(a->HasPermission("-Banned"));
  EXPECT_FALSE(a->HasPermission("-VIP"));
  EXPECT_TRUE(a->DeletePermission("VIP", "Admin"));
  EXPECT_TRUE(HasEvent("|Account|Permission VIP removed from amy (Admin)"));
  // Only Club7 remains once VIP is removed.
  EXPECT_EQ(a->CountPermissions(), 1);

  EXPECT_TRUE(a->AddTicket("Sat1", "Satellite"));
  // A second ticket of the same name is refused until vtAllowDupeTickets is Yes; HasTicket then
  // counts the copies held.
  EXPECT_FALSE(a->AddTicket("Sat1", "Satellite"));
  settings.Set(vtAllowDupeTickets, "Yes");
  EXPECT_TRUE(a->AddTicket("Sat1", "Satellite"));
  EXPECT_EQ(a->HasTicket("Sat1"), 2);
  // Deleting takes away a single copy, leaving one Sat1.
  EXPECT_TRUE(a->DeleteTicket("Sat1", "Entry"));
  EXPECT_EQ(a->Tickets(), "Sat1");
  const auto tx = Transactions();
  // Three rows: the first add, the duplicate add and the delete; the refused add wrote none, and
  // the permission changes above wrote none either.
  ASSERT_EQ(tx.size(), 3u);
  // A ticket row stores "Ticket" as currency, the ticket name with its sign as change and an empty
  // balance.
  EXPECT_EQ(tx[2].currency + " " + tx[2].change + " [" + tx[2].balance + "] " + tx[2].source, "Ticket -Sat1 [] Entry");
  EXPECT_TRUE(HasEvent("|Account|amy +ticket Sat1 (Satellite)"));

  // Text lists are split, trimmed, sorted; duplicates follow the setting.
  a->SetTickets("b, a,,b ");
  // With duplicates allowed, "b, a,,b " gives a, b, b: the empty item is dropped and blanks
  // trimmed; with them off, the second b is dropped too.
  EXPECT_EQ(a->Tickets(), "a, b, b");
  settings.Set(vtAllowDupeTickets, "No");
  a->SetTickets("b, a,,b ");
  EXPECT_EQ(a->Tickets(), "a, b");

  // A bonus ticket pays the number after the prefix; one without a number stays.
  a->SetTickets("BonusX, Bonus500");
  // Bonus500 pays the 500 after the prefix and is removed; BonusX has no number, pays 0 and is
  // kept.
  EXPECT_EQ(a->RedeemBonusTicket("Bonus", "Trny"), 500);
  EXPECT_EQ(a->Tickets(), "BonusX");
  EXPECT_EQ(a->RedeemBonusTicket("Bonus", "Trny"), 0);
  EXPECT_EQ(a->Tickets(), "BonusX");
}

TEST_F(AccountOpsTest, LineBreaksAreRefusedInEveryStoredField) {
  auto a = Add("amy");
  // One setter per stored text field; each must throw std::invalid_argument for a CR, an LF, or a
  // CR LF pair.
  const std::vector<std::function<void(std::string_view)>> setters = {
      [&](std::string_view v) { a->EditProfile([&](TAccountProfile& p) { p.email = v; }); },
      [&](std::string_view v) { a->EditProfile([&](TAccountProfile& p) { p.location = v; }); },
      [&](std::string_view v) { a->EditProfile([&](TAccountProfile& p) { p.realName = v; }); },
      [&](std::string_view v) { a->SetPlayer(v); },
      [&](std::string_view v) { a->EditProfile([&](TAccountProfile& p) { p.note = v; }); },
      [&](std::string_view v) { a->SetTickets(v); },
      [&](std::string_view v) { a->EditProfile([&](TAccountProfile& p) { p.custom[2] = v; }); },
      [&](std::string_view v) { a->SetPasswordHash(v); }};
  for (const char* bad : {"a\nb", "a\rb", "ab\r\n"}) {
    for (const auto& set : setters) EXPECT_THROW(set(bad), std::invalid_argument) << bad;
  }
  EXPECT_THROW(Accounts().AddAccount("x\ny"), std::invalid_argument);
  // None of the refused values reached the stored row.
  EXPECT_THAT(a->RowValues(), ::testing::Each(::testing::Not(::testing::HasSubstr("\n"))));
}

TEST_F(AccountOpsTest, EveryFieldSurvivesARestart) {
  {
    // An account made through the settings form, with values that need quoting in storage:
    // non-ASCII letters, double and single quotes, a comma and a semicolon.
    TAcctSettings form(Accounts());
    form.Player.Value = "Zoë";
    form.Creator.Value = "admin";
    form.Title.Value = "Banker";
    form.Location.Value = "Köln, \"old\" town; 'x'";
    form.Email.Value = "zoe@example.com";
    form.Permissions.Value = "VIP, Club7";
    form.Tickets.Value = "Sat1";
    form.ChipsAccept2.Value = "No";
    form.Chat.Value = "No";
    form.Balance.Value = "123.45";
    form.Balance2.Value = "6";
    form.Logins.Value = "7";
    form.Avatar.Value = "12";
    form.Custom4.Value = "c4";
    form.ERake.Value = "1.5";
    form.TFees2.Value = "2";
    // Creating the account pays its 123.45 balance out of the master account, which is checked
    // after the restart.
    ASSERT_TRUE(Accounts().NewAccount(form, "New"));
  }
  // Lookups ignore letter case, ë and Ë included: the account is found as "zoë" here and as "ZOË"
  // after the restart.
  auto a = Get("zoë");
  // Login state and session key are set only to show that neither is stored: after the restart
  // both are back at their defaults.
  a->SetLoggedIn(true);
  a->SetSessionKey("K");
  // The row as it would be stored, taken before the restart so the reloaded account can be
  // compared field by field.
  const auto row = a->RowValues();
  const THouseTotals master = House().Totals(TCurrency::Primary);
  Reopen();
  auto b = Get("ZOË");
  ASSERT_TRUE(b);
  EXPECT_EQ(b->RowValues(), row);
  EXPECT_FALSE(b->LoggedIn());
  EXPECT_EQ(b->SessionKey(), "");
  EXPECT_FALSE(b->Modified());
  EXPECT_EQ(b->Chat(), kForever);
  // The house totals come back unchanged from the stored House rows.
  EXPECT_EQ(House().Totals(TCurrency::Primary), master);
  EXPECT_EQ(House().Balance(hkMaster, TCurrency::Primary), Chips("-123.45"));
}

TEST_F(AccountOpsTest, LoadingToleratesUnknownAndMissingColumns) {
  // Closes the manager so the file can be changed beneath it; Reopen loads it again.
  Accounts().Close();
  {
    TDatabase db(dir_ / "Accounts.db", TDatabase::OpenMode::kExisting);
    // An unknown column, and a row that sets only a few columns, so every other column loads with
    // its default.
    db.Exec("ALTER TABLE Players ADD COLUMN Extra TEXT");
    db.Exec("INSERT INTO Players (Player, Balance, Location, Extra) VALUES ('amy', '9.5', 'a' || char(10) || 'b', 'x')");
    // Nonzero Ring and Tourney2 accounts each draw an error line at startup; the -3 in
    // TourneyAccount must draw none, since the expectation lists exactly two lines.
    db.Exec("UPDATE House SET Value = '5' WHERE Name = 'RingAccount'");
    db.Exec("UPDATE House SET Value = '3' WHERE Name = 'TourneyAccount2'");
    db.Exec("UPDATE House SET Value = '-3' WHERE Name = 'TourneyAccount'");
  }
  Reopen();
  auto a = Get("amy");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->Balance(TCurrency::Primary), Chips("9.5"));
  EXPECT_EQ(a->Profile().location, "a b");  // a stored line break cannot survive into a row
  // Columns missing from the row load as no chat time, chips accepted and avatar 0.
  EXPECT_EQ(a->Chat(), kNoTime);
  EXPECT_TRUE(a->ChipsAccept(TCurrency::Primary));
  EXPECT_EQ(a->Profile().avatar, 0);
  // The loaded balance is counted in the player total.
  EXPECT_EQ(House().PlayerBalance(TCurrency::Primary), Chips("9.5"));
  EXPECT_THAT(log_.ErrorLines(), ElementsAre(::testing::EndsWith("|Unexpected balance (5) in House Ring account at startup"),
                                             ::testing::EndsWith("|Unexpected balance (3) in House Tourney2 account at startup")));
}

TEST_F(AccountOpsTest, HouseAccountsAndNumbers) {
  // A negative HouseInc books from the house account to the outside, so rake goes from 0 to -5.
  EXPECT_EQ(HouseInc(hkRake, TCurrency::Primary, Chips("-5"), "Refund"), Chips("-5"));
  EXPECT_TRUE(HasEvent("|House|Rake -5 balance -5 (Refund)"));
  // The secondary fee account is named "Entry Fee2" in its event.
  EXPECT_EQ(HouseInc(hkFee, TCurrency::Secondary, Chips("2.5"), "Fee"), Chips("2.5"));
  EXPECT_TRUE(HasEvent("|House|Entry Fee2 +2.50 balance 2.50 (Fee)"));
  // Unlike setting a player to the balance it holds, setting master to its current 0 still logs an
  // event with net +0.
  EXPECT_EQ(HouseSet(hkMaster, TCurrency::Primary, 0, "Admin"), 0);  // unchanged, still recorded
  EXPECT_TRUE(HasEvent("|House|Master set balance 0 net +0 (Admin)"));
  EXPECT_EQ(HouseSet(hkRake, TCurrency::Secondary, Chips("10"), "Admin"), Chips("10"));
  EXPECT_TRUE(HasEvent("|House|Rake account set balance2 10 net +10 (Admin)"));
  // Moving 1.25 from ring to rake: ring goes from 0 to -1.25 and rake from -5 to -3.75, while
  // master stays at 0.
  HouseMove(Accounts(), hkRing, hkRake, TCurrency::Primary, Chips("1.25"), "Rake");
  EXPECT_EQ(House().Totals(TCurrency::Primary), (THouseTotals{0, Chips("-1.25"), Chips("-3.75"), 0, 0, 0}));

  // Hand and tourney numbers count separately, each from 1.
  EXPECT_EQ(House().NextHandNumber(), 1);
  EXPECT_EQ(House().NextHandNumber(), 2);
  EXPECT_EQ(House().NextTourneyNumber(), 1);
  Reopen();
  // The shuffle draws the next number; numbering goes on after a restart.
  SetHandNumberSource(&House());
  TCardDeck deck = NewDeck();
  EXPECT_EQ(ShuffleDeck(deck), 3);
  // Cleared before Reopen, which destroys the house accounts this pointer refers to.
  SetHandNumberSource(nullptr);
  Reopen();
  // The number drawn by the shuffle was stored, so another restart still reads 3.
  EXPECT_EQ(House().HandNumber(), 3);
  EXPECT_EQ(House().Totals(TCurrency::Secondary).rake, Chips("10"));
  EXPECT_EQ(House().Totals(TCurrency::Secondary).fee, Chips("2.5"));

  // Without House rows everything starts again from 0.
  Accounts().Close();
  { TDatabase(dir_ / "Accounts.db", TDatabase::OpenMode::kExisting).Exec("DELETE FROM House"); }
  // With the House table empty, all totals and counters start again at zero, so the next hand and
  // tourney numbers are 1.
  Reopen();
  EXPECT_EQ(House().Totals(TCurrency::Primary), THouseTotals{});
  EXPECT_EQ(House().Totals(TCurrency::Secondary), THouseTotals{});
  EXPECT_EQ(House().NextHandNumber(), 1);
  EXPECT_EQ(House().NextTourneyNumber(), 1);
}

TEST_F(AccountOpsTest, DeletedAccountPaysBackTheBankAndLeavesNoNotes) {
  TRecordingHooks hooks(Accounts());
  auto a = WithBalance("amy", Chips("40"));
  SetBalance(*a, TCurrency::Secondary, Chips("7"), "setup", hkMaster);
  // Notes written by amy and notes about her must go; Bob's note about cid must stay.
  Data().SaveNote("amy", "Bob", "1", "Yes", "cheats", true);
  Data().SaveNote("Bob", "amy", "2", "Yes", "bluffs", true);
  Data().SaveNote("Bob", "cid", "2", "Yes", "tight", true);
  Data().SaveSettings("amy", "{\"a\":1}");
  a.Release();
  // The name is matched in any letter case.
  ASSERT_TRUE(Accounts().DeleteAccount("AMY", "Admin delete"));
  EXPECT_FALSE(Get("amy"));
  // Both balances, 40 and 7, go back to master, so every house total returns to zero.
  EXPECT_EQ(House().Totals(TCurrency::Primary), THouseTotals{});
  EXPECT_EQ(House().Totals(TCurrency::Secondary), THouseTotals{});
  EXPECT_TRUE(HasEvent("|Account|Account deleted for amy with balance 40 balance2 7"));
  // Master goes from -40 to 0: the setup took 40 from it and the deletion pays it back.
  EXPECT_TRUE(HasEvent("|House|Master +40 balance 0 (Admin delete)"));
  EXPECT_THAT(hooks.deleted, ElementsAre("amy"));
  FlushAll();
  EXPECT_TRUE(Query("Accounts.db", "SELECT Player FROM Players").empty());
  EXPECT_THAT(Query("PlayerData.db", "SELECT Author, Subject FROM Notes"), ElementsAre("Bob|cid"));
  // With amy's stored settings deleted, GetSettings falls back to the empty object.
  EXPECT_EQ(Data().GetSettings("amy"), "{}");
}

TEST_F(AccountOpsTest, ChatFloodStartsABan) {
  ManualClock clock(EncodeDateTime(2024, 3, 1, 12, 0) , 1'000'000);
  ScopedClock scoped(clock);
  ScopedSettings settings;
  // At most 2 lines per 10 seconds; a third line inside the period starts a chat ban.
  settings.Set(vtChatFloodMax, "2");
  settings.Set(vtChatFloodPeriod, "10");
  settings.Set(vtChatFloodPenalty, "1");
  auto a = Add("amy");
  EXPECT_TRUE(a->FloodCheck());
  clock.Advance(4000);
  EXPECT_TRUE(a->FloodCheck());
  clock.Advance(4000);
  EXPECT_FALSE(a->FloodCheck());  // three lines in 8 seconds
  // The ban is stored in Chat() as a formatted time 90 seconds after the current time.
  EXPECT_EQ(a->Chat(), FormatDateTime(16, NowLocal() + 90 * kMsPerSecond));
  clock.Advance(9000);
  EXPECT_TRUE(a->FloodCheck());  // the first two have left the period
}

TEST_F(AccountOpsTest, WrongVersionIsRefusedAndTheFileLeftAlone) {
  // A working store first: StoresReady reports an empty message.
  Credit(*Add("amy"), TCurrency::Primary, Chips("5"), "x", hkMaster);
  EXPECT_EQ(TAccountsPart(Accounts(), Data()).StoresReady(), "");
  // Destroys the stores so the file can be changed for each case.
  stores_.reset();
  struct Case {
    const char* sql;
    const char* message;
  };
  for (const Case& c : {Case{"UPDATE Meta SET Value = '6.00'", "Unexpected Accounts.db version found: 6.00"},
                        Case{"DELETE FROM Meta", "Unknown Accounts.db format found"}}) {
    { TDatabase(dir_ / "Accounts.db", TDatabase::OpenMode::kExisting).Exec(c.sql); }
    // The file's bytes before loading, to prove that neither the failed load nor any later call
    // writes to it.
    const std::string before = ReadFileBytes(dir_ / "Accounts.db");
    TStores stores(dir_.Path(), log_, updates_);
    EXPECT_EQ(stores.accountsMessage, c.message);
    EXPECT_EQ(stores.accounts.LoadMessage(), c.message);
    EXPECT_FALSE(stores.accounts.DBReady());
    EXPECT_EQ(stores.accounts.Accounts().Count(), 0);
    EXPECT_EQ(stores.accounts.Vacuum(), "Accounts.db not open");
    // Nothing is booked against a store that could never write it, and
    // the game server refuses to start.
    TAccountsPart part(stores.accounts, stores.playerData);
    // The part reports the load failure with its message and refuses to let the game server start.
    EXPECT_EQ(part.StoresReady(), std::string("Accounts.db is not loaded (") + c.message +
                                      "): the game server cannot start");
    // AddAccount still gives an account in memory, but every booking on it is refused: false, 0
    // taken, 0 net, and a house balance of 0.
    auto a = stores.accounts.AddAccount("amy");
    EXPECT_FALSE(testing::Credit(stores.accounts, *a, TCurrency::Primary, Chips("5"), "x", hkMaster));
    EXPECT_EQ(testing::Debit(stores.accounts, *a, TCurrency::Primary, Chips("5"), "x", negAllow, hkMaster), 0);
    EXPECT_EQ(testing::SetBalance(stores.accounts, *a, TCurrency::Primary, Chips("5"), "x", hkMaster), 0);
    EXPECT_EQ(testing::HouseInc(stores.accounts, hkMaster, TCurrency::Primary, Chips("5"), "x"), 0);
    EXPECT_EQ(a->Balance(TCurrency::Primary), 0);
    EXPECT_EQ(stores.accounts.House().Totals(TCurrency::Primary), THouseTotals{});
    // Each refusal is logged with the load failure and the booking's source, here "x".
    EXPECT_NE(log_.GetAllErrors().find("Booking refused for amy: Accounts.db is not loaded (x)"), std::string::npos);
    TAcctSettings form(stores.accounts);
    form.Player.Value = "bob";
    form.Balance.Value = "1000";
    // Creating an account with an opening balance is refused too.
    EXPECT_FALSE(stores.accounts.NewAccount(form, "New"));
    a->SaveAccount();
    stores.accounts.Close();
    // Even SaveAccount and Close left the file byte for byte as it was.
    EXPECT_EQ(ReadFileBytes(dir_ / "Accounts.db"), before);
  }
}

TEST_F(AccountOpsTest, WriteErrorStopsTheWriterAndKeepsLaterWritesInMemory) {
  auto a = WithBalance("amy", Chips("10"));
  // The setup is flushed so that balance 10 and master -10 are committed before the trigger blocks
  // inserts.
  FlushAll();
  {
    TDatabase db(dir_ / "Accounts.db", TDatabase::OpenMode::kExisting);
    // From now on every insert into Players aborts, so the next write group fails.
    db.Exec("CREATE TRIGGER NoWrites BEFORE INSERT ON Players BEGIN SELECT RAISE(ABORT, 'disk says no'); END");
  }
  Credit(*a, TCurrency::Primary, Chips("5"), "x", hkMaster);
  Accounts().Flush();  // returns once the writer has ended
  EXPECT_FALSE(Accounts().WriterRunning());
  // One fatal error, then one line listing the writes kept in memory: amy's row at 15 and master
  // at -15.
  EXPECT_THAT(log_.ErrorLines(),
              ElementsAre(::testing::HasSubstr("|FATAL DATABASE ERROR - Restart Server: Accounts.db write error"),
                          ::testing::HasSubstr("|Accounts.db writes kept in memory only: PlayerUpdate (amy, Balance "
                                               "15, Balance2 0); HouseUpdate (MasterAccount, -15)")));
  Credit(*a, TCurrency::Primary, Chips("5"), "x", hkMaster);
  a->SaveAccount();
  EXPECT_EQ(Accounts().PendingWrites(), 5u);  // the failed row and house row, then two more rows and a house row
  // Memory still books every credit: 10 + 5 + 5 = 20.
  EXPECT_EQ(a->Balance(TCurrency::Primary), Chips("20"));

  // A restart finds the last committed state.
  a.Release();
  // Destroying the stores drops the writes held in memory; the trigger is then dropped so the
  // restarted writer can work.
  stores_.reset();
  { TDatabase(dir_ / "Accounts.db", TDatabase::OpenMode::kExisting).Exec("DROP TRIGGER NoWrites"); }
  Reopen();
  // None of the failed or later writes reached the file: amy 10 and master -10, as committed after
  // the setup.
  EXPECT_EQ(Get("amy")->Balance(TCurrency::Primary), Chips("10"));
  EXPECT_EQ(House().Balance(hkMaster, TCurrency::Primary), Chips("-10"));
}

TEST_F(AccountOpsTest, ServiceStopSavesModifiedAccountsAndStartExpiresTransactions) {
  ScopedSettings settings;
  // The part that runs the service start and stop steps over both stores.
  TAccountsPart part(Accounts(), Data());
  auto a = Add("amy");
  auto b = Add("bob");
  b->SaveAccount();
  FlushAll();
  // amy is changed but never saved, bob is changed and saved, so the stop must write amy's row
  // itself.
  a->EditProfile([](TAccountProfile& p) { p.location = "Rome"; });  // modified, not saved
  b->EditProfile([](TAccountProfile& p) { p.level = "Gold"; });
  b->SaveAccount();
  EXPECT_TRUE(a->Modified());
  part.ServiceStopping();  // saves and waits until the rows are on disk
  EXPECT_FALSE(a->Modified());
  // Empty texts are the columns neither account set.
  EXPECT_THAT(Query("Accounts.db", "SELECT Player, Location, Level FROM Players ORDER BY Player"),
              ElementsAre("amy|Rome|", "bob||Gold"));

  // A transaction with source "old"; a one-day limit and a clock two days ahead make ExpireOld
  // delete it.
  Data().AddTransaction("amy", "Primary", "1", "1", "old");
  settings.Set(vtDBTransDays, "1");
  {
    ManualClock later(NowUtc() + 2 * kMsPerDay);
    ScopedClock scoped(later);
    part.ExpireOld();
  }
  // Flushes PlayerData.db before the query reads the file.
  Data().Flush();
  EXPECT_TRUE(Query("PlayerData.db", "SELECT * FROM Transactions").empty());
}

// The sum of every player balance and every house account: zero while the
// books balance.
TAmount BooksSum(TAccountsManager& accounts, TCurrency currency) {
  // Adds every player balance and five house totals; after amy is paid 100 from master the sum is
  // 100 + (-100) = 0.
  TAmount sum = 0;
  for (const auto& a : accounts.Accounts().Snapshot()) sum += a->Balance(currency);
  const THouseTotals h = accounts.House().Totals(currency);
  return sum + h.master + h.ring + h.rake + h.tourney + h.fee;
}

// A write group that fails half-way must leave nothing of itself in the file:
// a player row stored without its house row (or one side of a transfer)
// makes chips out of nothing at the next start.
TEST_F(AccountOpsTest, AFailedWriteNeverStoresHalfABooking) {
  struct Case {
    const char* name;
    const char* trigger;
    std::function<void(TAccountData& amy, TAccountData& bob)> booking;
  };
  // Three failures: the House insert after amy's row, the same for a secondary debit, and bob's
  // row after amy's in a transfer.
  const Case cases[] = {
      {"House write fails", "CREATE TRIGGER NoWrites BEFORE INSERT ON House BEGIN SELECT RAISE(ABORT, 'no'); END",
       [this](TAccountData& amy, TAccountData&) { Credit(amy, TCurrency::Primary, Chips("5"), "Bonus", hkMaster); }},
      {"House write fails, secondary", "CREATE TRIGGER NoWrites BEFORE INSERT ON House BEGIN SELECT RAISE(ABORT, 'no'); END",
       [this](TAccountData& amy, TAccountData&) {
         Debit(amy, TCurrency::Secondary, Chips("2"), "Buy-in", negAllow, hkRing);
       }},
      {"second Players write fails",
       "CREATE TRIGGER NoWrites BEFORE INSERT ON Players WHEN NEW.Player = 'bob' BEGIN SELECT RAISE(ABORT, 'no'); END",
       [this](TAccountData& amy, TAccountData& bob) {
         Transfer(amy, bob, TCurrency::Primary, Chips("30"), "To bob", "From amy");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case opens fresh stores and deletes whatever the previous case left, so amy and bob
    // start again from known balances.
    Reopen();
    // Deleting pays each balance back to master, so the books still sum to zero when the case
    // begins.
    for (const auto& a : Accounts().Accounts().Snapshot()) Accounts().DeleteAccount(a->Player(), "clean");
    auto amy = WithBalance("amy", Chips("100"));
    SetBalance(*amy, TCurrency::Secondary, Chips("10"), "setup", hkMaster);
    auto bob = Add("bob");
    // bob is saved and everything flushed, so the file holds both players before the trigger is
    // added.
    bob->SaveAccount();
    FlushAll();
    { TDatabase(dir_ / "Accounts.db", TDatabase::OpenMode::kExisting).Exec(c.trigger); }
    c.booking(*amy, *bob);
    Accounts().Flush();  // returns once the writer has ended
    EXPECT_FALSE(Accounts().WriterRunning());
    // The last error line lists the kept writes, beginning with amy's row.
    EXPECT_THAT(log_.ErrorLines().back(),
                ::testing::HasSubstr("|Accounts.db writes kept in memory only: PlayerUpdate (amy, "));

    amy.Release();
    bob.Release();
    stores_.reset();
    { TDatabase(dir_ / "Accounts.db", TDatabase::OpenMode::kExisting).Exec("DROP TRIGGER NoWrites"); }
    // After the restart both currencies sum to zero and the balances are those from before the
    // failed booking: amy 100 and 10, bob 0.
    Reopen();
    EXPECT_EQ(BooksSum(Accounts(), TCurrency::Primary), 0);
    EXPECT_EQ(BooksSum(Accounts(), TCurrency::Secondary), 0);
    EXPECT_EQ(Get("amy")->Balance(TCurrency::Primary), Chips("100"));
    EXPECT_EQ(Get("amy")->Balance(TCurrency::Secondary), Chips("10"));
    EXPECT_EQ(Get("bob")->Balance(TCurrency::Primary), 0);
  }
}

// A reference taken before the delete must not bring the account back.
TEST_F(AccountOpsTest, ADeletedAccountRefusesEveryBookingAndEveryWrite) {
  auto amy = WithBalance("amy", Chips("40"));
  auto bob = WithBalance("bob", Chips("10"));
  ASSERT_TRUE(Accounts().DeleteAccount("amy", "Admin delete"));
  // The house totals and the transaction count after the delete; nothing below may change them.
  const THouseTotals house = House().Totals(TCurrency::Primary);
  const std::size_t rows = Transactions().size();

  // amy's reference still works as an object, yet each booking on it is refused, in either
  // direction of a transfer.
  EXPECT_FALSE(Credit(*amy, TCurrency::Primary, Chips("5"), "Cash out", hkRing));
  EXPECT_FALSE(Credit(*amy, TCurrency::Secondary, Chips("5"), "Cash out", hkRing));
  EXPECT_EQ(Debit(*amy, TCurrency::Primary, Chips("5"), "Buy-in", negAllow, hkRing), 0);
  EXPECT_EQ(SetBalance(*amy, TCurrency::Primary, Chips("7"), "Reset", hkMaster), 0);
  EXPECT_EQ(Transfer(*amy, *bob, TCurrency::Primary, Chips("1"), "To bob", "From amy"), 0);
  EXPECT_EQ(Transfer(*bob, *amy, TCurrency::Primary, Chips("1"), "To amy", "From bob"), 0);
  // A profile edit and SaveAccount must not write her row back.
  amy->EditProfile([](TAccountProfile& p) { p.location = "Rome"; });
  amy->SaveAccount();
  // DeleteRecord on an account already deleted fails and sets both taken balances to 0.
  TBalances taken{1, 1};
  EXPECT_FALSE(amy->DeleteRecord(taken, "again"));
  EXPECT_EQ(taken[0] + taken[1], 0);

  // Her balance reads 0 in memory after the delete.
  EXPECT_EQ(amy->Balance(TCurrency::Primary), 0);
  EXPECT_EQ(bob->Balance(TCurrency::Primary), Chips("10"));
  EXPECT_EQ(House().Totals(TCurrency::Primary), house);
  EXPECT_EQ(Transactions().size(), rows);
  // Refusals name the booking's source: "Cash out" for the credit, "From bob" for the transfer
  // into amy.
  EXPECT_NE(log_.GetAllErrors().find("Booking refused for amy: the account was deleted (Cash out)"),
            std::string::npos);
  EXPECT_NE(log_.GetAllErrors().find("Booking refused for amy: the account was deleted (From bob)"), std::string::npos);
  FlushAll();
  // Only bob's row is in the file.
  EXPECT_THAT(Query("Accounts.db", "SELECT Player, Balance FROM Players"), ElementsAre("bob|10"));
  amy.Release();
  bob.Release();
  Reopen();
  EXPECT_FALSE(Get("amy"));
  EXPECT_EQ(BooksSum(Accounts(), TCurrency::Primary), 0);
}

TEST_F(AccountOpsTest, RowsWhoseNamesDifferOnlyInLetterCaseAreReported) {
  Accounts().Close();
  {
    TDatabase db(dir_ / "Accounts.db", TDatabase::OpenMode::kExisting);
    // Two pairs whose names differ only in letter case; the expectations keep amy and Bob, the
    // first row inserted of each pair.
    db.Exec("INSERT INTO Players (Player, Balance) VALUES ('amy', '10'), ('AMY', '25'), ('Bob', '3')");
    db.Exec("INSERT INTO Players (Player, Balance, Balance2) VALUES ('bob', '4', '1.50')");
  }
  Reopen();
  EXPECT_EQ(Get("amy")->Balance(TCurrency::Primary), Chips("10"));
  EXPECT_EQ(Get("bob")->Balance(TCurrency::Primary), Chips("3"));
  // One error line per skipped row, giving both of its balances.
  EXPECT_THAT(log_.ErrorLines(),
              ElementsAre(::testing::EndsWith("|Accounts.db row AMY (balance 25, balance2 0) not loaded: its name "
                                              "differs from row amy only in letter case; it stays in the file until "
                                              "an operator merges it"),
                          ::testing::EndsWith("|Accounts.db row bob (balance 4, balance2 1.50) not loaded: its name "
                                              "differs from row Bob only in letter case; it stays in the file until "
                                              "an operator merges it")));
  // The loaded account's writes leave the other row alone.
  Credit(*Get("amy"), TCurrency::Primary, Chips("1"), "x", hkMaster);
  FlushAll();
  // The credit changed only amy's row; AMY and bob still hold 25 and 4.
  EXPECT_THAT(Query("Accounts.db", "SELECT Player, Balance FROM Players ORDER BY Player"),
              ElementsAre("AMY|25", "Bob|3", "amy|11", "bob|4"));
}

// Amounts below a cent: the sign decides before the amount is rounded.
TEST_F(AccountOpsTest, ANegativeAmountBelowACentBooksNothing) {
  // Each booking below uses a negative raw amount below a cent: the credits still report success
  // and the debits take 0.
  auto a = WithBalance("amy", Chips("10"));
  const auto events = Events().size();
  const auto rows = Transactions().size();
  const std::vector<std::function<void()>> bookings = {
      [&] { EXPECT_TRUE(Credit(*a, TCurrency::Primary, -40, "x", hkMaster)); },
      [&] { EXPECT_TRUE(Credit(*a, TCurrency::Secondary, -49, "x", hkMaster)); },
      [&] { EXPECT_EQ(Debit(*a, TCurrency::Primary, -40, "x", negAllow, hkMaster), 0); },
      [&] { EXPECT_EQ(Debit(*a, TCurrency::Secondary, -1, "x", negZero, hkMaster), 0); },
  };
  for (const auto& booking : bookings) booking();
  // None of the four left an event, a transaction row or a change in either balance.
  EXPECT_EQ(Events().size(), events);
  EXPECT_EQ(Transactions().size(), rows);
  EXPECT_EQ(a->Balance(TCurrency::Primary), Chips("10"));
  EXPECT_EQ(a->Balance(TCurrency::Secondary), 0);
}

// Rake, fee and login counters: each adds to its own field in its own
// currency, keeps every digit in memory, and is stored (in cents) so that a
// restart finds it.
TEST_F(AccountOpsTest, StatisticsCountersAddToTheirOwnFieldAndSurviveARestart) {
  struct Case {
    const char* name;
    std::function<void(TAccountData&)> once;  // run three times
    // ERake, ERake2, PRake, PRake2, TFees, TFees2 after three runs
    std::array<TAmount, 6> stats;
    int logins;
    bool refreshes;  // a console refresh per run
  };
  static constexpr TCurrency P = TCurrency::Primary, S = TCurrency::Secondary;
  // Three AddStats(P, {3333, 1, 0}) give eRake 9999 and pRake 3, and three AddStats(S, {0, 0,
  // 12345}) give TFees2 37035; IncLogins touches no stat and refreshes nothing.
  const Case cases[] = {
      {"IncRake", [](TAccountData& a) { a.AddStats(P, {3333, 1, 0}); }, {9999, 0, 3, 0, 0, 0}, 0, true},
      {"IncRake2", [](TAccountData& a) { a.AddStats(S, {1, 3333, 0}); }, {0, 3, 0, 9999, 0, 0}, 0, true},
      {"IncFees", [](TAccountData& a) { a.AddStats(P, {0, 0, 3333}); }, {0, 0, 0, 0, 9999, 0}, 0, true},
      {"IncFees2", [](TAccountData& a) { a.AddStats(S, {0, 0, 12345}); }, {0, 0, 0, 0, 0, 37035}, 0, true},
      {"IncLogins", [](TAccountData& a) { a.IncLogins(); }, {0, 0, 0, 0, 0, 0}, 3, false},
  };
  auto stats = [](const TAccountData& a) {
    const TPlayStats p = a.Stats(TCurrency::Primary), s = a.Stats(TCurrency::Secondary);
    return std::array<TAmount, 6>{p.eRake, s.eRake, p.pRake, s.pRake, p.tFees, s.tFees};
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "p" + std::to_string(++n);
    auto a = Add(name);
    DrainUpdates(updates_);
    for (int i = 0; i < 3; ++i) c.once(*a);
    EXPECT_EQ(stats(*a), c.stats);
    EXPECT_EQ(a->Logins(), c.logins);
    // IncLogins returns the new count, so every account ends one login above c.logins, which the
    // restart check expects.
    EXPECT_EQ(a->IncLogins(), c.logins + 1);
    // Counters mark the account modified without saving it; SaveAccount below writes the row.
    EXPECT_TRUE(a->Modified());
    EXPECT_EQ(DrainUpdates(updates_), c.refreshes ? std::vector<std::string>{"Ref " + name} : std::vector<std::string>{});
    a->SaveAccount();
  }
  FlushAll();
  Reopen();
  n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto a = Get("p" + std::to_string(++n));
    ASSERT_TRUE(a);
    std::array<TAmount, 6> stored = c.stats;
    // Stored amounts are cut to cents, so after the restart each stat reads as RoundToCents of
    // what memory held.
    for (TAmount& v : stored) v = RoundToCents(v);
    EXPECT_EQ(stats(*a), stored);
    EXPECT_EQ(a->Logins(), c.logins + 1);
  }
}

// A new name moves the registry key and replaces the stored row: a restart
// finds the account once, under its new name, with its money.
TEST_F(AccountOpsTest, RenamingMovesTheKeyAndReplacesTheRow) {
  struct Case {
    const char* from;
    const char* to;
  };
  // Amelia is a new name; BOB differs from bob only in letter case, and the key must still move.
  for (const Case& c : {Case{"amy", "Amelia"}, Case{"bob", "BOB"}}) {
    SCOPED_TRACE(c.to);
    auto a = WithBalance(c.from, Chips("25"));
    FlushAll();
    a->SetPlayer(c.to);
    EXPECT_EQ(a->Player(), c.to);
    auto found = Get(c.to);
    ASSERT_TRUE(found);
    // The lookup under the new name gives the same object, not another one.
    EXPECT_EQ(found.get(), a.get());
    EXPECT_THAT(Accounts().Accounts().GetKeyList(), ::testing::Contains(c.to));
    EXPECT_THAT(Accounts().Accounts().GetKeyList(), ::testing::Not(::testing::Contains(c.from)));
  }
  // A name another account holds, in any letter case, is refused.
  auto cid = Add("cid");
  // AMELIA matches Amelia when letter case is ignored, so the rename throws and cid keeps its
  // name.
  EXPECT_THROW(cid->SetPlayer("AMELIA"), std::invalid_argument);
  EXPECT_EQ(cid->Player(), "cid");
  EXPECT_EQ(Get("amelia")->Player(), "Amelia");

  FlushAll();
  // One row per account under its new name; the rows under the old names are gone.
  EXPECT_THAT(Query("Accounts.db", "SELECT Player, Balance FROM Players ORDER BY Player"),
              ElementsAre("Amelia|25", "BOB|25"));
  Reopen();
  EXPECT_THAT(Accounts().Accounts().GetKeyList(), ElementsAre("Amelia", "BOB"));
  EXPECT_EQ(Get("amelia")->Balance(TCurrency::Primary), Chips("25"));
  // Both balances were paid from master, so the books still sum to zero.
  EXPECT_EQ(BooksSum(Accounts(), TCurrency::Primary), 0);
}

// A renamed account keeps what PlayerData.db holds for it: the notes it wrote
// and those written about it, its client settings and its transactions move
// to the new name, whatever letter case they were stored in; other players'
// rows stay. A row left under the new name gives way instead of stopping the
// writer.
TEST_F(AccountOpsTest, RenamingMovesTheNotesSettingsAndTransactions) {
  auto amy = WithBalance("amy", Chips("25"));
  Add("Bob");
  Data().SaveNote("amy", "Bob", "3", "No", "calls everything", true);
  Data().SaveNote("amy", "*labels*", "0", "Yes", "[\"\",\"Fish\"]", true);
  // Stored about "AMY": the move must match any letter case.
  Data().SaveNote("Bob", "AMY", "2", "Yes", "bluffs", true);
  Data().SaveNote("Bob", "cid", "1", "Yes", "tight", true);
  Data().SaveSettings("amy", "{\"Tab\":\"ring\"}");
  Data().SaveSettings("Bob", "{\"Tab\":\"sng\"}");
  // Left behind by an earlier account of the new name.
  Data().SaveSettings("Amelia", "{\"Tab\":\"old\"}");
  Data().SaveNote("Bob", "Amelia", "5", "Yes", "stale", true);
  FlushAll();

  // The rename moves notes, settings and transactions, and the credit that follows must be booked
  // under the new name.
  amy->SetPlayer("Amelia");
  Credit(*amy, TCurrency::Primary, Chips("5"), "after the rename", hkMaster);
  FlushAll();
  // The stale rows under Amelia gave way instead of stopping the writer.
  EXPECT_TRUE(Data().WriterRunning());

  // amy's two notes now belong to Amelia, and Bob's note about AMY replaced his stale one about
  // Amelia (colour 2, not 5).
  EXPECT_THAT(Query("PlayerData.db", "SELECT Author, Subject, Color FROM Notes ORDER BY Author, Subject"),
              ElementsAre("Amelia|*labels*|0", "Amelia|Bob|3", "Bob|Amelia|2", "Bob|cid|1"));
  const TNotesJson notes = Data().GetNotes("Amelia");
  EXPECT_EQ(notes.count, 2);
  EXPECT_NE(notes.note.find("calls everything"), std::string::npos) << notes.note;
  EXPECT_EQ(Data().GetNotes("amy").count, 0);
  // amy's settings replaced the stale ones left under Amelia.
  EXPECT_EQ(Data().GetSettings("Amelia"), "{\"Tab\":\"ring\"}");
  EXPECT_EQ(Data().GetSettings("amy"), "{}");
  EXPECT_EQ(Data().GetSettings("Bob"), "{\"Tab\":\"sng\"}");
  EXPECT_THAT(Query("PlayerData.db", "SELECT Player, Change, Source FROM Transactions ORDER BY rowid"),
              ElementsAre("Amelia|25|setup", "Amelia|5|after the rename"));
  // The search by player finds both rows with "amelia" in lower case.
  EXPECT_EQ(Data().GetTransactions("0000", "9999", "amelia", false).count, 2);

  // A change of letter case alone moves them too.
  amy->SetPlayer("AMELIA");
  FlushAll();
  // A rename that changes letter case alone moves the settings, notes and transactions as well.
  EXPECT_EQ(Data().GetSettings("AMELIA"), "{\"Tab\":\"ring\"}");
  EXPECT_EQ(Data().GetNotes("AMELIA").count, 2);
  // Every transaction row now carries AMELIA.
  EXPECT_THAT(Query("PlayerData.db", "SELECT DISTINCT Player FROM Transactions"), ElementsAre("AMELIA"));
}

}  // namespace
}  // namespace vl::testing
