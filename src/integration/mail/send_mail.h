#pragma once
// Outgoing e-mail: one plain-text UTF-8 message at a time through the SMTP
// server of the settings, sent at once on the caller's thread.
//
// Use: the service keeps one TMailSender and hands it to whoever mails (the
// sessions' mail queue, the consoles). Every send through it holds its lock
// from start to end, so a slow server delays the other senders (up to the
// 15-second time-outs) but sends never interleave.

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace vl {

struct TMailSettings {
  std::string host;      // empty: outgoing mail is off
  std::string port = "25";
  std::string userName;  // empty: no login
  std::string password;
  bool secure = false;   // TLS from the first byte (implicit TLS)
  std::string from;      // "mailbox" or "Name <mailbox>"
  // A file of certificates to trust for a secure server; empty: the
  // system's store.
  std::string caFile;
};

// SMTPHost, SMTPPort, SMTPUserName, SMTPPassword, SMTPSecure and SMTPFrom as
// they are now.
TMailSettings CurrentMailSettings();

// A console send to a list.
struct TListMail {
  std::string to;
  std::string cc;
  std::string bcc;
  std::string subject;
  std::string body;
  // One message to each address of To in turn (CC and BCC are not used);
  // otherwise one message to all.
  bool separate = false;
};
struct TListMailFailure {
  std::string address;  // empty for the one message to all
  std::string error;
};
struct TListMailResult {
  int sent = 0;
  // Every failure, in the order of the addresses. A refused address does
  // not stop the others.
  std::vector<TListMailFailure> failures;
  // Addresses left untried because the mail server could not be reached (no
  // connection, TLS or settings failure): each of them would wait for the
  // same time-outs.
  std::vector<std::string> notTried;
};

class TMailSender {
 public:
  // Sends one message to the address lists To, CC and BCC (addresses
  // separated by commas; CC and BCC may be empty). Returns "" when the
  // server took the message, else the failure's text: the server's refusal
  // ("550 ..."), the connection or TLS failure, or why the message could
  // not be made (a line break in an address or the subject, no host, no
  // sender); the last kind is also written to the error log as
  // "SendMail error: " + text.
  std::string Send(const TMailSettings& settings, std::string_view to, std::string_view cc, std::string_view bcc,
                   std::string_view body, std::string_view subject);
  // A console's mail to a list, message by message.
  TListMailResult SendList(const TMailSettings& settings, const TListMail& mail);

 private:
  std::mutex lock_;  // held for each message, from first byte to last
};
// What the console is told: "Emails sent: " + n, then one line
// "Error: " + address + ": " + failure per failure (the address left out for
// the one message to all), then "Not sent: " + the untried addresses.
std::string ListMailAnswer(const TListMailResult& result);

}  // namespace vl
