/*
 * Drives TMailSender against a local SMTP test server that records each session event as a JSON
 * line, then checks what reached it: envelope, headers, encoding, TLS, login, per-address list
 * sends and serialised concurrent sends. Settings come either from a TMailSettings built by
 * SettingsFor or from the global SysVar values through CurrentMailSettings. Errors come back as
 * strings, empty on success. Input that cannot make a message is refused before any connection,
 * which the tests confirm by finding no "open" event. MailDate and ParseAddressList are tested on
 * their own at the end.
 */
#include "integration/mail/send_mail.h"

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <latch>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "core/helpers/json.h"
#include "core/logs/log_data.h"
#include "core/settings/settings_table.h"
#include "integration/mail/mail_message.h"
#include "mail/smtp_test_server.h"
#include "platform/clock.h"
#include "temp_folder.h"

namespace vl {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using testing::SmtpTestServer;
using testing::TempFolder;

// Splits only at CRLF; a lone CR or LF stays inside its line. The text after the last CRLF is
// always pushed, so "a\r\nb\r\n" gives {"a", "b", ""}.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  lines.push_back(text.substr(start));
  return lines;
}

// Normalises line ends in two passes, so that comparisons ignore which line-end form was used.
// First each CRLF loses its CR, then any CR still left becomes LF. For example, "a\r\nb\rc"
// becomes "a\nb\nc".
std::string WithLf(std::string text) {
  for (std::size_t p; (p = text.find("\r\n")) != std::string::npos;) text.erase(p, 1);
  for (char& c : text) {
    if (c == '\r') c = '\n';
  }
  return text;
}

class SendMailTest : public ::testing::Test {
 protected:
  // A plain connection with no login, aimed at the given server's port.
  TMailSettings SettingsFor(const SmtpTestServer& server) const {
    TMailSettings s;
    s.host = "127.0.0.1";
    s.port = server.PortText();
    s.from = "Velloran Site <noreply@velloran.test>";
    return s;
  }
  std::filesystem::path Record() const { return folder_ / "record.jsonl"; }

  TempFolder folder_;
  TMailSender sender_;
};

