#pragma once
// Attaching a session to an account and detaching it again, and the
// visitor's ways to an account: LoginRequest, Login, Logout, LogoutRequest,
// NewAccount, ResetPassword and ResendValCode.
//
// The password never travels in clear: the client proves it with
// Sha256Hex(password + salt) for the stored salt, and every password login
// replaces the stored hash with a new one (NextHash) made by the client with
// a fresh salt. A web site may log a player in with a one-time session key
// instead.
//
// Use: the service's wiring binds the handlers with the objects they use
// (BindLoginHandlers with a TLoginContext).
//
// Failure: what a client gets wrong is refused with a text in the session's
// language; a mail that cannot be sent is logged and told to the player.
//
// Threading: the handlers run on the session's connection thread. A paced
// login and the answer to a wrong password run later on the delay queue,
// code mails on the mail queue; each holds the session, and one that has
// ended meanwhile is skipped.

#include <string>
#include <string_view>

#include "integration/mail/send_mail.h"
#include "lang/lang_list.h"
#include "web/connect/invalid_logins.h"

namespace vl {

class TBlacklist;
class TPlayerSession;
class TSessionWork;

// The fields a player fills in for a new account (and later changes).
struct TAccountFields {
  std::string player;
  std::string realName;
  std::string hash;  // the stored-hash form of the new password
  std::string location;
  std::string email;
};

// A code mailed to a player; once the mail server has answered, the
// session (when still there) gets a dialog: sent (with sentValue, escaped,
// for %1% when given) on success, ValCodeError on failure.
struct TCodeMail {
  std::string player;
  std::string email;
  std::string subject;
  std::string body;
  std::string failureWhat;  // "validation code", "password change code"
  std::string successWhat;  // "Validation code", "Password change code"
  LangKey sent = LangKey::ValCodeSent;
  std::string sentValue;
};

// The sessions' mail: the queue the codes wait on and the service's sender.
// Both belong to the service and must outlive the handlers bound with them.
struct TSessionMail {
  TSessionWork& work;
  TMailSender& sender;
};

// Sends the mail on the mail queue with the SMTP settings of that moment,
// logs the outcome ("... emailed to" in the event log, "Email failure
// (...)" in the error log) and answers.
void MailCode(const TSessionMail& sessionMail, TPlayerSession& session, TCodeMail mail);

// The first refusal of the fields in the session's language, or "": name
// length, characters and reserved names (only with checkName), a blank or
// malformed password hash, the e-mail's length and form, then the
// profanity filter over name, real name and location.
std::string CheckAccountFields(const TAccountFields& fields, int language, bool checkName);

// The player's activity at the tables, as the logout question lists it
// ("" when none): one line per waiting list and seat, each ending "<br>".
std::string PlayerActivityText(const std::string& player, int language);
// The refusal for a ban that lasts until `until` (a stored local time,
// kForever for good): `forever`'s text, or `suspended`'s with the UTC end,
// days, hours and minutes left; "" when there is no ban or it is over.
std::string BanRefusal(std::string_view until, int language, LangKey forever, LangKey suspended);

// The player's session ended: the logins list hears of it, or, without
// one, the account's logged-in flag is cleared here.
void AnnounceLogout(const std::string& player);

// What the login handlers use besides the accounts and the sessions: the
// blacklist, the bad-password guards, the queue that holds back paced and
// wrong-password answers, and the mail of codes. References to the
// service's own; the bound handlers copy them, so the objects must outlive
// the binding (the next BindLoginHandlers replaces it) and the queues must
// stop before the other objects go.
struct TLoginContext {
  const TBlacklist& blacklist;
  TLoginGuards guards;
  TSessionWork& delayWork;
  TSessionMail mail;
};

// Binds the handlers above into SessionHandlers(). Safe to call again.
void BindLoginHandlers(const TLoginContext& context);

}  // namespace vl
