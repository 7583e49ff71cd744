/*
 * Builds plain-text mail for sending. BuildMail checks the subject, parses the sender and
 * recipient lists, and derives the envelope, which alone carries BCC. It then writes headers and a
 * quoted-printable body with CRLF line ends. Header values go through EncodeHeaderText, which
 * leaves plain ASCII alone and otherwise splits sanitised UTF-8 into Base64 encoded words of at
 * most 39 bytes. FoldHeader then breaks long header lines before blanks. The body is sanitised and
 * split at every CR, LF or CRLF, and each line is encoded with soft breaks at 76 columns.
 */
#include "integration/mail/mail_message.h"

#include <openssl/evp.h>

#include <cstdio>

#include "core/helpers/strings.h"
#include "core/helpers/utf8.h"

namespace vl {

namespace {

// Header lines, name included, are folded once they exceed 78 characters.
constexpr std::size_t kFoldWidth = 78;
// "=?UTF-8?B?" + 52 Base64 characters + "?=" is 64, so that a word fits a
// 76-character line even after "Subject: "; 52 characters carry 39 bytes.
constexpr std::size_t kWordBytes = 39;
// Encoded body lines hold at most 76 characters, a trailing soft-break '=' included.
constexpr std::size_t kQpWidth = 76;
// Address lists are trimmed of spaces and tabs only.
constexpr std::string_view kBlanks = " \t";
bool IsBlank(char c) { return kBlanks.find(c) != std::string_view::npos; }

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// Line breaks in a header field would let the text add headers of its own.
void RefuseControls(std::string_view text, std::string_view what) {
  for (unsigned char c : text) {
    // Tab is the only control character allowed; CR and LF get their own message.
    if (c == '\r' || c == '\n') throw TMailError(std::string(what) + " contains a line break");
    if (IsControl(c) && c != '\t') throw TMailError(std::string(what) + " contains a control character");
  }
}

bool IsPrintableAscii(std::string_view text) {
  for (unsigned char c : text) {
    // Tab passes; bytes above 0x7E, which includes every byte of a multi-byte UTF-8 character, do
    // not.
    if (c > 0x7E || (c < 0x20 && c != '\t')) return false;
  }
  return true;
}

std::string Base64(std::string_view bytes) {
  // Four characters per started group of three bytes: 39 bytes give 52, 40 give 56; the string is
  // then cut to the count returned.
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

// Length of the UTF-8 sequence that starts with this byte (1 for a stray
// continuation byte, which SanitizeUtf8 has already removed).
std::size_t SequenceLength(unsigned char lead) {
  // For example, 0xE2 starts a 3-byte sequence and 0xF0 a 4-byte one.
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

void CheckMailbox(const std::string& mailbox, std::string_view what) {
  if (mailbox.empty()) throw TMailError(std::string(what) + " contains an empty address");
  for (char c : mailbox) {
    // Any of these would break the "<address>" form written into the headers and the envelope.
    if (IsBlank(c) || c == '<' || c == '>' || c == ',') {
      throw TMailError(std::string(what) + " contains an invalid address: " + mailbox);
    }
  }
}

TMailAddress ParseItem(std::string_view item, std::string_view what) {
  TMailAddress result;
  // The last '<' opens the address, so for "\"A <x>\" <b@c>" the name is "\"A <x>\"" and the
  // address b@c.
  const auto open = item.rfind('<');
  if (open == std::string_view::npos) {
    result.address = std::string(item);
  } else {
    const auto close = item.find('>', open);
    // Anything but blanks after '>' is refused, as is a '<' with no '>' after it.
    if (close == std::string_view::npos || !Trim(item.substr(close + 1), kBlanks).empty()) {
      throw TMailError(std::string(what) + " contains an invalid address: " + std::string(item));
    }
    // The name keeps its quotes; HeaderPhrase strips them only for non-ASCII names.
    result.name = std::string(Trim(item.substr(0, open), kBlanks));
    result.address = std::string(Trim(item.substr(open + 1, close - open - 1), kBlanks));
  }
  CheckMailbox(result.address, what);
  return result;
}

// The display name as a header phrase: kept as written when it is ASCII,
// otherwise its text (quotes removed) as encoded words.
std::string HeaderPhrase(const std::string& name) {
  if (IsPrintableAscii(name)) return name;
  std::string_view text = name;
  // Only one outer pair of quotes is removed; escapes inside stay as written.
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
  return EncodeHeaderText(text);
}

std::string HeaderAddressList(const std::vector<TMailAddress>& list) {
  std::string out;
  for (const auto& a : list) {
    if (!out.empty()) out += ", ";
    out += a.name.empty() ? a.address : HeaderPhrase(a.name) + " <" + a.address + ">";
  }
  return out;
}

std::string MessageIdDomain(const std::string& mailbox) {
  const auto at = mailbox.rfind('@');
  // The domain is what follows the last '@'; "localhost" when there is no '@' or it ends the
  // address.
  if (at == std::string::npos || at + 1 == mailbox.size()) return "localhost";
  return mailbox.substr(at + 1);
}

void AppendQpLine(std::string& out, std::string_view line) {
  static const char kHex[] = "0123456789ABCDEF";
  std::size_t width = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const auto c = static_cast<unsigned char>(line[i]);
    const bool last = i + 1 == line.size();
    // Blanks at a line's end would be lost by relays; '=' starts an escape.
    const bool literal = (c >= 33 && c <= 126 && c != '=') || (IsBlank(static_cast<char>(c)) && !last);
    char chunk[3] = {static_cast<char>(c), 0, 0};
    std::size_t size = 1;
    if (!literal) {
      chunk[0] = '=';
      chunk[1] = kHex[c >> 4];
      chunk[2] = kHex[c & 0x0F];
      size = 3;
    }
    // A soft break ("=" at the end) must fit on the line too, unless this
    // chunk ends the line.
    const std::size_t room = last ? kQpWidth : kQpWidth - 1;
    // With width 73, a 3-character escape that does not end the line needs 76 > 75, so a soft
    // break goes before it.
    if (width + size > room) {
      out += "=\r\n";
      width = 0;
    }
    out.append(chunk, size);
    width += size;
  }
}

}  // namespace

std::vector<TMailAddress> ParseAddressList(std::string_view list, std::string_view what) {
  RefuseControls(list, what);
  std::vector<TMailAddress> result;
  // Items are trimmed and empty ones skipped, so "a@b, , c@d," yields two addresses.
  const auto take = [&](std::size_t start, std::size_t end) {
    const std::string_view item = Trim(list.substr(start, end - start), kBlanks);
    if (!item.empty()) result.push_back(ParseItem(item, what));
  };
  bool quoted = false;
  bool angled = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const char c = list[i];
    if (quoted) {
      // A backslash skips the next character, so an escaped quote does not end the quoted text.
      if (c == '\\') ++i;
      else if (c == '"') quoted = false;
      continue;
    }
    if (c == '"') {
      quoted = true;
    } else if (c == '<') {
      angled = true;
    } else if (c == '>') {
      angled = false;
    } else if (c == ',' && !angled) {
      take(start, i);
      start = i + 1;
    }
  }
  if (quoted) throw TMailError(std::string(what) + " contains an unclosed quote");
  take(start, list.size());
  return result;
}

std::string EncodeHeaderText(std::string_view text) {
  // Text containing "=?" is encoded too, since a reader would otherwise take it for an encoded
  // word.
  if (IsPrintableAscii(text) && text.find("=?") == std::string_view::npos) return std::string(text);
  const std::string clean = SanitizeUtf8(text);
  std::string out;
  std::size_t pos = 0;
  while (pos < clean.size()) {
    // Whole characters only: a word must decode on its own.
    std::size_t end = pos;
    while (end < clean.size()) {
      const std::size_t next = end + SequenceLength(static_cast<unsigned char>(clean[end]));
      // Thirteen 3-byte characters fill exactly 39 bytes; a fourteenth would make 42 and starts
      // the next word. The first character always fits, so the loop always advances.
      if (next - pos > kWordBytes) break;
      end = next;
    }
    // Adjacent encoded words are joined by one space, which readers drop when decoding.
    if (!out.empty()) out += ' ';
    out += "=?UTF-8?B?" + Base64(std::string_view(clean).substr(pos, end - pos)) + "?=";
    pos = end;
  }
  return out;
}

std::string QuotedPrintableBody(std::string_view text) {
  const std::string clean = SanitizeUtf8(text);
  std::string out;
  out.reserve(clean.size() + clean.size() / 8);
  std::size_t start = 0;
  while (true) {
    // CR, LF and CRLF each end one line; every break is written as CRLF.
    const std::size_t end = clean.find_first_of("\r\n", start);
    const std::size_t length = end == std::string::npos ? std::string::npos : end - start;
    AppendQpLine(out, std::string_view(clean).substr(start, length));
    // A body without a final break ends without CRLF here; BuildMail adds it.
    if (end == std::string::npos) break;
    out += "\r\n";
    start = end + 1;
    // CRLF counts as one break, while "\n\r" counts as two.
    if (clean[end] == '\r' && start < clean.size() && clean[start] == '\n') ++start;
  }
  return out;
}

std::string MailDate(TDateTime utc) {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Whole seconds, so that the offset comes out in whole minutes.
  utc -= utc % kMsPerSecond;
  const TDateTime local = UtcToLocal(utc);
  const CivilTime c = DecodeDateTime(local);
  // Whole minutes east of UTC: 90 is written "+0130", -300 "-0500".
  const std::int64_t offset = (local - utc) / kMsPerMinute;
  const std::int64_t absOffset = offset < 0 ? -offset : offset;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d %c%02d%02d", kDays[DayOfWeek(local)], c.day,
                kMonths[c.month - 1], c.year, c.hour, c.minute, c.second, offset < 0 ? '-' : '+',
                static_cast<int>(absOffset / 60), static_cast<int>(absOffset % 60));
  return buf;
}