TEST_F(SendMailTest, MessageArrivesWithItsHeadersAndUtf8Body) {
  SmtpTestServer server(Record());
  // The guard resets all six SMTP settings to their defaults when the scope ends, even after a
  // failed ASSERT. Its loop bound of 6 must match this array's length.
  const TVarType smtpVars[] = {vtSMTPHost, vtSMTPPort, vtSMTPFrom, vtSMTPSecure, vtSMTPUserName, vtSMTPPassword};
  struct RestoreSettings {
    const TVarType* vars;
    ~RestoreSettings() {
      for (int i = 0; i < 6; ++i) SysVar(vars[i]).SetsValue(SysVar(vars[i]).Default());
    }
  } restore{smtpVars};
  // The host is padded with spaces, and the send must still reach the server.
  SysVar(vtSMTPHost).SetsValue(" 127.0.0.1 ");
  SysVar(vtSMTPPort).SetsValue(server.PortText());
  SysVar(vtSMTPFrom).SetsValue("Velloran Site <noreply@velloran.test>");
  SysVar(vtSMTPSecure).SetsValue("No");

  // The clock is fixed in milliseconds. The date field checked below is the same instant in whole
  // seconds: 1715090589250 ms gives 1715090589.
  ManualClock clock(1'715'090'589'250);
  ScopedClock useClock(clock);
  // The subject mixes two- and four-byte UTF-8 and is longer than one header line. It has to be
  // encoded and wrapped to pass the 7-bit, 78-column check below.
  const std::string subject =
      "Kontostand für Spieler Jürgen – Überweisung über 1.250,00 bestätigt ✓ 🂡 und noch ein wenig Text dazu";
  const std::string body = "Hallo Jürgen,\r\n\r\nIhr Code lautet: 3F2A=9B1C.\n.eine Zeile mit Punkt\r..\n"
                           "Leerzeichen am Ende \n" +
                           std::string(200, 'x') + "ü\t\nEnde";
  ASSERT_EQ(sender_.Send(CurrentMailSettings(), "Ann Example <ann@velloran.test>, bob@velloran.test",
                         "\"Çelik, Ayşe\" <ayse@velloran.test>", "hidden@velloran.test", body, subject),
            "");

  const auto messages = server.Events("message");
  ASSERT_EQ(messages.size(), 1u);
  const auto& m = messages.front();
  EXPECT_EQ(m.Field("mail_from"), "noreply@velloran.test");
  // The envelope lists To, then CC, then BCC recipients, each with its display name removed.
  EXPECT_EQ(ReadJsonArray(m.Field("rcpt_tos")),
            (std::vector<std::string>{"ann@velloran.test", "bob@velloran.test", "ayse@velloran.test",
                                      "hidden@velloran.test"}));
  EXPECT_EQ(m.Field("subject"), subject);
  // The received body equals the sent one up to line-end form, plus one final line end.
  EXPECT_EQ(WithLf(m.Field("body")), WithLf(body) + "\n");
  EXPECT_EQ(m.Field("date"), "1715090589");
  EXPECT_EQ(m.Field("to"), "Ann Example <ann@velloran.test>, bob@velloran.test");
  EXPECT_EQ(m.Field("cc"), "\"Çelik, Ayşe\" <ayse@velloran.test>");

  const std::string raw = m.Field("raw");
  // The header block runs up to and including the CRLF that ends its last line.
  const std::string head = raw.substr(0, raw.find("\r\n\r\n") + 2);
  // The BCC address reaches the envelope only, never a header.
  EXPECT_THAT(head, Not(HasSubstr("hidden")));
  EXPECT_THAT(head, HasSubstr("\r\nFrom: Velloran Site <noreply@velloran.test>\r\n"));
  EXPECT_THAT(head, HasSubstr("\r\nSubject: =?UTF-8?B?"));
  EXPECT_THAT(head, HasSubstr("\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\n"));
  EXPECT_TRUE(std::regex_search(head, std::regex("\r\nMessage-ID: <[0-9a-f]{32}@velloran\\.test>\r\n"))) << head;
  // Seven-bit lines that no relay has to rewrap.
  for (const auto& line : Lines(raw)) {
    EXPECT_LE(line.size(), 78u) << line;
    for (unsigned char c : line) EXPECT_LT(c, 0x80) << line;
  }
}

TEST_F(SendMailTest, MessagesThatCannotBeMadeAreRefusedWithTheirReason) {
  SmtpTestServer server(Record());
  const TMailSettings good = SettingsFor(server);
  struct Case {
    std::string to, cc, bcc, subject, from, host, port;
    std::string error;
  };
  const std::string f = good.from, h = good.host, p = good.port;
  // Each case changes one thing from the good settings. The cases cover line breaks (header
  // injection) in every field, a NUL as a control character, malformed addresses, an address list
  // with no items, a missing sender or host, and ports that are not digits or are above 65535.
  const Case cases[] = {
      {"ann@x.test", "", "", "Hi\r\nBcc: victim@x.test", f, h, p, "Subject contains a line break"},
      {"ann@x.test\r\nRCPT TO:<v@x.test>", "", "", "Hi", f, h, p, "To contains a line break"},
      {"ann@x.test", "cc@x.test\n", "", "Hi", f, h, p, "CC contains a line break"},
      {"ann@x.test", "", "b@x.test\rDATA", "Hi", f, h, p, "BCC contains a line break"},
      {"ann@x.test", "", "", "Hi", f + "\nX-Extra: 1", h, p, "From contains a line break"},
      {"ann@x.test", "", "", std::string("Hi\0there", 8), f, h, p, "Subject contains a control character"},
      {"Ann <ann@x.test", "", "", "Hi", f, h, p, "To contains an invalid address: Ann <ann@x.test"},
      {"ann smith@x.test", "", "", "Hi", f, h, p, "To contains an invalid address: ann smith@x.test"},
      {" , ", "", "", "Hi", f, h, p, "No recipient address given"},
      {"ann@x.test", "", "", "Hi", "", h, p, "No sender address set"},
      {"ann@x.test", "", "", "Hi", f, "", p, "No SMTP host set"},
      {"ann@x.test", "", "", "Hi", f, h, "25x", "Invalid SMTP port: 25x"},
      {"ann@x.test", "", "", "Hi", f, h, "70000", "Invalid SMTP port: 70000"},
  };
  for (const auto& c : cases) {
    TMailSettings s = good;
    s.from = c.from;
    s.host = c.host;
    s.port = c.port;
    EXPECT_EQ(sender_.Send(s, c.to, c.cc, c.bcc, "Body", c.subject), c.error);
    // Refusals are also logged under "SendMail error", unlike connection failures, which stay out
    // of the log.
    EXPECT_THAT(LogData().ErrorLines().back(), EndsWith("|SendMail error: " + c.error));
  }
  // No session was opened, so every refusal happened before connecting.
  EXPECT_TRUE(server.Events("open").empty());
}

