// Login, logout and the lobby's account requests over recording
// connections: the order of the login checks, suspension texts, session
// keys, recovery and validation codes, the older session ended by a newer
// login, the logout question and the stored client settings.

#include <gtest/gtest.h>

#include "accounts/accounts_manager.h"
#include "core/helpers/datetime.h"
#include "core/helpers/hash.h"
#include "sessions/account_requests.h"
#include "sessions/login.h"
#include "sessions/session_fixture.h"
#include "sessions/session_work.h"
#include "web/connect/invalid_logins.h"

namespace vl::testing {
namespace {

constexpr const char* kSalt = "0A1B2C3D";

class LoginTest : public SessionTest {
 protected:
  LoginTest() {
    BindLoginHandlers();
    BindAccountRequests();
  }
  ~LoginTest() override {
    for (const auto& name : accounts_) AccountsManager().Accounts().RemoveKey(name);
  }

  VLRef<TAccountData> Account(const std::string& name, const std::string& password = "secret") {
    auto acct = AccountsManager().AddAccount(name);
    EXPECT_TRUE(acct) << name;
    accounts_.push_back(name);
    acct->SetPasswordHash(SaltedHash(password, kSalt));
    acct->SetEmail(name + "@example.com");
    return acct;
  }

  static std::string Proof(const std::string& password, const std::string& salt = kSalt) {
    return Sha256Hex(password + salt);
  }

  // Sends a password login and returns the "Login" answer (or "" when none).
  TNameValues Login(TOpened& o, const std::string& name, const std::string& password,
                    std::vector<std::pair<std::string, std::string>> more = {},
                    const std::string& next = SaltedHash("secret", "FFFF0000")) {
    std::vector<std::pair<std::string, std::string>> members{{"Player", name}, {"Hash", Proof(password)}};
    if (!next.empty()) members.emplace_back("NextHash", next);
    for (auto& m : more) members.push_back(std::move(m));
    o.session->ProcessPacket(Msg(o, "Login", NextPNum(o), members), o.conn);
    return LoginAnswer(o);
  }

  static TNameValues LoginAnswer(const TOpened& o) {
    for (const auto& frame : Drain(o)) {
      TNameValues m = ReadJsonObject(frame);
      if (m.Value("Command") == "Login") return m;
    }
    return {};
  }

  // After the handshake's 1.
  std::int64_t NextPNum(const TOpened& o) { return ++pnum_.try_emplace(o.session->GetID(), 1).first->second; }

