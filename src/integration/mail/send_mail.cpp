/*
 * Sends each message through libcurl's SMTP client. SendOne builds the envelope with BuildMail and
 * hands it to a TSmtpJob, whose constructor sets every client option. It then runs Perform, which
 * uploads the data through the Read callback and turns a failure into text. The Debug callback
 * watches the dialogue and keeps the last numbered server reply before QUIT, which becomes the
 * failure text for a 4xx or 5xx refusal. TMailSender serialises sends with its mutex, and SendList
 * mails each To address in turn, leaving the rest untried once a failure shows the server cannot
 * be reached.
 */
#include "integration/mail/send_mail.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "core/helpers/curl_handle.h"
#include "core/helpers/number.h"
#include "core/helpers/strings.h"
#include "core/logs/log_data.h"
#include "core/settings/settings_table.h"
#include "integration/mail/mail_message.h"
#include "platform/clock.h"
#include "platform/entropy.h"

namespace vl {

namespace {

// Milliseconds here but seconds below, because the libcurl options that take them use different
// units.
constexpr long kConnectTimeoutMs = 15000;
constexpr long kReadTimeoutSeconds = 15;

// Turns 16 bytes from the kernel's random source into 32 lowercase hex digits, two per byte and
// high nibble first, so byte 0xA7 gives "a7"; BuildMail makes the Message-ID from it.
std::string MessageIdToken() {
  unsigned char bytes[16];
  KernelRandomBytes(bytes, sizeof bytes);
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += kHex[b >> 4];
    out += kHex[b & 0x0F];
  }
  return out;
}

int ParsePort(const std::string& text) {
  // Text the parser rejects becomes 0, which the range check refuses along with anything above
  // 65535; "587" passes, while "" or "abc" raise TMailError quoting the text.
  const int port = ParseWholeAs<int>(text, {.minus = false}).value_or(0);
  if (port < 1 || port > 65535) throw TMailError("Invalid SMTP port: " + text);
  return port;
}

std::string ServerUrl(const TMailSettings& s) {
  if (s.host.empty()) throw TMailError("No SMTP host set");
  // Blanks, control characters and the URL delimiters / ? # @ are refused so the host cannot turn
  // into a path, query, fragment or user part of the URL.
  for (unsigned char c : s.host) {
    if (c <= ' ' || c == '/' || c == '?' || c == '#' || c == '@') throw TMailError("Invalid SMTP host: " + s.host);
  }
  const bool ipv6 = s.host.find(':') != std::string::npos && s.host.front() != '[';
  const std::string host = ipv6 ? "[" + s.host + "]" : s.host;
  return std::string(s.secure ? "smtps://" : "smtp://") + host + ":" + std::to_string(ParsePort(s.port));
}

// One prepared send: the client with its options and the message it uploads.
class TSmtpJob {
 public:
  // ServerUrl runs in the initialiser list, so a bad host or port raises before any libcurl handle
  // is made.
  TSmtpJob(const TMailSettings& settings, TMailEnvelope mail) : mail_(std::move(mail)), url_(ServerUrl(settings)) {
    curl_ = MakeCurlHandle("libcurl could not make an SMTP client");
    for (const auto& rcpt : mail_.recipients) {
      // curl_slist_append returns the list's head (the new node only when the list was empty), so
      // just the first result is stored; recipients_ must outlive the transfer because
      // CURLOPT_MAIL_RCPT keeps the pointer.
      curl_slist* next = curl_slist_append(recipients_.get(), rcpt.c_str());
      if (!next) throw std::runtime_error("Out of memory for the recipient list");
      if (!recipients_) recipients_.reset(next);
    }
    // Cleared so Perform can tell whether libcurl wrote any detail during the transfer.
    errorBuffer_[0] = '\0';
    Set(CURLOPT_URL, url_.c_str());
    // Limits the client to SMTP and SMTPS whatever the URL says.
    Set(CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    Set(CURLOPT_MAIL_FROM, mail_.mailFrom.c_str());
    Set(CURLOPT_MAIL_RCPT, recipients_.get());
    // With SMTP, UPLOAD makes the DATA phase pull mail_.data through Read, which gets this job as
    // its user pointer.
    Set(CURLOPT_UPLOAD, 1L);
    Set(CURLOPT_READFUNCTION, &TSmtpJob::Read);
    Set(CURLOPT_READDATA, this);
    Set(CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
    // The time-out for each reply of the server, and for a transfer that stalls.
    Set(CURLOPT_SERVER_RESPONSE_TIMEOUT, kReadTimeoutSeconds);
    Set(CURLOPT_LOW_SPEED_LIMIT, 1L);
    Set(CURLOPT_LOW_SPEED_TIME, kReadTimeoutSeconds);
    // Keeps libcurl from using signals for its time-outs, since sends run on the caller's thread.
    Set(CURLOPT_NOSIGNAL, 1L);
    Set(CURLOPT_ERRORBUFFER, errorBuffer_);
    // The server's own words make the clearest failure text; the debug hook
    // is the only place libcurl shows them.
    Set(CURLOPT_DEBUGFUNCTION, &TSmtpJob::Debug);
    Set(CURLOPT_DEBUGDATA, this);
    // Verbose mode is what makes libcurl call the debug hook at all.
    Set(CURLOPT_VERBOSE, 1L);
    if (!settings.userName.empty()) {
      // libcurl logs in only when the server offers it.
      Set(CURLOPT_USERNAME, settings.userName.c_str());
      Set(CURLOPT_PASSWORD, settings.password.c_str());
    }
    if (!settings.caFile.empty()) Set(CURLOPT_CAINFO, settings.caFile.c_str());
  }

  // "" or the failure's text.
  std::string Perform() {
    // A numbered 4xx or 5xx reply takes precedence over libcurl's own text; only when the server
    // never replied at all is the failure counted as unreachable.
    const CURLcode rc = curl_easy_perform(curl_.get());
    if (rc == CURLE_OK) return {};
    if (lastReply_.size() >= 3 && (lastReply_[0] == '4' || lastReply_[0] == '5')) return lastReply_;
    unreachable_ = lastReply_.empty();
    // libcurl's own detail names the host, port or TLS problem; a failed
    // handshake's detail is OpenSSL's alone, so it gets a heading.
    std::string text = curl_easy_strerror(rc);
    // Only the system's certificate store vouches for a mail server: an
    // operator with a self-signed server must learn what to do about it.
    if (rc == CURLE_PEER_FAILED_VERIFICATION) {
      // The buffer's detail when libcurl wrote one, else the generic text, followed by the advice.
      return "mail server certificate refused: " + (errorBuffer_[0] == '\0' ? text : std::string(errorBuffer_)) +
             " - to trust this server, add its certificate to the system's certificate store";
    }
    if (errorBuffer_[0] == '\0') return text;
    // A TLS handshake failure keeps the generic text as a heading before the detail; any other
    // code shows the detail alone.
    return rc == CURLE_SSL_CONNECT_ERROR ? text + ": " + errorBuffer_ : std::string(errorBuffer_);
  }
  // After a failed Perform: the server never answered, not even its greeting
  // (no connection, a failed TLS handshake, a time-out).
  bool Unreachable() const { return unreachable_; }

 private:
  template <class T>
  void Set(CURLoption option, T value) {
    const CURLcode rc = curl_easy_setopt(curl_.get(), option, value);
    if (rc != CURLE_OK) throw std::runtime_error(std::string("SMTP client option refused: ") + curl_easy_strerror(rc));
  }

  // Copies as much of the unsent data as fits and returns its size; once everything is sent it
  // returns 0, which ends the upload. With 1000 bytes left and a 16384-byte buffer, it returns
  // 1000 and then 0.
  static size_t Read(char* buffer, size_t size, size_t count, void* user) {
    auto* job = static_cast<TSmtpJob*>(user);
    const std::size_t n = std::min(size * count, job->mail_.data.size() - job->sent_);
    std::memcpy(buffer, job->mail_.data.data() + job->sent_, n);
    job->sent_ += n;
    return n;
  }

  // Returns 0 on every call, as libcurl requires of the debug hook.
  static int Debug(CURL*, curl_infotype type, char* data, size_t size, void* user) {
    auto* job = static_cast<TSmtpJob*>(user);
    if (type == CURLINFO_HEADER_OUT) {
      // Replies after our QUIT say nothing about a failure.
      if (size >= 4 && std::strncmp(data, "QUIT", 4) == 0) job->quitting_ = true;
    } else if (type == CURLINFO_HEADER_IN && !job->quitting_) {
      job->AddReply(std::string_view(data, size));
    }
    return 0;
  }

  // Chunks may split a line, so partial_ keeps the unfinished tail until its '\n' arrives. Each
  // whole line loses trailing CR and blanks and is kept only if it starts with a digit, so "550
  // 5.1.1 No such user\r\n" becomes lastReply_; a multi-line reply leaves its last line.
  void AddReply(std::string_view text) {
    partial_ += text;
    std::size_t end;
    while ((end = partial_.find('\n')) != std::string::npos) {
      std::string line = partial_.substr(0, end);
      partial_.erase(0, end + 1);
      while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
      if (line.size() >= 3 && std::isdigit(static_cast<unsigned char>(line[0]))) lastReply_ = std::move(line);
    }
  }

  TMailEnvelope mail_;
  std::string url_;
  TCurlHandle curl_;
  TCurlList recipients_;
  // libcurl writes the failure detail here; it must live as long as the handle that points to it.
  char errorBuffer_[CURL_ERROR_SIZE];
  // Bytes of mail_.data already handed to libcurl.
  std::size_t sent_ = 0;
  bool quitting_ = false;
  bool unreachable_ = false;
  std::string partial_;
  std::string lastReply_;
};

}  // namespace

// Host and port are trimmed, the other values kept as stored; caFile stays empty, so the system's
// store is used. An empty port setting overwrites the default "25" and is later refused by
// ParsePort.
TMailSettings CurrentMailSettings() {
  TMailSettings s;
  s.host = std::string(Trim(SysVar(vtSMTPHost).GetsValue()));
  s.port = std::string(Trim(SysVar(vtSMTPPort).GetsValue()));
  s.userName = SysVar(vtSMTPUserName).GetsValue();
  s.password = SysVar(vtSMTPPassword).GetsValue();
  s.secure = SysVar(vtSMTPSecure).GetbValue();
  s.from = SysVar(vtSMTPFrom).GetsValue();
  return s;
}

namespace {

struct TSendOutcome {
  std::string error;
  // The failure is the server's or the settings', not the message's.
  bool unreachable = false;
};

// One message; the caller holds the sender's lock.
TSendOutcome SendOne(const TMailSettings& settings, std::string_view to, std::string_view cc, std::string_view bcc,
                     std::string_view body, std::string_view subject) {
  // Three stages give three outcomes. A message that cannot be built is logged and does not stop a
  // list. A job that cannot be set up (bad host, port or client option) is logged and counted
  // unreachable, because every later address would fail the same way. A failed Perform is
  // unreachable only when no reply came.
  TSendOutcome out;
  std::unique_ptr<TSmtpJob> job;
  // Mail that could not even be made was not sent: the caller must hear so.
  const auto notMade = [&out](const std::exception& e) {
    out.error = e.what();
    LogData().AddError("SendMail error: " + out.error);
  };
  TMailEnvelope mail;
  try {
    TMailParts parts{settings.from, std::string(to), std::string(cc), std::string(bcc), std::string(subject),
                     std::string(body)};
    mail = BuildMail(parts, NowUtc(), MessageIdToken());
  } catch (const std::exception& e) {
    notMade(e);
    return out;
  }
  try {
    job = std::make_unique<TSmtpJob>(settings, std::move(mail));
  } catch (const std::exception& e) {
    notMade(e);
    out.unreachable = true;
    return out;
  }
  try {
    out.error = job->Perform();
    out.unreachable = !out.error.empty() && job->Unreachable();
  } catch (const std::exception& e) {
    // An exception from Perform is reported, but it is neither logged nor counted as unreachable.
    out.error = e.what();
  }
  return out;
}

}  // namespace

std::string TMailSender::Send(const TMailSettings& settings, std::string_view to, std::string_view cc,
                              std::string_view bcc, std::string_view body, std::string_view subject) {
  // Held for the whole send, including any waits on the server's time-outs.
  std::lock_guard lock(lock_);
  return SendOne(settings, to, cc, bcc, body, subject).error;
}

TListMailResult TMailSender::SendList(const TMailSettings& settings, const TListMail& mail) {
  TListMailResult result;
  // A single message goes to all lists: sent is 1 or 0, and a failure carries an empty address.
  if (!mail.separate) {
    std::string error = Send(settings, mail.to, mail.cc, mail.bcc, mail.body, mail.subject);
    if (!error.empty()) result.failures.push_back({"", std::move(error)});
    result.sent = result.failures.empty() ? 1 : 0;
    return result;
  }
  bool reachable = true;
  std::string_view rest = mail.to;
  while (!rest.empty()) {
    // Splits at every comma, and each trimmed piece goes to SendOne as a whole To list; "a@x,
    // ,b@y" gives "a@x" and "b@y", with the empty middle piece skipped.
    const auto comma = rest.find(',');
    const std::string_view address = Trim(rest.substr(0, comma));
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    if (address.empty()) continue;
    if (!reachable) {
      result.notTried.emplace_back(address);
      continue;
    }
    TSendOutcome outcome;
    {
      // The lock is taken per message, so other senders can get in between the list's messages.
      std::lock_guard lock(lock_);
      outcome = SendOne(settings, address, {}, {}, mail.body, mail.subject);
    }
    if (outcome.error.empty()) {
      ++result.sent;
      continue;
    }
    result.failures.push_back({std::string(address), std::move(outcome.error)});
    // A refused address does not stop the list; after an unreachable failure, every address still
    // left goes to notTried unsent.
    reachable = !outcome.unreachable;
  }
  return result;
}

// One sent, one failure for "b@y" and one untried "c@z" gives "Emails sent: 1\nError: b@y: 550 No
// such user\nNot sent: c@z".
std::string ListMailAnswer(const TListMailResult& result) {
  std::string text = "Emails sent: " + std::to_string(result.sent);
  for (const auto& failure : result.failures) {
    text += "\nError: ";
    if (!failure.address.empty()) text += failure.address + ": ";
    text += failure.error;
  }
  if (!result.notTried.empty()) {
    text += "\nNot sent: ";
    for (std::size_t i = 0; i < result.notTried.size(); ++i) text += (i ? ", " : "") + result.notTried[i];
  }
  return text;
}

}  // namespace vl