// A loopback port that was free a moment ago; 0 when none could be had.
int ClosedLoopbackPort() {
  // Binding to port 0 lets the system pick a free loopback port, and getsockname reads it back.
  // Closing without listen leaves nothing on it, so a connect there is refused unless another
  // process takes the port meanwhile. If socket fails, bind fails too and 0 is returned.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                     getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0;
  close(fd);
  return bound ? ntohs(addr.sin_port) : 0;
}

TEST_F(SendMailTest, UnreachableServerIsReportedToTheCallerOnly) {
  const int port = ClosedLoopbackPort();
  ASSERT_NE(port, 0);
  TMailSettings s;
  s.host = "127.0.0.1";
  s.port = std::to_string(port);
  s.from = "noreply@velloran.test";
  // The error count is taken first, to show that Send itself logs nothing.
  const int errorsBefore = LogData().ErrorCount();
  EXPECT_THAT(sender_.Send(s, "ann@velloran.test", "", "", "Body", "Subject"),
              HasSubstr("Failed to connect to 127.0.0.1 port " + s.port));
  // Sending failures are the caller's to log.
  EXPECT_EQ(LogData().ErrorCount(), errorsBefore);
}

TEST_F(SendMailTest, ImplicitTlsToAPlainServerFailsAtOnce) {
  SmtpTestServer server(Record());
  TMailSettings s = SettingsFor(server);
  // With secure set, TLS starts at once. The plain server answers with its text greeting, so the
  // handshake fails straight away instead of waiting out a time-out, and no MAIL command is
  // recorded.
  s.secure = true;
  const std::string error = sender_.Send(s, "ann@velloran.test", "", "", "Body", "Subject");
  EXPECT_THAT(error, HasSubstr("SSL"));
  EXPECT_THAT(error, Not(HasSubstr("timed out")));
  EXPECT_TRUE(server.Events("mail").empty());
}

