// Accounts over the wire with the real server: creation and its refusals,
// the salt exchange and password login, the one-session rule, the
// bad-password block, suspension, and the validation and reset codes sent
// through a real SMTP server.

#include <gtest/gtest.h>

#include <regex>

#include "callbacks/http_receiver.h"
#include "core/helpers/hash.h"
#include "integration/player_client.h"
#include "mail/smtp_test_server.h"
#include "temp_folder.h"

namespace vl::testing {
namespace {

// What a player's browser does, on one connection.
class TAccountClient {
 public:
  // The 101 status is the WebSocket upgrade answer. The handshake then reads up to the Session
  // message, so each test starts from a connection that already has its session ID.
  explicit TAccountClient(const ServerProcess& server) : client_(server) {
    EXPECT_EQ(client_.Status(), 101);
    client_.Handshake();
  }

  TNameValues Await(std::initializer_list<std::string> commands, std::chrono::milliseconds limit = 5s) {
    return client_.Await(commands, limit);
  }

  // rawName: the name goes into the message unescaped (control characters
  // as they are).
  TNameValues Create(const std::string& name, const std::string& password, const std::string& email,
                     bool rawName = false) {
    // With rawName the name is only wrapped in quotes, so a NUL or other control byte reaches the
    // server's JSON reader as it is rather than as an escape. An empty password sends an empty
    // Hash, which is how the "Password cannot be blank" case is reached.
    client_.Send("NewAccount", {{"Player", rawName ? "\"" + name + "\"" : JsonQuote(name)},
                                {"RealName", "\"A Player\""},
                                {"Hash", JsonQuote(password.empty() ? "" : SaltedHash(password, "00C0FFEE"))},
                                {"Location", "\"Home\""},
                                {"Email", JsonQuote(email)},
                                {"Avatar", "\"3\""},
                                {"Gender", "\"Female\""}});
    // Success answers ValidateAccount. Each refusal answers Login with Status Error, so waiting
    // for both ends the wait either way.
    return Await({"ValidateAccount", "Login"});
  }

  // LoginRequest, then Login with the proof for the salt received and a
  // new stored hash; the Login answer.
  TNameValues Login(const std::string& name, const std::string& password, const std::string& valCode = "") {
    // The salt must be asked for on this connection before Login, because the proof is computed
    // from it.
    client_.Send("LoginRequest", {{"Player", JsonQuote(name)}});
    const TNameValues salt = Await({"LoginSalt", "Login"});
    // An unknown or refused player gets a Login answer instead of LoginSalt; it is passed back
    // unchanged so the caller can check its Text.
    if (salt.Value("Command") != "LoginSalt") return salt;
    // The proof is the SHA-256 of the password followed by the salt. It is kept so a later test
    // can replay it.
    lastProof = Sha256Hex(password + salt.Value("Salt"));
    // The NextHash carries a fresh salt on every call. The server stores it in place of the old
    // hash, which is why the same proof cannot be used twice.
    return LoginWith(name, lastProof, SaltedHash(password, RandomSalt()), valCode);
  }

  TNameValues LoginWith(const std::string& name, const std::string& proof, const std::string& next,
                        const std::string& valCode = "") {
    // Kept so a test can compare it with the PasswordHash written to Accounts.db after a
    // successful login.
    lastNext = next;
    client_.Send("Login", {{"Player", JsonQuote(name)},
                           {"Hash", JsonQuote(proof)},
                           {"NextHash", JsonQuote(next)},
                           {"ValCode", JsonQuote(valCode)}});
    return Await({"Login"});
  }

  TPlayerClient& Raw() { return client_; }
  std::string lastProof, lastNext;