std::string FoldHeader(std::string_view name, std::string_view value) {
  std::string out = std::string(name) + ": ";
  std::size_t lineStart = 0;
  std::size_t lastBlank = std::string::npos;  // a break may go before it
  for (char c : value) {
    // A break may only go before a blank that is not at the start of the current line, so no empty
    // continuation line arises.
    if (IsBlank(c) && out.size() > lineStart) lastBlank = out.size();
    out += c;
    // Without such a blank on the line, an over-long value such as one long word stays unbroken.
    if (out.size() - lineStart > kFoldWidth && lastBlank != std::string::npos && lastBlank > lineStart) {
      out.insert(lastBlank, "\r\n");
      // The next line is measured from the blank, which now begins it.
      lineStart = lastBlank + 2;
      lastBlank = std::string::npos;
    }
  }
  return out;
}

TMailEnvelope BuildMail(const TMailParts& parts, TDateTime utc, std::string_view idToken) {
  RefuseControls(parts.subject, "Subject");
  const auto from = ParseAddressList(parts.from, "From");
  // Exactly one sender is accepted; an empty list and a list of two or more are both refused.
  if (from.size() != 1) throw TMailError("No sender address set");
  const auto to = ParseAddressList(parts.to, "To");
  const auto cc = ParseAddressList(parts.cc, "CC");
  const auto bcc = ParseAddressList(parts.bcc, "BCC");
  if (to.empty() && cc.empty() && bcc.empty()) throw TMailError("No recipient address given");

  TMailEnvelope mail;
  // The envelope carries the bare address; display names appear only in headers.
  mail.mailFrom = "<" + from.front().address + ">";
  // BCC addresses go only into the envelope; no header names them.
  for (const auto* list : {&to, &cc, &bcc}) {
    for (const auto& a : *list) mail.recipients.push_back("<" + a.address + ">");
  }

  std::string& d = mail.data;
  d += FoldHeader("Date", MailDate(utc)) + "\r\n";
  d += FoldHeader("From", HeaderAddressList(from)) + "\r\n";
  if (!to.empty()) d += FoldHeader("To", HeaderAddressList(to)) + "\r\n";
  if (!cc.empty()) d += FoldHeader("Cc", HeaderAddressList(cc)) + "\r\n";
  d += FoldHeader("Subject", EncodeHeaderText(parts.subject)) + "\r\n";
  // The domain is taken from the sender's address, or "localhost" when it has none.
  d += "Message-ID: <" + std::string(idToken) + "@" + MessageIdDomain(from.front().address) + ">\r\n";
  d += "MIME-Version: 1.0\r\n";
  d += "Content-Type: text/plain; charset=UTF-8\r\n";
  d += "Content-Transfer-Encoding: quoted-printable\r\n";
  d += "\r\n";
  d += QuotedPrintableBody(parts.body);
  // The data always ends on a complete CRLF line, even when the body ends without one.
  if (!d.ends_with("\r\n")) d += "\r\n";
  return mail;
}

}  // namespace vl