TEST_F(SendMailTest, ImplicitTlsDeliversToATrustedServerOnly) {
  const std::string cert = (folder_ / "cert.pem").string();
  const std::string key = (folder_ / "key.pem").string();
  const std::string command = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
                              " -subj /CN=localhost -addext subjectAltName=IP:127.0.0.1,DNS:localhost -keyout '" +
                              key + "' -out '" + cert + "' 2>/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  SmtpTestServer server(Record(), {"--tls", cert, key});
  TMailSettings s = SettingsFor(server);
  s.secure = true;

  // A certificate nobody vouches for is refused before anything is sent, and
  // the error says so plainly, with what to do about it.
  const std::string refused = sender_.Send(s, "ann@velloran.test", "", "", "Body", "Subject");
  EXPECT_THAT(refused, ::testing::StartsWith("mail server certificate refused: SSL certificate problem"));
  EXPECT_THAT(refused, HasSubstr("add its certificate to the system's certificate store"));
  EXPECT_TRUE(server.Events("mail").empty());

  // Naming the certificate as the CA file makes the sender trust this server, so the same send now
  // succeeds.
  s.caFile = cert;
  ASSERT_EQ(sender_.Send(s, "ann@velloran.test", "", "", "Geheim: 42", "Über TLS"), "");
  const auto messages = server.Events("message");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].Field("subject"), "Über TLS");
  EXPECT_EQ(WithLf(messages[0].Field("body")), "Geheim: 42\n");
}

// Mail to each address in turn: a refused address (by the server, or one
// that cannot make a message) is reported with its address and the sending
// goes on; every failure is in the answer.
TEST_F(SendMailTest, SeparateListSendReportsEveryRefusedAddressAndSendsTheRest) {
  // The server refuses, at RCPT, the addresses containing "bad", as the expected answer shows.
  SmtpTestServer server(Record(), {"--reject", "bad"});
  const TMailSettings s = SettingsFor(server);

  const std::string to =
      "one@velloran.test, bad@velloran.test ,three@velloran.test, ann smith@velloran.test,worse-bad@velloran.test";
  TListMail mail{to, "", "", "News", "Hello", true};
  const TListMailResult result = sender_.SendList(s, mail);
  // Of five items, two are sent. Two are refused by the server, and "ann smith" is refused
  // locally, so it never reaches the server's rcpt events.
  EXPECT_EQ(result.sent, 2);
  EXPECT_TRUE(result.notTried.empty());
  // The answer is a count line, then one Error line per failure in address order, each naming its
  // address.
  EXPECT_EQ(ListMailAnswer(result),
            "Emails sent: 2\n"
            "Error: bad@velloran.test: 550 5.1.1 <bad@velloran.test>: Recipient address rejected\n"
            "Error: ann smith@velloran.test: To contains an invalid address: ann smith@velloran.test\n"
            "Error: worse-bad@velloran.test: 550 5.1.1 <worse-bad@velloran.test>: Recipient address rejected");
  std::vector<std::string> tried;
  for (const auto& e : server.Events("rcpt")) tried.push_back(e.Field("address"));
  EXPECT_EQ(tried, (std::vector<std::string>{"one@velloran.test", "bad@velloran.test", "three@velloran.test",
                                             "worse-bad@velloran.test"}));
  const auto messages = server.Events("message");
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(ReadJsonArray(messages[0].Field("rcpt_tos")), std::vector<std::string>{"one@velloran.test"});
  EXPECT_EQ(ReadJsonArray(messages[1].Field("rcpt_tos")), std::vector<std::string>{"three@velloran.test"});

  // Together, one refused recipient stops the whole message.
  mail.separate = false;
  const TListMailResult together = sender_.SendList(s, mail);
  EXPECT_EQ(together.sent, 0);
  ASSERT_EQ(together.failures.size(), 1u);
  EXPECT_EQ(together.failures[0].address, "");
  EXPECT_THAT(ListMailAnswer(together), StartsWith("Emails sent: 0\nError: To contains an invalid address"));
  // With only well-formed addresses, the server's refusal of one recipient still stops the whole
  // message, so the message count stays at 2.
  mail.to = "one@velloran.test, bad@velloran.test";
  EXPECT_THAT(ListMailAnswer(sender_.SendList(s, mail)),
              StartsWith("Emails sent: 0\nError: 550 5.1.1 <bad@velloran.test>"));
  EXPECT_EQ(server.Events("message").size(), 2u);

  // Empty items between commas are skipped; each address gets its own message.
  mail = {"a@velloran.test, , b@velloran.test,", "cc@velloran.test", "", "News", "Hello", true};
  const TListMailResult each = sender_.SendList(s, mail);
  EXPECT_TRUE(each.failures.empty());
  EXPECT_EQ(each.sent, 2);
  EXPECT_EQ(ListMailAnswer(each), "Emails sent: 2");
  const auto all = server.Events("message");
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(ReadJsonArray(all[2].Field("rcpt_tos")), std::vector<std::string>{"a@velloran.test"});
  EXPECT_EQ(ReadJsonArray(all[3].Field("rcpt_tos")), std::vector<std::string>{"b@velloran.test"});
}

