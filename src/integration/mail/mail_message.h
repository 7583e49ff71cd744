#pragma once
// Builds one plain-text message as it goes over SMTP: the envelope (sender
// and recipients) and the data (headers and a quoted-printable UTF-8 body).
// Everything that could let a caller's text start a header or command line of
// its own is refused here, before anything is sent.

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"

namespace vl {

// A refusal while building a message; its text is what SendMail reports.
class TMailError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TMailAddress {
  std::string name;     // display name as written (may be quoted), or empty
  std::string address;  // the mailbox alone
  bool operator==(const TMailAddress&) const = default;
};

// Splits an address list at the commas outside quotes and angle brackets.
// Each item is "mailbox" or "Name <mailbox>"; empty items are skipped.
// Raises TMailError for a line break or other control character, and for a
// mailbox that is empty or holds blanks or angle brackets. what names the
// list in the refusal ("To", "From" ...).
std::vector<TMailAddress> ParseAddressList(std::string_view list, std::string_view what);

// A header value: the text itself when it is printable ASCII, otherwise
// RFC 2047 encoded words ("=?UTF-8?B?...?=") of at most 64 characters, split
// between characters and separated by blanks. Ill-formed UTF-8 is replaced.
std::string EncodeHeaderText(std::string_view text);

// The body as quoted-printable lines joined by CR LF, each at most 76
// characters; a line break of any kind in the text (CR LF, LF, CR) is one
// line break. Ill-formed UTF-8 is replaced.
std::string QuotedPrintableBody(std::string_view text);

// RFC 5322 date of a UTC time, written in the machine's local time with its
// offset: "Tue, 07 May 2024 14:03:09 +0200".
std::string MailDate(TDateTime utc);

// "Name: value" with folding blanks turned into line breaks so that lines
// stay within 78 characters where the value allows it. No trailing CR LF.
std::string FoldHeader(std::string_view name, std::string_view value);

struct TMailParts {
  std::string from;     // SMTPFrom: "mailbox" or "Name <mailbox>"
  std::string to;       // address lists; any may be empty, not all
  std::string cc;
  std::string bcc;
  std::string subject;  // one line
  std::string body;
};

struct TMailEnvelope {
  std::string mailFrom;                 // "<mailbox>"
  std::vector<std::string> recipients;  // "<mailbox>": To, then Cc, then Bcc
  std::string data;                     // headers, blank line, body; CR LF lines
};

// The message sent at utc, its Message-ID made from idToken. Raises
// TMailError when a part is refused (line breaks in a subject or address, no
// sender, no recipient).
TMailEnvelope BuildMail(const TMailParts& parts, TDateTime utc, std::string_view idToken);

}  // namespace vl