 private:
  // The counter is shared by every TAccountClient, so each call returns a different salt: the
  // first call formats 0x1001 as "00001001". Nine bytes hold the eight hex digits and the
  // terminating NUL.
  static std::string RandomSalt() {
    static int n = 0;
    char salt[9];
    std::snprintf(salt, sizeof salt, "%08X", 0x1000 + ++n);
    return salt;
  }
  TPlayerClient client_;
};

class LoginIT : public ::testing::Test {
 protected:
  // The path is built by plain concatenation, so it relies on DataFolder ending in a separator.
  std::string Accounts() const { return server_.DataFolder() + "Accounts.db"; }
  // Waits until the writer has put the value into the file.
  bool StoredAs(const std::string& db, const std::string& sql, const std::string& expected) {
    // The server writes the databases on its own schedule, so the query is repeated for up to five
    // seconds. Only the first row counts, and an empty result counts as not yet stored.
    return WaitFor(
        [&] {
          const auto rows = QueryRows(server_.DataFolder() + db, sql);
          return !rows.empty() && rows.front() == expected;
        },
        5s);
  }

  bool LogHas(const std::string& text) {
    // The event log is polled the same way, because its entries appear some time after the answer
    // the client got.
    return WaitFor([&] { return server_.EventLog().find(text) != std::string::npos; }, 5s);
  }