// A server that never answers would fail every address the same way, each
// after its own time-outs: the first such failure ends the sending, and the
// addresses left are named as not sent.
TEST_F(SendMailTest, SeparateListSendStopsWhenTheServerCannotBeReached) {
  // This server is reached only in the TLS case.
  SmtpTestServer plain(Record());
  const int closed = ClosedLoopbackPort();
  ASSERT_NE(closed, 0);
  struct Case {
    const char* what;
    TMailSettings settings;
    std::string error;  // in the first address's failure
  };
  // Three failures that would repeat for every address: nothing listening on the port, TLS to a
  // plain server, and no host.
  TMailSettings refused = SettingsFor(plain), tls = SettingsFor(plain), noHost = SettingsFor(plain);
  refused.port = std::to_string(closed);
  tls.secure = true;  // the plain server's greeting is no TLS handshake
  noHost.host = "";
  const Case cases[] = {{"connection refused", refused, "Failed to connect to 127.0.0.1 port " + refused.port},
                        {"TLS handshake", tls, "SSL"},
                        {"no host", noHost, "No SMTP host set"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TListMailResult result = sender_.SendList(
        c.settings, {"a@velloran.test, b@velloran.test,c@velloran.test", "", "", "News", "Hello", true});
    EXPECT_EQ(result.sent, 0);
    // Sending stops after the first address. The rest go to notTried and appear on a final "Not
    // sent:" line.
    ASSERT_EQ(result.failures.size(), 1u);
    EXPECT_EQ(result.failures[0].address, "a@velloran.test");
    EXPECT_THAT(result.failures[0].error, HasSubstr(c.error));
    EXPECT_EQ(result.notTried, (std::vector<std::string>{"b@velloran.test", "c@velloran.test"}));
    EXPECT_THAT(ListMailAnswer(result), EndsWith("\nNot sent: b@velloran.test, c@velloran.test"));
  }
  // The TLS case reached the plain server once, and only once.
  EXPECT_EQ(plain.Events("open").size(), 1u);
  EXPECT_TRUE(plain.Events("mail").empty());
}

TEST_F(SendMailTest, LogsInWithTheUserAndPasswordWhenSet) {
  // The server requires a login with this user and password.
  SmtpTestServer server(Record(), {"--auth", "mailer:s3cret"});
  struct Case {
    std::string user, password;
    std::string errorStart;  // "" for success
  } cases[] = {
      {"mailer", "s3cret", ""},
      {"mailer", "wrong", "535"},
      {"", "", "530"},
  };
  for (const auto& c : cases) {
    TMailSettings s = SettingsFor(server);
    s.userName = c.user;
    s.password = c.password;
    const std::string error = sender_.Send(s, "ann@velloran.test", "", "", "Body", "Subject");
    if (c.errorStart.empty()) {
      EXPECT_EQ(error, "") << c.user << "/" << c.password;
    } else {
      EXPECT_THAT(error, StartsWith(c.errorStart)) << c.user << "/" << c.password;
    }
  }
  const auto messages = server.Events("message");
  ASSERT_EQ(messages.size(), 1u);
  // Only the first case delivered a message, and it was logged in as that user.
  EXPECT_EQ(messages[0].Field("login"), "mailer");
}

TEST_F(SendMailTest, SendsStartedTogetherGoOneAfterTheOther) {
  // The server takes a while over each message, so that unserialised sends
  // would overlap.
  SmtpTestServer server(Record(), {"--delay-ms", "300"});
  const TMailSettings s = SettingsFor(server);
  constexpr int kSenders = 3;
  // The latch releases all three threads together, so their sends start at the same moment.
  std::latch start(kSenders);
  std::vector<std::string> errors(kSenders);
  std::vector<std::thread> threads;
  for (int i = 0; i < kSenders; ++i) {
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      // Each thread writes only its own element, so errors needs no lock.
      errors[i] = sender_.Send(s, "p" + std::to_string(i) + "@velloran.test", "", "", "Body", "Subject");
    });
  }
  for (auto& t : threads) t.join();
  for (const auto& e : errors) EXPECT_EQ(e, "");

  // Each session's MAIL comes only after the previous message was taken.
  std::vector<std::string> order;
  // Events come back in recorded order, so sessions that overlapped would show up interleaved
  // here.
  for (const auto& e : server.Events()) {
    if (e.event == "mail" || e.event == "message") order.push_back(e.event + " " + e.session);
  }
  ASSERT_EQ(order.size(), 2u * kSenders);
  // Events must come in pairs: a mail event followed by the message of the same session. substr(5)
  // strips the "mail " prefix to get the session.
  for (std::size_t i = 0; i < order.size(); i += 2) {
    EXPECT_THAT(order[i], StartsWith("mail "));
    EXPECT_EQ(order[i + 1], "message " + order[i].substr(5)) << ::testing::PrintToString(order);
  }
}

