// The account form: its lists, defaults, how it applies values to an account,
// the stored row, validation messages and password hashes.

#include "accounts/acct_settings.h"

#include <gmock/gmock.h>

#include <stdexcept>

#include "accounts/account_hooks.h"
#include "accounts/players_table.h"
#include "accounts_fixture.h"
#include "core/helpers/datetime.h"
#include "core/helpers/hash.h"
#include "platform/clock.h"

namespace vl::testing {
namespace {

using ::testing::ElementsAre;

// Tests for the account form, checking the order and naming of its field lists, the defaults it
// takes from settings and the clock, and how SaveTo and LoadFrom move values between the form and
// an account. They also cover the stored row that DBSave builds, the salted password hash format,
// the messages of both validation passes, and opening a new account through the form. Each test
// gets Accounts(), House(), Transactions() and Data() from the AccountsTest fixture. This helper
// flattens a property list to its names so whole lists can be compared in order.
std::vector<std::string> Names(const TAcctSettings::TPropList& list) {
  std::vector<std::string> names;
  for (const auto& [name, prop] : list) names.push_back(name);
  return names;
}

class AcctSettingsTest : public AccountsTest {
 protected:
  // A form that passes both validations.
  std::unique_ptr<TAcctSettings> ValidForm() {
    // The form is built unloaded, and only Player and Email are set, so each validation case below
    // fails only through the one field it changes.
    auto form = std::make_unique<TAcctSettings>(Accounts());
    form->Player.Value = "amy";
    form->Email.Value = "amy@example.com";
    return form;
  }
};

TEST_F(AcctSettingsTest, ListsAndDefaults) {
  ScopedSettings settings;
  // The starting-balance setting is what Balance takes as its default, checked below as "1500".
  settings.Set(vtBalanceStarting, "1500");
  // A fixed manual clock makes the LastReset default stable, so it can be compared with
  // FormatDateTime(16, NowLocal()) read in the same test.
  ManualClock clock(1'700'000'000'000);
  ScopedClock scoped(clock);
  TAcctSettings form(Accounts());

  std::vector<std::string> columns(kPlayerColumns.begin(), kPlayerColumns.end());
  EXPECT_EQ(Names(form.DBList), columns);
  const auto grid = Names(form.GridList);
  ASSERT_EQ(grid.size(), 42u);
  EXPECT_THAT(std::vector<std::string>(grid.begin(), grid.begin() + 4), ElementsAre("Player", "Online", "Creator", "Admin"));
  EXPECT_EQ(std::count(grid.begin(), grid.end(), "PasswordHash"), 0);
  // Grid names need not match member names: "AvFile" resolves to AvatarFile and "Online" to
  // LoggedIn.
  EXPECT_EQ(TAcctSettings::Find(form.GridList, "AvFile"), &form.AvatarFile);
  EXPECT_EQ(TAcctSettings::Find(form.GridList, "Online"), &form.LoggedIn);
  ASSERT_EQ(form.EditList.size(), 43u);
  EXPECT_EQ(form.EditList[6].first + " " + form.EditList[7].first, "Password PasswordHash");
  const auto api = Names(form.APIList);
  ASSERT_EQ(api.size(), 48u);
  // The API list uses its own names for the password pair (PW, PWHash) and ends with SessionID.
  EXPECT_EQ(api[6] + " " + api[7] + " " + api.back(), "PW PWHash SessionID");

  EXPECT_EQ(form.Balance.Value, "1500");
  EXPECT_EQ(form.Balance2.Value, "0");
  EXPECT_EQ(form.LastReset.Value, FormatDateTime(16, NowLocal()));
  EXPECT_EQ(form.Gender.PickList, "Male|Female|Unspecified");
  EXPECT_EQ(form.Avatar.Value, "1");
  EXPECT_EQ(form.Balance.AdminKey, "acctBalance");
  EXPECT_TRUE(form.Balance.isNum());
  // Balance carries an admin key while RegChips has an empty one.
  EXPECT_EQ(form.RegChips.AdminKey, "");
  EXPECT_THAT(form.Custom2.Help, ::testing::StartsWith("Optional custom field 2."));
}

// A text the account refuses stops the whole edit before any money moves:
// no field of the profile changes and no balance is booked.
TEST_F(AcctSettingsTest, ARefusedTextLeavesTheProfileAndTheBalancesAlone) {
  auto a = Accounts().AddAccount("amy");
  TAcctSettings form(Accounts());
  form.LoadFrom(*a, false);
  form.Title.Value = "Banker";
  form.Balance.Value = "250";
  // The newline in Note is the refused text; Title and Balance are changed too, to show that
  // neither reaches the account.
  form.Note.Value = "two\nlines";
  const TAccountProfile profile = a->Profile();
  // The profile snapshot taken just before lets the next check prove that nothing was written.
  EXPECT_THROW(form.SaveTo(*a, true, "Admin", ""), std::invalid_argument);
  EXPECT_EQ(a->Profile(), profile);
  EXPECT_EQ(a->Balance(TCurrency::Primary), 0);
  EXPECT_EQ(House().Totals(TCurrency::Primary), THouseTotals{});
  EXPECT_TRUE(Transactions().empty());
}

TEST_F(AcctSettingsTest, SaveToNormalisesAndBooksTheBalance) {
  auto a = Accounts().AddAccount("amy");
  // Amounts are scaled by 10000: 400 is 4000000, and the 1000 set below becomes 10000000.
  SetBalance(*a, TCurrency::Primary, 4000000, "setup", hkMaster);  // 400
  {
    TAcctSettings form(Accounts());
    form.LoadFrom(*a, false);
    form.Gender.Value = "FEMALE";
    form.Balance.Value = "1000";
    // The 60 r's between spaces are trimmed and then cut to 50 characters.
    form.RealName.Value = "  " + std::string(60, 'r') + " ";
    // "Yes" for Chat is stored as kNoTime, while "No" below is stored as kForever.
    form.Chat.Value = "Yes";
    form.PasswordHash.Value = "0a1b2c3d-" + std::string(64, 'e');
    // The net booking is 1000 - 400 = +600, taken from the Master house account, which ends at
    // -4000000 - 6000000 = -10000000.
    form.SaveTo(*a, true, "Admin", "raise");
    EXPECT_EQ(a->Profile().gender, "Female");
    EXPECT_EQ(a->Profile().realName, std::string(50, 'r'));
    EXPECT_EQ(a->Chat(), kNoTime);
    // Login compares upper-case digests.
    EXPECT_EQ(a->PasswordHash(), "0A1B2C3D-" + std::string(64, 'E'));
  }
  EXPECT_EQ(a->Balance(TCurrency::Primary), 10000000);
  EXPECT_EQ(House().Balance(hkMaster, TCurrency::Primary), -10000000);
  EXPECT_TRUE(HasEvent("|Account|amy set balance 1000 net +600 (Admin: raise)"));
  EXPECT_TRUE(HasEvent("|House|Master -600 balance -1000 (Admin amy)"));

  TAcctSettings f2(Accounts());
  // "FEMALE" matched Female above, but "f" does not match any pick and becomes "Unspecified".
  f2.Gender.Value = "f";
  f2.Gender.canEdit = true;
  f2.Chat.Value = "No";
  f2.Chat.canEdit = true;
  auto before = a->RowValues();
  // f2 is never loaded from the account and only Gender and Chat are marked editable, so this
  // checks that only those two columns of the row change.
  f2.SaveTo(*a, false, "Admin", "");
  EXPECT_EQ(f2.Gender.Value, "Unspecified");  // written back into the form
  auto after = a->RowValues();
  before[static_cast<std::size_t>(PlayerColumnIndex("Gender"))] = "Unspecified";
  before[static_cast<std::size_t>(PlayerColumnIndex("Chat"))] = std::string(kForever);
  EXPECT_EQ(after, before);  // nothing else touched, the balance least of all
}

TEST_F(AcctSettingsTest, LoadFromAndDBSaveGiveTheStoredRow) {
  struct Hooks final : IAccountHooks {
    // A hook reports 25000 primary chips in play, which the form shows as "2.50" under the same
    // 10000 scale.
    TAmount ChipsInPlay(const std::string&, TCurrency c) override { return c == TCurrency::Primary ? 25000 : 0; }
    std::string SessionID(const std::string& player) override { return "S-" + player; }
  } hooks;
  Accounts().SetHooks(&hooks);
  auto a = Accounts().AddAccount("amy");
  a->EditProfile([](TAccountProfile& p) { p.location = "Rome"; });
  a->SetLoggedIn(true);
  TAcctSettings form(Accounts());
  form.Password.Value = "secret";
  // Extra API fields such as RingChips and SessionID are filled only when apiInclude is set, so
  // RingChips2 stays empty.
  form.RingChips.apiInclude = true;
  form.SessionID.apiInclude = true;
  form.LoadFrom(*a, true);
  // Hooks are removed before DBSave, so the row it builds must come from what LoadFrom already
  // copied.
  Accounts().SetHooks(nullptr);
  const TDbRequest row = form.DBSave();
  EXPECT_EQ(row.statement, "PlayerUpdate");
  EXPECT_EQ(row.values, a->RowValues());
  EXPECT_EQ(form.LoggedIn.Value, "Yes");
  // Loading clears the typed password, so it never reaches the stored row.
  EXPECT_EQ(form.Password.Value, "");
  EXPECT_EQ(form.RingChips.Value, "2.50");
  EXPECT_EQ(form.RingChips2.Value, "");  // not asked for
  EXPECT_EQ(form.SessionID.Value, "S-amy");
}

TEST_F(AcctSettingsTest, PasswordHashForm) {
  TAcctSettings form(Accounts());
  const std::string hex64(64, 'a');
  // A valid hash is eight hex digits, a dash, then exactly 64 hex digits; a wrong length, a space
  // for the dash or a non-hex digit fails.
  const struct {
    std::string hash;
    bool ok;
  } cases[] = {
      {"0A1B2C3D-" + hex64, true},
      {"0a1b2c3d-" + hex64, true},  // either letter case
      {"0A1B2C3D-" + hex64.substr(1), false},
      {"0A1B2C3D-" + hex64 + "a", false},
      {"0A1B2C3D " + hex64, false},
      {"0A1B2C3G-" + hex64, false},
      {"", false},
  };
  for (const auto& c : cases) {
    form.PasswordHash.Value = c.hash;
    EXPECT_EQ(form.HashOK(), c.ok) << c.hash;
  }
  form.Password.Value = "pässword";
  // PasswordToHash draws an eight-digit upper-case hex salt and stores salt and digest together.
  form.PasswordToHash();
  EXPECT_TRUE(form.HashOK());
  EXPECT_TRUE(CheckSaltedHash("pässword", form.PasswordHash.Value));
  // Hashing again with the stored salt prefix reproduces the same value.
  EXPECT_EQ(form.PasswordHash.Value, SaltedHash("pässword", form.PasswordHash.Value.substr(0, 8)));
  EXPECT_EQ(form.PasswordHash.Value.substr(0, 8).find_first_not_of("0123456789ABCDEF"), std::string::npos);
}

TEST_F(AcctSettingsTest, Validate1Messages) {
  ScopedSettings settings;
  auto other = Accounts().AddAccount("bob");
  other->EditProfile([](TAccountProfile& p) { p.email = "Taken@Example.com"; });
  struct Case {
    // Each case applies one change to a valid form and gives the expected first message, with an
    // empty string meaning it passes.
    std::function<void(TAcctSettings&)> change;
    std::string message;
  };
  const Case cases[] = {
      {[](TAcctSettings&) {}, ""},
      {[](TAcctSettings& f) { f.Location.Value = "a\r\nb"; }, "Invalid line terminator character in Location"},
      {[](TAcctSettings& f) { f.Player.Value = "ab"; }, "Player name must from 3 to 12 characters in length"},
      {[](TAcctSettings& f) { f.Player.Value = "abcdefghijklm"; }, "Player name must from 3 to 12 characters in length"},
      {[](TAcctSettings& f) { f.Player.Value = "Zoë_9-x"; }, ""},
      {[](TAcctSettings& f) { f.Player.Value = "amy!"; },
       "Player name may only contain letters, numbers, dashes, and underscores"},
      {[](TAcctSettings& f) { f.Player.Value = "dEaLeR"; }, "dEaLeR is a reserved player name"},
      {[](TAcctSettings& f) { f.Title.Value = std::string(15, 't'); }, ""},
      {[](TAcctSettings& f) { f.Title.Value = std::string(16, 't'); }, "Title cannot exceed 15 characters in length"},
      {[](TAcctSettings& f) { f.Level.Value = std::string(51, 'l'); }, "Level cannot exceed 50 characters in length"},
      {[](TAcctSettings& f) { f.Email.Value = "amy.example.com"; }, "Email address is invalid or incomplete"},
      {[](TAcctSettings& f) { f.Email.Value = "taken@example.COM"; }, "Email address already used by another player"},
      {[](TAcctSettings& f) { f.Avatar.Value = "65"; }, "Avatar index must be from 0 to 64"},
      {[](TAcctSettings& f) { f.Avatar.Value = "x"; }, "Avatar index must be from 0 to 64"},
      {[](TAcctSettings& f) { f.Avatar.Value = "0"; }, "Must specify an avatar file when avatar index is 0"},
      {[](TAcctSettings& f) { f.AvatarFile.Value = "/no/such/avatar.png"; }, "Avatar file not found"},
      {[](TAcctSettings& f) { f.Custom3.Value = std::string(101, 'c'); }, "Custom field 3 exceeds 100 character limit"},
      {[](TAcctSettings& f) { f.Note.Value = std::string(251, 'n'); }, "Note exceeds 250 character limit"},
  };
  for (const Case& c : cases) {
    auto form = ValidForm();
    c.change(*form);
    // Both flags set means the player name rules and the e-mail rules are checked.
    EXPECT_EQ(form->Validate1(true, true), c.message) << c.message;
  }
  // The same e-mail on the account itself is no duplicate; names unchecked skip the name rules.
  auto form = ValidForm();
  // The taken e-mail belongs to bob, and the name and e-mail checks ignore letter case, so an
  // account named "BOB" keeps it without a duplicate message.
  form->Player.Value = "BOB";
  form->Email.Value = "taken@example.com";
  EXPECT_EQ(form->Validate1(true, true), "");
  form->Player.Value = "x";
  // With both flags off, the too-short name "x" raises no message.
  EXPECT_EQ(form->Validate1(false, false), "");
  // Turning off Unicode names changes the character rule, so "Zoë", accepted earlier, now fails
  // with the ASCII message.
  settings.Set(vtAllowUnicodeNames, "No");
  form->Player.Value = "Zoë";
  EXPECT_EQ(form->Validate1(true, false), "Player name may only contain ASCII letters, numbers, dashes, and underscores");
}

TEST_F(AcctSettingsTest, Validate2Messages) {
  // Validate2 covers the token lists, numbers and date fields that Validate1 leaves alone.
  const std::pair<std::function<void(TAcctSettings&)>, std::string> cases[] = {
      {[](TAcctSettings&) {}, ""},
      {[](TAcctSettings& f) { f.Permissions.Value = "VIP, Club7"; }, ""},
      {[](TAcctSettings& f) { f.Permissions.Value = "VIP, ABCDEFGHIJKLMNOP"; }, "Permissions contains invalid token"},
      {[](TAcctSettings& f) { f.Tickets.Value = "Sat 1"; }, "Tickets contains invalid token"},
      {[](TAcctSettings& f) { f.Balance.Value = "ten"; }, "Balance is not a valid number"},
      {[](TAcctSettings& f) { f.Balance2.Value = "ten"; }, "Balance2 is not a valid number"},
      {[](TAcctSettings& f) { f.Balance2.Value = "-12.5"; }, ""},
      {[](TAcctSettings& f) { f.Logins.Value = "-1"; }, "Logins is not a valid number"},
      {[](TAcctSettings& f) { f.FirstLogin.Value = "2024-01-01"; }, "First Login must in the form: YYYY-MM-DD HH:MM"},
      {[](TAcctSettings& f) { f.LastReset2.Value = ""; }, "Last Reset2 must in the form: YYYY-MM-DD HH:MM"},
      {[](TAcctSettings& f) { f.Suspend.Value = "9999-99-99 99:99"; }, ""},
      {[](TAcctSettings& f) { f.Suspend.Value = "2024-13-01 10:00"; }, "Suspend date must in the form: YYYY-MM-DD HH:MM"},
      {[](TAcctSettings& f) { f.Chat.Value = "soon"; }, "Chat date must in the form: YYYY-MM-DD HH:MM"},
  };
  for (const auto& [change, message] : cases) {
    auto form = ValidForm();
    change(*form);
    EXPECT_EQ(form->Validate2(), message) << message;
  }
}

TEST_F(AcctSettingsTest, NewAccountTakesItsStartingBalanceFromTheBankAndNoOldTransactions) {
  // An account of the same name, in other letter case, lived and was deleted.
  auto old = Accounts().AddAccount("ZOË");
  Credit(*old, TCurrency::Primary, 500000, "old", hkMaster);
  // The handle is released before the account is deleted.
  old.Release();
  // The delete by "zoë" matches "ZOË", so the name lookup ignores case beyond ASCII.
  ASSERT_TRUE(Accounts().DeleteAccount("zoë", "Admin"));

  auto form = ValidForm();
  form->Player.Value = "Zoë";
  form->Balance.Value = "1000";
  // The form's Balance becomes the starting balance, taken from Master, and the old 50 credit does
  // not show in Master's final -10000000.
  auto acct = Accounts().NewAccount(*form, "New");
  ASSERT_TRUE(acct);
  EXPECT_FALSE(Accounts().NewAccount(*form, "New"));  // the name is taken
  EXPECT_EQ(House().Balance(hkMaster, TCurrency::Primary), -10000000);
  // The store is flushed so the transaction query below sees the new booking.
  Data().Flush();
  const auto listing = Data().GetTransactions("0000", "9999", "zoë", false);
  // Only one change is listed for the name, so the deleted account's transactions do not carry
  // over to the new one.
  EXPECT_EQ(listing.count, 1) << listing.source;
  EXPECT_EQ(listing.change, "[\"1000\"]");
}

}  // namespace
}  // namespace vl::testing
