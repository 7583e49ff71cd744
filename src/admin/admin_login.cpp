// The session commands: the operator's login with the salt exchange, the
// reconnect of a console whose connection dropped, and the status request.

#include "accounts/account_data.h"
#include "accounts/accounts_manager.h"
#include "admin/admin_commands.h"
#include "admin/admin_links.h"
#include "admin/admin_session.h"
#include "admin/admin_status.h"
#include "core/helpers/hash.h"
#include "core/helpers/net.h"
#include "core/helpers/strings.h"
#include "core/logs/log_data.h"
#include "core/settings/settings_table.h"
#include "rules/random.h"
#include "web/connect/invalid_logins.h"

namespace vl {

namespace {

constexpr std::uint64_t kWrongPasswordPauseMs = 1000;

bool IsAdministrator(std::string_view name) { return AsciiLower(name) == "administrator"; }

// The whitelist holds at every step of a login: the salt request, the login
// and the reconnect.
bool Whitelisted(TAdminSession& session) {
  const std::string list = SysVar(vtAdminWhitelist).GetsValue();
  if (Trim(list).empty() || IsLoopbackAddress(session.IP())) return true;
  if (MatchWhitelist(session.IP(), list, true, false)) return true;
  LogData().AddError("Failed Admin Console login attempt from " + session.AddressText() + " (not in whitelist)");
  session.SendMessage("Your IP (" + session.IP() + ") is not whitelisted for admin console access");
  return false;
}

// A player account that may log in to the console: it names a profile that
// exists. Null otherwise.
VLRef<TAccountData> OperatorAccount(const TAdminRights& catalogue, std::string_view name) {
  auto acct = AccountsManager().Accounts().GetKeyObject(name);
  if (!acct) return {};
  const std::string profile = acct->AdminProfile();
  if (profile.empty() || !catalogue.ProfileExists(profile)) return {};
  return acct;
}

// A salt for a name that cannot log in, the same at every request, so that
// the answer does not tell which names are operators.
std::string DecoySalt(std::string_view name) {
  static const std::string secret = RandomHex(16);
  return Sha256Hex(secret + AsciiLower(name)).substr(0, 8);
}

// The operator's rights on the console's toolbar buttons, so that the
// console shows only those he may use: each "Toolbar: " key of the
// catalogue with "ReadWrite", "ReadOnly" or "".
std::string ToolbarRights(const TAdminRights& catalogue, const TRightsSet& rights) {
  TNameValues out;
  for (int f = 0; f < TAdminRights::rfCount; ++f) {
    const TRightsFamily family = catalogue.Family(static_cast<TAdminRights::TFamily>(f));
    for (std::size_t i = 0; i < family.keys.size() && i < family.labels.size(); ++i) {
      if (!family.labels[i].starts_with("Toolbar: ")) continue;
      const std::string& key = family.keys[i];
      out.Add(key, JsonQuote(rights.CanWrite(key) ? "ReadWrite" : rights.CanRead(key) ? "ReadOnly" : ""));
    }
  }
  return JsonObject(out);
}

void LoginRequest(const TAdminRights& catalogue, const TAdminCall& call) {
  TAdminSession& session = call.session;
  const std::string name(Trim(call.Arg("UserName")));
  if (name.empty()) return session.SendMessage("No user name specified");
  if (!Whitelisted(session)) return;
  if (IsAdministrator(name)) {
    const std::string salt = SplitSaltHash(SysVar(vtAdminHash).GetsValue()).salt;
    if (salt.empty()) return session.SendMessage("Administrator account is currently disabled");
    return session.Send(TAdminOut("AdminLoginSalt")
                            .Str("SessionID", session.ID())
                            .Str("UserName", TAdminSession::kAdministrator)
                            .Str("Salt", salt));
  }
  auto acct = OperatorAccount(catalogue, name);
  const std::string salt = acct ? SplitSaltHash(acct->PasswordHash()).salt : DecoySalt(name);
  session.Send(TAdminOut("AdminLoginSalt")
                   .Str("SessionID", session.ID())
                   .Str("UserName", acct ? acct->Player() : name)
                   .Str("Salt", salt.empty() ? DecoySalt(name) : salt));
}

// An address with too many wrong passwords is refused before any check.
bool Blocked(TLoginGuards guards, TAdminSession& session, const std::string& name) {
  if (!guards.invalidLogins.IsBlocked(session.IP())) return false;
  LogData().AddEvent("Admin", "Login denied to " + name + " due to bad password max from IP " + session.AddressText());
  session.SendMessage("Bad password maximum reached. Try again after 5 minutes.");
  return true;
}

void WrongPassword(TLoginGuards guards, TAdminSession& session) {
  guards.invalidLogins.AddIP(session.IP());
  guards.pacing.Failed(session.IP(), TickCount());
  session.SendMessage("Password is incorrect", kWrongPasswordPauseMs);
}

void Login(const TAdminConnectContext& connect, const TAdminCall& call, bool paced);

void LoginPaced(const TAdminConnectContext& connect, TAdminSessionPtr session, TNameValues packet) {
  Login(connect, TAdminCall{*session, packet}, true);
}

void Login(const TAdminConnectContext& connect, const TAdminCall& call, bool paced) {
  const TLoginGuards guards = connect.guards;
  const TAdminRights& catalogue = connect.rights;
  const TAdminLinks& links = connect.links;
  TAdminSession& session = call.session;
  if (!Whitelisted(session)) return;
  const std::string name(Trim(call.Arg("UserName")));
  if (Blocked(guards, session, name)) return;
  // After a wrong password an address waits its turn, whichever connection
  // it uses.
  if (!paced && links.postDelayed) {
    if (const std::uint64_t wait = guards.pacing.Turn(session.IP(), TickCount()); wait > 0) {
      auto held = AdminSessionList().Get(session.ID());
      if (!held) return;
      links.postDelayed([connect, held, packet = call.packet] { LoginPaced(connect, held, packet); }, wait);
      return;
    }
  }
  const std::string hash = call.Arg("Hash");
  const std::string nextHash = call.Arg("NextHash");
  if (hash.empty() || !call.packet.Has("NextHash")) return session.SendMessage("Invalid password hash");

  if (IsAdministrator(name)) {
    // The next verifier replaces the stored one: it must have the stored
    // form, or the operator would be locked out.
    if (!IsSaltedHashText(nextHash)) return session.SendMessage("Invalid password hash");
    const std::string check = SplitSaltHash(SysVar(vtAdminHash).GetsValue()).hash;
    if (check.empty()) return session.SendMessage("Administrator account is currently disabled");
    if (Sha256Hex(hash) != check) return WrongPassword(guards, session);
    SysVar(vtAdminHash).SetsValue(nextHash);
    if (links.saveAdminHash) links.saveAdminHash(nextHash);
    const std::string key = AdminSessionList().IssueReconnectKey(TAdminSession::kAdministrator);
    session.Send(TAdminOut("AdminLogin")
                     .Str("UserName", TAdminSession::kAdministrator)
                     .Str("ReconKey", key)
                     .Raw("Rights", ToolbarRights(catalogue, TRightsSet::Everything())));
    session.CompleteLogin(TAdminSession::kAdministrator, TRightsSet::Everything(), "logged into");
    return;
  }
  // A remote operator proves his account's password; his account's
  // verifier stays as it is (NextHash is not used).
  auto acct = OperatorAccount(catalogue, name);
  const std::string check = acct ? SplitSaltHash(acct->PasswordHash()).hash : std::string();
  if (check.empty() || Sha256Hex(hash) != check) return WrongPassword(guards, session);
  const std::string user = acct->Player();
  const std::string key = AdminSessionList().IssueReconnectKey(user);
  TRightsSet rights = TRightsSet::FromText(catalogue.GetRights(acct->AdminProfile()));
  session.Send(TAdminOut("AdminLogin")
                   .Str("UserName", user)
                   .Str("ReconKey", key)
                   .Raw("Rights", ToolbarRights(catalogue, rights)));
  session.CompleteLogin(user, std::move(rights), "logged into");
}

void Reconnect(TLoginGuards guards, const TAdminRights& catalogue, const TAdminCall& call) {
  TAdminSession& session = call.session;
  if (!Whitelisted(session)) return;
  const std::string name(Trim(call.Arg("UserName")));
  if (Blocked(guards, session, name)) return;
  // The credential is the one-time key of the earlier session, never the
  // stored verifier.
  std::string user;
  TRightsSet rights;
  if (IsAdministrator(name)) {
    user = TAdminSession::kAdministrator;
    rights = TRightsSet::Everything();
  } else if (auto acct = OperatorAccount(catalogue, name)) {
    user = acct->Player();
    rights = TRightsSet::FromText(catalogue.GetRights(acct->AdminProfile()));
  }
  if (user.empty() || !AdminSessionList().TakeReconnectKey(call.Arg("Hash"), user)) {
    guards.invalidLogins.AddIP(session.IP());
    LogData().AddEvent("Admin", (name.empty() ? std::string("?") : name) + " hash mismatch on reconnect attempt from IP " +
                                    session.AddressText());
    return;
  }
  for (int f = 0; f < afFamilyCount; ++f) session.SetFamilyOk(static_cast<TAdminFamily>(f));
  const std::string key = AdminSessionList().IssueReconnectKey(user);
  session.Send(TAdminOut("AdminReconnect")
                   .Str("SessionID", session.ID())
                   .Str("UserName", user)
                   .Str("ReconKey", key)
                   .Raw("Rights", ToolbarRights(catalogue, rights)));
  session.CompleteLogin(user, std::move(rights), "reconnects into");
}

}  // namespace

void AddLoginCommands(TAdminSessions& list, const TAdminConnectContext& connect) {
  list.AddCommand("AdminLoginRequest",
                  [&rights = connect.rights](const TAdminCall& call) { LoginRequest(rights, call); });
  list.AddCommand("AdminLogin", [connect](const TAdminCall& call) { Login(connect, call, false); });
  list.AddCommand("AdminReconnect",
                  [connect](const TAdminCall& call) { Reconnect(connect.guards, connect.rights, call); });
  list.AddCommand("StatusUpdate", [](const TAdminCall& call) { call.session.Send(StatusMessage()); });
}

}  // namespace vl