// MailDate writes local time with its offset from UTC. The zones include half-hour offsets on both
// sides of UTC.
TEST(MailDateTest, WrittenInLocalTimeWithTheZoneOffset) {
  const struct {
    const char* zone;
    const char* date;
  } cases[] = {{"UTC", "Mon, 15 Jan 2024 20:10:05 +0000"},
               {"Asia/Kolkata", "Tue, 16 Jan 2024 01:40:05 +0530"},
               {"America/St_Johns", "Mon, 15 Jan 2024 16:40:05 -0330"}};
  // setenv may invalidate the pointer getenv returned, so the old value is copied first. It is
  // restored or unset afterwards.
  const char* old = std::getenv("TZ");
  const std::string saved = old ? old : "";
  for (const auto& c : cases) {
    setenv("TZ", c.zone, 1);
    // tzset makes the new TZ take effect for the local-time conversion.
    tzset();
    EXPECT_EQ(MailDate(1'705'349'405'900), c.date) << c.zone;
  }
  if (old) setenv("TZ", saved.c_str(), 1);
  else unsetenv("TZ");
  tzset();
}

// Items split at commas outside quotes and angle brackets. Blank items and outer spaces are
// dropped. A display name keeps its quotes, and an escaped quote does not end a quoted name.
TEST(MailAddressTest, ListsSplitAtCommasOutsideQuotesAndBrackets) {
  const struct {
    std::string list;
    std::vector<TMailAddress> addresses;
  } cases[] = {
      {"ann@x.test", {{"", "ann@x.test"}}},
      {" Ann <ann@x.test> ,bob@x.test,, ", {{"Ann", "ann@x.test"}, {"", "bob@x.test"}}},
      {"\"Doe, John\" <john@x.test>, \"A \\\" B\" <ab@x.test>",
       {{"\"Doe, John\"", "john@x.test"}, {"\"A \\\" B\"", "ab@x.test"}}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseAddressList(c.list, "To"), c.addresses) << c.list;
  // A comma inside brackets separates nothing, and makes no mailbox.
  for (const char* refused : {"<odd,one@x.test>", "\"Open <a@x.test>", "Ann <a@x.test> extra", "<>"}) {
    EXPECT_THROW(ParseAddressList(refused, "To"), TMailError) << refused;
  }
}

}  // namespace
}  // namespace vl