  ServerProcess server_;
};

TEST_F(LoginIT, PasswordLoginReplacesTheHashAndEndsTheOlderSession) {
  StartOnlineWith(server_, {{"BalanceStarting", "1000"}, {"AllowDupeIPs", "Yes"}, {"AllowDupePCs", "Yes"}});
  TAccountClient first(server_);
  ASSERT_EQ(first.Create("Amy", "secret", "amy@example.com").Value("Command"), "ValidateAccount");
  EXPECT_EQ(first.Await({"Message"}).Value("Text"), "New account has been created for Amy");

  // The starting balance is taken from the master account and recorded.
  EXPECT_TRUE(StoredAs("Accounts.db", "SELECT Balance FROM Players WHERE Player='Amy'", "1000"));
  // The master account pays out the 1000 starting balance, so it ends at -1000.
  EXPECT_TRUE(StoredAs("Accounts.db", "SELECT Value FROM House WHERE Name='MasterAccount'", "-1000"));
  EXPECT_TRUE(StoredAs("PlayerData.db", "SELECT Change || '|' || Balance || '|' || Source FROM Transactions "
                                        "WHERE Player='Amy'",
                       "1000|1000|New"));
  EXPECT_TRUE(LogHas("New account created for Amy"));

  // The name is given in lower case; the lookup ignores case, and the answer carries the stored
  // spelling "Amy".
  const TNameValues ok = first.Login("amy", "secret");
  EXPECT_EQ(ok.Value("Status"), "Ok");
  EXPECT_EQ(ok.Value("Player"), "Amy");
  EXPECT_EQ(ok.Value("Avatar"), "3");
  // Proves the NextHash sent with the login replaced the stored hash.
  EXPECT_TRUE(StoredAs("Accounts.db", "SELECT PasswordHash FROM Players WHERE Player='Amy'", first.lastNext));
  first.Raw().Send("Balance");
  EXPECT_EQ(first.Await({"Balance"}).Value("Available"), "1000");

  // Replaying the proof that just worked fails: the salt has changed. The
  // answer comes no sooner than a second later.
  TAccountClient replay(server_);
  const auto sent = std::chrono::steady_clock::now();
  // The replayed proof was computed from the previous salt, while this connection's LoginWith
  // sends no LoginRequest. The server therefore checks it against a different salt and refuses it.
  EXPECT_EQ(replay.LoginWith("Amy", first.lastProof, SaltedHash("x", "0000AAAA")).Value("Text"), "Invalid password");
  // Allows 100 ms of timer slack against a delay of one second.
  EXPECT_GE(std::chrono::steady_clock::now() - sent, 900ms);

  // A login from another connection ends the first session.
  TAccountClient second(server_);
  EXPECT_EQ(second.Login("Amy", "secret").Value("Status"), "Ok");
  EXPECT_TRUE(first.Raw().WaitClosed());
  // The logout entry names the first connection's session ID from its handshake.
  EXPECT_TRUE(LogHas("Amy logged out session " + first.Raw().id));

  // Suspended while the server was down.
  ASSERT_EQ(server_.Stop(), 0);
  // The suspension is written straight into the database while the server is stopped; the server
  // reads it back on start. This value makes it answer "indefinitely".
  ExecSql(Accounts(), "UPDATE Players SET Suspend='9999-99-99 99:99' WHERE Player='Amy'");
  ASSERT_TRUE(server_.Start()) << server_.Stderr();
  TAccountClient third(server_);
  EXPECT_EQ(third.Login("Amy", "secret").Value("Text"), "This account has been suspended indefinitely");
}

TEST_F(LoginIT, NewAccountRefusals) {
  // With a minimum of 3, names from 3 to 12 characters pass the length check. "darn" in the chat
  // filter must also catch "Darnit", which differs only in case and what follows.
  StartOnlineWith(server_, {{"PlayerNameMin", "3"}, {"ChatFilter", "darn"}, {"AllowDupePCs", "Yes"}});
  TAccountClient client(server_);
  // Both accounts are created on one connection; AllowDupePCs lets the second one in.
  ASSERT_EQ(client.Create("Amy", "secret", "amy@example.com").Value("Command"), "ValidateAccount");
  ASSERT_EQ(client.Create("alice1", "secret", "alice@example.com").Value("Command"), "ValidateAccount");
  const std::string e = "\xC3\xA9", at = "@example.com";
  // Each e is two bytes but counts as one character, so 89 copies plus the 12 characters of the
  // domain make 101 characters in 190 bytes.
  std::string longMail;  // 101 characters
  for (int i = 0; i < 89; ++i) longMail += e;
  longMail += at;
  struct Case {
    std::string name, password, email, text;
    bool rawName = false;
  };
  // Every case must be refused. The duplicate cases rely on names and e-mail addresses comparing
  // without case against the two accounts created above.
  const Case cases[] = {
      {"ab", "pw", "a@b.c", "Player name must from 3 to 12 characters in length"},
      {"thirteen_char", "pw", "a@b.c", "Player name must from 3 to 12 characters in length"},
      {"bad name!", "pw", "a@b.c", "Player name may only contain letters, numbers, dashes, and underscores"},
      {"dEaLeR", "pw", "a@b.c", "dEaLeR is a reserved player name"},
      {"Blank", "", "a@b.c", "Password cannot be blank"},
      {"NoMail", "pw", "nobody", "Email address is invalid or incomplete"},
      {"Darnit", "pw", "a@b.c", "Player name contains a term in our profanity filter. Please select a different name."},
      {"AMY", "pw", "other@example.com", "Player name already taken: AMY"},
      {"Zed", "pw", "AMY@example.com", "Email address AMY@example.com is already associated with another account."},
      // A control character is not dropped into a valid name.
      {std::string("nu\0l8462", 8), "pw", "a@b.c", "Player name may only contain letters, numbers, dashes, and underscores",
       true},
      {std::string("nu\x01l8462"), "pw", "a@b.c", "Player name may only contain letters, numbers, dashes, and underscores",
       true},
      {"Long", "pw", longMail, "Email address cannot exceed 100 characters in length"},
      // Lookalikes of a reserved name or a player's, and fillers.
      {"D\xD0\xB5" "aler", "pw", "a@b.c", "D\xD0\xB5" "aler is a reserved player name"},
      {"Syst\xD0\xB5m", "pw", "a@b.c", "Syst\xD0\xB5m is a reserved player name"},
      {"\xD0\xB0lice1", "pw", "c@d.e", "Player name already taken: \xD0\xB0lice1"},
      {"\xEF\xBD\x81\xEF\xBD\x8C\xEF\xBD\x89\xEF\xBD\x83\xEF\xBD\x85\xEF\xBC\x91", "pw", "c@d.e",
       "Player name already taken: \xEF\xBD\x81\xEF\xBD\x8C\xEF\xBD\x89\xEF\xBD\x83\xEF\xBD\x85\xEF\xBC\x91"},
      {"\xD0\x90my", "pw", "c@d.e", "Player name already taken: \xD0\x90my"},
      {"\xE3\x85\xA4\xE3\x85\xA4\xE3\x85\xA4", "pw", "a@b.c",
       "Player name may only contain letters, numbers, dashes, and underscores"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Reusing one connection for every case also checks that a refusal leaves the connection
    // usable.
    const TNameValues answer = client.Create(c.name, c.password, c.email, c.rawName);
    EXPECT_EQ(answer.Value("Command"), "Login");
    EXPECT_EQ(answer.Value("Status"), "Error");
    EXPECT_EQ(answer.Value("Text"), c.text);
  }
  // The default binary ordering puts upper case first, so exactly the two accepted names read back
  // as "Amy,alice1".
  EXPECT_TRUE(StoredAs("Accounts.db", "SELECT group_concat(Player) FROM (SELECT Player FROM Players ORDER BY Player)",
                       "Amy,alice1"));

  // The players whose names were imitated still log in.
  EXPECT_EQ(client.Login("alice1", "secret").Value("Status"), "Ok");
  TAccountClient amy(server_);
  EXPECT_EQ(amy.Login("Amy", "secret").Value("Status"), "Ok");

  // The e-mail limit counts characters: 100 of them take 188 bytes here.
  const std::string mail = longMail.substr(e.size());
  TAccountClient other(server_);
  ASSERT_EQ(other.Create("Zoe", "pw", mail).Value("Command"), "ValidateAccount");
  EXPECT_TRUE(StoredAs("Accounts.db", "SELECT Email FROM Players WHERE Player='Zoe'", mail));

  // A name stored before these checks stays valid.
  ASSERT_EQ(server_.Stop(), 0);
  // The copy of Amy's row keeps her password hash, so "secret" works for the inserted name. It
  // gets its own Email so that it differs from Amy's.
  ExecSql(Accounts(), "CREATE TEMP TABLE Copy AS SELECT * FROM Players WHERE Player='Amy';"
                      "UPDATE Copy SET Player='D\xD0\xB5" "aler', Email='old@example.com';"
                      "INSERT INTO Players SELECT * FROM Copy;");
  ASSERT_TRUE(server_.Start()) << server_.Stderr();
  TAccountClient old(server_);
  // The name the refusal cases reject on creation is still accepted at login.
  EXPECT_EQ(old.Login("D\xD0\xB5" "aler", "secret").Value("Status"), "Ok");
}

TEST_F(LoginIT, BadPasswordsBlockTheAddress) {
  StartOnlineWith(server_, {{"BadPasswordMax", "2"}});
  TAccountClient client(server_);
  ASSERT_EQ(client.Create("Amy", "secret", "amy@example.com").Value("Command"), "ValidateAccount");
  // With a maximum of 2, the two wrong passwords use up the allowance.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(client.Login("Amy", "wrong").Value("Text"), "Invalid password");
  // The third try is blocked even with the right password, which shows the block comes before the
  // password check.
  EXPECT_EQ(client.Login("Amy", "secret").Value("Text"), "Bad password maximum reached. Try again after 5 minutes.");
  EXPECT_TRUE(LogHas("Login denied to Amy due to bad password max from IP 127.0.0.1"));
}

TEST_F(LoginIT, ValidationAndResetCodesArriveByMail) {
  TempFolder temp;
  // The SMTP server records each event it receives in the JSON-lines file, where the test reads
  // the messages back.
  SmtpTestServer smtp(temp.Path() / "smtp.jsonl");
  StartOnlineWith(server_, {{"ValidateEmails", "Yes"},
                            {"AllowPasswordRecovery", "Yes"},
                            {"SMTPHost", "127.0.0.1"},
                            {"SMTPPort", smtp.PortText()},
                            {"SMTPFrom", "poker@example.com"}});
  TAccountClient client(server_);
  ASSERT_EQ(client.Create("Amy", "secret", "amy@example.com").Value("Command"), "ValidateAccount");
  EXPECT_EQ(client.Await({"Message"}).Value("Text"), "New account has been created for Amy");
  // Validation adds a second Message after the creation notice. Both are awaited in this order.
  EXPECT_EQ(client.Await({"Message"}).Value("Text"),
            "A validation code has been sent and must be entered in the login dialog to validate your account.");
  auto mails = smtp.Events("message");
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].Field("subject"), "Test Site - Amy Account Validation");
  std::smatch code;
  const std::string body = mails[0].Field("body");
  // The validation code is eight upper-case hex digits inside the body; capture group 1 holds it
  // for the login.
  ASSERT_TRUE(std::regex_search(body, code, std::regex("code ([0-9A-F]{8}) on")));