  std::map<std::string, std::int64_t> pnum_;
  std::vector<std::string> accounts_;
};

TEST_F(LoginTest, PasswordLoginReplacesTheHashAndSendsTheLoginSequence) {
  Set(vtSiteNews, "Line one\nLine two");
  Set(vtSiteNewsShow, "Yes");
  Set(vtGenderEnable, "No");
  auto acct = Account("Amy");
  auto o = Open();
  o.session->ProcessPacket(Msg(o, "LoginRequest", 2, {{"Player", "AMY"}}), o.conn);
  const auto salt = ReadJsonObject(Drain(o).at(0));
  EXPECT_EQ(salt.Value("Command"), "LoginSalt");
  EXPECT_EQ(salt.Value("Salt"), kSalt);

  const std::string next = SaltedHash("secret", "ABCDEF01");
  pnum_[o.session->GetID()] = 3;
  o.session->ProcessPacket(Msg(o, "Login", 3, {{"Player", "amy"}, {"Hash", Proof("secret")}, {"NextHash", next}}),
                           o.conn);
  const auto frames = Drain(o);
  EXPECT_EQ(Commands(frames), (std::vector<std::string>{"Login", "PlayerSettings", "PlayerNotes", "TablesSitting",
                                                        "TablesWaiting", "News"}));
  const TNameValues ok = ReadJsonObject(frames[0]);
  EXPECT_EQ(ok.Value("Status"), "Ok");
  EXPECT_EQ(ok.Value("Player"), "Amy");  // the stored spelling
  EXPECT_EQ(ok.Value("PlayerKey").size(), 20u);
  EXPECT_FALSE(ok.Has("Gender"));  // GenderEnable is off by default
  EXPECT_EQ(ReadJsonObject(frames[5]).Value("Text"), "Line one<br>Line two");
  EXPECT_EQ(acct->PasswordHash(), next);
  EXPECT_EQ(o.session->GetSeed(), next);
  EXPECT_EQ(o.session->GetPlayer(), "Amy");
  EXPECT_TRUE(acct->LoggedIn());
  EXPECT_EQ(acct->Logins(), 1);
  EXPECT_EQ(acct->FirstLogin(), "2025-03-01 12:00");

  // The proof made with the old salt no longer matches; the answer waits a
  // second and the address has one bad password more.
  auto other = Open("10.0.0.9");
  Set(vtBadPasswordMax, "5");
  const auto before = InvalidLogins().Count();
  EXPECT_TRUE(Login(other, "Amy", "secret").empty());
  DelayWork().Drain();
  EXPECT_EQ(LoginAnswer(other).Value("Text"), "Invalid password");
  EXPECT_EQ(InvalidLogins().Count(), before + 1);
}

TEST_F(LoginTest, RefusalsInTheirOrder) {
  Account("Amy");
  struct Case {
    std::string what;
    std::function<void()> arrange;
    std::vector<std::pair<std::string, std::string>> more;
    std::string next;  // "" sends no NextHash
    std::string text;
    std::string redirect = "No";
    bool hashKept = true;  // refusals after the password check keep the new hash
  };
  const std::string next = SaltedHash("secret", "FFFF0000");
  const Case cases[] = {
      {"indefinite suspension", [] { AccountsManager().Accounts().GetKeyObject("Amy")->SetSuspend(kForever); },
       {}, next, "This account has been suspended indefinitely"},
      {"session keys required", [this] { Set(vtRequireSessionKeys, "Yes"); }, {}, next,
       "No session key specified, direct logins not allowed", "Yes"},
      {"no NextHash", [] {}, {}, "", "Invalid password"},
      {"malformed NextHash", [] {}, {}, "ABC-123", "Invalid password"},
      {"validation pending", [this] {
         Set(vtValidateEmails, "Yes");
         AccountsManager().Accounts().GetKeyObject("Amy")->SetValCode("12345678");
       }, {}, next, "Account not yet validated. Enter your validation code on the Login dialog. If you did not receive your code via email you can request it again with the \"Resend Validation Code\" button.", "No", false},
      {"wrong validation code", [this] {
         Set(vtValidateEmails, "Yes");
         AccountsManager().Accounts().GetKeyObject("Amy")->SetValCode("12345678");
       }, {{"ValCode", "87654321"}}, next, "Validation code is incorrect.", "No", false},
      {"session key never issued", [] {}, {{"SessionKey", ""}}, next, "Session key is invalid or expired",
       "Yes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto acct = AccountsManager().Accounts().GetKeyObject("Amy");
    acct->SetSuspend(kNoTime);
    acct->SetValCode("");
    acct->SetPasswordHash(SaltedHash("secret", kSalt));
    Set(vtRequireSessionKeys, "No");
    Set(vtValidateEmails, "No");
    c.arrange();
    auto o = Open();
    const TNameValues answer = Login(o, "Amy", "secret", c.more, c.next);
    EXPECT_EQ(answer.Value("Status"), "Error");
    EXPECT_EQ(answer.Value("Text"), c.text);
    EXPECT_EQ(answer.Value("Redirect"), c.redirect);
    EXPECT_TRUE(o.session->GetPlayer().empty());
    EXPECT_EQ(acct->PasswordHash(), c.hashKept ? SaltedHash("secret", kSalt) : next);
  }
}

TEST_F(LoginTest, SuspensionEndingWithinAMinuteShowsOneMinute) {
  auto acct = Account("Amy");
  clock_.Advance(30'000);
  const std::string until = FormatDateTime(16, NowLocal() + 60'000);  // 30 seconds from now
  acct->SetSuspend(until);
  auto o = Open();
  EXPECT_EQ(Login(o, "Amy", "secret").Value("Text"), "This account has been suspended until " +
                                                         LocalTextToUtc(until + ":00", 16) +
                                                         " UTC:<br><br>Days: 0<br>Hours: 0<br>Minutes: 1");
  clock_.Advance(60'000);  // over: the login goes on
  EXPECT_EQ(Login(o, "Amy", "secret").Value("Status"), "Ok");
}

TEST_F(LoginTest, SessionKeyLogsInOnce) {
  auto acct = Account("Amy");
  acct->SetSessionKey("KEY-1");
  auto first = Open();
  first.session->ProcessPacket(Msg(first, "Login", 2, {{"Player", "Amy"}, {"SessionKey", "KEY-1"}}), first.conn);
  EXPECT_EQ(LoginAnswer(first).Value("Status"), "Ok");
  EXPECT_EQ(first.session->GetSeed(), "KEY-1");
  EXPECT_EQ(acct->SessionKey(), "");

  auto second = Open("10.0.0.7");
  second.session->ProcessPacket(Msg(second, "Login", 2, {{"Player", "Amy"}, {"SessionKey", "KEY-1"}}), second.conn);
  EXPECT_EQ(LoginAnswer(second).Value("Text"), "Session key is invalid or expired");
}

TEST_F(LoginTest, RecoveryCodeWorksOnlyWhileRecoveryIsAllowed) {
  auto acct = Account("Amy", "forgotten");
  const std::string next = SaltedHash("new one", "12341234");
  Set(vtAllowPasswordRecovery, "Yes");
  acct->SetValCode("P0000ABCD");
  auto o = Open();
  EXPECT_EQ(Login(o, "Amy", "guess", {{"ValCode", " p0000abcd "}}, next).Value("Status"), "Ok");
  EXPECT_EQ(acct->PasswordHash(), next);
  EXPECT_EQ(acct->ValCode(), "");

  auto bob = Account("Bob", "forgotten");
  bob->SetValCode("P0000ABCD");
  Set(vtAllowPasswordRecovery, "No");
  auto p = Open("10.0.0.8");
  Login(p, "Bob", "guess", {{"ValCode", "P0000ABCD"}}, next);
  DelayWork().Drain();
  EXPECT_EQ(LoginAnswer(p).Value("Text"), "Invalid password");
  EXPECT_EQ(bob->ValCode(), "");  // the first attempt cleared it
}

TEST_F(LoginTest, ANewerLoginEndsTheOlderSessionEvenWhenItFailsTheAddressCheck) {
  Set(vtAllowDupeIPs, "No");
  Set(vtAllowDupePCs, "Yes");
  auto acct = Account("Amy");
  Account("Bob");
  std::vector<std::string> logouts;
  UpdateSessionHooks([&](TSessionHooks& h) { h.newLogout = [&](const std::string& p) { logouts.push_back(p); }; });

  auto first = Open("10.0.0.5");
  ASSERT_EQ(Login(first, "Amy", "secret").Value("Status"), "Ok");
  auto bob = Open("10.0.0.6");
  ASSERT_EQ(Login(bob, "Bob", "secret").Value("Status"), "Ok");
  // Amy again, from Bob's address.
  acct->SetPasswordHash(SaltedHash("secret", kSalt));
  auto second = Open("10.0.0.6");
  EXPECT_EQ(Login(second, "Amy", "secret").Value("Text"), "Multiple logins from the same IP address are not allowed");
  EXPECT_FALSE(registry_->Get(first.session->GetID()));
  EXPECT_TRUE(first.conn->ClosedNow());
  EXPECT_EQ(logouts, std::vector<std::string>{"Amy"});
  EXPECT_NE(LogData().GetAllEvents().find("Amy logged out session " + first.session->GetID()), std::string::npos);
}

TEST_F(LoginTest, ASessionLogsInAsOnePlayerOnly) {
  Account("Amy");
  auto bob = Account("Bob");
  auto o = Open();
  ASSERT_EQ(Login(o, "Amy", "secret").Value("Status"), "Ok");
  EXPECT_EQ(Login(o, "Bob", "secret").Value("Text"), "Already logged in as Amy");
  EXPECT_EQ(o.session->GetPlayer(), "Amy");
  EXPECT_FALSE(bob->LoggedIn());
}

TEST_F(LoginTest, LogoutQuestionListsTheTables) {
  auto o = Open();
  Account("Amy");
  ASSERT_EQ(Login(o, "Amy", "secret").Value("Status"), "Ok");
  o.session->ProcessPacket(Msg(o, "LogoutRequest", NextPNum(o)), o.conn);
  EXPECT_EQ(ReadJsonObject(Drain(o).at(0)).Value("Message"), "Ok");

  UpdateSessionHooks([](TSessionHooks& h) {
    h.ringActivity = [](const std::string&, std::vector<TTableActivity>& out) {
      out.push_back({"Hold <em> 1", false});
      out.push_back({"Omaha", true});
    };
    h.tournamentActivity = [](const std::string&, std::vector<TTableActivity>& out) {
      out.push_back({"Cup - Table 2", true});
    };
  });
  o.session->ProcessPacket(Msg(o, "LogoutRequest", NextPNum(o)), o.conn);
  EXPECT_EQ(ReadJsonObject(Drain(o).at(0)).Value("Message"),
            "You are active at the tables listed below. Do you still want to logout?<br><br>"
            "In waiting list for Hold &lt;em&gt; 1<br>Seated at Omaha<br>Seated at Cup - Table 2<br>");
}

TEST_F(LoginTest, LogoutEndsTheSessionAndClearsTheOnlineFlag) {
  std::vector<std::string> withdrawn;
  UpdateSessionHooks([&](TSessionHooks& h) {
    h.unregisterRingGames = [&](const std::string& p) { withdrawn.push_back("ring " + p); };
    h.unregisterTournaments = [&](const std::string& p, bool force) {
      withdrawn.push_back("tournaments " + p + (force ? " forced" : ""));
    };
  });
  auto acct = Account("Amy");
  auto o = Open();
  ASSERT_EQ(Login(o, "Amy", "secret").Value("Status"), "Ok");
  o.session->ProcessPacket(Msg(o, "Logout", NextPNum(o)), o.conn);
  EXPECT_EQ(withdrawn, (std::vector<std::string>{"ring Amy", "tournaments Amy"}));
  EXPECT_FALSE(acct->LoggedIn());
  EXPECT_FALSE(registry_->Get(o.session->GetID()));
  EXPECT_TRUE(o.conn->ClosedAfterDelay());
}

TEST(ClientSettingsText, StringsStayJsonWhenWrittenBack) {
  const TNameValues read = ReadJsonObject(R"({"Theme":"say \"hi\"","Size":12,"List":[1,2]})", true);
  EXPECT_EQ(ClientSettingsText(read), R"({"Theme":"say \"hi\"","Size":12,"List":[1,2]})");
}

}  // namespace
}  // namespace vl::testing
