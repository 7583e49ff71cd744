// Login, logout and the lobby's account requests over recording
// connections: the order of the login checks, suspension texts, session
// keys, recovery and validation codes, the older session ended by a newer
// login, the logout question and the stored client settings.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include "accounts/accounts_manager.h"
#include "core/helpers/datetime.h"
#include "core/helpers/hash.h"
#include "sessions/account_requests.h"
#include "sessions/login.h"
#include "sessions/session_fixture.h"
#include "sessions/session_work.h"
#include "web/connect/invalid_logins.h"
#include "temp_folder.h"

namespace vl::testing {
namespace {

// Drives the lobby's login and account handlers through LoginTest, a SessionTest fixture that
// binds them to its own invalid-login counter, password pacing, delay queue and mail queue. A test
// adds accounts with Account, opens recording sessions with Open, feeds packets to ProcessPacket
// and reads the answers back with Drain and ReadJsonObject. A wrong password defers its answer
// onto delayWork_, and mail goes out on mailWork_, so those answers can be read only after the
// queue is drained. Packet numbers come from NextPNum per session, and the fixture's destructor
// removes every account name it recorded. Every stored test hash is built with kSalt, which is
// also the salt LoginSalt is expected to return.
constexpr const char* kSalt = "0A1B2C3D";

// A loopback port that nothing listens on: connecting to it fails at once.
int ClosedLoopbackPort() {
  // The socket is bound to port 0, read back and closed without ever listening, so the returned
  // port has no listener when a test uses it.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 in addr lets the system pick a free port, and getsockname then reads back the port it
  // picked.
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t length = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length);
  close(fd);
  return ntohs(addr.sin_port);
}

// Each test builds its accounts and sessions afresh, and the destructor removes the accounts again
// so that names can be reused by the next test.
class LoginTest : public SessionTest {
 protected:
  // Every test has its own guards and queues, so it starts with no address
  // blocked or waiting for its next password check.
  LoginTest() {
    // The brace groups pair the invalid-login counter with the pacing and the mail queue with its
    // sender. Every object passed here is a member, so the handlers count and queue into this
    // test's state only.
    BindLoginHandlers({blacklist_, {invalidLogins_, pacing_}, delayWork_, {mailWork_, mailSender_}});
    BindAccountRequests();
  }
  // This removes every name in accounts_: those added by Account and names pushed by hand, such as
  // an account the handler itself creates.
  ~LoginTest() override {
    for (const auto& name : accounts_) AccountsManager().Accounts().RemoveKey(name);
  }

  // The stored hash is SaltedHash(password, kSalt), and the email is made from the name. Because
  // Login's default NextHash replaces that hash on success, a test that logs in again resets it
  // with SetPasswordHash first.
  VLRef<TAccountData> Account(const std::string& name, const std::string& password = "secret") {
    auto acct = AccountsManager().AddAccount(name);
    EXPECT_TRUE(acct) << name;
    accounts_.push_back(name);
    acct->SetPasswordHash(SaltedHash(password, kSalt));
    acct->EditProfile([&](TAccountProfile& p) { p.email = name + "@example.com"; });
    return acct;
  }

  // This builds the Hash member a client sends: SHA-256 hex of the password followed by the salt.
  // The tests expect it to pass against the SaltedHash of the same password and salt.
  static std::string Proof(const std::string& password, const std::string& salt = kSalt) {
    return Sha256Hex(password + salt);
  }

  // Sends a password login and returns the "Login" answer (or "" when none).
  TNameValues Login(TOpened& o, const std::string& name, const std::string& password,
                    std::vector<std::pair<std::string, std::string>> more = {},
                    const std::string& next = SaltedHash("secret", "FFFF0000")) {
    // An empty next leaves NextHash out, which is how the refusal cases send none. The default is
    // a hash under another salt, so any successful login changes the stored hash.
    std::vector<std::pair<std::string, std::string>> members{{"Player", name}, {"Hash", Proof(password)}};
    if (!next.empty()) members.emplace_back("NextHash", next);
    for (auto& m : more) members.push_back(std::move(m));
    o.session->ProcessPacket(Msg(o, "Login", NextPNum(o), members), o.conn);
    // This is empty when the answer is deferred, as it is after a wrong password until delayWork_
    // is drained.
    return LoginAnswer(o);
  }

