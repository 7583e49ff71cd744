/*
 * Handles the account commands of a client session: two-step login (salt request, then hashed
 * login), logout and its confirmation, new accounts, validation code resends and password reset
 * codes. Login runs a fixed series of refusals and only then calls LoginSuccess, which fills the
 * identity, updates the account and sends the opening packets and lobby lists. Delayed or slow
 * answers run on the context's work queues and reach the session through HoldSession, so a session
 * that has left gets nothing. BindLoginHandlers registers every command.
 */
#include "sessions/login.h"

#include <charconv>
#include <mutex>
#include <utility>

#include "accounts/accounts_manager.h"
#include "accounts/acct_settings.h"
#include "accounts/player_data.h"
#include "accounts/player_names.h"
#include "core/helpers/amount.h"
#include "core/helpers/chat.h"
#include "core/helpers/datetime.h"
#include "core/helpers/escape.h"
#include "core/helpers/hash.h"
#include "core/helpers/number.h"
#include "core/helpers/strings.h"
#include "core/helpers/utf8.h"
#include "core/logs/log_data.h"
#include "core/objects/gui_update.h"
#include "core/settings/settings_table.h"
#include "integration/callbacks/callbacks.h"
#include "integration/mail/send_mail.h"
#include "lang/lang_list.h"
#include "rules/random.h"
#include "sessions/player_sessions.h"
#include "sessions/session_handlers.h"
#include "sessions/session_hooks.h"
#include "sessions/session_work.h"
#include "web/connect/blacklist.h"
#include "web/connect/invalid_logins.h"