  // The message is 27 characters up to and including the space after the full stop. Only that
  // prefix is compared, so the rest of the text is not checked.
  EXPECT_EQ(client.Login("Amy", "secret").Value("Text").substr(0, 27), "Account not yet validated. ");
  // The same password with the mailed code as ValCode completes validation.
  EXPECT_EQ(client.Login("Amy", "secret", code[1].str()).Value("Status"), "Ok");

  // A reset code lets a player in who forgot the password.
  TAccountClient forgot(server_);
  // The name is given in lower case, as in the password login test, and still finds Amy.
  forgot.Raw().Send("ResetPassword", {{"Player", "\"amy\""}});
  EXPECT_EQ(forgot.Await({"Message"}).Value("Text"),
            "A validation code has been sent and must be entered in the login dialog to change your password.");
  // Events returns every message so far, so the reset mail is the second one.
  mails = smtp.Events("message");
  ASSERT_EQ(mails.size(), 2u);
  EXPECT_EQ(mails[1].Field("subject"), "Test Site - Password Reset");
  const std::string resetBody = mails[1].Field("body");
  // Reset codes are told apart from validation codes by a leading P before the eight hex digits.
  ASSERT_TRUE(std::regex_search(resetBody, code, std::regex("code (P[0-9A-F]{8}) on")));
  // The old password is not known here. The code lets the proof for "new password" through, and
  // the NextHash sent with it stores that new password.
  EXPECT_EQ(forgot.Login("Amy", "new password", code[1].str()).Value("Status"), "Ok");
  TAccountClient again(server_);
  // A fresh connection with no code proves the new hash was stored.
  EXPECT_EQ(again.Login("Amy", "new password").Value("Status"), "Ok");
}

TEST_F(LoginIT, AccountEventsArePostedAsCallbacks) {
  TempFolder temp;
  HttpReceiver receiver(temp.Path() / "posts.jsonl");
  StartOnlineWith(server_, {{"CallbackEnable", "Yes"},
                            {"CallbackURL", receiver.Url()},
                            {"CallbackNewAccount", "Yes"},
                            {"CallbackLogin", "Yes"},
                            {"CallbackLogout", "Yes"},
                            {"AllowDupeIPs", "Yes"},
                            {"AllowDupePCs", "Yes"}});
  TAccountClient client(server_);
  ASSERT_EQ(client.Create("Amy", "secret", "amy@example.com").Value("Command"), "ValidateAccount");
  ASSERT_EQ(client.Login("Amy", "secret").Value("Status"), "Ok");
  // A newer login ends the older session: its Logout comes before the new Login.
  TAccountClient newer(server_);
  ASSERT_EQ(newer.Login("Amy", "secret").Value("Status"), "Ok");
  EXPECT_TRUE(client.Raw().WaitClosed());
  newer.Raw().Send("Logout");
  EXPECT_TRUE(newer.Raw().WaitClosed());
  ASSERT_TRUE(WaitFor([&] { return receiver.Posts().size() >= 5; }, 10s));
  const auto bodies = receiver.Bodies();
  ASSERT_EQ(bodies.size(), 5u);
  EXPECT_TRUE(bodies[0].starts_with("Event=NewAccount&Player=Amy&Source=Client&Time=")) << bodies[0];
  // The Login post carries the session ID the connection received in its handshake.
  EXPECT_TRUE(bodies[1].starts_with("Event=Login&Player=Amy&SessionID=" + client.Raw().id + "&Time=")) << bodies[1];
  EXPECT_TRUE(bodies[2].starts_with("Event=Logout&Player=Amy&Time=")) << bodies[2];
  EXPECT_TRUE(bodies[3].starts_with("Event=Login&Player=Amy&SessionID=" + newer.Raw().id + "&Time=")) << bodies[3];
  EXPECT_TRUE(bodies[4].starts_with("Event=Logout&Player=Amy&Time=")) << bodies[4];
}

}  // namespace
}  // namespace vl::testing