  static TNameValues LoginAnswer(const TOpened& o) {
    // All pending frames are consumed, including the ones that are not Login, so a later Drain
    // sees only frames sent after this call.
    for (const auto& frame : Drain(o)) {
      TNameValues m = ReadJsonObject(frame);
      if (m.Value("Command") == "Login") return m;
    }
    return {};
  }

  // After the handshake's 1.
  std::int64_t NextPNum(const TOpened& o) { return ++pnum_.try_emplace(o.session->GetID(), 1).first->second; }

  // The next packet number per session ID. A test that numbers packets by hand writes its last
  // number here to keep the count in step.
  std::map<std::string, std::int64_t> pnum_;
  std::vector<std::string> accounts_;
  // Its Count() rises by one for each wrong password seen.
  TInvalidLogins invalidLogins_;
  // After a wrong password from an address, this holds that address's next password check, on any
  // connection, until delayWork_ is drained.
  TPasswordPacing pacing_;
  // Last, so that they stop before what their calls use goes.
  TSessionWork delayWork_{"VL_Delay"};
  TMailSender mailSender_;
  // Members are destroyed in reverse order, so mailWork_ stops before mailSender_, and delayWork_
  // stops before pacing_ and invalidLogins_.
  TSessionWork mailWork_{"VL_SessionMail"};
};

TEST_F(LoginTest, PasswordLoginReplacesTheHashAndSendsTheLoginSequence) {
  Set(vtSiteNews, "Line one\nLine two");
  Set(vtSiteNewsShow, "Yes");
  Set(vtGenderEnable, "No");
  auto acct = Account("Amy");
  auto o = Open();
  // The name is sent in another case, yet the account is found and the salt answered is the stored
  // one.
  o.session->ProcessPacket(Msg(o, "LoginRequest", 2, {{"Player", "AMY"}}), o.conn);
  const auto salt = ReadJsonObject(Drain(o).at(0));
  EXPECT_EQ(salt.Value("Command"), "LoginSalt");
  EXPECT_EQ(salt.Value("Salt"), kSalt);

  const std::string next = SaltedHash("secret", "ABCDEF01");
  // Packets 2 and 3 are numbered by hand here; setting the count to 3 keeps NextPNum in step for
  // this session.
  pnum_[o.session->GetID()] = 3;
  o.session->ProcessPacket(Msg(o, "Login", 3, {{"Player", "amy"}, {"Hash", Proof("secret")}, {"NextHash", next}}),
                           o.conn);
  const auto frames = Drain(o);
  // News comes last and appears only because SiteNewsShow is Yes and the news text is not empty.
  EXPECT_EQ(Commands(frames), (std::vector<std::string>{"Login", "PlayerSettings", "PlayerNotes", "TablesSitting",
                                                        "TablesWaiting", "News"}));
  const TNameValues ok = ReadJsonObject(frames[0]);
  EXPECT_EQ(ok.Value("Status"), "Ok");
  EXPECT_EQ(ok.Value("Player"), "Amy");  // the stored spelling
  EXPECT_EQ(ok.Value("PlayerKey").size(), 20u);
  EXPECT_FALSE(ok.Has("Gender"));  // GenderEnable is off by default
  // Each newline in the news text becomes a <br>.
  EXPECT_EQ(ReadJsonObject(frames[5]).Value("Text"), "Line one<br>Line two");
  // On success the sent NextHash replaces the stored hash and also becomes the session's identity
  // seed.
  EXPECT_EQ(acct->PasswordHash(), next);
  EXPECT_EQ(o.session->Identity().seed, next);
  EXPECT_EQ(o.session->GetPlayer(), "Amy");
  EXPECT_TRUE(acct->LoggedIn());
  EXPECT_EQ(acct->Logins(), 1);
  EXPECT_EQ(acct->Profile().firstLogin, "2025-03-01 12:00");

  // The proof made with the old salt no longer matches; the answer waits a
  // second and the address has one bad password more.
  auto other = Open("10.0.0.9");
  Set(vtBadPasswordMax, "5");
  const auto before = invalidLogins_.Count();
  // The proof still uses kSalt while the stored hash now uses another salt, so the password check
  // fails and the answer is deferred.
  EXPECT_TRUE(Login(other, "Amy", "secret").empty());
  delayWork_.Drain();
  EXPECT_EQ(LoginAnswer(other).Value("Text"), "Invalid password");
  EXPECT_EQ(invalidLogins_.Count(), before + 1);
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
    // Going by the expectation at the end of the loop: a true value means the stored hash is still
    // the kSalt one, and only the two validation refusals leave NextHash stored.
    bool hashKept = true;  // refusals after the password check keep the new hash
  };
  const std::string next = SaltedHash("secret", "FFFF0000");
  // After the loop resets everything, each case arranges only the condition it names, so the text
  // shows which check refused. Redirect is Yes only for the session-key refusals.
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
    // Suspension, validation code, stored hash and both settings are reset here, because an
    // earlier case may have changed any of them.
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
  // The 16-character form drops the seconds. If the clock began on a whole minute, now is 30 s
  // past it, and now + 60 s truncates to 30 s from now; the text then rounds that up to one
  // minute.
  const std::string until = FormatDateTime(16, NowLocal() + 60'000);  // 30 seconds from now
  acct->SetSuspend(until);
  auto o = Open();
  EXPECT_EQ(Login(o, "Amy", "secret").Value("Text"), "This account has been suspended until " +
                                                         LocalTextToUtc(until + ":00", 16) +
                                                         " UTC:<br><br>Days: 0<br>Hours: 0<br>Minutes: 1");
  // The first attempt was refused before the hash changed, so the same proof works once the
  // suspension has ended.
  clock_.Advance(60'000);  // over: the login goes on
  EXPECT_EQ(Login(o, "Amy", "secret").Value("Status"), "Ok");
}

TEST_F(LoginTest, SessionKeyLogsInOnce) {
  auto acct = Account("Amy");
  acct->SetSessionKey("KEY-1");
  auto first = Open();
  // No Hash is sent: the session key alone logs the session in.
  first.session->ProcessPacket(Msg(first, "Login", 2, {{"Player", "Amy"}, {"SessionKey", "KEY-1"}}), first.conn);
  EXPECT_EQ(LoginAnswer(first).Value("Status"), "Ok");
  EXPECT_EQ(first.session->Identity().seed, "KEY-1");
  // The key is cleared once it is used, so the second connection's use of it fails.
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
  // The code matches after its spaces are trimmed and its case is ignored. With recovery allowed
  // this logs in despite the wrong password and stores the new hash.
  EXPECT_EQ(Login(o, "Amy", "guess", {{"ValCode", " p0000abcd "}}, next).Value("Status"), "Ok");
  EXPECT_EQ(acct->PasswordHash(), next);
  EXPECT_EQ(acct->ValCode(), "");

  auto bob = Account("Bob", "forgotten");
  bob->SetValCode("P0000ABCD");
  Set(vtAllowPasswordRecovery, "No");
  auto p = Open("10.0.0.8");
  // With recovery off, the code does not help, and the login is handled like a wrong password with
  // a deferred answer.
  Login(p, "Bob", "guess", {{"ValCode", "P0000ABCD"}}, next);
  delayWork_.Drain();
  EXPECT_EQ(LoginAnswer(p).Value("Text"), "Invalid password");
  EXPECT_EQ(bob->ValCode(), "");  // the first attempt cleared it
}

// A reset code is of use only while recovery is allowed (the first login
// clears it otherwise), so without recovery no code is made or sent.
TEST_F(LoginTest, ResetIsRefusedWhileRecoveryIsOff) {
  auto acct = Account("Amy");
  // The refusal must be the same whether or not email validation is on.
  for (const char* validate : {"Yes", "No"}) {
    SCOPED_TRACE(validate);
    Set(vtValidateEmails, validate);
    Set(vtAllowPasswordRecovery, "No");
    auto o = Open();
    o.session->ProcessPacket(Msg(o, "ResetPassword", NextPNum(o), {{"Player", "Amy"}}), o.conn);
    std::vector<std::string> texts;
    for (const auto& frame : Drain(o)) {
      const TNameValues m = ReadJsonObject(frame);
      if (m.Value("Command") == "Message") texts.push_back(m.Value("Text"));
    }
    EXPECT_EQ(texts, std::vector<std::string>{"Password resets are currently disabled"});
    // No code is stored, so nothing could have been mailed.
    EXPECT_EQ(acct->ValCode(), "");
  }
}

TEST_F(LoginTest, AfterAWrongPasswordTheAddressWaitsItsTurnOnEveryConnection) {
  Set(vtAllowDupePCs, "Yes");  // every test session has the same PC
  Account("Amy");
  Account("Bob");
  auto first = Open("10.0.0.5");
  auto second = Open("10.0.0.5");
  auto elsewhere = Open("10.0.0.6");
  // Empty: the wrong password's answer waits on delayWork_.
  EXPECT_TRUE(Login(first, "Amy", "wrong").empty());
  // Even the right password, on another connection of that address, is
  // checked only when its turn comes; other addresses are not held.
  EXPECT_TRUE(Login(second, "Amy", "secret").empty());
  EXPECT_EQ(Login(elsewhere, "Bob", "secret").Value("Status"), "Ok");
  EXPECT_TRUE(second.session->GetPlayer().empty());
  // Draining releases both answers in turn: the wrong password first, and then the held check that
  // succeeds.
  delayWork_.Drain();
  EXPECT_EQ(LoginAnswer(first).Value("Text"), "Invalid password");
  EXPECT_EQ(LoginAnswer(second).Value("Status"), "Ok");
  EXPECT_EQ(second.session->GetPlayer(), "Amy");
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
  // The older session is gone from the registry and its connection closed at once, although the
  // new login is refused.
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
  // With no table hooks set, the question is a plain Ok.
  o.session->ProcessPacket(Msg(o, "LogoutRequest", NextPNum(o)), o.conn);
  EXPECT_EQ(ReadJsonObject(Drain(o).at(0)).Value("Message"), "Ok");

  UpdateSessionHooks([](TSessionHooks& h) {
    h.ringActivity = [](const std::string&, std::vector<TTableActivity>& out) {
      // The flag separates a waiting-list entry (false) from a seated one (true). Table names are
      // HTML-escaped in the message, ring tables are listed before tournaments, and every line
      // ends in <br>.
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
    // A plain Logout passes force as false, as the expected list shows.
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
  // A Logout closes its connection after a delay, unlike the immediate close of a session ended by
  // a newer login.
  EXPECT_TRUE(o.conn->ClosedAfterDelay());
}

TEST_F(LoginTest, LoginAnswerCarriesTheFieldsItsSettingsAllow) {
  TempFolder folder;
  const auto avatar = folder / "amy.png";
  WriteFileBytes(avatar, "abc");  // CRC-32 352441C2
  auto acct = Account("Amy");
  acct->EditProfile([&](TAccountProfile& p) {
    p.avatar = 0;
    // The spaces around the path are trimmed before the file is looked up and its checksum is
    // taken.
    p.avatarFile = " " + avatar.string() + " ";
    p.gender = "Female";
    p.location = "Lisbon";
    p.realName = "Amy <b>Pond</b>";
    // custom is indexed from 0, so c1 to c5 go into slots 0 to 4 and match the captions
    // CustomField1 to CustomField5.
    for (int n = 1; n <= 5; ++n) p.custom[static_cast<std::size_t>(n - 1)] = "c" + std::to_string(n);
  });
  acct->SetPermissions("vip gold");
  struct Case {
    std::string what;
    std::vector<std::pair<TVarType, std::string>> settings;
    std::vector<std::pair<std::string, std::string>> fields;  // after Permissions, in order
  };
  // Gender, location and real name appear only when their setting is on; a custom field appears
  // only when its caption is not blank. The real name goes out without escaping.
  const Case cases[] = {
      {"gated fields off, no captions",
       {{vtGenderEnable, "No"}, {vtLocationEnable, "No"}, {vtRealNameEnable, "No"}},
       {{"Email", "Amy@example.com"}}},
      {"gated fields on, captions 2 and 5 (a blank caption counts as none)",
       {{vtGenderEnable, "Yes"}, {vtLocationEnable, "Yes"}, {vtRealNameEnable, "Yes"},
        {vtCustomField1, " "}, {vtCustomField2, "Club"}, {vtCustomField5, "Referrer"}},
       {{"Gender", "Female"}, {"Location", "Lisbon"}, {"RealName", "Amy <b>Pond</b>"}, {"Email", "Amy@example.com"},
        {"Custom2", "c2"}, {"Custom5", "c5"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // All captions are cleared first, so that the previous case's captions do not carry over.
    for (TVarType vt : {vtCustomField1, vtCustomField2, vtCustomField3, vtCustomField4, vtCustomField5})
      Set(vt, "");
    for (const auto& [vt, value] : c.settings) Set(vt, value);
    // The previous iteration's login replaced the hash, so it is reset before each login.
    acct->SetPasswordHash(SaltedHash("secret", kSalt));
    auto o = Open();
    const TNameValues ok = Login(o, "Amy", "secret");
    ASSERT_EQ(ok.Value("Status"), "Ok");
    std::vector<std::pair<std::string, std::string>> fields;
    // Iterating the answer gives its members in the order they were sent, which is how the field
    // order is checked.
    for (const auto& [name, value] : ok) fields.emplace_back(name, ok.Value(name));
    std::vector<std::pair<std::string, std::string>> expected = {
        {"Command", "Login"}, {"Status", "Ok"}, {"Player", "Amy"}, {"PlayerKey", ok.Value("PlayerKey")},
        {"Avatar", "0"}, {"AvatarFile", "Yes"}, {"AvatarCrc", "352441C2"}, {"Permissions", "vip gold"}};
    expected.insert(expected.end(), c.fields.begin(), c.fields.end());
    EXPECT_EQ(fields, expected);
  }
  // Without an avatar file the checksum is zero.
  acct->EditProfile([](TAccountProfile& p) {
    p.avatar = 7;
    // A path made only of spaces counts as no file, so AvatarFile is No and the checksum is eight
    // zeros.
    p.avatarFile = "  ";
  });
  acct->SetPasswordHash(SaltedHash("secret", kSalt));
  auto o = Open();
  const TNameValues ok = Login(o, "Amy", "secret");
  EXPECT_EQ(ok.Value("Avatar"), "7");
  EXPECT_EQ(ok.Value("AvatarFile"), "No");
  EXPECT_EQ(ok.Value("AvatarCrc"), "00000000");
}

// Local time five and a half hours ahead of UTC and without summer time:
// the suspension's end is shown in UTC, with the days, hours and minutes left.
TEST_F(LoginTest, SuspensionTextInAnotherTimeZone) {
  const char* old = getenv("TZ");
  const std::string saved = old ? old : "";
  setenv("TZ", "Asia/Kolkata", 1);
  tzset();
  auto acct = Account("Amy");
  // Noon UTC is 17:30 in this zone.
  clock_.SetUtcMs(EncodeDateTime(2025, 3, 1, 12, 0));  // 17:30 local
  acct->SetSuspend("2025-03-02 19:30");  // one day and two hours from now, local
  auto o = Open();
  const std::string text = Login(o, "Amy", "secret").Value("Text");
  // TZ is restored and tzset is called again before the check, so the tests that follow see the
  // original zone.
  if (old) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
  tzset();
  EXPECT_EQ(text, "This account has been suspended until 2025-03-02 14:00 UTC:<br><br>Days: 1<br>Hours: 2<br>Minutes: 0");
}

// "New" shows the news only to a player whose previous login is older than
// the news date; "Yes" always, "No" never, and an empty news text never.
TEST_F(LoginTest, SiteNewsByShowModeAndDate) {
  auto acct = Account("Amy");
  Set(vtSiteNewsDate, "2025-02-20 08:00");
  struct Case {
    std::string show, news, lastLogin;
    bool shown;
  };
  // A last login equal to the news date does not show the news, so under New the last login must
  // be strictly older than the news date.
  const Case cases[] = {
      {"New", "Hello", "2025-02-19 23:59", true},   {"New", "Hello", "2025-02-20 08:00", false},
      {"New", "Hello", "2025-02-21 10:00", false},  {"New", "Hello", "0000-00-00 00:00", true},
      {"Yes", "Hello", "2025-02-21 10:00", true},   {"No", "Hello", "2025-02-19 10:00", false},
      {"Yes", "", "2025-02-19 10:00", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.show + " after " + c.lastLogin);
    Set(vtSiteNewsShow, c.show);
    Set(vtSiteNews, c.news);
    acct->EditProfile([&](TAccountProfile& p) { p.lastLogin = c.lastLogin; });
    // The previous case's login replaced the hash, so it is reset before each login.
    acct->SetPasswordHash(SaltedHash("secret", kSalt));
    auto o = Open();
    std::vector<std::pair<std::string, std::string>> members{{"Player", "Amy"}, {"Hash", Proof("secret")},
                                                             {"NextHash", SaltedHash("secret", "FFFF0000")}};
    o.session->ProcessPacket(Msg(o, "Login", NextPNum(o), members), o.conn);
    const auto frames = Drain(o);
    const auto commands = Commands(frames);
    ASSERT_EQ(commands.front(), "Login");
    // When the news is shown it is the last frame of the login sequence.
    EXPECT_EQ(commands.back() == "News", c.shown);
    if (c.shown) {
      EXPECT_EQ(ReadJsonObject(frames.back()).Value("Text"), c.news);
    }
  }
}

// Code requests: disabled, unknown names, nothing pending, and a mail server
// that cannot be reached (the failure is logged and shown, the code kept).
// Accounts.db in a temporary folder for the life of a test: a new account's
// starting balance is booked only against a loaded store.
class ScopedAccountsStore {
 public:
  // An empty string from LoadAccounts means the store loaded.
  ScopedAccountsStore() { EXPECT_EQ(AccountsManager().LoadAccounts(dir_.Path()), ""); }
  ~ScopedAccountsStore() { AccountsManager().Close(); }
  ScopedAccountsStore(const ScopedAccountsStore&) = delete;
  ScopedAccountsStore& operator=(const ScopedAccountsStore&) = delete;

 private:
  // This member is destroyed after the destructor body, so the store is closed before its folder
  // goes.
  TempFolder dir_;
};

TEST_F(LoginTest, CodeRequestsAndMailFailures) {
  // The test creates a new account below, and booking its starting balance needs a loaded store.
  ScopedAccountsStore store;
  auto amy = Account("Amy");
  // This returns the first Message text among the pending frames and discards the rest, or
  // "(none)" if there is no Message.
  const auto dialog = [](const TOpened& o) {
    for (const auto& frame : Drain(o)) {
      const TNameValues m = ReadJsonObject(frame);
      if (m.Value("Command") == "Message") return m.Value("Text");
    }
    return std::string("(none)");
  };
  auto o = Open();
  o.session->ProcessPacket(Msg(o, "ResendValCode", NextPNum(o), {{"Player", "Amy"}}), o.conn);
  EXPECT_EQ(dialog(o), "Account validation is currently disabled");

  Set(vtSMTPHost, "127.0.0.1");
  // A port with no listener, so each mail attempt fails to connect.
  Set(vtSMTPPort, std::to_string(ClosedLoopbackPort()));
  Set(vtValidateEmails, "Yes");
  o.session->ProcessPacket(Msg(o, "ResendValCode", NextPNum(o), {{"Player", "Zed<"}}), o.conn);
  // The unknown name is HTML-escaped in the dialog.
  EXPECT_EQ(dialog(o), "Unknown player: Zed&lt;");
  o.session->ProcessPacket(Msg(o, "ResendValCode", NextPNum(o), {{"Player", "amy"}}), o.conn);
  EXPECT_EQ(dialog(o), "No validation is pending for this account.");

  amy->SetValCode("0A0B0C0D");
  o.session->ProcessPacket(Msg(o, "ResendValCode", NextPNum(o), {{"Player", "amy"}}), o.conn);
  // The mail is sent on mailWork_, so the error dialog exists only after the queue is drained.
  mailWork_.Drain();
  EXPECT_EQ(dialog(o), "An error occurred attempting to send the validation code");
  // The code survives the failed send, so a later resend can still deliver it.
  EXPECT_EQ(amy->ValCode(), "0A0B0C0D");
  std::string errors = LogData().GetAllErrors();
  EXPECT_NE(errors.find(") sending validation code to Amy at Amy@example.com"), std::string::npos) << errors;
  EXPECT_NE(errors.find("Email failure ("), std::string::npos) << errors;

  Set(vtAllowPasswordRecovery, "Yes");
  o.session->ProcessPacket(Msg(o, "ResetPassword", NextPNum(o), {{"Player", "Amy"}}), o.conn);
  mailWork_.Drain();
  EXPECT_EQ(dialog(o), "An error occurred attempting to send the validation code");
  // A reset code has 9 characters and begins with P, while a validation code has 8, as Bea's does
  // below.
  EXPECT_EQ(amy->ValCode().size(), 9u);
  EXPECT_EQ(amy->ValCode()[0], 'P');
  errors = LogData().GetAllErrors();
  EXPECT_NE(errors.find(") sending password change code to Amy at Amy@example.com"), std::string::npos) << errors;

  // A new account is created even when its code cannot be mailed.
  Set(vtAllowNewAccounts, "Yes");
  // The name is recorded before the packet, so the destructor removes Bea whatever the assertions
  // do.
  accounts_.push_back("Bea");
  o.session->ProcessPacket(Msg(o, "NewAccount", NextPNum(o),
                               {{"Player", "Bea"}, {"Hash", SaltedHash("pw", kSalt)}, {"Email", "bea@example.com"}}),
                           o.conn);
  mailWork_.Drain();
  std::vector<std::string> dialogs;
  for (const auto& frame : Drain(o)) {
    const TNameValues m = ReadJsonObject(frame);
    if (m.Value("Command") == "Message") dialogs.push_back(m.Value("Text"));
  }
  // The creation dialog comes before the mail error: creation does not wait for the mail, and a
  // failed mail does not undo it.
  EXPECT_EQ(dialogs, (std::vector<std::string>{"New account has been created for Bea",
                                               "An error occurred attempting to send the validation code"}));
  auto bea = AccountsManager().Accounts().GetKeyObject("Bea");
  ASSERT_TRUE(bea);
  EXPECT_EQ(bea->ValCode().size(), 8u);
  EXPECT_NE(LogData().GetAllErrors().find(") sending validation code to Bea at bea@example.com"), std::string::npos);
}

TEST(ClientSettingsText, StringsStayJsonWhenWrittenBack) {
  // With its second argument true, the read keeps the values in a form that ClientSettingsText
  // writes back unchanged: the escaped quotes, the number and the array all come out exactly as
  // they went in.
  const TNameValues read = ReadJsonObject(R"({"Theme":"say \"hi\"","Size":12,"List":[1,2]})", true);
  EXPECT_EQ(ClientSettingsText(read), R"({"Theme":"say \"hi\"","Size":12,"List":[1,2]})");
}

}  // namespace
}  // namespace vl::testing