namespace vl {

namespace {

// Delay before a wrong password is answered. The failed attempt itself is counted at once.
constexpr std::uint64_t kBadPasswordDelayMs = 1000;
// Upper bound for player names, counted in characters by Utf8Length. The lower bound comes from
// the PlayerNameMin setting.
constexpr int kMaxNameLength = 12;
// Longest email accepted, also counted in characters.
constexpr std::size_t kMaxEmailLength = 100;

std::string Setting(TVarType vt) { return SysVar(vt).GetsValue(); }
std::string Quote(std::string_view text) { return JsonQuote(text); }
std::string YesNo(bool b) { return Quote(b ? "Yes" : "No"); }

// With no values the language text is returned as it is; otherwise ReplaceVars fills it in the
// order given.
std::string Text(LangKey key, int language, std::initializer_list<std::string_view> values = {}) {
  const std::string text = LangText(key, language);
  return values.size() == 0 ? text : ReplaceVars(text, values);
}

VLRef<TAccountData> FindAccount(std::string_view player) {
  return AccountsManager().Accounts().GetKeyObject(player);
}

// Parses a trimmed whole number. Any text that does not parse, empty included, gives the fallback,
// such as the avatar's -1 in ProcessNewAccount.
int ParseIntOr(std::string_view text, int fallback) {
  return ParseWholeAs<int>(text, {.trim = true}).value_or(fallback);
}

void SendDialog(TPlayerSession& session, std::string_view text) {
  session.SendMessage(Text(LangKey::DialogMessage, session.GetLanguage()), text, "", "");
}

// The name is escaped before it goes into the text. dialog picks a message box (code requests)
// over a login error (login attempts).
void SendUnknownPlayer(TPlayerSession& session, std::string_view name, bool dialog) {
  const std::string text = Text(LangKey::MessageUnknownPlayer, session.GetLanguage(), {XmlEscape(name)});
  if (dialog)
    SendDialog(session, text);
  else
    session.SendLoginError(text, false);
}

// Empty when the account is not suspended or the suspension has already ended; see BanRefusal.
std::string SuspensionRefusal(std::string_view suspend, int language) {
  return BanRefusal(suspend, language, LangKey::AccountSuspended, LangKey::AccountSuspendedUntil);
}

// A counted reference for work that answers the session later (empty when
// the session has left the registry already).
std::shared_ptr<VLRef<TPlayerSession>> HoldSession(TPlayerSession& session) {
  auto owner = session.Owner();
  return std::make_shared<VLRef<TPlayerSession>>(owner ? owner->Get(session.GetID()) : VLRef<TPlayerSession>{});
}

// ---- Ending a session ----

struct TEndedSession {
  // Empty when the session had already been ended, so callers test it before calling Close.
  TWsConnectionPtr connection;
};

// Ends a session under its PlayerLock (held by the caller): the grid row
// goes, the event and the Logout callback are written and the session
// leaves the registry. The connection is returned so that the caller closes
// it once the lock is released.
TEndedSession EndSession(TPlayerSession& session, bool withdraw) {
  // Ended meanwhile by another thread (a newer login, expiry): nothing left.
  const auto owner = session.Owner();
  if (!owner || !owner->Get(session.GetID())) return {};
  const std::string player = session.GetPlayer();
  const std::string& id = session.GetID();
  if (!player.empty()) {
    const auto hooks = SessionHooks();
    // withdraw is true only from ProcessLogout. A session ended by a newer login keeps the
    // player's ring and tournament seats.
    if (withdraw) {
      if (hooks->unregisterRingGames) hooks->unregisterRingGames(player);
      if (hooks->unregisterTournaments) hooks->unregisterTournaments(player, false);
    }
    AnnounceLogout(player);
  }
  // The grid row and the event go even for a session that never logged in; the event then names
  // the address instead of a player.
  ConnectionsUpdate().QueueAdd("Del", id);
  LogData().AddEvent("Logout", (player.empty() ? "IP " + session.AddressText() : player) + " logged out session " +
                                   id + ", PC " + session.Identity().pc);
  if (!player.empty()) RaiseCallback("Logout", {{"Player", player}});
  // Removal comes last, so the registry check at the top makes any later call on this session
  // return nothing.
  session.RemoveFromRegistry();
  return {session.GetConnection()};
}

// A newer login of the same player ends the older session; its tables are
// not withdrawn.
void EndOlderSession(TPlayerSessions& registry, const std::string& id) {
  auto older = registry.Get(id);
  if (!older) return;
  TEndedSession ended;
  {
    // Takes the older session's own lock; its connection is closed only after the lock is
    // released.
    std::lock_guard guard(older->PlayerLock);
    ended = EndSession(*older, false);
  }
  if (ended.connection) ended.connection->Close(false);
}

// ---- Login ----

void SendLoginOk(TPlayerSession& session, TAccountData& acct) {
  // Builds the login reply from identity and profile fields. Gender, location and real name are
  // added only when their settings enable them.
  TNameValues m;
  m.Add("Command", "\"Login\"");
  m.Add("Status", "\"Ok\"");
  const TSessionIdentity identity = session.Identity();
  m.Add("Player", Quote(identity.player));
  m.Add("PlayerKey", Quote(identity.playerKey));
  const TAccountProfile profile = acct.Profile();
  m.Add("Avatar", std::to_string(profile.avatar));
  m.Add("AvatarFile", YesNo(!Trim(profile.avatarFile).empty()));
  m.Add("AvatarCrc", Quote(AvatarCrc(acct)));
  m.Add("Permissions", Quote(acct.Permissions()));
  if (SysOn(vtGenderEnable)) m.Add("Gender", Quote(profile.gender));
  if (SysOn(vtLocationEnable)) m.Add("Location", Quote(profile.location));
  if (SysOn(vtRealNameEnable)) m.Add("RealName", Quote(profile.realName));
  m.Add("Email", Quote(profile.email));
  // Custom field n is sent only when its caption setting is not blank. Index n-1 maps Custom1 to
  // Custom5 onto the caption list and the profile's slots.
  const TVarType captions[] = {vtCustomField1, vtCustomField2, vtCustomField3, vtCustomField4, vtCustomField5};
  for (int n = 1; n <= 5; ++n)
    if (!Trim(Setting(captions[n - 1])).empty()) m.Add("Custom" + std::to_string(n), Quote(profile.custom[n - 1]));
  session.SendPacket(m);
}

void LoginSuccess(TPlayerSession& session, TAccountData& acct, const std::string& seed) {
  const std::string player = acct.Player();
  const auto hooks = SessionHooks();

  const TAccountProfile profile = acct.Profile();
  std::string settings = PlayerData().GetSettings(player);
  // Blank stored settings become an empty JSON object. This applies both to the client packet and
  // to the parsed copy kept in the identity.
  if (Trim(settings).empty()) settings = "{}";
  // The whole login at once: whoever sees the player sees its key and seed.
  session.UpdateIdentity([&, loggedIn = NowLocal(), key = RandomHex(10),
                          read = std::make_shared<const TNameValues>(ReadJsonObject(settings, true))](
                             TSessionIdentity& identity) {
    identity.realName = profile.realName;
    identity.seed = seed;
    identity.location = profile.location;
    identity.loggedIn = loggedIn;
    identity.playerKey = key;
    identity.player = player;
    identity.clientSettings = read;
  });
  // Refreshes the session's connection grid row now that it carries a player.
  ConnectionsUpdate().QueueAdd("Ref", session.GetID());

  std::string previousLogin;
  const std::string now = FormatDateTime(16, NowLocal());
  // lastLogin is swapped for the current time, and the old value is kept for the news check at the
  // end. firstLogin is set only when the account has none (empty or kNoTime).
  acct.EditProfile([&](TAccountProfile& p) {
    previousLogin = std::exchange(p.lastLogin, now);
    if (p.firstLogin.empty() || p.firstLogin == kNoTime) p.firstLogin = now;
  });
  // The login count, logged-in flag and profile stamps are saved together before the accounts grid
  // is told to refresh the row.
  acct.IncLogins();
  acct.SetLoggedIn(true);
  acct.SaveAccount();
  AccountsUpdate().QueueAdd("Ref", player);

  SendLoginOk(session, acct);

  session.SendPacket({{"Command", "\"PlayerSettings\""}, {"Settings", settings}});

  const TNotesJson notes = PlayerData().GetNotes(player);
  session.SendPacket({{"Command", "\"PlayerNotes\""},
                      {"Subject", notes.subject},
                      {"Color", notes.color},
                      {"Chat", notes.chat},
                      {"Note", notes.note}});

  // InitSitWait is called before the memberships are read for the TablesSitting and TablesWaiting
  // packets.
  session.InitSitWait();
  const TTableMemberships tables = session.Tables();
  session.SendPacket({{"Command", "\"TablesSitting\""}, {"Tables", tables.sitting.JsonArray()}});
  session.SendPacket({{"Command", "\"TablesWaiting\""}, {"Tables", tables.waiting.JsonArray()}});

  // The lobby lists and the logins notice come through hooks installed by the lobby wiring; any
  // empty hook is skipped.
  if (hooks->queueRingGameLobby) hooks->queueRingGameLobby(session);
  if (hooks->queueTournamentLobby) hooks->queueTournamentLobby(session);
  if (hooks->newLogin) hooks->newLogin(session);

  LogData().AddEvent("Login", player + " logged into session " + session.GetID() + " from IP " +
                                  session.AddressText() + ", PC " + session.Identity().pc);
  if (hooks->loadSeated) hooks->loadSeated(session);
  RaiseCallback("Login", {{"Player", player}, {"SessionID", session.GetID()}});

  const std::string news = Setting(vtSiteNews);
  const std::string show = Setting(vtSiteNewsShow);
  // News is sent when it is not blank and SiteNewsShow is not "No". With "Yes" it always goes;
  // otherwise only when the news date, compared as text, is later than the last login stamp before
  // this one. Line breaks become <br>.
  if (!news.empty() && show != "No" && (show == "Yes" || Setting(vtSiteNewsDate) > previousLogin))
    session.SendPacket({{"Command", "\"News\""}, {"Text", Quote(ReplaceAll(news, "\n", "<br>"))}});
}

// First step of login: the client gets the salt stored with the account's password hash. An
// unknown name gets a login error instead.
void ProcessLoginRequest(const TSessionCall& call) {
  const std::string name = call.Arg("Player");
  auto acct = FindAccount(name);
  if (!acct) return SendUnknownPlayer(call.session, name, false);
  call.session.SendPacket({{"Command", "\"LoginSalt\""}, {"Salt", Quote(SplitSaltHash(acct->PasswordHash()).salt)}});
}

// Declared ahead because ProcessLogin, defined before it, calls it, and its delayed retry calls it
// again.
void ProcessLoginPaced(const TLoginContext& context, const TSessionCall& call, bool paced);

void ProcessLogin(const TLoginContext& context, const TSessionCall& call) { ProcessLoginPaced(context, call, false); }

// paced: this attempt has waited for its address's turn already.
void ProcessLoginPaced(const TLoginContext& context, const TSessionCall& call, bool paced) {
  TPlayerSession& session = call.session;
  const int language = session.GetLanguage();
  const std::string name = call.Arg("Player");
  const std::string ip = session.GetIP();
  if (!paced) {
    // After a wrong password an address waits its turn, on every connection
    // it has: parallel connections must not multiply the guessing rate.
    if (const std::uint64_t wait = context.guards.pacing.Turn(ip, SessionWorkNowMs()); wait > 0) {
      // The retry holds the session through a counted reference and copies the packet. It runs
      // with paced set, so it does not wait a second time, and it is dropped if the session has
      // left.
      context.delayWork.Post(
          [context, held = HoldSession(session), packet = call.packet, via = call.via] {
            if (*held) ProcessLoginPaced(context, TSessionCall{**held, packet, via}, true);
          },
          wait);
      return;
    }
  }
  // Sends a localized login error. redirect is set only for the session key refusals.
  const auto refuse = [&](LangKey key, bool redirect = false) { session.SendLoginError(Text(key, language), redirect); };

  // The blacklist is asked with the name, the address and the session's PC value; a match is
  // logged and refused as banned.
  if (context.blacklist.Match(name, ip, session.Identity().pc)) {
    LogData().AddEvent("Login", "Login denied to " + name + " due to blacklisting");
    return refuse(LangKey::AccountBanned);
  }
  // Refuses an address blocked by the invalid-login guard, whose count grows through the AddIP
  // calls below.
  if (context.guards.invalidLogins.IsBlocked(ip)) {
    LogData().AddEvent("Login", "Login denied to " + name + " due to bad password max from IP " + session.AddressText());
    return refuse(LangKey::MessageMaxLoginAttempts);
  }
  auto acct = FindAccount(name);
  if (!acct) return SendUnknownPlayer(session, name, false);

  // One session, one player: a session logged in as somebody else would
  // leave that player marked online for good.
  const std::string current = session.GetPlayer();
  // Both names are compared through FoldKey, so logging in again as the same player is allowed.
  if (!current.empty() && FoldKey(current) != FoldKey(acct->Player()))
    return session.SendLoginError(Text(LangKey::AccountLogged, language, {XmlEscape(current)}), false);

  if (const std::string refusal = SuspensionRefusal(acct->Suspend(), language); !refusal.empty())
    return session.SendLoginError(refusal, false);

  // The entered code is upper-cased and trimmed. It serves as a reset code when the account's code
  // contains 'P', and as a validation code further down.
  const std::string entered = AsciiUpper(Trim(call.Arg("ValCode")));
  std::string seed;
  // There are two ways in: a session key issued earlier, which TakeSessionKey must accept, or the
  // password hash. The seed is the key in the first case and the newly stored hash in the second.
  if (call.packet.Has("SessionKey")) {
    const std::string key = call.Arg("SessionKey");
    if (!acct->TakeSessionKey(key)) {
      // Without a key issued nothing can match; guessing counts like a
      // wrong password.
      if (acct->SessionKey().empty()) {
        context.guards.invalidLogins.AddIP(ip);
        context.guards.pacing.Failed(ip, SessionWorkNowMs());
      }
      return refuse(LangKey::AccountKeyExpired, true);
    }
    seed = key;
  } else {
    // With RequireSessionKeys on, the password route is closed.
    if (SysOn(vtRequireSessionKeys)) return refuse(LangKey::AccountNoKey, true);
    bool recovering = false;
    const std::string code = acct->ValCode();
    // A code containing 'P' comes from ResetPassword. With recovery off it is cleared and saved;
    // otherwise a matching code lets the login replace the password without the old one.
    if (code.find('P') != std::string::npos) {
      if (!SysOn(vtAllowPasswordRecovery)) {
        acct->SetValCode("");
        acct->SaveAccount();
      } else if (entered == code) {
        recovering = true;
      }
    }
    // Every password login must bring NextHash, because the stored hash is replaced on each
    // success.
    if (!call.packet.Has("NextHash")) return refuse(LangKey::AccountBadPW);
    const std::string stored = acct->PasswordHash();
    if (!recovering) {
      const std::string check = SplitSaltHash(stored).hash;
      // The stored value is split into salt and hash. The client's Hash is hashed again with
      // SHA-256 and compared to the hash part; an empty stored hash never matches.
      if (check.empty() || Sha256Hex(call.Arg("Hash")) != check) {
        context.guards.invalidLogins.AddIP(ip);
        context.guards.pacing.Failed(ip, SessionWorkNowMs());
        // The answer waits a second, on a timer rather than on this
        // connection's network thread.
        const auto held = HoldSession(session);
        const std::string text = Text(LangKey::AccountBadPW, language);
        // Only the counted reference and the text are captured, so a session that leaves during
        // the second gets nothing.
        context.delayWork.Post(
            [held, text] {
              if (*held) (*held)->SendLoginError(text, false);
            },
            kBadPasswordDelayMs);
        return;
      }
    }
    const std::string next = call.Arg("NextHash");
    // A new value not in salted-hash form is refused. ReplacePasswordHash is given the hash read
    // above, and a false result is answered like a wrong password.
    if (!IsSaltedHashText(next) || !acct->ReplacePasswordHash(stored, next)) return refuse(LangKey::AccountBadPW);
    // A used reset code is cleared here. A validation code stays for the check below.
    if (acct->ValCode().find('P') != std::string::npos) acct->SetValCode("");
    acct->SaveAccount();
    seed = acct->PasswordHash();
  }

  // Any other session of this player is ended, with its seats kept, before the duplicate address
  // and machine checks run.
  if (auto registry = session.Owner()) {
    const std::string older = registry->FindPlayerSession(acct->Player());
    if (!older.empty() && older != session.GetID()) EndOlderSession(*registry, older);
  }

  if (!SysOn(vtAllowDupeIPs) && session.IsDupeIP()) return refuse(LangKey::AccountDupeIP);
  if (!SysOn(vtAllowDupePCs) && session.IsDupePC()) return refuse(LangKey::AccountDupePC);

  // A pending code is compared only when ValidateEmails is on, and it is cleared either way before
  // LoginSuccess. On the session-key route, a reset code still pending is checked here like a
  // validation code.
  const std::string pending = acct->ValCode();
  if (!pending.empty()) {
    if (SysOn(vtValidateEmails)) {
      if (entered.empty()) return refuse(LangKey::AccountNoVal);
      if (entered != pending) return refuse(LangKey::AccountBadVal);
    }
    acct->SetValCode("");
    acct->SaveAccount();
  }
  LoginSuccess(session, *acct, seed);
}

// ---- Logout ----

void ProcessLogout(const TSessionCall& call) {
  // Explicit logout withdraws the seats and closes the connection with true, where EndOlderSession
  // closes with false.
  TEndedSession ended;
  {
    std::lock_guard guard(call.session.PlayerLock);
    ended = EndSession(call.session, true);
  }
  if (ended.connection) ended.connection->Close(true);
}

// Answers "Ok" when the player is at no table. Otherwise it sends the logout text followed by the
// seated and waiting lines.
void ProcessLogoutRequest(const TSessionCall& call) {
  const std::string activity = PlayerActivityText(call.session.GetPlayer(), call.session.GetLanguage());
  const std::string message =
      activity.empty() ? "Ok" : Text(LangKey::MessageLogout, call.session.GetLanguage()) + "<br><br>" + activity;
  call.session.SendPacket({{"Command", "\"LogoutRequest\""}, {"Message", Quote(message)}});
}

// ---- New accounts and codes ----

TCodeMail ValidationMail(const TAccountData& acct, const std::string& code, int language) {
  TCodeMail mail;
  mail.player = acct.Player();
  mail.email = acct.Email();
  mail.subject = Setting(vtSiteName) + " - " + mail.player + " " + Text(LangKey::ValCodeSubject, language);
  mail.body = Text(LangKey::ValCodeActivate, language, {code});
  mail.failureWhat = "validation code";
  mail.successWhat = "Validation code";
  mail.sent = LangKey::ValCodeSent;
  return mail;
}

void ProcessNewAccount(const TSessionMail& sessionMail, const TSessionCall& call) {
  TPlayerSession& session = call.session;
  const int language = session.GetLanguage();
  // A logged-in session cannot create accounts; the refusal names the current player.
  if (!SysOn(vtAllowNewAccounts)) return session.SendLoginError(Text(LangKey::AccountNoNew, language), false);
  if (const std::string current = session.GetPlayer(); !current.empty())
    return session.SendLoginError(Text(LangKey::AccountLogged, language, {XmlEscape(current)}), false);

  TAccountFields fields;
  fields.player = call.Arg("Player");
  fields.realName = std::string(Trim(call.Arg("RealName")));
  fields.hash = call.Arg("Hash");
  fields.location = std::string(Trim(call.Arg("Location")));
  fields.email = std::string(Trim(call.Arg("Email")));
  // Field checks run with the name included, and the first failing check's text is sent.
  if (const std::string refusal = CheckAccountFields(fields, language, true); !refusal.empty())
    return session.SendLoginError(refusal, false);
  // A name that only looks like a player's would pass for that player.
  if (FindLookalikeAccount(fields.player))
    return session.SendLoginError(Text(LangKey::AccountDupeName, language, {XmlEscape(fields.player)}), false);

  // Email uniqueness is checked, folded with FoldKey, against a snapshot of all accounts. An
  // account with the same folded name is not counted as a duplicate.
  if (!SysOn(vtAllowDupeEmails) && !fields.email.empty()) {
    const std::string email = FoldKey(fields.email);
    const std::string player = FoldKey(fields.player);
    for (const auto& acct : AccountsManager().Accounts().Snapshot()) {
      if (FoldKey(acct->Email()) == email && FoldKey(acct->Player()) != player)
        return session.SendLoginError(Text(LangKey::AccountDupeEmail, language, {XmlEscape(fields.email)}), false);
    }
  }

  TAcctSettings form;
  form.Player.Value = fields.player;
  form.RealName.Value = fields.realName;
  form.PasswordHash.Value = fields.hash;
  form.Location.Value = fields.location;
  // The avatar falls back to -1 when missing or not a number. Gender is kept only when it is one
  // of the three listed values.
  form.Avatar.Value = std::to_string(ParseIntOr(call.Arg("Avatar"), -1));
  const std::string gender = call.Arg("Gender");
  if (gender == "Male" || gender == "Female" || gender == "Unspecified") form.Gender.Value = gender;
  form.Email.Value = fields.email;
  TAcctProp* customs[] = {&form.Custom1, &form.Custom2, &form.Custom3, &form.Custom4, &form.Custom5};
  const TVarType captions[] = {vtCustomField1, vtCustomField2, vtCustomField3, vtCustomField4, vtCustomField5};
  // Custom answers are stored only for fields whose caption is set, as in SendLoginOk.
  for (int n = 0; n < 5; ++n)
    if (!Trim(Setting(captions[n])).empty()) customs[n]->Value = call.Arg("Custom" + std::to_string(n + 1));
  form.LastReset.Value = FormatDateTime(16, NowLocal());

  auto acct = AccountsManager().NewAccount(form, "New");
  // A null result from NewAccount is answered as a duplicate name.
  if (!acct) return session.SendLoginError(Text(LangKey::AccountDupeName, language, {XmlEscape(fields.player)}), false);
  const std::string player = acct->Player();
  LogData().AddEvent("Account", "New account created for " + player);
  RaiseCallback("NewAccount", {{"Player", player}, {"Source", "Client"}});

  session.SendValidation();
  SendDialog(session, Text(LangKey::AccountCreated, language, {XmlEscape(player)}));
  AccountsUpdate().QueueAdd("Add", player);

  // With validation on, the code is saved on the account before the mail is posted, and login then
  // asks for it.
  if (SysOn(vtValidateEmails)) {
    const std::string code = RandomHex(4);
    acct->SetValCode(code);
    acct->SaveAccount();
    MailCode(sessionMail, session, ValidationMail(*acct, code, language));
  } else {
    acct->SaveAccount();
  }
}

// The account a code request names, when codes are enabled; otherwise, or
// for an unknown name, the dialog is sent and the result is empty.
VLRef<TAccountData> CodeAccount(const TSessionCall& call, LangKey disabled) {
  TPlayerSession& session = call.session;
  // Both kinds of code need one of the two settings; the caller picks which disabled text is
  // shown.
  if (!SysOn(vtValidateEmails) && !SysOn(vtAllowPasswordRecovery)) {
    SendDialog(session, Text(disabled, session.GetLanguage()));
    return {};
  }
  const std::string name = call.Arg("Player");
  auto acct = FindAccount(name);
  if (!acct) SendUnknownPlayer(session, name, true);
  return acct;
}

void ProcessResetPassword(const TSessionMail& sessionMail, const TSessionCall& call) {
  // With validation on but recovery off, a reset code could never be used:
  // the first login clears it. Saying one was sent would report a failure as
  // success.
  if (!SysOn(vtAllowPasswordRecovery))
    return SendDialog(call.session, Text(LangKey::ValCodeDisabled2, call.session.GetLanguage()));
  auto acct = CodeAccount(call, LangKey::ValCodeDisabled2);
  if (!acct) return;
  const int language = call.session.GetLanguage();
  // The 'P' prefix is what login looks for to treat the code as a password reset. Setting it
  // replaces any pending validation code.
  const std::string code = "P" + RandomHex(4);
  acct->SetValCode(code);
  acct->SaveAccount();
  TCodeMail mail;
  mail.player = acct->Player();
  mail.email = acct->Email();
  mail.subject = Setting(vtSiteName) + " - " + Text(LangKey::ValCodeSubject2, language);
  mail.body = Text(LangKey::ValCodeActivate2, language, {code});
  mail.failureWhat = "password change code";
  mail.successWhat = "Password change code";
  mail.sent = LangKey::ValCodeSent2;
  MailCode(sessionMail, call.session, std::move(mail));
}

void ProcessResendValCode(const TSessionMail& sessionMail, const TSessionCall& call) {
  auto acct = CodeAccount(call, LangKey::ValCodeDisabled);
  if (!acct) return;
  const std::string code = acct->ValCode();
  // There is nothing to resend when no code is pending, for example after a login has cleared it.
  if (code.empty()) return SendDialog(call.session, Text(LangKey::ValCodeBlank, call.session.GetLanguage()));
  MailCode(sessionMail, call.session, ValidationMail(*acct, code, call.session.GetLanguage()));
}

}  // namespace

// The mail goes out on the mail work queue. The result is logged whatever happens to the session,
// and the dialog goes only to a session still registered. sentValue, when set, fills the success
// text.
void MailCode(const TSessionMail& sessionMail, TPlayerSession& session, TCodeMail mail) {
  const auto held = HoldSession(session);
  sessionMail.work.Post([held, &sender = sessionMail.sender, mail = std::move(mail)] {
    const std::string failure = sender.Send(CurrentMailSettings(), mail.email, "", "", mail.body, mail.subject);
    if (failure.empty()) {
      LogData().AddEvent("Account", mail.successWhat + " emailed to " + mail.player + " at " + mail.email);
    } else {
      LogData().AddError("Email failure (" + failure + ") sending " + mail.failureWhat + " to " + mail.player +
                         " at " + mail.email);
    }
    if (!*held) return;
    TPlayerSession& to = **held;
    const int language = to.GetLanguage();
    if (!failure.empty())
      SendDialog(to, Text(LangKey::ValCodeError, language));
    else
      SendDialog(to, mail.sentValue.empty() ? Text(mail.sent, language)
                                            : Text(mail.sent, language, {XmlEscape(mail.sentValue)}));
  });
}

// Returns the text of the first failed check, or empty when all pass. Name checks (length between
// PlayerNameMin and 12 characters, allowed characters, reserved names, filtered terms) run only
// when checkName is set.
std::string CheckAccountFields(const TAccountFields& fields, int language, bool checkName) {
  if (checkName) {
    const std::int64_t minLength = SysVar(vtPlayerNameMin).GetiValue();
    const auto length = static_cast<std::int64_t>(Utf8Length(fields.player));
    if (length < minLength || length > kMaxNameLength)
      return Text(LangKey::AccountNameLengths, language, {std::to_string(minLength), std::to_string(kMaxNameLength)});
    if (!PlayerNameCharsOk(fields.player, SysOn(vtAllowUnicodeNames))) return Text(LangKey::AccountNameChar, language);
    if (IsReservedPlayerName(fields.player))
      return Text(LangKey::AccountNameReserved, language, {XmlEscape(fields.player)});
  }
  if (fields.hash.empty()) return Text(LangKey::AccountPWLength, language);
  // Stored as it comes: anything but the stored-hash form would lock the
  // player out for good.
  if (!IsSaltedHashText(fields.hash)) return Text(LangKey::AccountBadPW, language);
  if (Utf8Length(fields.email) > kMaxEmailLength) return Text(LangKey::AccountEmailLength, language);
  // The email must contain both '@' and '.', so an empty email fails here too.
  if (fields.email.find('@') == std::string::npos || fields.email.find('.') == std::string::npos)
    return Text(LangKey::AccountEmailBad, language);
  if (checkName && ContainsFilteredTerm(fields.player)) return Text(LangKey::AccountBadName, language);
  if (ContainsFilteredTerm(fields.realName)) return Text(LangKey::AccountBadRealName, language);
  if (ContainsFilteredTerm(fields.location)) return Text(LangKey::AccountBadLocation, language);
  return {};
}

// Returns empty when there is no ban, or when the end is unreadable or already past. kForever
// gives the permanent text.
std::string BanRefusal(std::string_view until, int language, LangKey forever, LangKey suspended) {
  if (until.empty() || until == kNoTime) return {};
  if (until == kForever) return Text(forever, language);
  const TDateTime end = ParseDateTime(until);
  const TDateTime now = NowLocal();
  if (end == 0 || end <= now) return {};
  // The time left in whole minutes is split into days, hours and minutes: 1500 minutes give 1, 1
  // and 0. Less than a minute left shows as 1 minute.
  const std::int64_t m = (end - now) / kMsPerMinute;
  std::int64_t days = m / 1440, hours = (m / 60) % 24, minutes = m % 60;
  if (days == 0 && hours == 0 && minutes == 0) minutes = 1;
  return Text(suspended, language,
              {LocalTextToUtc(until, 16), std::to_string(days), std::to_string(hours), std::to_string(minutes)});
}

// Ring lines come before tournament lines. Each is a localized seated or waiting text with the
// table name, followed by <br>; the result is empty when no hook gives any lines.
std::string PlayerActivityText(const std::string& player, int language) {
  if (player.empty()) return {};
  const auto hooks = SessionHooks();
  std::string text;
  const auto add = [&](const std::function<void(const std::string&, std::vector<TTableActivity>&)>& hook) {
    if (!hook) return;
    std::vector<TTableActivity> lines;
    hook(player, lines);
    for (const auto& line : lines)
      text += Text(line.seated ? LangKey::SearchSeated : LangKey::SearchWaiting, language, {XmlEscape(line.name)}) +
              "<br>";
  };
  add(hooks->ringActivity);
  add(hooks->tournamentActivity);
  return text;
}

// Called from EndSession for logged-in players. The logins list hears first, then the account is
// marked logged out and its grid row refreshed.
void AnnounceLogout(const std::string& player) {
  const auto hooks = SessionHooks();
  if (hooks->newLogout) hooks->newLogout(player);
  if (auto acct = FindAccount(player)) {
    acct->SetLoggedIn(false);
    AccountsUpdate().QueueAdd("Ref", acct->Player());
  }
}

// The login handler captures a copy of the whole context; the mail commands capture only its mail
// part.
void BindLoginHandlers(const TLoginContext& context) {
  TSessionHandlers& table = SessionHandlers();
  const TSessionMail sessionMail = context.mail;
  table.Bind("LoginRequest", ProcessLoginRequest);
  table.Bind("Login", [context](const TSessionCall& call) { ProcessLogin(context, call); });
  table.Bind("Logout", ProcessLogout);
  table.Bind("LogoutRequest", ProcessLogoutRequest);
  table.Bind("NewAccount", [sessionMail](const TSessionCall& call) { ProcessNewAccount(sessionMail, call); });
  table.Bind("ResetPassword", [sessionMail](const TSessionCall& call) { ProcessResetPassword(sessionMail, call); });
  table.Bind("ResendValCode", [sessionMail](const TSessionCall& call) { ProcessResendValCode(sessionMail, call); });
}

}  // namespace vl
